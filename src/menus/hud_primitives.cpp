/*
 * Draws the camp menu's pieces onto the menu's renderer: filled rectangles, gradients, panel
 * frames, texture regions, bitmap text and layout-table elements. Each piece takes console-unit
 * coordinates, which pass through platform::console_rect, and packed colours, which channels()
 * splits into SDL channels. draw_hud_element reads an element record and then a frame record from
 * the menu's layout table and picks a camp texture from the frame's code. It hands the region to
 * draw_hud_texture only when fits_the_canvas accepts the mapped rectangle. Tints set on a camp
 * texture or on the glyph sheet stay on it for later draws.
 */
#include "menus/hud_primitives.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "menus/bitmap_text.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "render/battle_hud.hpp"
#include "render/canvas_drawing.hpp"

namespace {

// Byte offsets in the layout table where the 16-byte element records and the 10-byte frame records
// begin; draw_hud_element indexes each from its base.
constexpr std::uint64_t element_records = 192'504;
constexpr std::uint64_t frame_records = 191'976;
// Layout elements are placed relative to the status panel's corner.
constexpr float element_left = 118;
constexpr float element_top = 47;

// Unpacks red from bits 0 to 7, green from 8 to 15, blue from 16 to 23 and alpha from 24 to 31, so
// hud_colour(44, 64, 111) comes back as {44, 64, 111, 255}.
SDL_Color channels(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

SDL_FRect mapped(float x, float y, float w, float h) {
    return platform::console_rect({x, y, w, h});
}

// The graphics-card renderers fill a quad over the pixels whose centres it
// holds; SDL2's software renderer may also fill the row or column before a
// top or left edge that falls between pixel centres. A quad whose edges lie a
// quarter pixel inside those pixels' own edges is filled alike by both.
SDL_FRect filled_alike(SDL_Renderer* renderer, const SDL_FRect& rect) {
    SDL_RendererInfo info{};
    float scale_x = 0.0f, scale_y = 0.0f;
    SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    // Only the software renderer is adjusted. A failed info query, a scale that is zero, negative
    // or NaN, or a non-finite rectangle is returned as given, since the division below needs a
    // positive scale.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name) != "software" ||
        !(scale_x > 0.0f) || !(scale_y > 0.0f) || !std::isfinite(rect.x + rect.y + rect.w + rect.h)) {
        return rect;
    }
    // The index of the first output pixel whose centre is at or past the coordinate: x 10.3 at
    // scale 2 gives ceil(20.6 - 0.5) = 21.
    auto first_pixel = [](float coordinate, float scale) { return std::ceil(coordinate * scale - 0.5f); };
    const float left = first_pixel(rect.x, scale_x), right = first_pixel(rect.x + rect.w, scale_x);
    const float top = first_pixel(rect.y, scale_y), bottom = first_pixel(rect.y + rect.h, scale_y);
    // For x 10.3 and w 5 at scale 2, left is 21 and right is ceil(30.6 - 0.5) = 31, so the quad
    // starts at 21.25 / 2 = 10.625 and is 10 / 2 = 5 units wide, covering pixels 21 to 30 on
    // either renderer.
    return {(left + 0.25f) / scale_x, (top + 0.25f) / scale_y, (right - left) / scale_x,
            (bottom - top) / scale_y};
}

}  // namespace

// Tests the rectangle after mapping. Its width and height must each lie between 0 and the canvas
// size, and its corner between minus one canvas and two canvases on each axis.
bool fits_the_canvas(float x, float y, float w, float h) {
    constexpr float width = platform::canvas_width;
    constexpr float height = platform::canvas_height;
    const SDL_FRect r = mapped(x, y, w, h);
    // NaN fails every test.
    return r.w >= 0 && r.w <= width && r.h >= 0 && r.h <= height && r.x >= -width && r.x <= 2 * width &&
           r.y >= -height && r.y <= 2 * height;
}

void fill_hud_rect(const CampMenu& menu, float x, float y, float w, float h, std::uint32_t colour) {
    fill_canvas_rect(menu.renderer, mapped(x, y, w, h), channels(colour));
}

void fill_hud_gradient(const CampMenu& menu, float x, float y, float w, float h, std::uint32_t left,
                       std::uint32_t right) {
    // Each end colour is passed twice. The rectangle goes through filled_alike so that the
    // software renderer covers the same pixels as the graphics-card renderers.
    fill_gradient_rect(menu.renderer, menu.scratch, filled_alike(menu.renderer, mapped(x, y, w, h)), left,
                       left, right, right);
}

