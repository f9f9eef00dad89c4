/*
 * Checks whole frames drawn by draw_frame: plain field rooms, notices, fades, off-screen frames,
 * the camp menu, staged dialogue, cockpit monitors, talk and fixed scenes, battles, cinema effects
 * and overlays, and town and dungeon rooms. The DrawFrame fixture wraps an 854 x 480 FrameFixture
 * over the shared test disc. Each draw arms a screenshot, and a frame counts as presented when the
 * renderer clears that request and the file exists; only then is the canvas read back for `at` to
 * sample. The parameterised suite repeats some frames on several raster thread counts and requires
 * bit-identical pictures to the one-thread run. Two plain tests check staged_dialogue_key,
 * staged_scene_number and overlay_alpha without a renderer.
 */
#include "render/draw_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "battle/battle_controller.hpp"
#include "colour_checks.hpp"
#include "field/field_scene.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "render/frame_renderer.hpp"
#include "render/staged_dialogue.hpp"
#include "support/arena_builder.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/camp_layout_writer.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"
#include "support/glbdata_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/test_disc_suite.hpp"
#include "support/typical_frames.hpp"

namespace {

using render_test::black;
using render_test::near;
using render_test::text;
using test_support::Rgb;

// Clear colour of every plain room; tests compare samples with it to tell whether the field
// picture shows through.
constexpr Rgb field_colour{200, 30, 30};

// A plain field room: no triangles, so the field picture is its clear colour;
// not a town, a dungeon or a room with a minimap.
field::Room plain_room(std::uint32_t id = 100) {
    field::Room room;
    room.room_id = id;
    room.clear_color = {field_colour[0], field_colour[1], field_colour[2]};
    room.fov = 60;
    return room;
}

// The value becomes the first word of the event's own staged key: 640 with value 7 gives {7, 3,
// 5876} below, and 640 with value 6 and zero presentation words gives {6, 0, 0}.
EventRecord page(std::int32_t message_id, std::int32_t value = 0) {
    EventRecord event;
    event.message_id = message_id;
    event.value = value;
    event.pages = {"Hello"};
    return event;
}

// Frames drawn through a software-target renderer over the test disc, which
// is written once for all of them. `presented` tells whether the last frame
// reached the screen: a pending screenshot is written on present.
class DrawFrame : public test_support::OnTestDisc<> {
  protected:
    // Pointing archive_path at the test disc lets frames load the arenas and scenes they need. The
    // screenshot goes to a per-test temporary directory.
    explicit DrawFrame(std::uint32_t raster_threads = 1) : fixture(54, 854, 480, raster_threads) {
        renderer().archive_path = disc_archive();
        shot_ = (shots_.path() / "frame.bmp").string();
    }

    FrameRenderer& renderer() { return *fixture.renderer; }

    // The defaults give a field frame with no notice, no fade, no cinema, on screen, at one 60th
    // of a second.
    void draw(const field::Room& room, const EventRecord* event, const char* notice = nullptr,
              std::uint8_t fade = 0, const field::Cinema* cinema = nullptr, std::uint8_t off_screen = 0,
              float dt = 1.0f / 60) {
        // Arming the screenshot and deleting the old file makes presented() describe only this
        // draw, not an earlier one.
        renderer().pending_screenshot = shot_;
        std::filesystem::remove(shot_);
        draw_frame(renderer(), fixture.sdl(), room, walker, "Kay", dt, notice, event, fade, cinema,
                   off_screen);
        // An unpresented frame is not read back, so `at` still samples the previous read until the
        // test calls fixture.read() itself.
        if (presented()) fixture.read();
    }
    // Both conditions are needed: a cleared request alone does not prove the file was written, and
    // a file alone could be left from before.
    bool presented() const { return renderer().pending_screenshot.empty() && std::filesystem::exists(shot_); }
    FrameRenderer& renderer() const { return *fixture.renderer; }
    // Samples the last read-back picture at canvas coordinates, which may be fractional.
    Rgb at(float x, float y) const { return fixture.at(x, y); }

