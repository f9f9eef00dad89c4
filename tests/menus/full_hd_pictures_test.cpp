// The memory-card and name-entry screens at full HD: SDL's software renderer
// draws them as OpenGL does, however large their pictures are.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "menu_fixture.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/name_entry.hpp"
#include "menus/save_screen.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/screenshot.hpp"
#include "support/gl_required.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sdl_target.hpp"

namespace {

constexpr int full_hd_width = 1920, full_hd_height = 1080;

// A memory-card background of 684 x 448 texels, three-quarters opaque, in
// smooth ramps: a picture drawn from the wrong place, as the software
// renderer's overflowing triangles do, shows colours far from OpenGL's, while
// the edges the two renderers round to different pixels stay within the
// comparison's tolerance.
Atlas ramp_background() {
    Atlas atlas{684, 448, {}};
    for (std::uint32_t y = 0; y < atlas.height; ++y) {
        for (std::uint32_t x = 0; x < atlas.width; ++x) {
            atlas.pixels.insert(
                atlas.pixels.end(),
                {static_cast<std::uint8_t>(x * 255 / 683), static_cast<std::uint8_t>(y * 255 / 447),
                 static_cast<std::uint8_t>(255 - (x + y) * 255 / 1130), 192});
        }
    }
    return atlas;
}

struct Screen {
    std::string what;
    std::function<void(SDL_Renderer*)> draw;
};

const std::vector<Screen>& screens() {
    static const std::vector<Screen> all{
        {"memory-card screen",
         [](SDL_Renderer* renderer) {
             SaveScreen screen;
             begin_save_screen(screen, renderer, menu_test::test_archive(), {}, std::nullopt);
             const platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
             draw_save_screen(screen, renderer, glyphs.get());
         }},
        {"memory-card screen with a ramp background",
         [](SDL_Renderer* renderer) {
             SaveScreen screen;
             begin_save_screen(screen, renderer, menu_test::test_archive(), {}, std::nullopt);
             screen.background = make_texture(renderer, ramp_background());
             const platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
             draw_save_screen(screen, renderer, glyphs.get());
         }},
        {"name-entry screen",
         [](SDL_Renderer* renderer) {
             const NameEntry entry = build_name_entry(renderer, menu_test::test_archive(), {});
             draw_name_entry(entry);
         }},
    };
    return all;
}

TEST(FullHdPictures, SoftwareRendererMatchesOpenGl) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const test_support::OffscreenVideo video;
    if (!video.started) OSTRANE_SKIP_WITHOUT_GL(std::string("no offscreen video: ") + SDL_GetError());
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.what);
        const platform::SurfacePtr gl =
            test_support::renderer_picture("opengl", full_hd_width, full_hd_height, screen.draw);
        if (!gl) OSTRANE_SKIP_WITHOUT_GL(std::string("no OpenGL renderer: ") + SDL_GetError());
        const platform::SurfacePtr software =
            test_support::renderer_picture("software", full_hd_width, full_hd_height, screen.draw);
        ASSERT_TRUE(software) << SDL_GetError();
        ASSERT_EQ(software->w, full_hd_width);
        ASSERT_EQ(software->h, full_hd_height);
        std::string first;
        EXPECT_EQ(test_support::unmatched_pixels(software.get(), gl.get(), 2, first), 0)
            << "software pixel " << first;
        // OpenGL samples a glyph whose edge falls exactly on a row of pixel
        // centres a hair outside its cell, and shows one row of the next cell
        // of the sheet there; the software copy does not.
        const int glyph_edge_rows = full_hd_width * full_hd_height / 2000;
        EXPECT_LE(test_support::unmatched_pixels(gl.get(), software.get(), 2, first), glyph_edge_rows)
            << "OpenGL pixel " << first;
    }
}

}  // namespace
