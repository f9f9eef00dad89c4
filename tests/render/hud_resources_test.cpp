/*
 * Tests the HUD's loading and drawing: the minimap overlay's step clock, its gauge-driven phase
 * choice, angle wrapping and layer placement; the handling of non-finite disc floats and cut-short
 * tables; tinted text; the battle HUD's texture slots and their errors; gradient fills; and the
 * minimap panel. Most tests write a temporary archive through HudArchive, load it onto a 1920 x
 * 1080 software Canvas, then check the returned state or read pixels back in canvas units. The
 * minimap tests share the global option table, whose entry 5 ScopedMinimapOption sets and then
 * restores, so each case must hold its own guard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "colour_checks.hpp"
#include "data/pictures.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "platform/screenshot.hpp"
#include "render/battle_hud.hpp"
#include "render/hud_resources.hpp"
#include "render/minimap.hpp"
#include "settings/option_tables.hpp"
#include "support/afs_writer.hpp"
#include "support/expect_error.hpp"
#include "support/hud_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/world_writer.hpp"
#include "world/walker.hpp"

namespace {

using render_test::black;
using test_support::Bytes;
using test_support::HudTable;
using test_support::Rgb;

// An archive of the HUD's entries: the overlay pictures, an entry 2 holding
// `table` (cut to `entry2_length` bytes when given) and the battle HUD's
// pictures with `battle_table` as entry 4.
struct HudArchive {
    // The directory must be declared before `path`, because members are initialised in declaration
    // order and `path` is built from `dir`.
    test_support::TempDir dir;
    std::filesystem::path path = dir / "AFSLIST0.AFS";

    // An `entry2_length` of 0 keeps the whole table; any other value resizes the written bytes to
    // that length, which the read-error tests use to end entry 2 part-way through a record.
    explicit HudArchive(const HudTable& table, std::uint64_t entry2_length = 0,
                        const Bytes& battle_table = test_support::battle_module().bytes()) {
        test_support::Entry2Writer entry2;
        table.write(entry2);
        Bytes hud = entry2.bytes();
        if (entry2_length != 0) hud.resize(entry2_length);
        test_support::AfsWriter archive;
        archive.sd0_entry(2, hud);
        archive.sd0_entry(4, battle_table);
        archive.sd0_entry(25751, test_support::hud_overlay_pictures());
        // Entry 490 is a one-member container holding a 64 x 64 flat picture; the slot test
        // expects slot 0 to be 64 wide because of it.
        archive.sd0_entry(490, test_support::MrgContainer{.members = {test_support::flat_picture(
                                                              64, 64, test_support::test_portrait_colour)}}
                                   .bytes());
        // The writer takes 32-bit entry numbers, hence the cast.
        for (const auto& [entry, bytes] : test_support::battle_hud_entries())
            archive.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
        archive.write(path);
    }
};

// A 1920 x 1080 software frame with the canvas presentation: 2.25 pixels a unit.
struct Canvas {
    // At 2.25 pixels a unit the frame is about 853.3 x 480 canvas units.
    test_support::SoftwareTarget target = test_support::make_software_target(1920, 1080);
    SDL_Renderer* renderer = target.renderer.get();

    Canvas() {
        // Clearing to opaque black first means any pixel the HUD leaves alone reads back as
        // `black`, which many expectations rely on.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        platform::set_canvas_presentation(renderer);
    }
    // Converts canvas units to a pixel by scaling by 2.25 and flooring, e.g. (36, 42) reads pixel
    // (81, 94). Each call reads back the whole frame, so tests that sample many points read the
    // frame once instead.
    Rgb at(float x, float y) const {
        const platform::SurfacePtr frame = platform::read_frame(renderer);
        return test_support::rgb_at(frame.get(), static_cast<int>(std::floor(x * 2.25f)),
                                    static_cast<int>(std::floor(y * 2.25f)));
    }
};

// Phase p turns layer 3 by `rotation` a step and lasts `steps` steps.
HudTable steady_table(float rotation, std::int32_t steps) {
    // All four phases get the same rotation and step count, so a phase change never alters the
    // angle's rate.
    HudTable table = test_support::test_hud_table();
    table.rotations = {rotation, rotation, rotation, rotation};
    table.step_counts = {steps, steps, steps, steps};
    return table;
}

// Each 1/30 s of frame time is one step of `rotation` degrees. 0.1 s gives 3 steps and 30 degrees;
// one 60th leaves half a step pending, so a second one completes it. A 10 s frame is held to 16
// steps (160 degrees). A NaN or infinite frame time adds nothing and leaves the clock usable:
// after the infinite frame, 0.1 s still yields 3 steps.
TEST(MinimapOverlay, StepsThirtyTimesASecond) {
    struct Case {
        const char* what;
        std::vector<float> frame_times;
        std::int32_t step;
        float angle;
    };
    const Case cases[] = {
        {"a tenth of a second is three steps", {0.1f}, 3, 30},
        {"a 60th of a second steps on every second frame", {1 / 60.0f}, 0, 0},
        {"... the second of them", {1 / 60.0f, 1 / 60.0f}, 1, 10},
        {"four 60ths", {1 / 60.0f, 1 / 60.0f, 1 / 60.0f, 1 / 60.0f}, 2, 20},
        {"no time", {0, 0}, 0, 0},
        {"a long frame takes at most 16 steps", {10}, 16, 160},
        {"a NaN frame time takes none", {std::nanf("")}, 0, 0},
        {"nor does an infinite one", {INFINITY, 0.1f}, 3, 30},
    };
    Canvas canvas;
    // A cycle of 100 steps cannot end within at most 16 steps, so the phase never changes here.
    HudArchive archive(steady_table(10, 100));
    for (const Case& c : cases) {
        // Resources are loaded again for each case so the step, angle and clock start from zero.
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        for (const float t : c.frame_times) draw_minimap_overlay(hud, t, 0);
        EXPECT_EQ(hud.overlay_step, c.step) << c.what;
        EXPECT_FLOAT_EQ(hud.overlay_angle, c.angle) << c.what;
        EXPECT_GE(hud.overlay_clock, 0) << c.what;
        EXPECT_LT(hud.overlay_clock, 1) << c.what;
    }
}

TEST(MinimapOverlay, ThePhaseChangesAtACyclesEndByTheGauge) {
    // Thresholds 25, 50, 75: the first test is strict, the other two are not.
    struct Case {
        float gauge;
        std::int32_t phase;
    };
    const Case cases[] = {{0, 0},  {25, 0}, {25.5f, 1}, {49.9f, 1},
                          {50, 2}, {75, 3}, {1000, 3},  {std::nanf(""), 0}};
    Canvas canvas;
    HudArchive archive(steady_table(0, 2));
    for (const Case& c : cases) {
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        step_minimap_overlay(hud, 1 / 30.0f, c.gauge);
        EXPECT_EQ(hud.overlay_phase, 0) << "mid-cycle, gauge " << c.gauge;
        EXPECT_EQ(hud.overlay_step, 1);
        step_minimap_overlay(hud, 1 / 30.0f, c.gauge);
        EXPECT_EQ(hud.overlay_phase, c.phase) << "gauge " << c.gauge;
        EXPECT_EQ(hud.overlay_step, 0);
    }
}

// The angle is kept in [0, 360): 350 x 2 = 700 wraps to 340, 90 x 4 and 720 x 3 land on 0, and -30
// becomes 330. The -1e-6 case matters because 360 - 1e-6 rounds to 360 in float, and the result
// must still be 0, not 360.
TEST(MinimapOverlay, TheAngleWrapsIntoAFullTurn) {
    struct Case {
        float rotation;
        int steps;
        float angle;
    };
    Canvas canvas;
    for (const Case& c :
         {Case{350, 2, 340}, Case{90, 4, 0}, Case{-30, 1, 330}, Case{720, 3, 0}, Case{-1e-6f, 1, 0}}) {
        HudArchive archive(steady_table(c.rotation, 100));
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        for (int i = 0; i < c.steps; ++i) step_minimap_overlay(hud, 1 / 30.0f, 0);
        EXPECT_FLOAT_EQ(hud.overlay_angle, c.angle) << c.rotation << " x " << c.steps;
    }
}

// Layers 60 console units apart; layer 2 at scale 2 and alpha 100 in step 0.
HudTable spread_table() {
    HudTable table = steady_table(45, 100);
    // Each layer record is {60 i, 10, 16, 16, 8, 8}; the tests name the last two the pivot.
    for (std::int32_t i = 0; i < 4; ++i) table.layers[i] = {60 * i, 10, 16, 16, 8, 8};
    // Step 0 of phase 0 scales layer 2 by 2 and gives the overlay alpha 100.
    table.steps[0] = {{2, 100}};
    // The colour's low byte is red, the same byte order the gradient test relies on.
    table.colours[0] = 0x0000FF;  // red
    return table;
}

TEST(MinimapOverlay, LayersArePlacedAroundTheirPivotsWithoutTheConsoleOffset) {
    Canvas canvas;
    HudArchive archive(spread_table());
    HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
    // A frame time of 0 takes no step, so layer 3 is still unturned. Worked for layer 0: left 29 *
    // 1.25 - 8 * 1.25 = 26.25, width 16 * 1.25 = 20. For layer 2, f = 2: left 149 * 1.25 - 20 =
    // 166.25, width 40, height 34.285713.
    const OverlayFrame frame = step_minimap_overlay(hud, 0, 0);
    // Layer i: left (60 i + 29) * 1.25 - 8 f * 1.25, top 39 * 1.0714285 -
    // 8 f * 1.0714285, with f = 2 for layer 2.
    const float expected[4][4] = {{26.25f, 33.214283f, 20, 17.142856f},
                                  {101.25f, 33.214283f, 20, 17.142856f},
                                  {166.25f, 24.642855f, 40, 34.285713f},
                                  {251.25f, 33.214283f, 20, 17.142856f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(frame.drawn[i]);
        EXPECT_FLOAT_EQ(frame.layers[i].rect.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(frame.layers[i].rect.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(frame.layers[i].rect.w, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(frame.layers[i].rect.h, expected[i][3]) << i;
    }
    // The centre is measured from the rect's corner: half of layer 2's 40 x 34.285713 size.
    EXPECT_FLOAT_EQ(frame.layers[2].centre.x, 20);
    EXPECT_FLOAT_EQ(frame.layers[2].centre.y, 17.142856f);
    EXPECT_EQ(frame.tint, 0x0000FFu);
    EXPECT_EQ(frame.alpha, 100);

    draw_minimap_overlay(hud, 0, 0);
    EXPECT_EQ(canvas.at(36, 42), (Rgb{250, 40, 40})) << "layer 0";
    // Layer 0 starts at 26.25, so x = 25 is only black if no console offset shifts the layers.
    EXPECT_EQ(canvas.at(25, 42), black) << "left of layer 0: no console offset";
    EXPECT_EQ(canvas.at(111, 42), (Rgb{40, 250, 40})) << "layer 1";
    // Layer 2: a white picture tinted red at alpha 100 over black.
    const Rgb layer2 = canvas.at(168, 27);
    EXPECT_NEAR(layer2[0], 100, 1) << "layer 2 scaled";
    EXPECT_EQ(layer2[1], 0);
    // Layer 3 turned 0 degrees on the first frame.
    EXPECT_EQ(canvas.at(252, 34), (Rgb{40, 40, 250})) << "layer 3 corner";
}

TEST(MinimapOverlay, BrokenDiscFloatsNeverReachTheDraw) {
    struct Case {
        const char* what;
        test_support::HudStep step;
        bool layer2_drawn;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"NaN alpha", {1, std::nanf("")}, true, 0},    {"infinite alpha", {1, INFINITY}, true, 255},
        {"negative alpha", {1, -INFINITY}, true, 0},   {"alpha cut, not rounded", {1, 99.9f}, true, 99},
        {"NaN scale", {std::nanf(""), 10}, false, 10}, {"infinite scale", {INFINITY, 10}, false, 10},
    };
    Canvas canvas;
    for (const Case& c : cases) {
        HudTable table = spread_table();
        table.steps[0] = {c.step};
        HudArchive archive(table);
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        const OverlayFrame frame = step_minimap_overlay(hud, 0, 0);
        EXPECT_EQ(frame.drawn[2], c.layer2_drawn) << c.what;
        EXPECT_TRUE(frame.drawn[0] && frame.drawn[1] && frame.drawn[3]) << c.what;
        EXPECT_EQ(frame.alpha, c.alpha) << c.what;
        EXPECT_NO_THROW(draw_minimap_overlay(hud, 0, 0)) << c.what;
    }
    // Layer records at the ends of their range place the layer far off the canvas.
    HudTable far = spread_table();
    // The ends of the int32 range put layers 0 and 1 off the canvas, so they are not drawn, while
    // layer 3 still is.
    far.layers[0].x = INT32_MAX;
    far.layers[1].y = INT32_MIN;
    HudArchive far_archive(far);
    HudResources far_hud = load_hud_resources(canvas.renderer, far_archive.path, {});
    const OverlayFrame far_frame = step_minimap_overlay(far_hud, 0, 0);
    EXPECT_FALSE(far_frame.drawn[0]);
    EXPECT_FALSE(far_frame.drawn[1]);
    EXPECT_TRUE(far_frame.drawn[3]);

    // An infinite turn restarts layer 3 at no turn; it stays drawn.
    HudArchive archive(steady_table(INFINITY, 100));
    HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
    const OverlayFrame frame = step_minimap_overlay(hud, 1 / 30.0f, 0);
    EXPECT_EQ(frame.layers[3].angle, 0);
    EXPECT_TRUE(frame.drawn[3]);
    EXPECT_TRUE(frame.drawn[0]);
}

// One step a cycle and gauge 30 move the overlay to phase 1 at the first step. The broken phase-0
// turn resets the angle to 0, then phase 1's 10 degrees a step give 10 and 20, and layer 3 is
// drawn every time.
TEST(MinimapOverlay, ABrokenTurnDoesNotHideLayerThreeOnceTheTurnsAreFiniteAgain) {
    // Phase 0 turns by a broken rotation for one step; the gauge then moves
    // the overlay on to phase 1, which turns 10 degrees a step.
    Canvas canvas;
    for (const float broken : {std::nanf(""), INFINITY, -INFINITY}) {
        HudTable table = steady_table(10, 1);
        table.rotations[0] = broken;
        HudArchive archive(table);
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        const float expected[] = {0, 10, 20};
        for (const float angle : expected) {
            const OverlayFrame frame = step_minimap_overlay(hud, 1 / 30.0f, 30);
            EXPECT_EQ(hud.overlay_phase, 1) << broken;
            EXPECT_FLOAT_EQ(hud.overlay_angle, angle) << broken;
            EXPECT_TRUE(frame.drawn[3]) << broken << " at " << angle;
        }
    }
}

// Each length cuts entry 2 inside a different part of the table, and the first read past the end
// must raise "Invalid HUD table". The first three fail on the first draw. The last cut comes
// before the thresholds, so the first draw, which is mid-cycle, succeeds and the second, which
// ends the two-step cycle, fails.
TEST(MinimapOverlay, ReadsOutsideTheTableAreInvalid) {
    struct Case {
        const char* what;
        std::uint64_t length;
        int frames_that_draw;
    };
    const Case cases[] = {
        {"entry 2 ending inside layer record 3", 565'112 + 32 * 3 + 20, 0},
        {"entry 2 ending inside layer record 0's unread bytes", 565'112 + 28, 0},
        {"entry 2 ending in the step list", 565'264 + 4, 0},
        // The thresholds are read only when a cycle ends, on the second step.
        {"entry 2 ending before the thresholds", 566'368, 1},
    };
    Canvas canvas;
    for (const Case& c : cases) {
        HudArchive archive(steady_table(10, 2), c.length);
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        for (int i = 0; i < c.frames_that_draw; ++i)
            EXPECT_NO_THROW(draw_minimap_overlay(hud, 1 / 30.0f, 0)) << c.what;
        // After the expected number of good frames, the next draw must raise a runtime_error with
        // that message.
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { draw_minimap_overlay(hud, 1 / 30.0f, 0); },
                                                             "Invalid HUD table"))
            << c.what;
    }
}

TEST(DrawText, TintsTheGlyphsAndPlacesThemInConsoleUnits) {
    Canvas canvas;
    // A glyph sheet of white cells.
    Atlas sheet{252, 22 * 4, std::vector<std::uint8_t>(252 * 88 * 4, 255)};
    const platform::TexturePtr glyphs = make_texture(canvas.renderer, sheet);
    platform::CanvasScratch scratch;
    // Two cells of 8 x 16 from console (0, 0): a blank first, then "A".
    draw_text(glyphs.get(), canvas.renderer, scratch, 0, 0,
              std::string("\x01"
                          "A",
                          2),
              0xFF00FF00, 8, 16);
    const Rgb green{0, 255, 0};
    // The console origin sits 106.66666 canvas units in, and one 8-unit cell is 10 canvas units
    // wide, so the second glyph starts at 116.66666.
    EXPECT_EQ(canvas.at(106.66666f + 5, 8), black) << "a byte below 32 draws nothing";
    EXPECT_EQ(canvas.at(106.66666f + 10 + 5, 8), green) << "but moves the next glyph one cell";
    EXPECT_EQ(canvas.at(106.66666f + 10 + 5, 16 * 1.0714285f + 1), black) << "cell height";
    // Half alpha over black.
    draw_text(glyphs.get(), canvas.renderer, scratch, 100, 100, "A", 0x800000FF, 9, 22);
    const Rgb half = canvas.at(106.66666f + 125 + 5, 107 + 5);
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_EQ(half[1], 0);
}

TEST(BattleHudTextures, FillsTheSlotsFromTheDisc) {
    Canvas canvas;
    HudArchive archive(test_support::test_hud_table());
    const BattleHudTextures hud = load_battle_hud_textures(canvas.renderer, archive.path, {});
    EXPECT_EQ(hud.renderer, canvas.renderer);
    EXPECT_EQ(hud.battle_table, test_support::battle_module().bytes());
    // Each loaded picture is owned once, 18 in all.
    EXPECT_EQ(hud.owned_textures.size(), 18u);
    // Each picture is told by its width: portrait 490 is 64 wide, the camp's
    // portraits 1 + their camp texture number, status picture n 20 + n,
    // panel picture n 40 + n.
    const auto camp = test_support::camp_picture_entries();
    auto camp_width = [&](std::int32_t entry) {
        const Atlas atlas = portrait_image(Asset{camp.at(entry)}, true);
        return static_cast<int>(atlas.width);
    };
    // Slots not listed here must stay null; the camp portraits are measured from the same entries
    // the loader uses, so the expected widths follow the test data.
    std::map<std::size_t, int> widths{{0, 64},
                                      {1, camp_width(492)},
                                      {80, camp_width(491)},
                                      {85, camp_width(496)},
                                      {84, camp_width(497)},
                                      {83, camp_width(494)},
                                      {82, camp_width(493)},
                                      {81, camp_width(498)}};
    // Slots 60 to 65 take status pictures 1 to 6, and slots 52 to 55 panel pictures 2 to 5.
    for (int n = 1; n <= 6; ++n) widths[59 + std::size_t(n)] = 20 + n;
    for (int n = 2; n <= 5; ++n) widths[50 + std::size_t(n)] = 40 + n;
    for (std::size_t slot = 0; slot < battle_hud_slot_count; ++slot) {
        SDL_Texture* texture = hud.slots[slot];
        if (!widths.contains(slot)) {
            EXPECT_EQ(texture, nullptr) << "slot " << slot;
            continue;
        }
        ASSERT_NE(texture, nullptr) << "slot " << slot;
        int width = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &width, nullptr);
        EXPECT_EQ(width, widths[slot]) << "slot " << slot;
    }
}

TEST(BattleHudTextures, ASlotWrittenTwiceShowsTheLaterPictureAndKeepsBoth) {
    Canvas canvas;
    test_support::Snr1Writer module = test_support::battle_module();
    // The six slot words send status pictures 1 to 3 to slot 70, 4 and 5 to slot 71 and 6 to slot
    // 0. The latest write wins, so slot 70 shows picture 3 (23 wide) and slot 0 picture 6 (26
    // wide), yet every picture made stays owned: the count is still 18.
    test_support::write_battle_hud_slots(module, {70, 70, 70, 71, 71, 0});
    HudArchive archive(test_support::test_hud_table(), 0, module.bytes());
    const BattleHudTextures hud = load_battle_hud_textures(canvas.renderer, archive.path, {});
    EXPECT_EQ(hud.owned_textures.size(), 18u);
    int width = 0;
    SDL_QueryTexture(hud.slots[70], nullptr, nullptr, &width, nullptr);
    EXPECT_EQ(width, 23);
    SDL_QueryTexture(hud.slots[0], nullptr, nullptr, &width, nullptr);
    EXPECT_EQ(width, 26) << "status picture 6 over portrait 490";
}

// Slots run 0 to 85, so slot words 86 and 65535 raise the array's range error, while an entry 4
// ending inside the slot words, or far too short, raises the vector's range error. Cases build
// their tables lazily so each archive gets its own bytes.
TEST(BattleHudTextures, BadSlotsRaiseTheOutOfRangeErrors) {
    struct Case {
        const char* what;
        std::function<Bytes()> battle_table;
        std::string message;
    };
    const Case cases[] = {
        {"slot word 86",
         [] {
             test_support::Snr1Writer module = test_support::battle_module();
             test_support::write_battle_hud_slots(module, {60, 61, 86, 63, 64, 65});
             return module.bytes();
         },
         "invalid array<T, N> subscript"},
        {"slot word 65535",
         [] {
             test_support::Snr1Writer module = test_support::battle_module();
             test_support::write_battle_hud_slots(module, {0xFFFF, 61, 62, 63, 64, 65});
             return module.bytes();
         },
         "invalid array<T, N> subscript"},
        {"entry 4 ending inside the last slot word",
         [] {
             Bytes bytes = test_support::battle_module().bytes();
             bytes.resize(726'392 + 4 * 6 + 1);
             return bytes;
         },
         "invalid vector subscript"},
        {"a short entry 4", [] { return Bytes(16, 0); }, "invalid vector subscript"},
    };
    Canvas canvas;
    for (const Case& c : cases) {
        HudArchive archive(test_support::test_hud_table(), 0, c.battle_table());
        EXPECT_TRUE(test_support::raises_by_message(
            [&] { load_battle_hud_textures(canvas.renderer, archive.path, {}); }, c.message))
            << c.what;
    }
    // store_hud_texture checks the slot before making any texture: -1 and 86 throw and leave
    // `owned_textures` empty, and 85 stores a texture that the slot points at.
    BattleHudTextures hud;
    hud.renderer = canvas.renderer;
    const Atlas pixel{1, 1, {1, 2, 3, 4}};
    for (const std::int64_t slot : {-1, 86}) {
        EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { store_hud_texture(hud, slot, pixel); },
                                                            "invalid array<T, N> subscript"));
    }
    EXPECT_TRUE(hud.owned_textures.empty()) << "nothing is made for a bad slot";
    store_hud_texture(hud, 85, pixel);
    EXPECT_EQ(hud.slots[85], hud.owned_textures.at(0).get());
}

TEST(FillGradientRect, BlendsTheCornerColoursOverTheTarget) {
    Canvas canvas;
    SDL_SetRenderDrawColor(canvas.renderer, 255, 255, 255, 255);
    SDL_RenderClear(canvas.renderer);
    // Blending must be on for the fill's alpha to mix with the white target.
    SDL_SetRenderDrawBlendMode(canvas.renderer, SDL_BLENDMODE_BLEND);
    BattleHudTextures hud;
    hud.renderer = canvas.renderer;
    // Alpha 0x8C is 140, so black over white gives 255 * (255 - 140) / 255 = 115 in every channel;
    // pixels just outside the 50-unit rect stay white.
    fill_gradient_rect(hud, {100, 100, 50, 50}, 0x8C000000, 0x8C000000, 0x8C000000, 0x8C000000);
    // Black at alpha 140 over white.
    const Rgb dark = canvas.at(125, 125);
    for (const std::uint8_t channel : dark) EXPECT_NEAR(channel, 115, 1);
    EXPECT_EQ(canvas.at(99, 125), (Rgb{255, 255, 255}));
    EXPECT_EQ(canvas.at(151, 125), (Rgb{255, 255, 255}));
    // Red in the low byte: a red top edge and a blue bottom edge.
    fill_gradient_rect(canvas.renderer, hud.scratch, {200, 100, 50, 100}, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF,
                       0xFFFF0000);
    const Rgb top = canvas.at(225, 101);
    const Rgb bottom = canvas.at(225, 199);
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 15);
    EXPECT_GT(bottom[2], 240);
    EXPECT_LT(bottom[0], 15);
}

// ---- The minimap ----

// In-game option 5 for the life of the guard.
struct ScopedMinimapOption {
    // `saved` is initialised from the current value before the constructor body overwrites it, so
    // the destructor restores what was there before.
    std::uint8_t saved = g_option_tables.current[5];
    explicit ScopedMinimapOption(std::uint8_t value) { g_option_tables.current[5] = value; }
    ~ScopedMinimapOption() { g_option_tables.current[5] = saved; }
};

// Only x, z, colour and alpha are set on each corner; every other vertex field keeps its default.
field::Triangle flat_triangle(std::array<std::array<float, 2>, 3> xz, Rgb colour, std::uint8_t alpha = 255) {
    field::Triangle t;
    for (std::size_t k = 0; k < 3; ++k) {
        t.v[k].x = xz[k][0];
        t.v[k].z = xz[k][1];
        t.v[k].r = colour[0];
        t.v[k].g = colour[1];
        t.v[k].b = colour[2];
        t.v[k].alpha = alpha;
    }
    return t;
}

// The walker at the origin facing +z, so the arrow turns half round. One
// field unit is 201.25 / 456.85202 canvas units across and 138.21428 /
// 391.138 down; the walker is at the panel's centre (722.70833, 385.17856).
struct MinimapScene {
    field::Room room;
    Walker walker;

    explicit MinimapScene(std::uint32_t room_id) {
        room.room_id = room_id;
        // A white floor far larger than the panel.
        room.minimap_room = {
            flat_triangle({{{-2000, -2000}, {4000, -2000}, {-2000, 4000}}}, {255, 255, 255})};
        // A red marker around the arrival point 40 units east.
        room.minimap_entrance = {flat_triangle({{{-4, -4}, {4, -4}, {0, 4}}}, {255, 0, 0})};
        // Puts the entrance marker 40 units east of the walker, where the marker check samples.
        room.minimap_origin = {40, 0, 0};
        // A green arrow reaching 10 units each way, turned half round: its
        // base lies south of the walker.
        room.minimap_player = {flat_triangle({{{-10, -10}, {10, -10}, {0, 10}}}, {0, 255, 0})};
    }
};

// Canvas units per field unit across and down, and the panel's centre, where the walker is drawn.
constexpr float unit_x = 201.25f / 456.85202f;
constexpr float unit_z = 138.21428f / 391.138f;
constexpr float centre_x = 722.70833f;
constexpr float centre_y = 385.17856f;

// With option 5 at 0 the overlay still steps (3 steps for 0.1 s) and draws layer 0, but neither
// the panel nor the floor appears.
TEST(Minimap, WithTheOptionOffOnlyTheOverlayIsDrawnAndStillRuns) {
    const ScopedMinimapOption option(0);
    Canvas canvas;
    HudArchive archive(spread_table());
    HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
    const MinimapScene scene(17);
    draw_minimap(hud, scene.room, scene.walker, 0.1f);
    EXPECT_EQ(hud.overlay_step, 3);
    EXPECT_EQ(canvas.at(36, 42), (Rgb{250, 40, 40})) << "overlay layer 0";
    EXPECT_EQ(canvas.at(centre_x, centre_y), (Rgb{0, 0, 0})) << "no panel";
    EXPECT_EQ(canvas.at(700, 330), (Rgb{0, 0, 0})) << "no floor";
}

// The encounter gauge steers the overlay's phase on the world map only;
// every other room runs it at gauge 0.
TEST(Minimap, TheOverlayReadsTheEncounterGaugeOnlyOnTheWorldMap) {
    struct Case {
        std::uint32_t room_id;
        std::int32_t phase;
    };
    const ScopedMinimapOption option(0);
    Canvas canvas;
    HudArchive archive(steady_table(0, 1));
    for (const Case& c : {Case{4, 2}, Case{17, 0}, Case{5, 0}}) {
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        MinimapScene scene(c.room_id);
        scene.walker.encounter_gauge = 60;
        draw_minimap(hud, scene.room, scene.walker, 1 / 30.0f);
        EXPECT_EQ(hud.overlay_phase, c.phase) << "room " << c.room_id;
    }
}

// On the world map the floor is fainter (alpha 64 instead of 80), the entrance marker is not drawn
// and the arrow is scaled 2 instead of 1.5. Option values 1 and 2 both show the panel. Everything
// outside the panel is clipped away, and the clip is cleared after drawing.
TEST(Minimap, DrawsThePanelClippedWithTheWorldMapsDifferences) {
    struct Case {
        const char* what;
        std::uint32_t room_id;
        std::uint8_t option;
        std::uint8_t floor;  // the floor's alpha over the panel
        bool marker;
        float arrow_scale;
    };
    const Case cases[] = {
        {"a dungeon", 17, 1, 80, true, 1.5f},
        {"option 5 at 2 shows it too", 17, 2, 80, true, 1.5f},
        {"the world map", 4, 1, 64, false, 2.0f},
    };
    for (const Case& c : cases) {
        const ScopedMinimapOption option(c.option);
        Canvas canvas;
        HudArchive archive(spread_table());
        HudResources hud = load_hud_resources(canvas.renderer, archive.path, {});
        const MinimapScene scene(c.room_id);
        SDL_SetRenderDrawBlendMode(canvas.renderer, SDL_BLENDMODE_BLEND);
        draw_minimap(hud, scene.room, scene.walker, 0);
        const platform::SurfacePtr frame = platform::read_frame(canvas.renderer);
        auto at = [&](float x, float y) {
            return test_support::rgb_at(frame.get(), int(x * 2.25f), int(y * 2.25f));
        };
        // Panel (2, 47, 57) at 135 over black, then the white floor.
        const float panel[3] = {2 * 135 / 255.0f, 47 * 135 / 255.0f, 57 * 135 / 255.0f};
        const Rgb floor = at(700, 330);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(floor[k], panel[k] + (255 - panel[k]) * c.floor / 255.0f, 3)
                << c.what << " channel " << k;
        }
        EXPECT_EQ(at(620, 330), (Rgb{0, 0, 0})) << c.what << ": clipped left of the panel";
        EXPECT_EQ(at(825, 330), (Rgb{0, 0, 0})) << c.what << ": clipped right of the panel";
        EXPECT_EQ(at(700, 456), (Rgb{0, 0, 0})) << c.what << ": clipped below the panel";
        const Rgb marker = at(centre_x + 40 * unit_x, centre_y);
        // Red at 0.88 over the floor.
        EXPECT_EQ(marker[0] > marker[1] + 150, c.marker) << c.what;
        // The arrow's base reaches 10 * scale south: 17 units is inside only at 2.
        EXPECT_EQ(at(centre_x, centre_y + 13 * unit_z), (Rgb{0, 255, 0})) << c.what;
        EXPECT_EQ(at(centre_x, centre_y + 17 * unit_z) == (Rgb{0, 255, 0}), c.arrow_scale == 2.0f) << c.what;
        // The clip is off again afterwards.
        SDL_Rect clip{1, 1, 1, 1};
        SDL_RenderGetClipRect(canvas.renderer, &clip);
        EXPECT_TRUE(SDL_RectEmpty(&clip)) << c.what;
    }
}

TEST(Minimap, PolygonsFollowTheWalkerAndTheRoomsYaw) {
    Canvas canvas;
    HudResources hud;
    hud.renderer = canvas.renderer;
    field::Room room;
    room.minimap_yaw = 1.5707964f;
    Walker walker;
    walker.x = 100;
    walker.z = 50;
    // A panel of 456.85202 x 391.138 from (0, 0) puts the walker at its centre, (228.42601,
    // 195.569).
    const MinimapContext context{room, walker, {0, 0, 456.85202f, 391.138f}, hud};
    // A corner 10 east of the walker; turned a quarter by the room's yaw it
    // lies 10 north of the centre. Scaled 2 and turned a quarter the other way
    // about the origin (100, 0, 50), the corner (0, 5) lands in the same place.
    const field::Triangle t = flat_triangle({{{110, 50}, {100, 50}, {100, 50}}}, {1, 2, 3}, 200);
    // With scale 1, no turn and origin (0, 0, 0), the corner lands 10 units above the centre;
    // vertex alpha 200 times the 0.5 factor gives 100, and the colour passes through unchanged.
    const auto plain = minimap_vertices(context, std::span(&t, 1), {0, 0, 0}, 1, 0, 0.5f);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_NEAR(plain[0].position.x, 228.42601f, 1e-3f);
    EXPECT_NEAR(plain[0].position.y, 195.569f - 10, 1e-3f);
    EXPECT_EQ(plain[0].color.a, 100);
    EXPECT_EQ(plain[0].color.r, 1);
    const field::Triangle local = flat_triangle({{{0, 5}, {0, 0}, {0, 0}}}, {1, 2, 3});
    // The local corner (0, 5), scaled by 2 and turned a quarter about (100, 0, 50), reaches (110,
    // 50) again, so both calls must give the same position.
    const auto turned = minimap_vertices(context, std::span(&local, 1), {100, 0, 50}, 2, 1.5707964f, 1);
    EXPECT_NEAR(turned[0].position.x, plain[0].position.x, 1e-3f);
    EXPECT_NEAR(turned[0].position.y, plain[0].position.y, 1e-3f);
    // A corner with no finite place leaves its triangle out.
    field::Triangle broken = t;
    broken.v[1].x = INFINITY;
    // One non-finite corner drops the whole triangle, leaving no vertices.
    EXPECT_TRUE(minimap_vertices(context, std::span(&broken, 1), {0, 0, 0}, 1, 0, 1).empty());
}

}  // namespace

namespace {

TEST(HudResources, TheTestDiscCarriesBothHuds) {
    test_support::TempDir dir;
    const std::filesystem::path archive = dir / "AFSLIST0.AFS";
    test_support::test_disc().archive.write(archive);
    Canvas canvas;
    HudResources field = load_hud_resources(canvas.renderer, archive, {});
    // The test disc gives the field HUD four overlay images.
    EXPECT_EQ(field.images.size(), 4u);
    // Two steps a cycle: the gauge of 60 takes phase 2 at the first cycle's end.
    for (int i = 0; i < 2; ++i) draw_minimap_overlay(field, 1 / 30.0f, 60);
    EXPECT_EQ(field.overlay_phase, 2);
    EXPECT_FLOAT_EQ(field.overlay_angle, 20);
    const BattleHudTextures battle = load_battle_hud_textures(canvas.renderer, archive, {});
    EXPECT_EQ(battle.owned_textures.size(), 18u);
    // The sixth status picture fills the party panels' strip, slot 78.
    for (const std::size_t slot : {0, 1, 52, 55, 60, 64, 78, 80, 85})
        EXPECT_NE(battle.slots[slot], nullptr) << slot;
}

}  // namespace
