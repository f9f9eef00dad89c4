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

// The screen drawn by the named renderer on a hidden full-HD window of the
// offscreen driver, or null with SDL's error set.
platform::SurfacePtr picture(const char* renderer_name, const Screen& screen) {
    platform::WindowPtr window(
        SDL_CreateWindow("picture", 0, 0, full_hd_width, full_hd_height, SDL_WINDOW_HIDDEN));
    if (!window) return nullptr;
    const platform::RendererPtr renderer = platform::create_renderer_named(window.get(), renderer_name);
    if (!renderer) return nullptr;
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer.get());
    if (platform::set_canvas_presentation(renderer.get()) != 0) return nullptr;
    screen.draw(renderer.get());
    return platform::read_frame(renderer.get());
}

// Pixels of `a` that no pixel of `b` at most one pixel away matches within
// `tolerance` per channel: the renderers round some edges (an outline's
// thickness, a texel row's start) to neighbouring pixels.
int unmatched(const SDL_Surface* a, const SDL_Surface* b, int tolerance, std::string& first) {
    const int reach = 1;
    int count = 0;
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x) {
            const test_support::Rgb want = test_support::rgb_at(a, x, y);
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy) {
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= b->w || y + dy >= b->h) continue;
                    const test_support::Rgb got = test_support::rgb_at(b, x + dx, y + dy);
                    found = std::abs(got[0] - want[0]) <= tolerance &&
                            std::abs(got[1] - want[1]) <= tolerance &&
                            std::abs(got[2] - want[2]) <= tolerance;
                }
            }
            if (!found && count++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                        std::to_string(want[2]);
            }
        }
    }
    return count;
}

// The offscreen driver's video for one scope.
struct OffscreenVideo {
    bool started =
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ~OffscreenVideo() {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

TEST(FullHdPictures, SoftwareRendererMatchesOpenGl) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const OffscreenVideo video;
    if (!video.started) OSTRANE_SKIP_WITHOUT_GL(std::string("no offscreen video: ") + SDL_GetError());
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.what);
        const platform::SurfacePtr gl = picture("opengl", screen);
        if (!gl) OSTRANE_SKIP_WITHOUT_GL(std::string("no OpenGL renderer: ") + SDL_GetError());
        const platform::SurfacePtr software = picture("software", screen);
        ASSERT_TRUE(software) << SDL_GetError();
        ASSERT_EQ(software->w, full_hd_width);
        ASSERT_EQ(software->h, full_hd_height);
        std::string first;
        EXPECT_EQ(unmatched(software.get(), gl.get(), 2, first), 0) << "software pixel " << first;
        // OpenGL samples a glyph whose edge falls exactly on a row of pixel
        // centres a hair outside its cell, and shows one row of the next cell
        // of the sheet there; the software copy does not.
        const int glyph_edge_rows = full_hd_width * full_hd_height / 2000;
        EXPECT_LE(unmatched(gl.get(), software.get(), 2, first), glyph_edge_rows) << "OpenGL pixel " << first;
    }
}

}  // namespace
