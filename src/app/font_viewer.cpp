/*
 * Shows the two disc fonts page by page in an SDL window. load_viewer_fonts reads each font entry,
 * decodes it into atlas pages and uploads each page as a texture. run_font_viewer then handles key
 * events to choose a font and page, draws the frame with draw_font_viewer_frame and presents it.
 * The chosen font and page are the loop's only state.
 */
#include "app/font_viewer.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "platform/debug_text.hpp"

namespace {

using platform::check_sdl;

// Any SDL failure while creating or setting up the texture raises. Nearest scaling keeps the glyph
// pixels sharp when the page is stretched to 512 x 512.
platform::TexturePtr page_texture(SDL_Renderer* renderer, const Atlas& page) {
    // Atlas bytes are R, G, B, A in memory, which SDL calls ABGR8888.
    platform::TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                                   SDL_TEXTUREACCESS_STATIC, static_cast<int>(page.width),
                                                   static_cast<int>(page.height)));
    if (!texture) platform::raise_sdl_error();
    // The row pitch is four bytes per pixel, so a 256-wide page has 1024-byte rows.
    check_sdl(
        SDL_UpdateTexture(texture.get(), nullptr, page.pixels.data(), static_cast<int>(page.width * 4)));
    check_sdl(SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND));
    check_sdl(SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest));
    return texture;
}

}  // namespace

std::array<ViewerFont, 2> load_viewer_fonts(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                            const std::filesystem::path& mods) {
    std::array<ViewerFont, 2> fonts;
    for (std::int32_t i = 0; i < 2; ++i) {
        ViewerFont& font = fonts[std::size_t(i)];
        font.entry = 12 + i;
        font.shown_size = i == 0 ? 16 : 22;
        // from_mod records which source read_asset took the bytes from, and the frame title shows
        // it.
        const Asset asset = read_asset(archive, mods, font.entry);
        font.from_mod = asset.from_mod;
        for (const Atlas& page : decode_fi_font(asset)) font.pages.push_back(page_texture(renderer, page));
        fmt::print("AFS {} ({}): {} decoded bytes, {} pages\n", font.entry, font.from_mod ? "mod" : "disc",
                   asset.bytes.size(), font.pages.size());
        std::fflush(stdout);
    }
    return fonts;
}

void draw_font_viewer_frame(SDL_Renderer* renderer, const ViewerFont& font, std::size_t page) {
    check_sdl(SDL_SetRenderDrawColor(renderer, 22, 28, 39, 255));
    check_sdl(SDL_RenderClear(renderer));
    const SDL_Rect area{144, 64, 512, 512};
    // pages.at throws when the page index is past the font's last page.
    check_sdl(SDL_RenderCopy(renderer, font.pages.at(page).get(), nullptr, &area));
    check_sdl(SDL_SetRenderDrawColor(renderer, 228, 233, 242, 255));
    const std::string title = fmt::format("font_g{}   |   page {}/{}   |   {}", font.shown_size, page + 1,
                                          font.pages.size(), font.from_mod ? "Mod override" : "Disc archive");
    check_sdl(platform::render_debug_text(renderer, 32, 26, title));
    check_sdl(platform::render_debug_text(renderer, 32, 602,
                                          "Left / Right: change page     Tab: switch font     Esc: close"));
}

std::int32_t run_font_viewer(SDL_Renderer* renderer, const std::filesystem::path& archive,
                             const std::filesystem::path& mods, bool smoke, bool vsync,
                             const platform::LoopServices& services) {
    const std::array<ViewerFont, 2> fonts = load_viewer_fonts(renderer, archive, mods);
    std::size_t font = 0;
    std::size_t page = 0;
    for (;;) {
        SDL_Event event;
        while (services.poll(event)) {
            if (event.type == SDL_QUIT) return 0;
            if (event.type != SDL_KEYDOWN) continue;
            const std::size_t pages = fonts[font].pages.size();
            switch (event.key.keysym.sym) {
                case SDLK_TAB:
                    // Tab switches between font 0 and font 1 and goes back to the first page,
                    // since the other font can have fewer pages.
                    font = 1 - font;
                    page = 0;
                    break;
                case SDLK_ESCAPE:
                    return 0;
                case SDLK_RIGHT:
                    page = (page + 1) % pages;
                    break;
                case SDLK_LEFT:
                    // Adding pages before subtracting keeps the unsigned index from wrapping: on
                    // page 0 of 3, (0 + 3 - 1) % 3 = 2, the last page.
                    page = (page + pages - 1) % pages;
                    break;
                default:
                    break;
            }
        }
        draw_font_viewer_frame(renderer, fonts[font], page);
        SDL_RenderPresent(renderer);
        // A smoke run returns after one frame has been presented and its line printed.
        if (smoke) {
            fmt::print("Presented native frame\n");
            std::fflush(stdout);
            return 0;
        }
        // Without vertical sync, presenting does not pace the loop, so it waits 16 ms (the
        // argument is in nanoseconds), which is about 60 frames per second.
        if (!vsync) services.delay(16'000'000);
    }
}