void draw_panel_frame(const CampMenu& menu, float x, float y, float w, float h) {
    // The later fills cover the earlier ones. The body is inset by 2 units, which leaves a 2-unit
    // border, and the shadow shows only where it extends 3 units past the border.
    fill_hud_rect(menu, x + 3, y + 3, w, h, hud_colour(0, 0, 0, 115));
    fill_hud_rect(menu, x, y, w, h, hud_colour(44, 64, 111));
    fill_hud_rect(menu, x + 2, y + 2, w - 4, h - 4, hud_colour(9, 20, 44, 236));
    fill_hud_rect(menu, x + 2, y + 2, w - 4, 1, hud_colour(108, 142, 172, 210));
}

void draw_hud_texture(const CampMenu& menu, std::int32_t index, float x, float y, float w, float h,
                      float source_x, float source_y, std::uint32_t colour) {
    // A negative index is rejected before the cast to size_t, which would turn it into a huge
    // value. It raises the same error as an index past the list.
    if (index < 0) platform::throw_vector_subscript();
    SDL_Texture* texture = platform::checked_at(menu.textures, static_cast<std::size_t>(index)).get();
    const SDL_Color tint = channels(colour);
    // The alpha byte of the tint is not used, and the colour mod stays on the texture after this
    // draw.
    platform::check_sdl(SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b));
    const SDL_FRect source{source_x, source_y, w, h};
    platform::check_sdl(platform::render_texture(menu.renderer, texture, &source, mapped(x, y, w, h)));
}

void draw_hud_sprite(const CampMenu& menu, float x, float y, std::string_view text, std::uint32_t colour,
                     float glyph_width, float glyph_height) {
    const SDL_Color tint = channels(colour);
    platform::check_sdl(SDL_SetTextureColorMod(menu.glyph_texture, tint.r, tint.g, tint.b));
    SDL_FRect target = mapped(x, y, glyph_width, glyph_height);
    draw_bitmap_text(menu.renderer, menu.glyph_texture, target, text);
}

// The value is right-aligned with 9 units per character: 1234 is 4 characters and starts at 472 -
// 36 = 436. A minus sign counts as one character.
void draw_stat_line(const CampMenu& menu, float y, std::string_view label, std::int32_t value) {
    draw_hud_sprite(menu, 199, y, label, hud_colour(128, 215, 250), 9, 20);
    const std::string number = fmt::format("{}", value);
    draw_hud_sprite(menu, 472 - 9 * static_cast<float>(number.size()), y, number, hud_colour(248, 248, 252),
                    9, 20);
}

void draw_hud_element(const CampMenu& menu, std::uint32_t element, std::int32_t frame) {
    const std::span<const std::uint8_t> table = menu.layout_table;
    // The element record holds the tint as two 16-bit halves, low half first, the default frame at
    // +4, and x and y at +6 and +8.
    const std::uint64_t at = element_records + 16 * std::uint64_t{element};
    const std::uint32_t tint = hud_table_u16(table, at) | std::uint32_t{hud_table_u16(table, at + 2)} << 16;
    // A negative frame uses the record's default. Otherwise the value is frame + 14, computed in
    // 64 bits, so frame 3 selects frame record 17.
    const std::int64_t chosen =
        frame < 0 ? std::int64_t{hud_table_u16(table, at + 4)} : std::int64_t{frame} + 14;
    const float x = hud_table_u16(table, at + 6);
    const float y = hud_table_u16(table, at + 8);
    // The frame record holds the texture code, then the source x, source y, width and height, each
    // as a 16-bit value.
    const std::uint64_t record = frame_records + 10 * static_cast<std::uint64_t>(chosen);
    const std::uint16_t code = hud_table_u16(table, record);
    const float source_x = hud_table_u16(table, record + 2);
    const float source_y = hud_table_u16(table, record + 4);
    const float w = hud_table_u16(table, record + 6);
    const float h = hud_table_u16(table, record + 8);
    // Code 0 selects texture 33; any other code selects code - 61, so code 70 selects texture 9.
    // Codes 1 to 60 give a negative index, which draw_hud_texture rejects.
    const std::int32_t texture = code == 0 ? 33 : std::int32_t{code} - 61;
    const float left = x + element_left, top = y + element_top;
    if (!fits_the_canvas(left, top, w, h)) {
        // Still the vector's error for a texture outside the list.
        if (texture < 0) platform::throw_vector_subscript();
        // The lookup is made only for its bounds check, and its result is discarded.
        platform::checked_at(menu.textures, static_cast<std::size_t>(texture));
        return;
    }
    draw_hud_texture(menu, texture, left, top, w, h, source_x, source_y, tint);
}
