/*
 * Tests the market lift ride and its menu. LiftRig writes a lift table and a route table into a
 * test disc, builds six scene rooms, enters room 17785 and sets the story stage. Each test then
 * queues SDL key events on the loop before ride_market_lift consumes them. The checks cover the
 * scene log, the final room, the walker's marker, the stage and the printed trace line, which
 * reads as trigger, floor value, room and marker. Further tests cover the stage 104 briefing, a
 * quit at the menu or during the talk, the idle frame delay, a lift with every floor closed, and
 * the self-test path that reads its floor from values.lift_floor.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/frame_renderer.hpp"
#include "scene_rooms.hpp"
#include "story/market_lift.hpp"
#include "story_walk.hpp"
#include "support/expect_error.hpp"
#include "support/map_route_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_rig.hpp"

namespace {

using scene_test::Log;
using test_support::StoryRig;

// Route keys of the floor values 0, -1, 1, 2 and 127.
constexpr std::uint16_t key_of_cancel = 3800;
constexpr std::uint16_t key_of_b1 = 3801;
constexpr std::uint16_t key_of_1f = 3802;
constexpr std::uint16_t key_of_2f = 3803;
constexpr std::uint16_t key_of_roof = 3811;

// Rooms are stored as their id less 17355.
constexpr std::uint16_t stored_room(std::uint32_t room) {
    // The subtraction is done before the narrowing cast, so any id below 17355 would wrap. Every
    // room used here is above it: for example 17771 is stored as 416.
    return static_cast<std::uint16_t>(room - 17355);
}

// Lift 3401 (trigger 2894) stands at B1F and offers R, 2F, 1F and Cancel:
// floor values 127, 2, 1, -9999, 0. With `closed` every floor reads -9999.
test_support::StoryEntry2Writer lift_table(bool closed = false) {
    // Every floor code starts as -9999, so any index not set below reads as closed. With closed
    // set to true, that holds for all of them.
    test_support::StoryEntry2Writer w;
    w.floor_codes.fill(-9999);
    if (!closed) {
        // The five indices set here are the same five listed in button_floors.
        w.floor_codes[4] = 127;
        w.floor_codes[3] = 2;
        w.floor_codes[2] = 1;
        w.floor_codes[1] = -1;
        w.floor_codes[17] = 0;
    }
    w.button_floors = {4, 3, 2, 1, 17};
    w.lift_floors = {2, 1, 3, 4};
    return w;
}

// Each floor of lift 2894 leads to its own room and marker; 1F leads to the
// market hall.
test_support::MapRouteWriter lift_routes() {
    // Each route pairs a floor's route key with a stored room and the marker the walker arrives
    // at. The trace line and the log in the ride cases show these room and marker pairs.
    return {.a = 1,
            .routes = {{key_of_roof, stored_room(17771), 4753},
                       {key_of_2f, stored_room(17773), 4754},
                       {key_of_1f, stored_room(17793), 4755},
                       {key_of_b1, stored_room(17775), 4756},
                       {key_of_cancel, stored_room(17787), 4757}}};
}

// Every scene room gets all of these markers. 4753 to 4757 are the arrival markers from
// lift_routes. 2896 and 4758 to 4762 are where the briefing moves the walker and the crew, and 11
// is where actor 11 stands.
const std::initializer_list<std::uint32_t> market_markers = {11,   2896, 4753, 4754, 4755, 4756,
                                                             4757, 4758, 4759, 4760, 4761, 4762};

// A StoryRig with the lift's files on its disc, standing in room 17785 at the given stage. Key
// events queued before the ride are read by the menu in the order they were pushed.
struct LiftRig : StoryRig {
    explicit LiftRig(std::uint16_t stage = 104, bool closed = false) {
        // The menu's frames draw the field, which reads the disc.
        test_support::AfsWriter afs = test_support::test_disc().archive;
        // The lift table goes to sd0 entry 2 and the routes to entry 17795, on a copy of the
        // shared test archive.
        afs.sd0_entry(2, lift_table(closed).bytes());
        afs.sd0_entry(17795, lift_routes().bytes());
        use_story_files(test_support::StoryFileBuilder(story_walk::all_tables()), afs);
        // Room 17785 is where the rig starts. The others are the five route destinations and the
        // market hall.
        for (std::uint32_t id : {17771u, 17773u, 17775u, 17787u, 17793u, 17785u})
            rooms[id] = scene_test::scene_room(id, market_markers);
        fixture.renderer->archive_path = scene.archive;
        enter(rooms.at(17785));
        set_stage(stage);
    }

    void key(SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        // A repeat flag of 1 marks an auto-repeated key, which the "repeats" ride case shows the
        // menu skips.
        e.key.repeat = repeat ? 1 : 0;
        loop().events.push_back(e);
    }
};

// The choice pages are the indices of the pages whose floor value is not -9999. That drops B1F at
// index 3 and leaves {0, 1, 2, 4}. When every value is -9999, no page is a choice.
TEST(MarketLift, TheMenuOffersEveryFloorButTheCurrentOne) {
    const EventRecord menu = lift_menu({127, 2, 1, -9999, 0});
    EventRecord expected;
    expected.message_id = 3400;
    expected.pages = {"R", "2F", "1F", "B1F", "Cancel"};
    expected.choice_pages = {0, 1, 2, 4};
    EXPECT_EQ(menu, expected);
    EXPECT_TRUE(lift_menu({-9999, -9999, -9999, -9999, -9999}).choice_pages.empty());
    const std::pair<std::int32_t, std::int32_t> lifts[] = {
        {2894, 3401}, {2895, 3402}, {2896, 3403}, {2897, 3400}};
    // Triggers 2894 to 2897 map to lifts 3401, 3402, 3403 and 3400. The triggers just outside that
    // range, 2893 and 2898, throw.
    for (const auto& [trigger, lift] : lifts) EXPECT_EQ(market_lift_number(trigger), lift);
    EXPECT_THROW(market_lift_number(2893), std::invalid_argument);
    EXPECT_THROW(market_lift_number(2898), std::invalid_argument);
}

// Expected results of one key sequence: the scene log, the final room id, the walker's marker, the
// final stage, the stdout trace and the number of placements left in the room.
struct RideCase {
    const char* name;
    std::vector<std::pair<SDL_Keycode, bool>> keys;  // key, repeat
    std::uint16_t stage;
    Log log;
    std::uint32_t room;
    std::string walker;
    std::uint16_t final_stage;
    std::string trace;
    std::size_t actors;
};

TEST(MarketLift, KeysChooseTheFloorAndTheLiftRidesThere) {
    // The cursor moves only over the choice pages R, 2F, 1F and Cancel. S works like Down, W like
    // Up, and Space and X like Return, while Escape and Z pick Cancel. Worked example for "w
    // wraps": W from R wraps to Cancel, the second W moves up to 1F, so Return rides to floor 1
    // and room 17793.
    const RideCase cases[] = {
        {"return takes the first",
         {{SDLK_RETURN, false}},
         104,
         {"room 17771 4753 1 0 0 104 0"},
         17771,
         "4753",
         104,
         "Market lift 2894 127 17771 4753\n",
         0},
        {"down then space",
         {{SDLK_DOWN, false}, {SDLK_SPACE, false}},
         104,
         {"room 17773 4754 1 0 0 104 0"},
         17773,
         "4754",
         104,
         "Market lift 2894 2 17773 4754\n",
         0},
        {"s twice then x",
         {{SDLK_s, false}, {SDLK_s, false}, {SDLK_x, false}},
         110,
         {"room 17793 4755 1 0 0 110 0"},
         17793,
         "4755",
         110,
         "Market lift 2894 1 17793 4755\n",
         0},
        // Up on the first choice wraps to the last: Cancel's floor 0.
        {"up wraps",
         {{SDLK_UP, false}, {SDLK_RETURN, false}},
         104,
         {"room 17787 4757 1 0 0 104 0"},
         17787,
         "4757",
         104,
         "Market lift 2894 0 17787 4757\n",
         0},
        {"w wraps",
         {{SDLK_w, false}, {SDLK_w, false}, {SDLK_RETURN, false}},
         110,
         {"room 17793 4755 1 0 0 110 0"},
         17793,
         "4755",
         110,
         "Market lift 2894 1 17793 4755\n",
         0},
        // Down on the last wraps to the first.
        {"down wraps",
         {{SDLK_UP, false}, {SDLK_DOWN, false}, {SDLK_RETURN, false}},
         104,
         {"room 17771 4753 1 0 0 104 0"},
         17771,
         "4753",
         104,
         "Market lift 2894 127 17771 4753\n",
         0},
        // Cancel still rides, to where floor 0 leads.
        {"escape",
         {{SDLK_DOWN, false}, {SDLK_ESCAPE, false}},
         104,
         {"room 17787 4757 1 0 0 104 0"},
         17787,
         "4757",
         104,
         "Market lift 2894 0 17787 4757\n",
         0},
        {"z",
         {{SDLK_z, false}},
         104,
         {"room 17787 4757 1 0 0 104 0"},
         17787,
         "4757",
         104,
         "Market lift 2894 0 17787 4757\n",
         0},
        // Repeats are ignored.
        {"repeats",
         {{SDLK_DOWN, true}, {SDLK_RETURN, true}, {SDLK_ESCAPE, true}, {SDLK_RETURN, false}},
         104,
         {"room 17771 4753 1 0 0 104 0"},
         17771,
         "4753",
         104,
         "Market lift 2894 127 17771 4753\n",
         0},
        // The first arrival in the hall at stage 104 is the market briefing.
        {"briefing",
         {{SDLK_DOWN, false}, {SDLK_DOWN, false}, {SDLK_RETURN, false}},
         104,
         {"room 17793 4755 1 0 0 104 0", "dialogue 25603 1148 1178", "room 17793 2896 1 0 0 105 0"},
         17793,
         "4758",
         105,
         "Market lift 2894 1 17793 4755\n",
         0},
        {"no briefing at 105",
         {{SDLK_DOWN, false}, {SDLK_DOWN, false}, {SDLK_RETURN, false}},
         105,
         {"room 17793 4755 1 0 0 105 0"},
         17793,
         "4755",
         105,
         "Market lift 2894 1 17793 4755\n",
         0},
    };
    // Each case builds a fresh rig, so queued keys, stage and room do not carry from one case to
    // the next.
    for (const RideCase& c : cases) {
        LiftRig rig(c.stage);
        for (const auto& [sym, repeat] : c.keys) rig.key(sym, repeat);
        // captured returns what the ride printed, which the trace field compares whole.
        const std::string out = scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
        EXPECT_EQ(rig.log, c.log) << c.name;
        EXPECT_EQ(rig.room.room_id, c.room) << c.name;
        EXPECT_EQ(scene_test::walker_marker(rig), c.walker) << c.name;
        EXPECT_EQ(rig.events.progress.stage, c.final_stage) << c.name;
        EXPECT_EQ(out, c.trace) << c.name;
        // No case expects any placement left in the room after the ride, including the briefing
        // case.
        EXPECT_EQ(rig.room.placements.size(), c.actors) << c.name;
        EXPECT_FALSE(rig.quit) << c.name;
    }
}

// The briefing gathers the crew before the talk.
TEST(MarketLift, TheBriefingStandsTheCrewAtTheirMarkers) {
    // Two Downs from R select 1F, the market hall, and stage 104 triggers the briefing.
    LiftRig rig(104);
    for (SDL_Keycode k : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) rig.key(k);
    std::vector<std::string> seen;
    std::string walker;
    // The replaced dialogue callback records the actors and the walker's marker at the moment the
    // talk starts. This catches the crew's positions before the ride moves the walker on to 4758.
    rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        seen = scene_test::actors(rig);
        walker = scene_test::walker_marker(rig);
    };
    scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
    // Each entry ends with "@ marker". Actors 2 to 5 stand on the lift arrival markers 4754 to
    // 4757, and the rest stand on 11, 4760, 4761 and 4762.
    EXPECT_EQ(seen, (std::vector<std::string>{"2 19787 20802 @ 4754", "3 19788 20886 @ 4755",
                                              "4 19789 20970 @ 4756", "5 19790 21054 @ 4757",
                                              "11 19796 21558 @ 11", "18 19802 22062 @ 4762",
                                              "20 19804 22230 @ 4761", "45 19827 24162 @ 4760"}));
    EXPECT_EQ(walker, "4753");
    EXPECT_EQ(rig.room.variant, -1);
}

// A window closed during the briefing's talk leaves the stage at 104 and the
// region the walker stands in unrecorded.
TEST(MarketLift, AQuitInTheBriefingStopsIt) {
    LiftRig rig(104);
    for (SDL_Keycode k : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) rig.key(k);
    rig.quit_at_call = 1;
    // A preset trigger value lets the test see that the interrupted briefing leaves it untouched.
    rig.values.trigger = 77;
    scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
    // The log stops at the dialogue. The second room line, which moves the walker to 2896 and sets
    // stage 105, never comes.
    EXPECT_EQ(rig.log, (Log{"room 17793 4755 1 0 0 104 0", "dialogue 25603 1148 1178"}));
    EXPECT_EQ(rig.events.progress.stage, 104);
    EXPECT_EQ(rig.values.trigger, 77);
}

TEST(MarketLift, AQuitAtTheMenuLeavesThePlayerWhereHeStood) {
    LiftRig rig;
    rig.key(SDLK_DOWN);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The quit event sits between Down and Return, so the ride stops before Return is read.
    rig.loop().events.push_back(quit);
    rig.key(SDLK_RETURN);
    const float x = rig.walker.x;
    const std::string out = scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
    EXPECT_TRUE(rig.quit);
    EXPECT_TRUE(rig.log.empty());
    EXPECT_EQ(rig.room.room_id, 17785u);
    EXPECT_EQ(rig.walker.x, x);
    // After a quit nothing is logged, the room and the walker's x are unchanged, and no trace is
    // printed.
    EXPECT_EQ(out, "");
}

// Without events the menu waits 16 ms between frames.
TEST(MarketLift, AnIdleMenuWaitsBetweenFrames) {
    LiftRig rig;
    std::int32_t frames = 0;
    // The first three polls report no event, so the menu waits three times. The fourth poll
    // delivers Return and swaps in a poll that never reports anything, so no further keys arrive.
    rig.scene.services.poll = [&](SDL_Event& e) {
        if (++frames < 4) return false;
        e = SDL_Event{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_RETURN;
        rig.scene.services.poll = [](SDL_Event&) { return false; };
        return true;
    };
    scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
    // 3 idle frames times 16 ms, counted in nanoseconds, gives 48,000,000.
    EXPECT_EQ(rig.loop().delayed_ns, 3u * 16'000'000u);
    EXPECT_EQ(rig.room.room_id, 17771u);
}

// With no floor offered the cursor keys do nothing and taking the choice
// cancels.
TEST(MarketLift, ALiftWithNoFloorCancels) {
    // The closed table has no choice pages. Down and Up change nothing, and each of the three take
    // keys rides to Cancel's floor 0 and room 17787.
    for (const SDL_Keycode take : {SDLK_RETURN, SDLK_SPACE, SDLK_x}) {
        LiftRig rig(104, true);
        rig.key(SDLK_DOWN);
        rig.key(SDLK_UP);
        rig.key(take);
        const std::string out = scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
        EXPECT_EQ(out, "Market lift 2894 0 17787 4757\n") << take;
        EXPECT_EQ(rig.room.room_id, 17787u) << take;
    }
}

struct SelfTestCase {
    std::int32_t floor;
    std::string trace;
    std::string screenshot;
};

// In self-test mode the floor comes from values.lift_floor and input is not read. The queued
// Escape is still in the event queue after the ride.
TEST(MarketLift, TheSelfTestRidesToTheFloorItAsksFor) {
    const SelfTestCase cases[] = {
        {2, "Market lift 2894 2 17773 4754\n", "lift-b1.bmp"},
        {1, "Market lift 2894 1 17793 4755\n", ""},
        {0, "Market lift 2894 0 17787 4757\n", ""},
    };
    for (const SelfTestCase& c : cases) {
        LiftRig rig(105);
        rig.scene.self_test = true;
        rig.scene.screenshots = true;
        rig.values.lift_floor = c.floor;
        rig.key(SDLK_ESCAPE);  // input plays no part
        const std::filesystem::path previous = std::filesystem::current_path();
        // The working directory is switched to the disc folder for the ride and then switched
        // back. The test then looks in that folder for the screenshot file.
        std::filesystem::current_path(rig.disc.path());
        const std::string out = scene_test::captured([&] { ride_market_lift(rig.context, 2894); });
        std::filesystem::current_path(previous);
        EXPECT_EQ(out, c.trace) << c.floor;
        // The picture is taken of the menu's one frame.
        std::vector<std::string> pictures;
        for (const auto& file : std::filesystem::directory_iterator(rig.disc.path()))
            if (file.path().extension() == ".bmp") pictures.push_back(file.path().filename().string());
        // Only the floor 2 case expects a picture, named lift-b1.bmp. The floor 1 and floor 0
        // cases expect none.
        EXPECT_EQ(pictures, c.screenshot.empty() ? std::vector<std::string>{} : std::vector{c.screenshot})
            << c.floor;
        EXPECT_EQ(rig.loop().events.size(), 1u) << c.floor;
    }
    LiftRig rig(105);
    rig.scene.self_test = true;
    // Asking for the floor the lift stands at raises "Disabled lift floor" and leaves the rig in
    // room 17785.
    rig.values.lift_floor = -1;  // B1F: where the lift stands
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { ride_market_lift(rig.context, 2894); },
                                                         "Disabled lift floor"));
    EXPECT_EQ(rig.room.room_id, 17785u);
}

}  // namespace