    test_support::FrameFixture fixture;
    Walker walker;
    test_support::TempDir shots_;
    std::string shot_;
};

// The same frames with the CPU field drawn on 1, 2, 3 and all hardware
// threads.
class DrawFrameOnThreads : public DrawFrame, public testing::WithParamInterface<std::uint32_t> {
  protected:
    // The test parameter is passed on as the number of raster threads.
    DrawFrameOnThreads() : DrawFrame(GetParam()) {}
};

// Gives instance names such as "2_threads".
std::string threads_name(const testing::TestParamInfo<std::uint32_t>& param) {
    return std::to_string(param.param) + "_threads";
}

// hardware_concurrency may return 0, so it is raised to at least 1.
INSTANTIATE_TEST_SUITE_P(Threads, DrawFrameOnThreads,
                         testing::Values(1u, 2u, 3u, std::max(std::thread::hardware_concurrency(), 1u)),
                         threads_name);

// The event's own key is {value, word 11, word 1} = {7, 3, 5876}. The table checks which message
// ids use it, or a fixed key, in which rooms.
TEST(StagedDialogue, MessagesStagedByRoom) {
    EventRecord event = page(640, 7);
    event.presentation[11] = 3;
    event.presentation[1] = 5876;
    struct Case {
        const char* what;
        std::int32_t id;
        std::uint32_t room;
        std::optional<StagedKey> key;
    };
    const Case cases[] = {
        {"700 nowhere", 700, 4, std::nullopt},
        {"640 everywhere, the event's own key", 640, 12345, StagedKey{7, 3, 5876}},
        {"300 in room 4", 300, 4, StagedKey{7, 3, 5876}},
        {"300 elsewhere", 300, 5, std::nullopt},
        {"58 in room 4: k1", 58, 4, StagedKey{1, 18, 5852}},
        {"129 in room 4: k47", 129, 4, StagedKey{47, 0, 9550}},
        {"164 in odd rooms 17953 to 17979: k39", 164, 17979, StagedKey{39, 22, 8948}},
        {"164 not in an even room", 164, 17954, std::nullopt},
        {"244 in 18175: k3", 244, 18175, StagedKey{3, 9, 6024}},
        {"470 in 18039", 470, 18039, StagedKey{7, 3, 5876}},
        {"470 not past 18039", 470, 18041, std::nullopt},
        {"600 in 18181", 600, 18181, StagedKey{7, 3, 5876}},
        {"1868, the last everywhere", 1868, 1, StagedKey{7, 3, 5876}},
        {"1869", 1869, 1, std::nullopt},
    };
    // One event is reused with only message_id changed, so the presentation words and value stay
    // the same for every case.
    for (const Case& c : cases) {
        event.message_id = c.id;
        EXPECT_EQ(staged_dialogue_key(c.room, event), c.key) << c.what;
    }
    // Scene numbers for staged kinds; both 6 and -1 map to 16.
    EXPECT_EQ(staged_scene_number(1), 9);
    EXPECT_EQ(staged_scene_number(42), 1042);
    EXPECT_EQ(staged_scene_number(39), 8);
    EXPECT_EQ(staged_scene_number(6), 16);
    EXPECT_EQ(staged_scene_number(-1), 16);
}

// Alpha is interpolated between consecutive keys. For example, frame 5 lies between (0, 0) and
// (10, 200), giving 0 + 5/10 * 200 = 100, and frame 25 on (20, 40)-(30, 0) gives 40 - 0.5 * 40 =
// 20.
TEST(OverlayAlpha, PiecewiseLinearLastPairWins) {
    const std::vector<field::OverlayKey> keys{{0, 0}, {10, 200}, {20, 100}, {20, 40}, {30, 0}};
    struct Case {
        std::int32_t frame;
        float alpha;
    };
    const Case cases[] = {
        {-1, 0},   {0, 0},    {5, 100},
        {10, 200}, {15, 150}, {20, 40},  // (20, 40)-(30, 0) is the last pair holding 20
        {25, 20},  {30, 0},   {31, 0},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(overlay_alpha(keys, c.frame), c.alpha) << c.frame;
    // A pair on one frame gives its second alpha.
    const std::vector<field::OverlayKey> same{{8, 10}, {8, 90}};
    // With both keys on frame 8 there is no span to interpolate, and the second alpha, 90, is
    // returned. An empty key list gives 0.
    EXPECT_FLOAT_EQ(overlay_alpha(same, 8), 90);
    EXPECT_FLOAT_EQ(overlay_alpha({}, 0), 0);
}

// Without an event the field alone fills the canvas, from corner to corner, on every thread count.
TEST_P(DrawFrameOnThreads, FieldFrameShowsTheRoomAndPresents) {
    draw(plain_room(), nullptr);
    ASSERT_TRUE(presented());
    EXPECT_EQ(at(10, 10), field_colour);
    EXPECT_EQ(at(840, 470), field_colour);
}

TEST_F(DrawFrame, CampMenuAloneUnlessACinemaIsPassed) {
    test_support::GlbdataWriter glbdata_writer;
    glbdata_writer.pilots[8] = {};
    glbdata_writer.characters[8] = {};
    const test_support::Bytes glbdata = glbdata_writer.bytes();
    std::uint8_t level = 1;
    const std::string name = "Kay";
    // The menu is owned by the renderer and given the fixture's canvas and glyphs, the renderer's
    // inventory and pointers to the level and name.
    renderer().camp_menu = std::make_unique<CampMenu>(fixture.sdl(), fixture.glyphs.get(), glbdata,
                                                      &renderer().inventory, &level, &name, false);
    CampMenu& menu = *renderer().camp_menu;
    test_support::CampLayoutWriter layout;
    // All six top-menu entries get a one-letter label, and one layout text entry is filled, so the
    // layout table is complete enough to draw.
    for (std::uint32_t m = 0; m < 6; ++m) layout.top_menu[m] = "E";
    layout.texts[304'328] = "Hi";
    menu.layout_table = layout.bytes();
    for (const Atlas& picture : test_support::flat_camp_pictures())
        menu.textures.push_back(make_texture(fixture.sdl(), picture));
    menu.state = 1;

    // The menu's background, texture 9 under (248, 248, 252), fills the
    // canvas; neither the notice's box nor the page's is drawn over it.
    const test_support::Rgba nine = test_support::camp_texture_colour(9);
    // Texture 9's colour is modulated per channel, so a channel of 255 becomes 248 in red and
    // green and 252 in blue.
    const Rgb background{static_cast<std::uint8_t>(nine[0] * 248 / 255),
                         static_cast<std::uint8_t>(nine[1] * 248 / 255),
                         static_cast<std::uint8_t>(nine[2] * 252 / 255)};
    EventRecord event = page(700);
    // A notice, a page and a full fade are all passed, yet the menu background still covers both
    // sampled points: the menu is drawn without them, and no arena is loaded.
    draw(plain_room(), &event, "Game saved.", 255);
    ASSERT_TRUE(presented());
    EXPECT_TRUE(near(at(20, 300), background)) << text(at(20, 300));
    EXPECT_TRUE(near(at(840, 460), background)) << text(at(840, 460)) << ": no fade";
    EXPECT_EQ(renderer().arena_load_count, 0u);

    field::Cinema cinema;
    cinema.room = plain_room(7000);
    // Passing a cinema replaces the menu: a black letterbox bar at the top and the cinema room's
    // clear colour in the middle.
    draw(plain_room(), &event, nullptr, 0, &cinema);
    ASSERT_TRUE(presented());
    EXPECT_EQ(at(20, 20), black) << "the cinema's bar, not the menu";
    EXPECT_EQ(at(400, 240), field_colour) << "the cinema's picture";
}

TEST_F(DrawFrame, NoticeFadeAndOffScreen) {
    draw(plain_room(), nullptr, "0123456789");
    ASSERT_TRUE(presented());
    // The box: (12, 20, 30) at 232 over the field.
    const Rgb box{static_cast<std::uint8_t>((12 * 232 + 200 * 23) / 255),
                  static_cast<std::uint8_t>((20 * 232 + 30 * 23) / 255),
                  static_cast<std::uint8_t>((30 * 232 + 30 * 23) / 255)};
    EXPECT_TRUE(near(at(292, 24), box)) << text(at(292, 24));
    // Ten characters of 8 units start at 426.67 - 40 = 386.67.
    const Rgb ink{235, 245, 255};
    // Scans a band of glyph rows in half-unit steps for a pixel exactly in the ink colour.
    const auto inked = [&](float x0, float x1) {
        for (float x = x0; x < x1; x += 0.5f)
            for (float y = 34.25f; y < 42; y += 0.5f)
                if (at(x, y) == ink) return true;
        return false;
    };
    // With 8 units per glyph starting at 386.67, the first glyph ends at 394.67 and the tenth runs
    // from 458.67 to 466.67. The empty probes just outside both ends show the text is centred and
    // exactly ten glyphs wide.
    EXPECT_TRUE(inked(386.7f, 394.6f)) << "the first glyph";
    EXPECT_FALSE(inked(378.0f, 386.6f)) << "nothing before it";
    EXPECT_TRUE(inked(458.7f, 466.6f)) << "the tenth";
    EXPECT_FALSE(inked(466.8f, 474.0f)) << "nothing after it";

    // A fade of 255 turns the whole frame black.
    draw(plain_room(), nullptr, nullptr, 255);
    ASSERT_TRUE(presented());
    EXPECT_EQ(at(10, 10), black);
    EXPECT_EQ(at(400, 240), black);

    // Off-screen: the canvas keeps what it had, nothing is presented.
    SDL_SetRenderDrawColor(fixture.sdl(), 0, 0, 255, 255);
    SDL_RenderClear(fixture.sdl());
    EventRecord event = page(700);
    // Off-screen is set to 1 while a notice, a page and a full fade are all passed; none of them
    // may reach the canvas.
    draw(plain_room(), &event, "0123456789", 255, nullptr, 1);
    EXPECT_FALSE(presented());
    // draw() skips the read-back when nothing is presented, so the test reads the canvas itself.
    fixture.read();
    EXPECT_EQ(at(400, 240), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(300, 30), (Rgb{0, 0, 255}));
}

TEST_F(DrawFrame, StagedKeyReusedThenRebuilt) {
    EventRecord event = page(640, 6);  // kind 6: scene 16 with clip 5876
    // The first draw builds the scene, records its key and leaves its time at 0.5.
    draw(plain_room(), &event);
    ASSERT_TRUE(presented());
    ASSERT_NE(renderer().dialogue_scene, nullptr);
    const field::Cinema* first = renderer().dialogue_scene.get();
    EXPECT_EQ(renderer().dialogue_scene_key, (std::array<std::int32_t, 3>{6, 0, 0}));
    EXPECT_FLOAT_EQ(renderer().dialogue_scene_time, 0.5f);
    // The same key keeps the same scene object and advances its time to 1.0.
    draw(plain_room(), &event);
    EXPECT_EQ(renderer().dialogue_scene.get(), first) << "the same key keeps the scene";
    EXPECT_FLOAT_EQ(renderer().dialogue_scene_time, 1.0f);

    // A new first word changes the key, so the scene is rebuilt and its time restarts.
    event.value = 9;  // kind 9: scene 31
    draw(plain_room(), &event);
    EXPECT_EQ(renderer().dialogue_scene_key, (std::array<std::int32_t, 3>{9, 0, 0}));
    EXPECT_FLOAT_EQ(renderer().dialogue_scene_time, 0.5f) << "rebuilt from time 0";

    // The staged room's picture replaces the field's; a page without a
    // staging drops the scene.
    EXPECT_NE(at(10, 10), field_colour);
    EventRecord plain = page(700);
    // Message 700 is staged nowhere, so the scene is released and the field shows again.
    draw(plain_room(), &plain);
    EXPECT_EQ(renderer().dialogue_scene, nullptr);
    EXPECT_EQ(at(10, 10), field_colour);
}

TEST_F(DrawFrame, CockpitMonitorPositions) {
    EventRecord event = page(700);
    // Word 2 and word 3 choose the monitor; word 3 = 4 puts it at console (168, 149).
    event.presentation[2] = 0;
    event.presentation[3] = 4;
    draw(plain_room(), &event);
    ASSERT_TRUE(presented());
    ASSERT_NE(renderer().monitor_scene, nullptr);
    ASSERT_NE(renderer().nested, nullptr);
    // Console (168, 149): the frame from canvas (316.67, 186.25), 218.75 x
    // 186.25 in (0, 64, 56); the nested picture 2.5 inside.
    EXPECT_EQ(at(317.5f, 187), (Rgb{0, 64, 56}));
    EXPECT_EQ(at(534.5f, 187), (Rgb{0, 64, 56}));
    EXPECT_NE(at(330, 200), (Rgb{0, 64, 56}));
    EXPECT_NE(at(330, 200), field_colour);
    EXPECT_EQ(at(315.5f, 200), field_colour);
    EXPECT_EQ(at(536, 200), field_colour);

    // Word 3 = 9 makes the draw throw before anything is presented.
    event.presentation[3] = 9;
    EXPECT_TRUE(test_support::raises_by_message([&] { draw(plain_room(), &event); },
                                                "Invalid cockpit monitor position"));
    EXPECT_FALSE(presented());
    event.presentation[3] = 0;
    // Word 2 = 2 also throws, with the array subscript message given below.
    event.presentation[2] = 2;
    EXPECT_TRUE(test_support::raises_by_message([&] { draw(plain_room(), &event); },
                                                "invalid array<T, N> subscript"));
}

TEST_P(DrawFrameOnThreads, TalkScenesAndTheSplitView) {
    EventRecord event = page(51);
    // Words 14 and 15 name the two talk scenes, and they are recorded in talk_scene_ids.
    event.presentation[14] = 16;
    event.presentation[15] = 16;
    draw(plain_room(), &event);
    ASSERT_TRUE(presented());
    ASSERT_NE(renderer().talk_scene_1, nullptr);
    ASSERT_NE(renderer().talk_scene_2, nullptr);
    ASSERT_NE(renderer().nested, nullptr);
    // Two panels with a black seam between them, at the top from 465.67 to
    // 467.67, at the bottom from 385.67 to 387.67.
    EXPECT_NE(at(300, 5), black);
    EXPECT_NE(at(600, 5), black);
    EXPECT_EQ(at(466.5f, 1), black);
    EXPECT_EQ(at(386.5f, 478.5f), black);
    EXPECT_NE(at(300, 5), field_colour);

    // 48: one panel, talk scene 2 as the main cinema.
    EventRecord single = page(48);
    single.presentation[14] = 16;
    single.presentation[15] = 16;
    draw(plain_room(), &single);
    EXPECT_EQ(renderer().talk_scene_ids, (std::array<std::int32_t, 2>{16, 16}));
    EXPECT_EQ(at(466.5f, 1), at(300, 5)) << "no seam";
    // The nested renderer gets the same thread count as the main one.
    EXPECT_EQ(renderer().nested->cpu_workers.threads, GetParam()) << "the nested renderer's threads";
}

TEST_F(DrawFrame, FixedScenesOnlyOutsideBattles) {
    EventRecord event = page(26);
    draw(plain_room(), &event);
    ASSERT_TRUE(presented());
    // Page 26 builds both fixed scenes and a split view with the seam at the top.
    EXPECT_NE(renderer().fixed_scene_a, nullptr);
    EXPECT_NE(renderer().fixed_scene_b, nullptr);
    EXPECT_EQ(at(466.5f, 1), black) << "26 is a split view";

    // A second fixture gives a renderer with no scenes left from the first draw; it shares the
    // disc archive.
    test_support::FrameFixture other;
    FrameRenderer& r = *other.renderer;
    r.archive_path = renderer().archive_path;
    r.battle_hud = std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(other.sdl()));
    BattleScene scene;
    scene.target_cursor = 2;
    EventRecord battle = page(26);
    battle.is_battle = true;
    battle.host_battle = &scene;
    // This draw_frame call goes through the second fixture directly, so no screenshot is armed.
    // Page 26 with a host battle builds no fixed scene and loads the arena once.
    draw_frame(r, other.sdl(), plain_room(), walker, "Kay", 1.0f / 60, nullptr, &battle, 0, nullptr, 0);
    EXPECT_EQ(r.fixed_scene_a, nullptr);
    EXPECT_EQ(r.arena_load_count, 1u);
}

TEST_P(DrawFrameOnThreads, BattleFrameDrawsTheArenaAndSteps) {
    BattleScene scene = test_support::playback_scene({test_support::ActionBuilder{}.build()}, 0, 0.5f);
    scene.setup.leader = {.id = 0, .tp = 0, .hp = 480};
    EventRecord request;
    request.is_battle = true;
    request.message_id = -2;
    request.battle_scene = &scene;
    // The disc's status pictures fill slots 60 to 65, not the panels'
    // background in slot 78: the panels draw from the fixture's HUD.
    renderer().battle_hud =
        std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
    // The battle clock must advance by exactly the frame's dt, one 60th of a second.
    const float before = scene.clock;
    draw(plain_room(), &request);
    ASSERT_TRUE(presented());
    EXPECT_EQ(renderer().arena_load_count, 1u);
    ASSERT_NE(renderer().arena_room, nullptr);
    // The arena room's id is 65536 + 42.
    EXPECT_EQ(renderer().arena_room->room_id, 65536u + 42u);
    EXPECT_FLOAT_EQ(scene.clock, before + 1.0f / 60) << "the battle stepped";
    EXPECT_NE(at(400, 100), field_colour);
    // A second frame of the same battle reuses the arena; the load count stays 1.
    draw(plain_room(), &request);
    EXPECT_EQ(renderer().arena_load_count, 1u) << "loaded once per battle";

    // The camera tool presents right after the tint: no panels.
    renderer().camera_test_shot = renderer().arena_room->battle_shots[0];
    renderer().battle_hud.reset();
    draw(plain_room(), &request);
    EXPECT_TRUE(presented());
    EXPECT_EQ(renderer().battle_hud, nullptr);
}

TEST_F(DrawFrame, OverlayOverAnInputBattleOnly) {
    renderer().battle_hud =
        std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
    BattleScene scene;
    // Phase 4 with unit 0 alive counts as won, which the assertion confirms before drawing.
    scene.phase = 4;
    scene.turn_result.units[0].hp = 77;
    ASSERT_TRUE(battle_won(scene));
    // Over the battle shown as a page's host: the page's box at the top.
    EventRecord page_over = page(700);
    page_over.is_battle = true;
    page_over.host_battle = &scene;
    draw(plain_room(), &page_over);
    ASSERT_TRUE(presented());
    // Console coordinates are mapped to canvas coordinates for sampling.
    const SDL_FPoint panel = platform::console_point(16.5f, 400);
    const Rgb arena = at(panel.x, panel.y);
    // Taking input: the overlay's victory panel, (13, 32, 68) at 236.
    EventRecord request;
    request.is_battle = true;
    request.battle_scene = &scene;
    draw(plain_room(), &request);
    ASSERT_TRUE(presented());
    const Rgb shown = at(panel.x, panel.y);
    EXPECT_NE(shown, arena);
    // The panel's colour at alpha 236 over the arena: the arena keeps 19 = 255 - 236 of 255,
    // within 3 per channel.
    const Rgb over_arena{static_cast<std::uint8_t>((13 * 236 + arena[0] * 19) / 255),
                         static_cast<std::uint8_t>((32 * 236 + arena[1] * 19) / 255),
                         static_cast<std::uint8_t>((68 * 236 + arena[2] * 19) / 255)};
    EXPECT_TRUE(near(shown, over_arena, 3)) << text(shown) << " over " << text(arena);
}

TEST_F(DrawFrame, ReferenceLinesOfOneBattleFrame) {
    renderer().battle_hud =
        std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
    BattleScene scene =
        test_support::playback_scene({test_support::ActionBuilder{}.melee().build()}, 0, 0.41f);
    scene.setup.leader = {.id = 0, .tp = 0, .hp = 480};
    EventRecord request;
    request.is_battle = true;
    request.battle_scene = &scene;
    // Asks for reference lines for one frame; the draw prints them to stdout and resets the
    // request to 0.
    renderer().reference_lines = 1;
    testing::internal::CaptureStdout();
    draw(plain_room(), &request);
    const std::string first = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    draw(plain_room(), &request);
    const std::string second = testing::internal::GetCapturedStdout();
    // The leader's blow, then the camera's line, once.
    const std::size_t unit = first.find("REF knuckle ");
    const std::size_t shot = first.find("REF shot0 ");
    ASSERT_NE(unit, std::string::npos) << first;
    ASSERT_NE(shot, std::string::npos) << first;
    // The melee unit's line comes before the camera's shot line.
    EXPECT_LT(unit, shot);
    // The first newline after the shot line is the output's last character, so the shot line is
    // the last one printed.
    EXPECT_EQ(first.find('\n', shot), first.size() - 1) << "the shot line ends the frame's lines";
    // After the reset, the second frame prints no reference lines.
    EXPECT_EQ(second.find("REF"), std::string::npos) << second;
    EXPECT_EQ(renderer().reference_lines, 0);
}

TEST_F(DrawFrame, CinemaBarsCuesAndFullFrame) {
    field::Cinema cinema;
    cinema.room = plain_room(7000);
    cinema.frame = 10;
    cinema.frame_count = 60;
    // A fade to blue at 10 a frame: 100 after ten frames.
    cinema.effects = {{.first = 0, .end = 20, .kind = 11, .colors = {10, 0, 0, 200}, .additive = 0}};
    draw(plain_room(), nullptr, nullptr, 0, &cinema);
    ASSERT_TRUE(presented());
    EXPECT_EQ(at(400, 20), black) << "the upper bar";
    EXPECT_EQ(at(400, 460), black) << "the lower bar";
    // The field keeps 155 = 255 - 100, so red is 200 * 155 / 255 = 121 and blue is (30 * 155 + 200
    // * 100) / 255 = 96.
    const Rgb faded{static_cast<std::uint8_t>(200 * 155 / 255), static_cast<std::uint8_t>(30 * 155 / 255),
                    static_cast<std::uint8_t>((30 * 155 + 200 * 100) / 255)};
    EXPECT_TRUE(near(at(400, 240), faded)) << text(at(400, 240));

    // Kind 31, additive: green added over the picture; kind 22 leaves the
    // picture's own alpha and blending as they were.
    cinema.effects = {{.first = 0, .end = 20, .kind = 31, .colors = {}, .additive = 1}};
    // Colours hold four RGBA corners; each gets green 50 and alpha 255.
    for (std::size_t corner = 0; corner < 4; ++corner) {
        cinema.effects[0].colors[4 * corner + 1] = 50;
        cinema.effects[0].colors[4 * corner + 3] = 255;
    }
    draw(plain_room(), nullptr, nullptr, 0, &cinema);
    // Additive adds 50 to the field's green (30 + 50 = 80) and leaves red and blue. The bars stay
    // black.
    EXPECT_TRUE(near(at(400, 240), {200, 80, 30})) << text(at(400, 240));
    EXPECT_EQ(at(400, 20), black);
    // The same quad blended instead.
    cinema.effects[0].additive = 0;
    draw(plain_room(), nullptr, nullptr, 0, &cinema);
    // Blended at full alpha, the quad replaces the picture with (0, 50, 0).
    EXPECT_TRUE(near(at(400, 240), {0, 50, 0})) << text(at(400, 240));

    // The double image draws the picture over itself at a quarter.
    cinema.effects[0].kind = 22;
    draw(plain_room(), nullptr, nullptr, 0, &cinema);
    EXPECT_TRUE(near(at(400, 240), field_colour)) << text(at(400, 240));
    Uint8 alpha = 0;
    SDL_GetTextureAlphaMod(renderer().field_texture.get(), &alpha);
    EXPECT_EQ(alpha, 255);
    SDL_BlendMode mode{};
    SDL_GetTextureBlendMode(renderer().field_texture.get(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);

    // A fade from the colour (kind below 11) outside its frames does nothing;
    // room 131112 shows the whole frame.
    cinema.effects = {{.first = 11, .end = 20, .kind = 3, .colors = {10, 0, 0, 200}, .additive = 0}};
    cinema.room.room_id = 131112;
    draw(plain_room(), nullptr, nullptr, 0, &cinema);
    EXPECT_EQ(at(400, 20), field_colour) << "no bars";
    EXPECT_EQ(at(400, 240), field_colour);
}

TEST_F(DrawFrame, OverlaysFollowTheirKeys) {
    field::Cinema cinema;
    cinema.room = plain_room(7000);
    cinema.frame = 5;
    // A white 16 x 16 picture at console (100, 100), half-way up at frame 5.
    field::Overlay overlay;
    overlay.x = 100;
    overlay.y = 100;
    overlay.picture = {16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)};
    // Frame 5 is half-way between keys (0, 0) and (10, 204), so alpha is 102.
    overlay.keys = {{0, 0}, {10, 204}};
    cinema.overlays = {overlay};
    draw(plain_room(), nullptr, nullptr, 0, &cinema);
    ASSERT_TRUE(presented());
    const SDL_FPoint inside = platform::console_point(108, 108);
    // White at 102 over the field, which keeps 153: red is (255 * 102 + 200 * 153) / 255 = 222.
    const Rgb half{static_cast<std::uint8_t>((255 * 102 + 200 * 153) / 255),
                   static_cast<std::uint8_t>((255 * 102 + 30 * 153) / 255),
                   static_cast<std::uint8_t>((255 * 102 + 30 * 153) / 255)};
    EXPECT_TRUE(near(at(inside.x, inside.y), half)) << text(at(inside.x, inside.y));
    // Console (118, 108) lies past the 16-unit picture starting at 100, so it shows the field.
    const SDL_FPoint outside = platform::console_point(118, 108);
    EXPECT_EQ(at(outside.x, outside.y), field_colour);

    // Another cinema with a red picture: its own textures are made.
    field::Cinema next;
    next.room = plain_room(7001);
    next.frame = 10;
    overlay.picture = {16, 16, {}};
    // 256 opaque red pixels in RGBA order.
    for (int i = 0; i < 16 * 16; ++i)
        overlay.picture.pixels.insert(overlay.picture.pixels.end(), {255, 0, 0, 255});
    // Both keys on frame 10 at 255 make the overlay opaque. The sample is pure red, not the
    // earlier white, so the new cinema's overlay is drawn from its own picture.
    overlay.keys = {{10, 255}, {10, 255}};
    next.overlays = {overlay};
    draw(plain_room(), nullptr, nullptr, 0, &next);
    EXPECT_EQ(at(inside.x, inside.y), (Rgb{255, 0, 0}));
}

TEST_F(DrawFrame, TownAndDungeonRoomsOfTheDisc) {
    const std::filesystem::path archive = renderer().archive_path;
    field::Room town = field::load_room(archive, {}, {17515, 1}, false, 0, 0, 1, false);
    // The disc's town clips move three bones; the walker's figure has twenty.
    for (field::Clip& clip : town.room_clips) clip.tracks.resize(20, clip.tracks.at(0));
    // The walker is placed in the drawn room.
    walker.room_id = static_cast<std::int32_t>(town.room_id);
    draw(town, nullptr);
    ASSERT_TRUE(presented());
    ASSERT_NE(renderer().town_scene, nullptr);
    EXPECT_EQ(renderer().town_scene->room.room_id, town.room_id);
    const field::Cinema* built = renderer().town_scene.get();
    // Drawing the same town again keeps the same scene object.
    draw(town, nullptr);
    EXPECT_EQ(renderer().town_scene.get(), built) << "kept while the room stays";

    // Outside a town, a page with word 0 set stages the town figure at that
    // marker in a copy of the room numbered 262144 + the marker.
    const field::Room dungeon = field::load_room(archive, {}, {17985, 1}, false, 0, 0, 1, false);
    walker.room_id = static_cast<std::int32_t>(dungeon.room_id);
    EventRecord event = page(700);
    // Word 0 selects the marker and word 1 the pose. The staged copy's room id becomes 262144 +
    // 77.
    event.presentation[0] = 77;    // the room's one marker
    event.presentation[1] = 5968;  // the figure's pose
    draw(dungeon, &event);
    ASSERT_TRUE(presented());
    ASSERT_NE(renderer().town_scene, nullptr);
    EXPECT_EQ(renderer().town_scene->room.room_id, 262144u + 77u);

    // Without the page: no town scene, and a dungeon shows its minimap.
    draw(dungeon, nullptr);
    EXPECT_EQ(renderer().town_scene, nullptr);
    EXPECT_NE(renderer().field_hud, nullptr);
}

// What a frame left: the field raster (colour and depth bits) and the
// presented picture.
struct TypicalPictures {
    std::vector<std::uint32_t> color;
    // Depths are stored as bit patterns so comparisons are exact. A depth of +0.0f gives word 0,
    // which the test counts as an undrawn pixel.
    std::vector<std::uint32_t> depth;
    // The presented canvas, read as 32-bit words row by row.
    std::vector<std::uint32_t> shown;
};

// Copies the raster before reading back the canvas. Each row starts at its pitch offset, and x
// counts bytes, so every 4 bytes become one word and any pitch padding past the pixels is skipped.
// memcpy avoids unaligned loads.
TypicalPictures typical_pictures(test_support::FrameFixture& f) {
    TypicalPictures p;
    p.color = f.renderer->cpu.color;
    for (const float d : f.renderer->cpu.depth) p.depth.push_back(std::bit_cast<std::uint32_t>(d));
    f.read();
    const SDL_Surface* s = f.frame.get();
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < s->w * s->format->BytesPerPixel; x += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, row + x, 4);
            p.shown.push_back(word);
        }
    }
    return p;
}

