// The memory-card, name-entry and camp-menu screens at full HD: SDL's software renderer
// draws them as OpenGL does, however large their pictures are.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "menu_fixture.hpp"
#include "menus/camp_drawing.hpp"
#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/hud_primitives.hpp"
#include "menus/name_entry.hpp"
#include "menus/save_screen.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/screenshot.hpp"
#include "support/battle_data.hpp"
#include "support/camp_layout_writer.hpp"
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

// The camp menu's top page in party mode at stage 40 with both side panels,
// and the leader's panel with its rectangles, gradients and digits. The
// gradients keep clear of the texts: SDL2's software geometry may cover the
// pixel row above a gradient whose top edge falls just below a row's centre,
// which OpenGL leaves, and a glyph's edge there is no neighbour of the same
// colour.
void draw_top_camp_menu(SDL_Renderer* renderer) {
    static const test_support::Bytes glbdata = test_support::battle_glbdata().bytes();
    test_support::CampLayoutWriter layout;
    for (std::uint32_t m = 0; m < 6; ++m) layout.top_menu[m] = "Entry " + std::to_string(m);
    layout.texts[304'264] = "Help of entry two";
    for (std::uint16_t i = 0; i < 6; ++i) {
        layout.panel_rects[i] = {.colour = hud_colour(40, 80, 160, 200),
                                 .x = static_cast<std::uint16_t>(10 + 40 * i),
                                 .y = 5,
                                 .width = 30,
                                 .height = 10};
    }
    for (std::uint16_t k = 0; k < 3; ++k) {
        layout.gradients[k] = {.left = hud_colour(255, 0, 0),
                               .right = hud_colour(0, 0, 255),
                               .x = 10,
                               .y = static_cast<std::uint16_t>(20 + 10 * k),
                               .width = 80,
                               .height = 6};
    }
    for (std::uint16_t e = 0; e < 34; ++e) {
        layout.elements[e] = {
            .tint = hud_colour(255, 255, 255), .frame = 14, .x = static_cast<std::uint16_t>(10 * e), .y = 60};
    }
    for (std::uint16_t f = 0; f < 24; ++f) {
        layout.frames[f] = {.code = static_cast<std::uint16_t>(61 + f % 10), .width = 8, .height = 10};
    }
    InventoryBlock inventory;
    std::uint8_t level = 3;
    const std::string name = "Tavrin";
    const platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
    CampMenu menu(renderer, glyphs.get(), glbdata, &inventory, &level, &name, false);
    for (const Atlas& picture : test_support::flat_camp_pictures())
        menu.textures.push_back(make_texture(renderer, picture));
    ProgressBlock progress = test_support::progress_at(40, true, 2);
    menu.progress = &progress;
    menu.layout_table = layout.bytes();
    menu.state = 1;
    menu.top_cursor = 2;
    draw_camp_menu(menu, 17953);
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
        {"camp menu's top page", draw_top_camp_menu},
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
