/*
 * Tests the SDL helpers: the 8x8 debug font, the letterboxed canvas and its console picture,
 * texture drawing with fractional source edges, frame capture and smoke shots, SDL error checks,
 * renderer choice and a precise delay. Most tests draw into a software target and read pixels back
 * with rgb_at. Tests that need a video driver set SDL_VIDEODRIVER and start and stop the video
 * subsystem themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/clock.hpp"
#include "platform/debug_text.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/screenshot.hpp"
#include "platform/sdl_handles.hpp"
#include "support/expect_error.hpp"
#include "support/gl_required.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::DriverAllocations;
using test_support::make_software_target;
using test_support::Rgb;
using test_support::rgb_at;

void clear_black(SDL_Renderer* renderer) {
    ASSERT_EQ(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255), 0);
    ASSERT_EQ(SDL_RenderClear(renderer), 0);
}

// A glyph is eight row bytes with the leftmost column in the top bit, so column 0 tests 0x80 and
// column 7 tests 0x01.
bool glyph_bit(unsigned char character, int column, int row) {
    return (platform::debug_text_glyph(character)[row] & (0x80 >> column)) != 0;
}

TEST(DebugText, GlyphsAreDistinctAndCoverPrintableAsciiOnly) {
    std::set<std::string> seen;
    for (int c = 32; c <= 126; ++c) {
        const unsigned char* rows = platform::debug_text_glyph(static_cast<unsigned char>(c));
        ASSERT_NE(rows, nullptr) << c;
        // Each glyph's eight bytes become a string, so two identical glyphs collide in the set;
        // only the space may be blank.
        EXPECT_TRUE(seen.insert(std::string(rows, rows + 8)).second)
            << "glyph of " << char(c) << " repeats another";
        if (c != ' ') {
            EXPECT_NE(std::string(rows, rows + 8), std::string(8, '\0')) << char(c);
        }
    }
    // 31 and 127 lie just outside the printable range, and both give no glyph.
    EXPECT_EQ(platform::debug_text_glyph(31), nullptr);
    EXPECT_EQ(platform::debug_text_glyph(127), nullptr);
}

TEST(DebugText, DrawsEachGlyphInTheDrawColourOnAnEightPixelGrid) {
    auto target = make_software_target(40, 20);
    SDL_Renderer* renderer = target.renderer.get();
    clear_black(renderer);
    ASSERT_EQ(SDL_SetRenderDrawColor(renderer, 228, 233, 242, 255), 0);
    // The byte 0xE9 lies above ASCII. Text starts at (3, 5) and each character advances 8 pixels,
    // so column c of character i lands at x 3 + 8i + c.
    ASSERT_EQ(platform::render_debug_text(renderer, 3, 5, "Ag\xE9"), 0);

    const Rgb ink{228, 233, 242}, paper{0, 0, 0};
    const unsigned char shown[] = {'A', 'g', '?'};  // bytes outside ASCII show as '?'
    for (int i = 0; i < 3; ++i) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const Rgb expected = glyph_bit(shown[i], column, row) ? ink : paper;
                ASSERT_EQ(rgb_at(target.surface.get(), 3 + 8 * i + column, 5 + row), expected)
                    << "character " << i << " column " << column << " row " << row;
            }
        }
    }
    // x 27 is 3 + 3 × 8, the first column past the third glyph.
    EXPECT_EQ(rgb_at(target.surface.get(), 27, 5), paper);
}

TEST(DebugText, FollowsTheRenderScale) {
    auto target = make_software_target(32, 32);
    SDL_Renderer* renderer = target.renderer.get();
    clear_black(renderer);
    ASSERT_EQ(SDL_RenderSetScale(renderer, 2.0f, 2.0f), 0);
    ASSERT_EQ(SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255), 0);
    ASSERT_EQ(platform::render_debug_text(renderer, 0, 0, "|"), 0);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const Rgb expected = glyph_bit('|', column, row) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            // At scale 2 each glyph pixel becomes a 2 × 2 block. Sampling at (2c + 1, 2r + 1)
            // reads inside the block for column c and row r.
            EXPECT_EQ(rgb_at(target.surface.get(), 2 * column + 1, 2 * row + 1), expected);
        }
    }
}

// A square target letterboxes the 16:9 canvas into a band 562 pixels high.
TEST(Canvas, CanvasAndConsoleAreasLandWhereTheyBelong) {
    auto target = make_software_target(1000, 1000);
    SDL_Renderer* renderer = target.renderer.get();
    clear_black(renderer);
    ASSERT_EQ(platform::set_canvas_presentation(renderer), 0);
    ASSERT_EQ(SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255), 0);
    const SDL_FRect canvas{0, 0, platform::canvas_width, platform::canvas_height};
    ASSERT_EQ(SDL_RenderFillRectF(renderer, &canvas), 0);
    ASSERT_EQ(SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255), 0);
    // The 512 × 448 console maps to a 640 × 480 unit picture centred on the canvas. At 1000 /
    // 853.33 ≈ 1.17 pixels a unit, the canvas is 562 pixels high, and the picture is 750 pixels
    // wide at x 125 to 875.
    const SDL_FRect console = platform::console_rect({0, 0, 512, 448});
    ASSERT_EQ(SDL_RenderFillRectF(renderer, &console), 0);

    const SDL_Surface* s = target.surface.get();
    const Rgb black{0, 0, 0}, blue{0, 0, 255}, red{255, 0, 0};
    // These points lie outside the band, on bare canvas beside the console picture, and just
    // inside and outside the picture's corners.
    EXPECT_EQ(rgb_at(s, 500, 210), black);  // above the letterboxed band (219 to 781)
    EXPECT_EQ(rgb_at(s, 500, 790), black);
    EXPECT_EQ(rgb_at(s, 5, 230), blue);  // canvas left of the console picture
    EXPECT_EQ(rgb_at(s, 995, 770), blue);
    EXPECT_EQ(rgb_at(s, 130, 230), red);  // console picture: x 125 to 875
    EXPECT_EQ(rgb_at(s, 870, 770), red);
    EXPECT_EQ(rgb_at(s, 120, 500), blue);
    EXPECT_EQ(rgb_at(s, 880, 500), blue);
}

TEST(Canvas, ConsoleCoordinatesMapOntoTheCentredPicture) {
    const SDL_FPoint origin = platform::console_point(0, 0);
    const SDL_FPoint corner = platform::console_point(512, 448);
    // x scales by 640 / 512 = 1.25 and is offset by (853.33 − 640) / 2 = 106.67. So 512 maps to
    // 106.67 + 640 = 746.67, and 448 scales by 480 / 448 to 480.
    EXPECT_FLOAT_EQ(origin.x, 106.66666f);
    EXPECT_FLOAT_EQ(origin.y, 0.0f);
    EXPECT_NEAR(corner.x, 746.66666f, 1e-3);
    EXPECT_NEAR(corner.y, 480.0f, 1e-3);
}

// A texture of four pixels, red, green, blue and white, drawn with whole
// and with fractional source edges; both honour the colour modulation. SDL2's
// software triangles sample too coarsely for this, so it runs on OpenGL.
TEST(Canvas, TexturePartsWithWholeAndFractionalEdges) {
    [[maybe_unused]] const DriverAllocations driver;
    ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        OSTRANE_SKIP_WITHOUT_GL(std::string("no offscreen video: ") + SDL_GetError());
    {
        platform::WindowPtr window(SDL_CreateWindow("t", 0, 0, 8, 2, SDL_WINDOW_HIDDEN));
        ASSERT_TRUE(window) << SDL_GetError();
        const platform::RendererPtr gl = platform::create_renderer_named(window.get(), "opengl");
        if (!gl) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            OSTRANE_SKIP_WITHOUT_GL(std::string("no OpenGL renderer: ") + SDL_GetError());
        }
        SDL_Renderer* renderer = gl.get();
        platform::TexturePtr texture(
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 4, 1));
        ASSERT_TRUE(texture);
        const Uint32 pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        // The rows are red, green, blue and white in ARGB8888, with a pitch of 16 bytes (4 pixels
        // × 4 bytes).
        ASSERT_EQ(SDL_UpdateTexture(texture.get(), nullptr, pixels, 16), 0);
        ASSERT_EQ(SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest), 0);
        // Modulating red by 128 halves only the red channel: red shows as (128, 0, 0) and white as
        // (128, 255, 255).
        ASSERT_EQ(SDL_SetTextureColorMod(texture.get(), 128, 255, 255), 0);
        const SDL_FRect all{0, 0, 8, 2};

        auto row = [&](const SDL_FRect& source) {
            clear_black(renderer);
            EXPECT_EQ(platform::render_texture(renderer, texture.get(), &source, all), 0);
            const platform::SurfacePtr frame = platform::read_frame(renderer);
            std::vector<Rgb> colours;
            for (int x = 0; x < 8; ++x) colours.push_back(rgb_at(frame.get(), x, 1));
            return colours;
        };
        const Rgb red{128, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{128, 255, 255};
        // Two texels stretched over 8 pixels give 4 pixels a texel. A source from 0.5 to 2.5 shows
        // half a red texel (2 pixels), green (4) and half a blue (2). A one-texel source from 2.5
        // splits 4 pixels of blue from 4 of white.
        EXPECT_EQ(row({1, 0, 2, 1}), (std::vector<Rgb>{green, green, green, green, blue, blue, blue, blue}));
        EXPECT_EQ(row({0.5f, 0, 2, 1}), (std::vector<Rgb>{red, red, green, green, green, green, blue, blue}));
        EXPECT_EQ(row({2.5f, 0, 1, 1}),
                  (std::vector<Rgb>{blue, blue, blue, blue, white, white, white, white}));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Screenshot, ReadsTheWholeTargetAndKeepsThePresentation) {
    auto target = make_software_target(64, 48);
    SDL_Renderer* renderer = target.renderer.get();
    // On a 64 × 48 target the 32 × 32 logical area scales by 48 / 32 = 1.5 into a square centred
    // from x 8.
    ASSERT_EQ(platform::set_logical_presentation(renderer, 32, 32, 2.0f), 0);
    const platform::Presentation before = platform::current_presentation(renderer);
    clear_black(renderer);
    ASSERT_EQ(SDL_SetRenderDrawColor(renderer, 0, 255, 0, 255), 0);
    const SDL_FRect spot{0, 0, 1, 1};  // logical (0, 0) with scale 2 on a 1.5 letterbox: 3 x 3 pixels at x 8
    ASSERT_EQ(SDL_RenderFillRectF(renderer, &spot), 0);

    // The frame must cover the whole 64 × 48 target rather than the logical area, and the
    // presentation must read the same afterwards.
    const platform::SurfacePtr frame = platform::read_frame(renderer);
    ASSERT_EQ(frame->w, 64);
    ASSERT_EQ(frame->h, 48);
    EXPECT_EQ(rgb_at(frame.get(), 8, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(rgb_at(frame.get(), 10, 2), (Rgb{0, 255, 0}));
    EXPECT_EQ(rgb_at(frame.get(), 7, 0), (Rgb{0, 0, 0}));
    // x 7 lies left of the letterbox, and (11, 3) lies just past the 3 × 3 spot.
    EXPECT_EQ(rgb_at(frame.get(), 11, 3), (Rgb{0, 0, 0}));

    const platform::Presentation after = platform::current_presentation(renderer);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_FLOAT_EQ(after.scale_x, before.scale_x);
    EXPECT_FLOAT_EQ(after.scale_y, before.scale_y);
}

TEST(Screenshot, SmokeShotIsWrittenOnlyWithANameAndTheSwitch) {
    test_support::TempDir dir;
    const std::string file = (dir / "shot.bmp").string();
    auto target = make_software_target(20, 10);
    clear_black(target.renderer.get());

    unsetenv("OSTRANE_SMOKE_SHOTS");
    // With the switch unset, nothing is written even when a name is given.
    platform::save_smoke_shot(target.renderer.get(), file.c_str());
    EXPECT_FALSE(std::filesystem::exists(file));

    setenv("OSTRANE_SMOKE_SHOTS", "1", 1);
    // With the switch set but no name, the folder stays empty.
    platform::save_smoke_shot(target.renderer.get(), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    platform::save_smoke_shot(target.renderer.get(), file.c_str());
    // The variable lives for the whole process, so it is cleared before later tests run.
    unsetenv("OSTRANE_SMOKE_SHOTS");
    platform::SurfacePtr loaded(SDL_LoadBMP(file.c_str()));
    ASSERT_TRUE(loaded) << SDL_GetError();
    EXPECT_EQ(loaded->w, 20);
    EXPECT_EQ(loaded->h, 10);
}

TEST(Screenshot, SmokeShotThatCannotBeWrittenRaisesSdlsError) {
    test_support::TempDir dir;
    const std::string file = (dir / "missing" / "shot.bmp").string();
    auto target = make_software_target(20, 10);
    clear_black(target.renderer.get());
    setenv("OSTRANE_SMOKE_SHOTS", "1", 1);
    // Clearing the error first means the text compared below can only come from this failed write
    // into a missing folder.
    SDL_ClearError();
    std::string message;
    try {
        platform::save_smoke_shot(target.renderer.get(), file.c_str());
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    unsetenv("OSTRANE_SMOKE_SHOTS");
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message, SDL_GetError());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SdlChecks, IntAndBoolResultsFailOnTheirOwnFailureValue) {
    // The message is set in advance. check_sdl treats only a negative value as failure, and
    // require_sdl only false. Both throw with SDL's current error text.
    SDL_SetError("device gone");
    EXPECT_NO_THROW(platform::check_sdl(0));
    EXPECT_NO_THROW(platform::check_sdl(1));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([] { platform::check_sdl(-1); }, "device gone"));
    EXPECT_NO_THROW(platform::require_sdl(true));
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([] { platform::require_sdl(false); }, "device gone"));
}

TEST(RendererChoice, StandInsForTheRequestedNames) {
    using List = std::vector<std::string_view>;
    // Each requested name maps to the renderers renderer_stand_ins lists for it, in order.
    EXPECT_EQ(platform::renderer_stand_ins("direct3d11"), (List{"opengl"}));
    EXPECT_EQ(platform::renderer_stand_ins("vulkan"), (List{"opengles2", "software"}));
    EXPECT_EQ(platform::renderer_stand_ins("software"), (List{"software"}));
}

TEST(RendererChoice, FallsBackToSoftwareWhereNothingElseExists) {
    ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        platform::WindowPtr window(SDL_CreateWindow("t", 0, 0, 32, 32, 0));
        ASSERT_TRUE(window) << SDL_GetError();
        // An unknown driver name gives a null renderer and SDL's own message.
        EXPECT_FALSE(platform::create_renderer_named(window.get(), "no-such-driver"));
        EXPECT_STREQ(SDL_GetError(), "Couldn't find matching render driver");
        // Under the dummy video driver, only "software" of the names listed for "vulkan" can be
        // created.
        const platform::RendererPtr renderer = platform::create_requested_renderer(window.get(), "vulkan");
        ASSERT_TRUE(renderer) << SDL_GetError();
        EXPECT_EQ(platform::renderer_name(renderer.get()), "software");
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Clock, PreciseDelayWaitsAtLeastTheTimeAsked) {
    const std::uint64_t start = platform::ticks_ns();
    platform::delay_precise_ns(3'000'000);
    // 3,000,000 ns is 3 ms. The delay is checked only from below, since it may run over.
    EXPECT_GE(platform::ticks_ns() - start, 3'000'000u);
}

}  // namespace