// The typical room's field frame, then a battle frame with it as the arena,
// drawn whole at 360 lines on `threads` threads.
std::vector<TypicalPictures> typical_frames(std::uint32_t threads) {
    // Id 100 matches plain_room's default id.
    const test_support::TypicalRoom scene = test_support::posed_typical_room();
    field::Room room = scene.room;
    room.room_id = 100;
    test_support::FrameFixture f(360, 854, 480, threads);
    const Walker walker;
    std::vector<TypicalPictures> frames;
    {
        // The free camera is scoped to the field frame, so the battle frame uses its own camera.
        const test_support::ScopedFreeCamera free(*f.renderer, scene.camera);
        draw_frame(*f.renderer, f.sdl(), room, walker, "Kay", 1.0f / 60, nullptr, nullptr, 0, nullptr, 0);
        frames.push_back(typical_pictures(f));
    }
    test_support::TypicalBattle battle(*f.renderer, f.sdl(), scene);
    // An empty room is passed, since the battle request supplies the arena.
    draw_frame(*f.renderer, f.sdl(), field::Room{}, walker, "Kay", 1.0f / 60, nullptr, &battle.request, 0,
               nullptr, 0);
    frames.push_back(typical_pictures(f));
    return frames;
}

// Every pixel of the field raster and of the presented picture is the one
// drawn on one thread, bit for bit; the two frames differ from each other
// and from their clear colour, so the pictures hold the room's triangles.
TEST_P(DrawFrameOnThreads, TypicalFramesAreTheOneThreadPictures) {
    // Static, so the one-thread frames are drawn once and shared by every instance.
    static const std::vector<TypicalPictures> one_thread = typical_frames(1);
    const std::vector<TypicalPictures> got = typical_frames(GetParam());
    const char* const names[] = {"field frame", "battle frame"};
    for (std::size_t i = 0; i < got.size(); ++i) {
        const TypicalPictures& want = one_thread[i];
        EXPECT_EQ(got[i].color, want.color) << names[i];
        EXPECT_EQ(got[i].depth, want.depth) << names[i];
        EXPECT_EQ(got[i].shown, want.shown) << names[i];
        // Some pixels must be undrawn and fewer than half, so the raster really holds geometry.
        EXPECT_GT(std::count(want.depth.begin(), want.depth.end(), 0u), 0) << names[i];
        EXPECT_LT(std::count(want.depth.begin(), want.depth.end(), 0u),
                  static_cast<std::ptrdiff_t>(want.depth.size() / 2))
            << names[i] << ": most of the raster is drawn";
    }
    // The field and battle frames must differ, so the comparison covers two distinct pictures.
    EXPECT_NE(got[0].shown, got[1].shown);
}

}  // namespace
