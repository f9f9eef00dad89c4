/*
 * Checks the prison scenes and the prison countdown on a PrisonRig holding the three prison rooms.
 * play_prison_event picks its scene from the event number: 2893 plays the arrest, 2894 the cell,
 * and 4749 or any other value the breakout. Each row of prison_cases states the log, final stage,
 * walker marker, countdown and trace, and one test closes the window at each call.
 * advance_prison_countdown takes a frame's length in seconds and counts ticks in room 17787 at
 * stage 102. When the countdown runs out it plays the breakout and returns true.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "field/cinema.hpp"
#include "render/frame_renderer.hpp"
#include "scene_rooms.hpp"
#include "story/prison.hpp"
#include "story_walk.hpp"
#include "support/story_rig.hpp"

namespace {

using scene_test::Log;
using test_support::StoryRig;

const std::initializer_list<std::uint32_t> prison_markers = {2893, 2894, 4753, 4754, 4755, 4756,
                                                             4757, 4758, 4759, 4761, 4762, 4765};

// The prison rooms, the event files the steps check with a countdown of 45
// seconds, and the player in room `room` at stage `stage`.
struct PrisonRig : StoryRig {
    PrisonRig(std::uint32_t room_id, std::uint16_t stage) {
        test_support::StoryFileBuilder files(story_walk::all_tables());
        // Sets the 45-second countdown in event file 17167 that the cell scene reads: 45 × 60 =
        // 2700 ticks, the countdown the 2894 row expects.
        files.set(17167, 2, 611, 45);
        use_story_files(files);
        rooms[17787] = scene_test::scene_room(17787, prison_markers);
        rooms[17789] = scene_test::scene_room(17789, prison_markers);
        rooms[17779] = scene_test::scene_room(17779, prison_markers);
        enter(rooms.at(room_id));
        set_stage(stage);
    }
};

// A stray actor placed before a scene, so the tests can see the scene empty the room's placements.
field::InteractionPoint stray_actor() {
    field::InteractionPoint p;
    p.id = 99;
    return p;
}

struct PrisonCase {
    std::int32_t event;
    std::uint32_t room;
    std::uint16_t stage;
    Log log;
    std::uint16_t final_stage;
    std::string walker;  // the marker the player ends at
    std::int32_t countdown;
    std::string trace;
};

// The arrest starts in 17779, passes 17789 and ends in 17787, with a talk after each room change.
// The preset countdown of 5 survives the arrest, the cell sets 2700 and the breakout turns it off
// at -1.
const std::vector<PrisonCase>& prison_cases() {
    static const std::vector<PrisonCase> cases = {
        {2893,
         17779,
         100,
         {"room 17789 2893 1 0 0 100 0", "dialogue 25603 1097 1100", "room 17787 2894 1 0 0 100 0",
          "dialogue 25603 1101 1103"},
         101,
         "4753",
         5,
         "Prison event 2893 101 17787\n"},
        {2894, 17787, 101, {"dialogue 25603 1104 1107"}, 102, "4761", 2700, "Prison event 2894 102 17787\n"},
        {4749,
         17787,
         102,
         {"dialogue 25603 1108 1108", "dialogue 25603 1109 1146"},
         104,
         "4759",
         -1,
         "Prison event 4749 104 17787\n"},
        // Any other value is the breakout.
        {7,
         17787,
         102,
         {"dialogue 25603 1108 1108", "dialogue 25603 1109 1146"},
         104,
         "4759",
         -1,
         "Prison event 7 104 17787\n"},
    };
    return cases;
}

TEST(PrisonEvent, EachEventPlaysItsScene) {
    for (const PrisonCase& c : prison_cases()) {
        PrisonRig rig(c.room, c.stage);
        // The countdown, clock, stray actor, trigger and town scene set here show which of them
        // each scene resets. Only the cell zeroes the clock, and every scene drops the town scene,
        // empties the placements and sets variant -1.
        rig.values.prison_countdown = 5;
        rig.values.prison_clock = 0.5;
        rig.room.placements.push_back(stray_actor());
        // A region id from before the scene and a cast of the room before it.
        rig.values.trigger = 77;
        rig.fixture.renderer->town_scene = std::make_unique<field::Cinema>();
        const std::string out = scene_test::captured([&] { play_prison_event(rig.context, c.event); });
        EXPECT_EQ(rig.log, c.log) << c.event;
        EXPECT_NE(rig.values.trigger, 77) << c.event;
        EXPECT_EQ(rig.fixture.renderer->town_scene, nullptr) << c.event;
        EXPECT_EQ(rig.events.progress.stage, c.final_stage) << c.event;
        EXPECT_EQ(rig.room.room_id, 17787u) << c.event;
        EXPECT_EQ(scene_test::walker_marker(rig), c.walker) << c.event;
        EXPECT_TRUE(rig.room.placements.empty()) << c.event;
        EXPECT_EQ(rig.room.variant, -1) << c.event;
        EXPECT_EQ(rig.values.prison_countdown, c.countdown) << c.event;
        EXPECT_EQ(rig.values.prison_clock, c.event == prison_cell ? 0.0 : 0.5) << c.event;
        EXPECT_EQ(out, c.trace) << c.event;
    }
}

// The arrest stands the guards beside the player in each room before the
// talk there; the scene clears them once the step is taken.
TEST(PrisonEvent, TheGuardsStandAtTheirMarkersDuringTheArrest) {
    // choice_answer is preset to 5; the first talk must see -1, so the arrest clears it before
    // talking.
    PrisonRig rig(17779, 100);
    std::vector<std::vector<std::string>> seen;
    rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        seen.push_back(scene_test::actors(rig));
        EXPECT_EQ(rig.dialogue.choice_answer, seen.size() == 1 ? -1 : rig.dialogue.choice_answer);
    };
    rig.dialogue.choice_answer = 5;
    scene_test::captured([&] { play_prison_event(rig.context, prison_arrest); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"18 19802 22062 @ 4753", "20 19804 22230 @ 4755"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"18 19802 22062 @ 4754", "20 19804 22230 @ 4755"}));
}

// The first talk has no actors with the walker at 4753; by the second, four actors stand at their
// markers and the walker is at 4758.
TEST(PrisonEvent, TheBreakoutGathersItsCastBeforeTheLongTalk) {
    PrisonRig rig(17787, 102);
    std::vector<std::vector<std::string>> seen;
    std::vector<std::string> walker;
    rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        seen.push_back(scene_test::actors(rig));
        walker.push_back(scene_test::walker_marker(rig));
    };
    scene_test::captured([&] { play_prison_event(rig.context, prison_breakout); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].empty());
    EXPECT_EQ(seen[1], (std::vector<std::string>{"11 19796 21558 @ 4765", "18 19802 22062 @ 4756",
                                                 "20 19804 22230 @ 4757", "213 19995 20437 @ 4762"}));
    EXPECT_EQ(walker, (std::vector<std::string>{"4753", "4758"}));
}

// A window closed at any call of a scene stops it there: no step, no trace,
// the stage as it was.
TEST(PrisonEvent, AQuitAtEveryCallStopsTheScene) {
    for (const PrisonCase& c : prison_cases()) {
        for (std::int64_t k = 1; k <= scene_test::player_calls(c.log); ++k) {
            PrisonRig rig(c.room, c.stage);
            rig.quit_at_call = k;
            const std::string out = scene_test::captured([&] { play_prison_event(rig.context, c.event); });
            // The log must end at call k and the stage stay at the row's start.
            EXPECT_EQ(rig.log, scene_test::log_until_call(c.log, k)) << c.event << " quit at " << k;
            EXPECT_EQ(rig.events.progress.stage, c.stage) << c.event << " quit at " << k;
            EXPECT_EQ(out, "") << c.event << " quit at " << k;
        }
    }
}

// Entering the cell again while the countdown runs only reminds the player.
TEST(PrisonEvent, TheCellAgainAtStage102DoesNotRestartTheCountdown) {
    // The cell at stage 102 with the countdown at 40 plays a single line and keeps countdown,
    // clock, trigger, placements and stage; only the town scene is dropped.
    PrisonRig rig(17787, 102);
    rig.values.prison_countdown = 40;
    rig.values.prison_clock = 0.25;
    rig.room.placements.push_back(stray_actor());
    rig.values.trigger = 77;
    rig.fixture.renderer->town_scene = std::make_unique<field::Cinema>();
    const std::string out = scene_test::captured([&] { play_prison_event(rig.context, prison_cell); });
    EXPECT_EQ(rig.log, (Log{"dialogue 25603 1104 1104"}));
    EXPECT_EQ(rig.values.trigger, 77);
    EXPECT_EQ(rig.fixture.renderer->town_scene, nullptr);
    EXPECT_EQ(rig.events.progress.stage, 102);
    EXPECT_EQ(rig.values.prison_countdown, 40);
    EXPECT_EQ(rig.values.prison_clock, 0.25);
    EXPECT_EQ(rig.room.placements.size(), 1u);
    EXPECT_EQ(rig.room.variant, -1);
    EXPECT_EQ(out, "");
}

TEST(PrisonEvent, WrongEventDataChangesNothing) {
    PrisonRig rig(17787, 101);
    test_support::StoryFileBuilder files(story_walk::all_tables());
    files.set(17167, 2, 611, 45);
    auto members = files.members(17167);
    members[2][612] ^= 0xFF;  // a byte the cell's step compares
    test_support::AfsWriter afs;
    // Every entry is copied from files except 17167, rebuilt from the altered members.
    for (const std::int32_t entry : files.entries()) {
        afs.sd0_entry(
            static_cast<std::uint32_t>(entry),
            entry == 17167 ? test_support::StoryFileBuilder::container(members) : files.file(entry));
    }
    rig.use_archive(afs);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { scene_test::captured([&] { play_prison_event(rig.context, prison_cell); }); },
        story_test::event_error));
    // The refused cell leaves the stage at 101.
    EXPECT_EQ(rig.events.progress.stage, 101);
}

struct CountdownCase {
    const char* name;
    std::uint32_t room;
    std::uint16_t stage;
    std::int32_t countdown;
    std::vector<double> frames;
    bool fired;  // on the last frame
    std::int32_t countdown_after;
    double clock_after;
    std::uint16_t stage_after;
};

TEST(PrisonCountdown, CountsSixtyTicksASecondInTheCellAtStage102) {
    // The clock holds ticks at sixty a second. In fractions carry, 0.025 s and 0.02 s add 1.5 and
    // 1.2 ticks, 2.7 in all, so two whole ticks take the countdown from 3 to 1 and 0.7 stays. In
    // fires at zero, 0.02 s gives 1.2 ticks; the one whole tick fires and 0.2 stays. Not running
    // drains 6 + 6 + 3 = 15 ticks with nothing to count.
    const CountdownCase cases[] = {
        // Six ticks: the fourth finds none left; two stay in the accumulator.
        {"three in a tenth", 17787, 102, 3, {0.1}, true, -1, 2.0, 104},
        {"ten in a tenth", 17787, 102, 10, {0.1}, false, 4, 0.0, 102},
        {"fractions carry", 17787, 102, 3, {0.025, 0.02}, false, 1, 0.7, 102},
        {"fires at zero", 17787, 102, 0, {0.02}, true, -1, 0.2, 104},
        // Not running: the accumulator still drains, nothing fires.
        {"not running", 17787, 102, -1, {0.1, 0.1, 0.05}, false, -1, 0.0, 102},
        {"another room", 17789, 102, 0, {0.1}, false, 0, 0.5, 102},
        {"another stage", 17787, 101, 0, {0.1}, false, 0, 0.5, 101},
    };
    for (const CountdownCase& c : cases) {
        PrisonRig rig(c.room, c.stage);
        rig.values.prison_countdown = c.countdown;
        rig.values.prison_clock = 0.5;
        // The counting room and stage start from an empty clock; the other cases keep 0.5 to show
        // the clock is left alone there.
        if (c.room == 17787 && c.stage == 102) rig.values.prison_clock = 0;
        bool fired = false;
        const std::string out = scene_test::captured([&] {
            // fired holds only the last frame's result.
            for (double dt : c.frames) fired = advance_prison_countdown(rig.context, dt);
        });
        EXPECT_EQ(fired, c.fired) << c.name;
        EXPECT_EQ(rig.values.prison_countdown, c.countdown_after) << c.name;
        EXPECT_NEAR(rig.values.prison_clock, c.clock_after, 1e-9) << c.name;
        EXPECT_EQ(rig.events.progress.stage, c.stage_after) << c.name;
        EXPECT_EQ(out, c.fired ? "Prison event 4749 104 17787\n" : "") << c.name;
    }
}

// A frame far longer than the play loop ever passes (a clock gone wrong)
// counts a bounded number of ticks and returns; the rest waits in the
// accumulator for later frames.
TEST(PrisonCountdown, AnEndlessFrameStillReturns) {
    // Each huge frame must return false with the countdown still off and at least one tick left in
    // the clock; then, with the countdown at 3 and the clock reset, the same frame must fire the
    // breakout.
    const double inf = std::numeric_limits<double>::infinity();
    for (const double dt : {inf, 1e300, 1e15}) {
        PrisonRig rig(17787, 102);
        rig.values.prison_countdown = -1;
        EXPECT_FALSE(advance_prison_countdown(rig.context, dt)) << dt;
        EXPECT_EQ(rig.values.prison_countdown, -1) << dt;
        EXPECT_GE(rig.values.prison_clock, 1.0) << dt;

        // A running countdown still fires on the tick after its last.
        rig.values.prison_countdown = 3;
        rig.values.prison_clock = 0;
        const std::string out =
            scene_test::captured([&] { EXPECT_TRUE(advance_prison_countdown(rig.context, dt)) << dt; });
        EXPECT_EQ(out, "Prison event 4749 104 17787\n") << dt;
        EXPECT_EQ(rig.values.prison_countdown, -1) << dt;
    }
}

// The breakout leaves the countdown off, so it plays once.
TEST(PrisonCountdown, FiresOnce) {
    // Countdown 0 fires on the first frame; the stage is reset to 102 so only the countdown, now
    // -1, keeps the second frame from firing, and the log holds just the breakout's two talks.
    PrisonRig rig(17787, 102);
    rig.values.prison_countdown = 0;
    scene_test::captured([&] {
        EXPECT_TRUE(advance_prison_countdown(rig.context, 0.1));
        rig.set_stage(102);
        EXPECT_FALSE(advance_prison_countdown(rig.context, 0.1));
    });
    EXPECT_EQ(scene_test::player_calls(rig.log), 2);
}

}  // namespace
