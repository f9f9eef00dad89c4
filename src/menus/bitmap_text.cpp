/*
 * Draws text from a glyph sheet by mapping each byte to a cell and copying that cell into a target
 * rectangle that moves right after every byte. The two public overloads share one loop and differ
 * only in the copy they hand it. The console form first converts its console position and cell
 * size to canvas units.
 */
#include "menus/bitmap_text.hpp"

#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"

namespace {

// A console glyph: the 9 x 22 cell at the console screen's scale.
constexpr float console_glyph_width = glyph_cell_width * platform::console_scale_x;
// The height scales by 480 / 448, canvas height over console height, so 22 becomes about 23.57.
constexpr float console_glyph_height = glyph_cell_height * 480.0f / 448.0f;

// Hands each glyph's cell and place to `copy`: through the canvas copy, so
// that neighbouring cells meet on every renderer.
template <typename Copy>
void draw_glyphs(SDL_FRect& target, std::string_view text, const Copy& copy) {
    for (const char byte : text) {
        const int code = static_cast<unsigned char>(byte);
        if (code >= 32) {
            // Printable ASCII starts at cell 0 and high bytes drop by 64. Byte 65 takes cell 33.
            // Byte 200 takes cell 136, which with 28 cells a row is row 4, column 24, or source
            // (216, 88).
            const int cell = code < 128 ? code - 32 : code - 64;
            const SDL_FRect source{static_cast<float>((cell % glyph_cells_per_row) * glyph_cell_width),
                                   static_cast<float>((cell / glyph_cells_per_row) * glyph_cell_height),
                                   static_cast<float>(glyph_cell_width),
                                   static_cast<float>(glyph_cell_height)};
            // check_sdl raises on a failed copy, so the loop stops there and `target.x` stays at
            // the failed glyph.
            platform::check_sdl(copy(source, target));
        }
        // Every byte advances, control bytes included, so a byte below 32 leaves a blank cell.
        target.x += target.w;
    }
}

}  // namespace

void draw_bitmap_text(SDL_Renderer* renderer, SDL_Texture* glyphs, SDL_FRect& target, std::string_view text) {
    draw_glyphs(target, text, [&](const SDL_FRect& source, const SDL_FRect& to) {
        return platform::render_texture(renderer, glyphs, &source, to);
    });
}

void draw_bitmap_text(SDL_Renderer* renderer, platform::CanvasScratch& scratch, SDL_Texture* glyphs,
                      SDL_FRect& target, std::string_view text) {
    draw_glyphs(target, text, [&](const SDL_FRect& source, const SDL_FRect& to) {
        return platform::render_texture(renderer, scratch, glyphs, &source, to);
    });
}

void draw_console_bitmap_text(SDL_Renderer* renderer, SDL_Texture* glyphs, float x, float y,
                              std::string_view text) {
    const SDL_FPoint at = platform::console_point(x, y);
    SDL_FRect target{at.x, at.y, console_glyph_width, console_glyph_height};
    draw_bitmap_text(renderer, glyphs, target, text);
}
