/*
 * Checks the battle HUD overlay pixel by pixel. Each test builds a BattleScene from one of two
 * fixtures and edits the fields that choose a phase, cursor or unit state. It then draws the scene
 * into a software Canvas through Picture or draw_battle_frame and samples the resulting Frame for
 * text, colours and blank spots in console coordinates. The straight camera keeps the projection
 * arithmetic simple, so expected positions can be worked out by hand. Helpers such as won,
 * playing, strike and repair_kit_target each build one scene shape that several tests share. The
 * last tests compare the OpenGL and software renderers on whole frames, and expect bad indexes or
 * a missing HUD texture to raise errors with given messages.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/battle_hud_access.hpp"
#include "battle/battle_overlay.hpp"
#include "battle/battle_panels.hpp"
#include "battle/battle_playback.hpp"
#include "battle_picture.hpp"
#include "battle_values.hpp"
#include "support/battle_layout_writer.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/gl_required.hpp"
#include "support/renderer_agreement.hpp"
#include "support/sdl_target.hpp"

namespace {

using battle_picture::Canvas;
using battle_picture::expect_near;
using battle_picture::expect_text;
using battle_picture::Frame;
using battle_picture::greyed;
using battle_picture::modulated;
using battle_picture::Rgb;
using battle_picture::slot_rgb;
using battle_picture::white;
using battle_picture::yellow;
using battle_test::none;
using battle_test::seed;

// Looks along -z from the origin with a focal length of 384, so that a point
// (x, y, -100) lands at (256 + 3.84 x, 224 - 4.48 y).
FieldCamera straight_camera() {
    // Only focal, near and far are set, so yaw and pitch keep their defaults, which the projection
    // cases treat as looking along -z. The vertical scale 4.48 differs from the horizontal 3.84,
    // so the two axes do not share one factor.
    FieldCamera camera;
    camera.focal = 384;
    camera.near = 1;
    camera.far = 1000;
    return camera;
}

// The party (leader, Drusk, the guest) against the Drone, the Walker and the
// Warden in slots 1 to 3; the Drone is focused.
BattleScene three_foe_scene() {
    BattleScene scene;
    // Slots 0 and 4 are none, so the three foes take enemy slots 1 to 3. The tests address the
    // Drone as slot 1 and the Walker as slot 2.
    reset_battle_scene(scene, test_support::party_setup({none, 1, 2, 3, none}), seed, false);
    return scene;
}

// The leader against the Colossus.
BattleScene single_foe_scene() {
    BattleScene scene;
    // EnemyBox addresses this scene's foe as enemy slot 2, with its end-of-turn state in
    // turn_result.units[1].
    reset_battle_scene(scene, test_support::single_foe_setup(), seed, false);
    return scene;
}

// One overlay drawn on a black full-HD software canvas over the test module.
struct Picture {
    Canvas canvas;
    // The HUD fixture's textures are created on canvas.renderer. Members initialise in declaration
    // order, so canvas must stay declared above hud.
    BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
    FieldCamera camera = straight_camera();
    // Through straight_camera, the pilot point projects to (256 + 3.84 * 50, 224) = (448, 224) and
    // the enemy point to the centre (256, 224). The playback and cursor tests move these points to
    // place their pictures.
    platform::Vector3 pilot_point{50, 0, -100};
    platform::Vector3 enemy_point{0, 0, -100};

    Frame draw(const BattleScene& scene) {
        // "Kay" is passed as the leader's name. The Frame reads back everything on this canvas so
        // far, including anything drawn before this call.
        draw_battle_overlay(hud, canvas.glyphs.get(), "Kay", scene, camera, pilot_point, enemy_point);
        return Frame(canvas.renderer);
    }
};

TEST(BattleOverlay, ProjectsBattlePoints) {
    struct Case {
        const char* what;
        FieldCamera camera;
        platform::Vector3 point;
        float lift;
        SDL_FPoint want;
    };
    // A yaw of about pi / 2 turns the view to +x, so (100, 0, 10) lies 100 ahead and 10 to the
    // right: x = 256 + 3.84 * 10 = 294.4, and y stays at 224.
    FieldCamera turned = straight_camera();
    turned.yaw = 1.5707964f;  // looking along +x
    // A pitch of about pi / 2 looks up +y, so (0, 100, 10) lies 100 ahead and 10 above: y = 224 -
    // 4.48 * 10 = 179.2.
    FieldCamera raised = straight_camera();
    raised.pitch = 1.5707964f;  // looking straight up
    // With near at 0 nothing keeps the depth away from zero, so the last two cases reach 0 / 0 and
    // infinities. The expected results show these held at the bounds, -40..552 in x and 94..379 in
    // y.
    FieldCamera no_near = straight_camera();
    no_near.near = 0;
    // Worked case: (10, 20, -100) gives x = 256 + 38.4 = 294.4 and y = 224 - 89.6 = 134.4. The
    // lifted case reaches the same spot from y 15 with lift 5, so the lift is added to y before
    // projecting. Points behind the camera keep only their side and are held at x 552 or -40.
    const Case cases[] = {
        {"in front", straight_camera(), {10, 20, -100}, 0, {294.4f, 134.4f}},
        {"lifted", straight_camera(), {10, 15, -100}, 5, {294.4f, 134.4f}},
        {"below the middle", straight_camera(), {-10, -20, -100}, 0, {217.6f, 313.6f}},
        {"turned: +x ahead, +z to the right", turned, {100, 0, 10}, 0, {294.4f, 224}},
        {"looking up: +y ahead, +z above", raised, {0, 100, 10}, 0, {256, 179.2f}},
        {"behind the camera, right: held at the right edge", straight_camera(), {10, 0, 100}, 0, {552, 224}},
        {"behind the camera, left: held at the left edge", straight_camera(), {-10, 0, 100}, 0, {-40, 224}},
        {"far below: held at the lowest line", straight_camera(), {0, -500, -100}, 0, {256, 379}},
        {"far above: held at the highest line", straight_camera(), {0, 500, -100}, 0, {256, 94}},
        {"near 0, at the eye: 0 / 0 takes the lower bounds", no_near, {0, 0, 0}, 0, {-40, 94}},
        {"near 0, behind: infinities held", no_near, {10, -10, 100}, 0, {552, 379}},
    };
    for (const Case& c : cases) {
        const SDL_FPoint p = project_battle_point(c.camera, c.point, c.lift);
        // The 1e-3 tolerance absorbs float rounding of the 3.84 and 4.48 factors while still
        // catching any real shift.
        EXPECT_NEAR(p.x, c.want.x, 1e-3f) << c.what;
        EXPECT_NEAR(p.y, c.want.y, 1e-3f) << c.what;
    }
}

// The speaker tag follows a <CL=n> marker and runs to the end of the text or to the next '<'. It
// is drawn in yellow, right-aligned to end at x 496, and the text before the marker is shown
// alone, either centred or from x 16.
TEST(BattleOverlay, MessageBandWithASpeakerTag) {
    struct Case {
        const char* what;
        std::string text;
        bool centred;
        std::string shown, tag;
    };
    const Case cases[] = {
        {"centred, tag to the end", "Hold on<CL=12>Mara", true, "Hold on", "Mara"},
        {"from the left, tag to the next '<'", "Hold on<CL=3>Mara<x", false, "Hold on", "Mara"},
        {"centred, no tag", "Hold on there", true, "Hold on there", ""},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        // A grey ground, so that the band's own fill shows.
        fill_canvas_rect(canvas.renderer, {0, 0, platform::canvas_width, platform::canvas_height},
                         {100, 100, 100, 255});
        const BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
        draw_message_band(hud, canvas.glyphs.get(), c.text, c.centred);
        const Frame frame(canvas.renderer);
        // Band glyphs are 9 wide, so centred text starts at 256 - 4.5 * length. "Hold on" (7
        // glyphs) starts at 224.5 and ends at 287.5.
        const float x = c.centred ? 256 - 4.5f * static_cast<float>(c.shown.size()) : 16;
        expect_text(frame, x, 17, c.shown, white, c.what, 9, 22);
        const float after = x + 9 * static_cast<float>(c.shown.size());
        // Half a glyph past the text, the band's own fill must show, so neither the marker nor the
        // tag may be drawn inline.
        expect_near(frame.at(after + 4.5f, 28), {40, 40, 40}, 1,
                    std::string(c.what) + ": cut after the text");
        // "Mara" ends at 496, so it starts at 496 - 36 = 460. An empty tag leaves nothing to
        // check.
        expect_text(frame, 496 - 9 * static_cast<float>(c.tag.size()), 17, c.tag, yellow, c.what, 9, 22);
        // 100 under (0, 0, 0, 154) is 39.6; the lines add (106, 142, 165) at 108.
        expect_near(frame.at(-80, 30), {40, 40, 40}, 1, c.what);
        // Each border line blends (106, 142, 165) at alpha 108 over the band's 40. For red that is
        // 40 * 147 / 255 + 106 * 108 / 255, about 23 + 45 = 68, which matches the expected (68,
        // 83, 92).
        expect_near(frame.at(-80, 13.5f), {68, 83, 92}, 2, std::string(c.what) + ": line at 13");
        expect_near(frame.at(590, 42.5f), {68, 83, 92}, 2, std::string(c.what) + ": line at 42");
        // Rows 46 and 10.5 lie outside the band, so the grey ground there must stay exactly 100,
        // with tolerance 0.
        expect_near(frame.at(590, 46), {100, 100, 100}, 0, std::string(c.what) + ": below the band");
        expect_near(frame.at(300, 10.5f), {100, 100, 100}, 0, std::string(c.what) + ": above the band");
    }
}

// A battle won by the party: the leader, Drusk and the guest stand at 77, 55
// and 12 HP at the end of the turn; every enemy state is empty.
BattleScene won(BattleScene scene) {
    // Phase 4 is the turn's end. HP is written into turn_result, which holds the state after the
    // turn, while setup keeps the values from before it.
    scene.phase = 4;
    scene.turn_result.units[0].hp = 77;
    scene.turn_result.units[2].hp = 55;
    scene.turn_result.units[3].hp = 12;
    return scene;
}

TEST(BattleOverlay, VictoryScreenAlone) {
    struct Case {
        const char* what;
        std::int32_t money, credits;
    };
    const Case cases[] = {
        {"money and reward over the cap", 999'990, 25},
        {"money read unsigned", -1, 25},
    };
    for (const Case& c : cases) {
        BattleScene scene = won(three_foe_scene());
        // An exp_reward of -1 is expected to show read unsigned, as 4294967295, the largest 32-bit
        // unsigned value.
        scene.setup.exp_reward = -1;
        // Both cases expect the credit line capped at 999999. In the first, 999990 plus the reward
        // of 25 passes the cap; in the second, -1 read unsigned is already 4294967295.
        scene.setup.money = c.money;
        scene.setup.credits_reward = c.credits;
        ASSERT_TRUE(battle_won(scene));
        Picture picture;
        const Frame frame = picture.draw(scene);
        expect_text(frame, 16, 17, "Victory!                               Confirm to exit", white, c.what, 9,
                    22);
        expect_text(frame, 23, 65, "Experience", yellow, c.what);
        expect_text(frame, 83, 89, "4294967295 EXP", white, c.what);
        expect_text(frame, 23, 118, "Credit", yellow, c.what);
        expect_text(frame, 83, 143, "25 Ct", white, c.what);
        expect_text(frame, 196, 65, "Enemies defeated", yellow, c.what);
        // Slot 0 is empty and takes no line.
        expect_text(frame, 196, 88, "Drone", white, c.what);
        expect_text(frame, 196, 105, "Walker", white, c.what);
        expect_text(frame, 196, 122, "Warden", white, c.what);
        // Party lines are 27 apart from y 200. Only the leader's line carries "Lv 1".
        expect_text(frame, 28, 200, "Lv 1   Kay", white, c.what);
        expect_text(frame, 285, 200, "HP  77", white, c.what);
        expect_text(frame, 28, 227, "Drusk", white, c.what);
        expect_text(frame, 285, 227, "HP  55", white, c.what);
        expect_text(frame, 28, 254, "Harrowick", white, c.what);
        expect_text(frame, 285, 254, "HP  12", white, c.what);
        expect_text(frame, 320, 380, "Credit     999999 Ct", yellow, c.what);
        // The panels, (13, 32, 68) at 236 on the left.
        expect_near(frame.at(16.5f, 400), {12, 29, 62}, 2, std::string(c.what) + ": panel");
        // The panel is far darker at its right end than its left, so its fill is not uniform
        // across the width.
        expect_near(frame.at(495.5f, 100), {2, 7, 17}, 2, std::string(c.what) + ": panel's right end");
        // The pilot name and the enemy box belong to the choosing phases, so on the victory screen
        // these spots stay pure black.
        EXPECT_EQ(frame.at(14.5f, 66), (Rgb{0, 0, 0})) << c.what << ": no pilot name";
        EXPECT_EQ(frame.at(300, 58.5f), (Rgb{0, 0, 0})) << c.what << ": no enemy box";
        EXPECT_EQ(frame.at(504, 66), (Rgb{0, 0, 0})) << c.what << ": no enemy box";
    }
}

// When the single foe is down, the right column is headed "Salvage" and lists the foe's weapons,
// setup weapons 2 and 3, in place of the defeated enemies.
TEST(BattleOverlay, SingleFoeVictoryListsTheSalvage) {
    BattleScene scene = won(single_foe_scene());
    // units[1] holds the single foe's end-of-turn state. Zeroing it is what lets battle_won hold.
    scene.turn_result.units[1].hp = 0;
    ASSERT_TRUE(battle_won(scene));
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 196, 65, "Salvage", yellow, "header");
    expect_text(frame, 196, 90, scene.setup.weapons[2].name, yellow, "the foe's first weapon");
    expect_text(frame, 196, 107, scene.setup.weapons[3].name, yellow, "the foe's second weapon");
    expect_text(frame, 285, 200, "HP  77", white, "leader");
    // The leader fights alone here, so the row where Drusk would stand must look the same as plain
    // panel further down.
    EXPECT_EQ(frame.at(32, 235), frame.at(32, 290)) << "no Drusk line: the panel alone";
}

// EN colours at alpha 140 over black, by min((EN + 2) / 3, 4).
Rgb en_colour(int index) {
    constexpr Rgb colours[] = {{50, 50, 50}, {146, 180, 28}, {192, 163, 2}, {225, 75, 5}, {191, 7, 2}};
    return modulated(colours[index], {140, 140, 140});
}

TEST(BattleOverlay, EnemyBox) {
    struct Case {
        const char* what;
        bool single;
        std::int32_t phase;
        std::int32_t hp, final_hp;
        std::uint8_t en;
        int colour;  // -1: no box
        std::string hp_text;
    };
    const Case cases[] = {
        {"EN 0", false, 0, 80, 80, 0, 0, "HP 80"},
        {"EN 1", false, 0, 80, 80, 1, 1, "HP 80"},
        {"EN 4", false, 1, 80, 80, 4, 2, "HP 80"},
        {"EN 7", false, 2, 80, 80, 7, 3, "HP 80"},
        {"EN 10", false, 0, 80, 80, 10, 4, "HP 80"},
        {"EN 255 stays at the last colour", false, 0, 80, 80, 255, 4, "HP 80"},
        {"HP 0", false, 0, 0, 80, 3, -1, ""},
        {"turn over: the final state's HP", false, 4, 0, 31, 3, 1, "HP 31"},
        {"turn over, destroyed this turn", false, 4, 80, 0, 3, -1, ""},
        {"single foe", true, 0, 300, 0, 3, 1, ""},
        {"single foe at the turn's end", true, 4, 0, 120, 3, 1, "HP 120"},
    };
    for (const Case& c : cases) {
        BattleScene scene = c.single ? single_foe_scene() : three_foe_scene();
        // The focused foe is enemy slot 1 (the Drone) with three foes, and slot 2 in the
        // single-foe scene.
        const std::size_t slot = c.single ? 2 : 1;
        scene.phase = c.phase;
        scene.setup.first_action_class = 1;
        scene.setup.enemy_units[slot].hp = c.hp;
        scene.setup.enemy_units[slot].en = c.en;
        // Enemy slot s keeps its end-of-turn state at turn_result.units[4 + s] with three foes,
        // and at units[1] with one. The "turn over" cases show the box reads this copy only at
        // phase 4.
        field::UnitStatus& final_state = scene.turn_result.units[c.single ? 1 : 4 + slot];
        final_state = scene.setup.enemy_units[slot];
        final_state.hp = c.final_hp;
        // Others still stand, so that the turn's end is no victory.
        scene.turn_result.units[0].hp = 10;
        scene.turn_result.units[4 + 2] = scene.setup.enemy_units[2];
        scene.turn_result.units[4 + 2].hp = c.single ? 0 : 5;
        ASSERT_FALSE(battle_won(scene)) << c.what;
        Picture picture;
        const Frame frame = picture.draw(scene);
        // The box starts further right for a single foe, at 321 against 264. Both must leave black
        // beyond x 511.
        const float x = c.single ? 321 : 264;
        // No box is drawn when the shown HP is 0. Before the turn's end that is the setup HP; at
        // the turn's end it is the final HP.
        if (c.colour < 0) {
            EXPECT_EQ(frame.at(x + 1, 74.5f), (Rgb{0, 0, 0})) << c.what;
            EXPECT_EQ(frame.at(490, 66), (Rgb{0, 0, 0})) << c.what;
            continue;
        }
        expect_near(frame.at(x + 0.5f, 74.5f), en_colour(c.colour), 2, c.what);
        expect_near(frame.at(511.5f, 74.5f), {0, 0, 0}, 1, std::string(c.what) + ": black to the right");
        expect_text(frame, x + 3, 58, scene.setup.enemies[slot].name, white, c.what);
        // Until the turn's end, a single foe's box shows its weapon "Axe" in place of HP. At the
        // turn's end it shows HP like any other foe, at x 423.
        if (c.single && c.phase != 4) {
            expect_text(frame, 458, 58, "Axe", yellow, c.what);
        } else {
            expect_text(frame, c.single ? 423 : 418, 58, c.hp_text, white, c.what);
        }
        // EN is drawn as its plain number, 255 included, even though the colour index stops at 4.
        expect_text(frame, 488, 58, std::to_string(c.en), yellow, c.what);
    }
}

// One action of a turn as the playback shows it.
BattleScene playing(BattleScene scene, const BattleAction& action, float t) {
    // Phase 3 is playback. The clock is set t seconds past action_number_time for the single
    // action, so t 0 is the moment its number appears.
    scene.phase = 3;
    scene.turn_result.actions = {action};
    scene.action_index = 0;
    scene.clock = action_number_time(action) + t;
    return scene;
}

BattleAction strike(std::int32_t amount) {
    BattleAction a;
    a.actor = 0;
    a.target = 7;  // enemy slot 1
    a.kind = 1;
    a.item = 100;
    a.amount = amount;
    a.target_hp = 38;
    a.label = "Kay strikes";
    return a;
}

// Digits drawn from slot 52, each from its own 10-texel column of colour.
Rgb digit_colour(int d) {
    // Each digit gets its own colour, for example 4 gives (112, 140, 90), so a drawn digit can be
    // recognised by colour alone.
    return {static_cast<std::uint8_t>(20 + 23 * d), static_cast<std::uint8_t>(200 - 15 * d), 90};
}
Atlas digit_strip() {
    // Pixel i lies in column i % 100, and the column divided by 10 picks the digit. Columns 0..9
    // therefore carry digit 0's colour, 10..19 digit 1's, and so on. Every row is alike and fully
    // opaque.
    Atlas atlas{100, 16, {}};
    for (std::uint32_t i = 0; i < 100 * 16; ++i) {
        const Rgb c = digit_colour(static_cast<int>(i % 100 / 10));
        atlas.pixels.insert(atlas.pixels.end(), {c[0], c[1], c[2], 255});
    }
    return atlas;
}

TEST(BattleOverlay, PlaybackBandAndFlyingAmount) {
    const BattleScene base = three_foe_scene();
    // The kit targets unit 0, the leader, so its amount flies over the pilot point and the band
    // reports HP restored.
    BattleAction kit = strike(30);
    kit.item = 852;
    kit.kind = 0;
    kit.target = 0;
    // Kind 12 is expected to show the Miss picture from slot 53 in place of digits.
    BattleAction miss = strike(0);
    miss.kind = 12;
    // Item 0xFFFF with kind 4 is expected to show only its label, with no flying amount.
    BattleAction defend = strike(0);
    defend.item = 0xFFFF;
    defend.kind = 4;
    defend.label = "Kay defends";

    struct Case {
        const char* what;
        BattleAction action;
        float t;
        std::string band;
        float left;               // the first glyph's x, or NaN for none
        int alpha;                // the glyphs' alpha
        std::vector<int> digits;  // -1 for the "Miss" picture
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The amount appears at the number time and stays whole through t 0.75. At t 0.875, halfway to
    // 1, its alpha is 127, and from t 1 it is gone. The expected starts fit the centre minus 2
    // minus 7 per digit: 256 - 2 - 14 = 240 for two digits, 233 for three, and 448 - 2 - 14 = 432
    // over the pilot.
    const Case cases[] = {
        {"just before the number time", strike(-42), -0.0001f, "Kay strikes", nan, 0, {}},
        {"at the number time", strike(-42), 0, "Hit for 42 damage", 240, 255, {4, 2}},
        {"at t 0.75, still whole", strike(-42), 0.75f, "Hit for 42 damage", 240, 255, {4, 2}},
        {"at t 0.875, half faded", strike(-42), 0.875f, "Hit for 42 damage", 240, 127, {4, 2}},
        {"at t 1, gone", strike(-42), 1, "Hit for 42 damage", nan, 0, {}},
        {"three digits", strike(-105), 0.5f, "Hit for 105 damage", 233, 255, {1, 0, 5}},
        {"a kit over the pilot", kit, 0.25f, "HP restored  30", 432, 255, {3, 0}},
        {"a miss", miss, 0.25f, "Miss", 227.5f, 255, {-1}},
        {"Defend shows its label only", defend, 0.25f, "Kay defends", nan, 0, {}},
    };
    for (const Case& c : cases) {
        Picture picture;
        // Slot 52 gets the striped atlas, so each drawn digit can be identified by the colour of
        // its column.
        store_hud_texture(picture.hud, 52, digit_strip());
        picture.pilot_point = {50, -11, -100};
        picture.enemy_point = {0, -11, -100};
        const BattleScene scene = playing(base, c.action, c.t);
        const Frame frame = picture.draw(scene);
        expect_text(frame, 256 - 4.5f * static_cast<float>(c.band.size()), 17, c.band, white, c.what, 9, 22);
        const float t = scene.clock - action_number_time(c.action);
        // The sampled row rises by 22 * sin(2.6 t) from a fixed base, so at t 0 it is 224 - 9 + 8
        // = 223.
        const float y = 224 - 9 - 22 * std::sin(2.6f * t) + 8;
        if (std::isnan(c.left)) {
            // These x values are where glyphs land in the other cases. They must stay black
            // whenever nothing flies.
            for (const float x : {241.0f, 255.0f, 437.0f, 231.0f})
                EXPECT_EQ(frame.at(x, y), (Rgb{0, 0, 0})) << c.what << " at " << x;
            continue;
        }
        for (std::size_t i = 0; i < c.digits.size(); ++i) {
            const int d = c.digits[i];
            // Digits are sampled 5 into each 14-wide step, and the Miss picture 20 into its own.
            // The expected colour is the full colour scaled by the glyph alpha over black.
            const float x = c.left + 14 * static_cast<float>(i) + (d < 0 ? 20 : 5);
            const Rgb full = d < 0 ? slot_rgb(53) : digit_colour(d);
            const auto a = static_cast<std::uint8_t>(c.alpha);
            expect_near(frame.at(x, y), modulated(full, {a, a, a}), 1,
                        std::string(c.what) + " glyph " + std::to_string(i));
        }
        // One pixel left of the first glyph must be black, which pins the start x exactly.
        EXPECT_EQ(frame.at(c.left - 1, y), (Rgb{0, 0, 0})) << c.what << ": nothing before the first glyph";
    }
}

// During playback neither the enemy box at 264 nor the pilot name is drawn.
TEST(BattleOverlay, NoEnemyBoxDuringPlayback) {
    Picture picture;
    const Frame frame = picture.draw(playing(three_foe_scene(), strike(-42), 0.5f));
    EXPECT_EQ(frame.at(265, 74.5f), (Rgb{0, 0, 0}));
    EXPECT_EQ(frame.at(14.5f, 66), (Rgb{0, 0, 0})) << "no pilot name";
}

TEST(BattleOverlay, TurnOverBand) {
    BattleScene scene = three_foe_scene();
    scene.phase = 4;
    scene.turn_result.units[0].hp = 10;
    // Restoring enemy slot 1's end-of-turn state keeps a foe standing, so phase 4 is no victory.
    // The band therefore asks for the next command, 24 glyphs centred.
    scene.turn_result.units[5] = scene.setup.enemy_units[1];
    {
        Picture picture;
        const Frame frame = picture.draw(scene);
        expect_text(frame, 256 - 4.5f * 24, 17, "Confirm for next command", white, "next turn", 9, 22);
    }
    // With every pilot at 0 HP or below, -4 included, the band switches to the 26-glyph defeat
    // text.
    scene.turn_result.units[0].hp = 0;
    scene.turn_result.units[2].hp = 0;
    scene.turn_result.units[3].hp = -4;
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 256 - 4.5f * 26, 17, "Defeat    Confirm to retry", white, "defeat", 9, 22);
}

TEST(BattleOverlay, WeaponList) {
    struct Case {
        const char* what;
        std::int32_t count;
        float bottom;
    };
    // Weapon rows are 23 high from y 207, so the panel ends at 253 with two rows and at 276 with
    // three.
    const Case cases[] = {{"two weapons", 2, 253}, {"three weapons", 3, 276}};
    for (const Case& c : cases) {
        BattleScene scene = three_foe_scene();
        scene.phase = 1;
        scene.list_cursor = 1;
        scene.setup.leader.en = 1;  // the Rifle costs 2
        scene.setup.weapon_counts[0] = c.count;
        scene.setup.weapon_lists[0][2] = 14;  // the guest's first weapon, the Rifle
        Picture picture;
        const Frame frame = picture.draw(scene);
        // The band shows the help line of the menu's selected cell, 0 by default here;
        // CommandRingAndPanels shows the same line with cell 2.
        expect_text(frame, 16, 17, "Help 0", white, c.what, 9, 22);
        expect_text(frame, 14, 58, "Kay", yellow, std::string(c.what) + ": the pilot's name");
        expect_text(frame, 16, 183, "Attack", yellow, c.what);
        expect_text(frame, 181, 183, "ATK   EN", yellow, c.what);
        // The Blade: melee 24 + skill 20 + power 60; the Rifle: ranged 24 +
        // skill 15 + power 40.
        expect_text(frame, 16, 207, "Blade", white, c.what);
        expect_text(frame, 181, 207, "104", white, c.what);
        expect_text(frame, 236, 207, "1", yellow, c.what);
        expect_text(frame, 16, 230, "Rifle", greyed, std::string(c.what) + ": too dear");
        expect_text(frame, 181, 230, "79", white, c.what);
        expect_text(frame, 236, 230, "2", yellow, c.what);
        // Plain rows share one fill, and the cursor row gets another. The probes at 215 and 238
        // fall in rows 0 and 1.
        EXPECT_EQ(frame.at(150, 215), (Rgb{12, 30, 58})) << c.what << ": a row";
        EXPECT_EQ(frame.at(150, 238), (Rgb{135, 39, 6})) << c.what << ": the cursor row";
        EXPECT_EQ(frame.at(100, c.bottom - 1), (Rgb{34, 63, 139})) << c.what << ": the panel's foot";
        EXPECT_EQ(frame.at(100, c.bottom + 0.5f), (Rgb{0, 0, 0})) << c.what << ": below the panel";
        // The shade at 235 over the panel's ground.
        expect_near(frame.at(9.5f, 190), {24, 42, 75}, 2, std::string(c.what) + ": the shade's left end");
        expect_near(frame.at(263.5f, 190), {23, 69, 125}, 3, std::string(c.what) + ": the shade's right end");
    }
}

// A weapon of items 412 to 445 that cannot hit is greyed even when the pilot
// can pay for it.
TEST(BattleOverlay, WeaponThatCannotHitIsGreyed) {
    struct Case {
        const char* what;
        std::uint16_t item;
        std::uint8_t hit;
        bool greyed;
    };
    // These are boundary cases: 412 and 445 lie inside the range, 411 and 446 outside. Inside the
    // range, a hit of 1 is enough to keep the name white.
    const Case cases[] = {
        {"first item of the range, hit 0", 412, 0, true},
        {"last item of the range, hit 0", 445, 0, true},
        {"in the range, hit 1", 430, 1, false},
        {"below the range", 411, 0, false},
        {"above the range", 446, 0, false},
    };
    for (const Case& c : cases) {
        BattleScene scene = three_foe_scene();
        scene.phase = 1;
        // EN 10 covers the Blade's cost of 1, so only the hit rule can grey it.
        scene.setup.leader.en = 10;
        scene.setup.weapons[0].item = c.item;
        scene.setup.weapons[0].hit = c.hit;
        Picture picture;
        const Frame frame = picture.draw(scene);
        expect_text(frame, 16, 207, "Blade", c.greyed ? greyed : white, c.what);
    }
}

TEST(BattleOverlay, TargetCursor) {
    struct Case {
        const char* what;
        BattleScene scene;
        std::string band;
    };
    BattleScene party = three_foe_scene();
    BattleScene single = single_foe_scene();
    // Phase 2 is aiming at a foe.
    for (BattleScene* s : {&party, &single}) s->phase = 2;
    // With several foes, the band adds the selection hint after the weapon name. A single foe
    // leaves nothing to choose, so only the name is shown.
    const Case cases[] = {
        {"several enemies", party, "Blade    Left / Right to select target"},
        {"a single foe", single, "Blade"},
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.enemy_point = {0, -6, -100};  // lifted by 6 to (256, 224)
        const Frame frame = picture.draw(c.scene);
        expect_text(frame, 256 - 4.5f * static_cast<float>(c.band.size()), 17, c.band, white, c.what, 9, 22);
        // The cursor pictures from slots 54 and 55 surround the focused foe at (256, 224). The
        // probes check where each picture lies and that a spot just outside stays black.
        EXPECT_EQ(frame.at(250, 230), slot_rgb(54)) << c.what;
        EXPECT_EQ(frame.at(233.5f, 201.5f), slot_rgb(54)) << c.what;
        EXPECT_EQ(frame.at(232.5f, 230), (Rgb{0, 0, 0})) << c.what;
        EXPECT_EQ(frame.at(224.5f, 181), slot_rgb(55)) << c.what;
        EXPECT_EQ(frame.at(287.5f, 199.5f), slot_rgb(55)) << c.what;
        const std::string& name = c.scene.setup.enemies[static_cast<std::size_t>(c.scene.target_cursor)].name;
        // The focused foe's name is centred over the cursor in 8-wide glyphs at y 182.
        expect_text(frame, 256 - 4 * static_cast<float>(name.size()), 182, name, white, c.what);
    }
}

TEST(BattleOverlay, CommandRingAndPanels) {
    Picture picture;
    BattleScene scene = three_foe_scene();
    // open_step 8 opens the command ring, and selected_cell 2 picks both the help line and the
    // highlighted cell.
    scene.menu.open_step = 8;
    scene.menu.selected_cell = 2;
    // All three members' panels are drawn first, so the test can also check that the overlay
    // leaves them in place.
    for (std::int32_t member = 0; member < 3; ++member) {
        draw_battle_panels(picture.hud, picture.canvas.glyphs.get(), "Kay",
                           field::UnitStatus{.id = 0, .tp = 0, .hp = 5, .en = 3}, member);
    }
    const Frame frame = picture.draw(scene);
    expect_text(frame, 16, 17, "Help 2", white, "help line of the selected cell", 9, 22);
    expect_text(frame, 14, 58, "Kay", yellow, "pilot");
    EXPECT_EQ(frame.at(30, 195), (Rgb{0, 0, 100})) << "column 0 in front, drawn last";
    EXPECT_EQ(frame.at(80, 215), (Rgb{40, 0, 0})) << "cell 0";
    EXPECT_EQ(frame.at(80, 246.5f), (Rgb{255, 255, 0})) << "the highlight over cell 2";
    EXPECT_EQ(frame.at(100, 340), (Rgb{10, 20, 30})) << "the panels stay";
    // After the overlay, the glyph sheet's colour and alpha mods must be back at 255, or later
    // text drawn with it would come out tinted.
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetTextureColorMod(picture.canvas.glyphs.get(), &r, &g, &b);
    SDL_GetTextureAlphaMod(picture.canvas.glyphs.get(), &a);
    EXPECT_EQ((std::array{r, g, b, a}), (std::array<Uint8, 4>{255, 255, 255, 255})) << "the sheet untinted";
}

// A battle frame over the three panels, as the battle view draws it.
void draw_battle_frame(SDL_Renderer* renderer, const BattleScene& scene) {
    // The glyph texture is made from the test glyph sheet on the given renderer, so the same frame
    // can be drawn on whichever renderer the agreement helper passes in.
    const platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
    const BattleHudTextures hud = test_support::battle_hud_fixture(renderer);
    for (std::int32_t member = 0; member < 3; ++member) {
        draw_battle_panels(hud, glyphs.get(), "Kay", field::UnitStatus{.id = 4, .tp = 7, .hp = 95, .en = 6},
                           member);
    }
    // These points match the ones the playback test uses, so the flying amount lands where it did
    // there.
    draw_battle_overlay(hud, glyphs.get(), "Kay", scene, straight_camera(), {50, -11, -100}, {0, -11, -100});
}

TEST(BattleOverlay, OpenGlDrawsBattleFramesAsTheSoftwareRendererDoes) {
    // Driver allocations are held for the whole test. If offscreen video cannot start, the test is
    // skipped rather than failed.
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const test_support::OffscreenVideo video;
    if (!video.started) OSTRANE_SKIP_WITHOUT_GL(std::string("no offscreen video: ") + SDL_GetError());
    struct Case {
        const char* what;
        BattleScene scene;
        int gl_glyph_edge = 0;  // see expect_renderers_agree
    };
    // Ring position 2 with open_step 8 leaves the ring half turned, which draws a mirrored sprite.
    BattleScene ring = three_foe_scene();
    ring.menu.open_step = 8;
    ring.menu.ring_pos = 2;
    BattleScene weapons = three_foe_scene();
    weapons.phase = 1;
    weapons.setup.leader.en = 10;
    // Every frame whole, the panels with their bands and sprites included.
    const Case cases[] = {
        {"the ring half turned away: a mirrored sprite, translucent labels over translucent layers", ring},
        {"the weapon list: the enemy box's and the list's gradients under tinted text", weapons},
        {"an amount's pictures half faded", playing(three_foe_scene(), strike(-105), 0.875f)},
        // The credit line's thirteenth glyph ends at console x 424, on the
        // centres of pixel column 1432: OpenGL shows a column of the next
        // cell there, one glyph high.
        {"the victory screen's gradient panels", won(three_foe_scene()), 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto draw = [&c](SDL_Renderer* renderer) { draw_battle_frame(renderer, c.scene); };
        // Both renderers draw the whole frame and are compared. A false result means no OpenGL
        // renderer could be made, which also skips the test.
        if (!test_support::expect_renderers_agree(draw, c.gl_glyph_edge))
            OSTRANE_SKIP_WITHOUT_GL(std::string("no OpenGL renderer: ") + SDL_GetError());
    }
}

TEST(BattleOverlay, ItemList) {
    BattleScene scene = three_foe_scene();
    // Phase 5 lists the kits. With the leader at HP 100 a Repair Kit has someone to mend, so its
    // row is white, while the Regeneration Kit row is greyed because none are left.
    scene.phase = 5;
    scene.list_cursor = 1;
    scene.setup.leader.hp = 100;  // a Repair Kit can mend the leader
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 256 - 4.5f * 14, 17, "Select an item", white, "band", 9, 22);
    expect_text(frame, 16, 183, "Item", yellow, "header");
    expect_text(frame, 16, 207, "Repair Kit", white, "kit 0");
    expect_text(frame, 185, 207, "1", white, "kit 0");
    expect_text(frame, 16, 230, "Regeneration Kit", greyed, "kit 1: none left");
    expect_text(frame, 185, 230, "0", greyed, "kit 1");
    EXPECT_EQ(frame.at(200, 238), (Rgb{135, 39, 6})) << "the bar on the cursor";
    expect_near(frame.at(200, 215), {11, 28, 54}, 1, "the list's ground");
    // The list ground is 75 high: it still shows at 252.5 and turns black at 253.5.
    expect_near(frame.at(200, 252.5f), {11, 28, 54}, 1, "75 high");
    EXPECT_EQ(frame.at(200, 253.5f), (Rgb{0, 0, 0}));
}

// An item row is white only while kits of its kind are left and some present
// pilot can take one.
TEST(BattleOverlay, ItemRowNeedsAPilotToUseItOn) {
    struct Case {
        const char* what;
        std::int32_t kit;
        std::function<void(field::BattleSetup&)> edit;
        bool usable;
    };
    // A Repair Kit needs a present pilot below maximum HP, and a Regeneration Kit needs one at 0
    // HP. Setting member2.id to 0xFFFF marks Drusk absent, so his 0 HP does not count.
    const Case cases[] = {
        {"a Repair Kit, nobody hurt", 0, [](field::BattleSetup&) {}, false},
        {"a Repair Kit, the guest hurt", 0, [](field::BattleSetup& s) { s.guest.hp -= 1; }, true},
        {"a Regeneration Kit, nobody down", 1, [](field::BattleSetup&) {}, false},
        {"a Regeneration Kit, the guest down", 1, [](field::BattleSetup& s) { s.guest.hp = 0; }, true},
        {"a Regeneration Kit, only an absent Drusk at 0 HP", 1,
         [](field::BattleSetup& s) {
             s.member2.id = 0xFFFF;
             s.member2.hp = 0;
         },
         false},
    };
    for (const Case& c : cases) {
        BattleScene scene = three_foe_scene();
        scene.phase = 5;
        field::BattleSetup& setup = scene.setup;
        setup.repair_kits = 1;
        setup.regen_kits = 1;
        // All three pilots start at full HP, so each case's edit alone decides whether anyone can
        // take the kit.
        setup.leader.hp = setup.leader_max_hp;
        setup.member2.hp = setup.member2_max_hp;
        setup.guest.hp = setup.guest_max_hp;
        c.edit(setup);
        Picture picture;
        const Frame frame = picture.draw(scene);
        // Kit k is drawn on row k, rows 23 apart from y 207.
        const float y = 207 + 23 * static_cast<float>(c.kit);
        expect_text(frame, 16, y, c.kit == 0 ? "Repair Kit" : "Regeneration Kit", c.usable ? white : greyed,
                    c.what);
        expect_text(frame, 185, y, "1", c.usable ? white : greyed, c.what);
    }
}

// Choosing whom a Repair Kit mends, the hurt leader first in the list.
BattleScene repair_kit_target(std::int32_t target_pilot) {
    BattleScene scene = three_foe_scene();
    // Phase 6 chooses the kit's target. list_cursor 0 is the Repair Kit, and HP 100 makes the
    // leader a valid target.
    scene.phase = 6;
    scene.list_cursor = 0;
    scene.target_pilot = target_pilot;
    scene.setup.leader.hp = 100;
    return scene;
}

TEST(BattleOverlay, KitTarget) {
    BattleScene scene = repair_kit_target(2);
    // Drusk is absent and the guest is down. Drusk's row stays blank and the guest keeps the third
    // row, unlike the technique target list.
    scene.setup.member2.id = 0xFFFF;
    scene.setup.guest.hp = 0;
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 256 - 4.5f * 20, 17, "Choose a Vectorframe", white, "band", 9, 22);
    expect_text(frame, 16, 183, "Repair Kit", yellow, "the chosen kit");
    expect_text(frame, 16, 207, "Kay", white, "leader");
    expect_text(frame, 185, 207, "HP 100", white, "leader");
    expect_near(frame.at(20, 238), {11, 28, 54}, 1, "Drusk absent: his row stays empty");
    expect_text(frame, 16, 253, "Harrowick", greyed, "the guest, down");
    expect_text(frame, 185, 253, "HP 0", greyed, "the guest");
    // target_pilot 2 places the bar on the third row, which spans 253 to 276.
    EXPECT_EQ(frame.at(265, 261), (Rgb{135, 39, 6})) << "the bar on the target";
    // With the guest's row the list is 98 high, one 23-high row more than 75.
    expect_near(frame.at(200, 275.5f), {11, 28, 54}, 1, "98 high with the guest");
}

TEST(BattleOverlay, KitTargetWithoutTheGuestIs75High) {
    BattleScene scene = repair_kit_target(0);
    // Drusk at 0 HP is greyed, and without the guest the list holds only two rows.
    scene.setup.member2.hp = 0;
    scene.setup.guest.id = 0xFFFF;
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 16, 230, "Drusk", greyed, "Drusk, down: a Repair Kit cannot mend him");
    expect_near(frame.at(200, 252.5f), {11, 28, 54}, 1, "75 high");
    EXPECT_EQ(frame.at(200, 253.5f), (Rgb{0, 0, 0})) << "nothing below";
}

// The choosing pilot's name shows only while a pilot chooses (phases 0 to 2)
// and only when the leader has company.
TEST(BattleOverlay, PilotNameWithCompanyOnly) {
    struct Case {
        const char* what;
        bool single;
        bool drusk, guest;
        std::int32_t phase, pilot;
        std::string name;  // empty: none
    };
    // The name is that of scene.pilot, shown in phases 0 to 2 whenever Drusk or the guest is
    // present. The single-foe scenes here have neither.
    const Case cases[] = {
        {"the leader at the ring", false, true, true, 0, 0, "Kay"},
        {"Drusk at his weapons", false, true, true, 1, 1, "Drusk"},
        {"the guest aiming", false, true, true, 2, 2, "Harrowick"},
        {"with Drusk alone", false, true, false, 2, 0, "Kay"},
        {"with the guest alone", false, false, true, 1, 0, "Kay"},
        {"the leader alone at the ring", false, false, false, 0, 0, ""},
        {"a single foe, aiming", true, false, false, 2, 0, ""},
        {"a single foe, at the weapons", true, false, false, 1, 0, ""},
    };
    for (const Case& c : cases) {
        BattleScene scene = c.single ? single_foe_scene() : three_foe_scene();
        // An id of 0xFFFF marks a member absent.
        if (!c.drusk) scene.setup.member2.id = 0xFFFF;
        if (!c.guest) scene.setup.guest.id = 0xFFFF;
        scene.menu.open_step = 8;
        scene.phase = c.phase;
        scene.pilot = c.pilot;
        Picture picture;
        const Frame frame = picture.draw(scene);
        if (c.name.empty()) {
            for (const float x : {18.0f, 26.0f, 34.0f})
                EXPECT_EQ(frame.at(x, 66), (Rgb{0, 0, 0})) << c.what << " at " << x;
        } else {
            expect_text(frame, 14, 58, c.name, yellow, c.what);
        }
    }
}

TEST(BattleOverlay, TechniqueList) {
    BattleScene scene = three_foe_scene();
    scene.phase = 7;
    scene.list_cursor = 1;
    // The added technique costs 40 TP, which the leader cannot pay, so its row is greyed. The
    // first technique costs 5 TP and 1 EN.
    scene.setup.techniques[0].push_back({19, 40, "Full Repair"});
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 256 - 4.5f * 18, 17, "Select a technique", white, "band", 9, 22);
    expect_text(frame, 16, 183, "Technique", yellow, "header");
    expect_text(frame, 16, 207, scene.setup.techniques[0][0].name, white, "affordable");
    expect_text(frame, 165, 207, "5 TP  1 EN", white, "affordable");
    expect_text(frame, 16, 230, "Full Repair", greyed, "too dear");
    expect_text(frame, 165, 230, "40 TP  1 EN", greyed, "too dear");
    EXPECT_EQ(frame.at(265, 238), (Rgb{135, 39, 6})) << "the bar on the cursor";
    expect_near(frame.at(250, 275.5f), {11, 28, 54}, 1, "98 high");
}

TEST(BattleOverlay, TechniquesGreyWithoutEn) {
    BattleScene scene = three_foe_scene();
    scene.phase = 7;
    // EN 0 greys a technique even with TP 99, so both costs are checked.
    scene.setup.leader.en = 0;
    scene.setup.leader.tp = 99;
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 16, 207, scene.setup.techniques[0][0].name, greyed, "no EN");
    expect_text(frame, 165, 207, "5 TP  1 EN", greyed, "no EN");
}

TEST(BattleOverlay, TechniqueTarget) {
    BattleScene scene = three_foe_scene();
    scene.phase = 8;
    scene.list_cursor = 0;
    // target_pilot 2 still names the guest, whose row is now the second, so the bar sits at y 238.
    scene.target_pilot = 2;
    scene.setup.member2.id = 0xFFFF;
    scene.setup.guest.hp = 0;
    Picture picture;
    const Frame frame = picture.draw(scene);
    expect_text(frame, 256 - 4.5f * 20, 17, "Choose a Vectorframe", white, "band", 9, 22);
    expect_text(frame, 16, 183, scene.setup.techniques[0][0].name, yellow, "the chosen technique");
    expect_text(frame, 16, 207, "Kay", white, "leader");
    // Drusk is absent: the guest moves up to the second row.
    expect_text(frame, 16, 230, "Harrowick", greyed, "the guest, down");
    expect_text(frame, 165, 230, "HP 0", greyed, "the guest");
    EXPECT_EQ(frame.at(265, 238), (Rgb{135, 39, 6})) << "the bar on the guest's row";
    expect_near(frame.at(250, 261), {11, 28, 54}, 1, "no third row");
}

TEST(BattleOverlay, IndexesOutOfRange) {
    struct Case {
        const char* what;
        std::function<void(BattleScene&)> edit;
        const char* message;
    };
    // Fixed-size arrays raise one subscript message and vectors (the timeline and the technique
    // list) another. Slot 54 is cleared in every case, so only a case that gets as far as drawing
    // the target cursor meets the missing texture.
    const Case cases[] = {
        {"no pilot choosing", [](BattleScene& s) { s.pilot = -1; }, "invalid array<T, N> subscript"},
        {"focused slot 5", [](BattleScene& s) { s.target_cursor = 5; }, "invalid array<T, N> subscript"},
        {"a cell past 7", [](BattleScene& s) { s.menu.selected_cell = 8; }, "invalid array<T, N> subscript"},
        {"seven weapons",
         [](BattleScene& s) {
             s.phase = 1;
             s.setup.weapon_counts[0] = 7;
         },
         "invalid array<T, N> subscript"},
        {"the action past the timeline",
         [](BattleScene& s) {
             // playing leaves a one-action timeline, so index 1 is past its end.
             s = playing(s, strike(-1), 0);
             s.action_index = 1;
         },
         "invalid vector subscript"},
        {"a technique past the list",
         [](BattleScene& s) {
             s.phase = 8;
             // Cursors 3 and -1 both fall outside the leader's technique list.
             s.list_cursor = 3;
         },
         "invalid vector subscript"},
        {"a negative technique",
         [](BattleScene& s) {
             s.phase = 8;
             s.list_cursor = -1;
         },
         "invalid vector subscript"},
        {"an empty cursor slot", [](BattleScene& s) { s.phase = 2; }, "Missing battle HUD texture"},
    };
    for (const Case& c : cases) {
        BattleScene scene = three_foe_scene();
        c.edit(scene);
        Picture picture;
        picture.hud.slots[54] = nullptr;
        EXPECT_TRUE(test_support::raises_by_message([&] { picture.draw(scene); }, c.message)) << c.what;
    }
}

}  // namespace
