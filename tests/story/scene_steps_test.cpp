/*
 * Tests the story steps over a `StoryRig`, which logs each player call as a line, keeps every
 * encounter roll a battle starts with, and binds its `context` to the session's values. The tests
 * check that a trace line prints a label and its values, and that a battle is started from an
 * archive's trigger table or from given enemies. They also cover marker lookup by id and the
 * blocking steps that answer whether a scene goes on, which is false once the rig's `quit_at_call`
 * is reached. The last two tests check that the context's members alias the session's values, and
 * how the player and the last actor turn to face each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "story/scene_steps.hpp"
#include "story_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_rig.hpp"

namespace {

using test_support::StoryRig;

// The label's own trailing blank is the only gap before the first value, and each value after it
// is one blank apart. Bools print as 1 and 0, and the double -2.0 prints as -2. With no values,
// only the label and a newline are written.
TEST(StoryTrace, LabelThenValuesOneBlankApart) {
    std::ostringstream out;
    write_story_trace(out, "Quanli landing ", 118, 17793u, 1.5f, true, false, 0.1f, -2.0, std::int64_t{-7});
    write_story_trace(out, "Market briefing ");
    EXPECT_EQ(out.str(), "Quanli landing 118 17793 1.5 1 0 0.1 -2 -7\nMarket briefing \n");
}

// Encounter k of the room's map file is enemies {k, k + 1, ...}.
struct BattleRig : StoryRig {
    // The archive's entry 2 maps trigger 1335 to encounter 904 and trigger 1439 to encounter 700,
    // and `map_entry` holds the room's encounter block. The room is entered only after
    // `use_archive`, so the room has the archive behind it.
    explicit BattleRig(std::uint32_t map_entry = 17516) {
        test_support::RoomEncounterBlock block;
        // The loop runs up to 904 inclusive, so 904, the highest encounter a trigger names, exists
        // in the block.
        for (std::uint16_t k = 0; k <= 904; ++k)
            block.encounters.push_back({k, std::uint16_t(k + 1), std::uint16_t(k + 2), 0xFFFF, 0xFFFF});
        test_support::AfsWriter afs;
        afs.sd0_entry(2,
                      test_support::StoryEntry2Writer{.trigger_pairs = {{1335, 904}, {1439, 700}}}.bytes());
        afs.sd0_entry(map_entry, test_support::room_map_file(block.bytes()));
        use_archive(afs);
        test_support::WalkRoomBuilder b;
        b.room_id(17515).arrival({5, 0, 5}).square_floor(0, 0, 10, 10, 0, 9);
        enter(b.room());
    }
};

TEST(StoryBattle, AFreshRollWithTheTriggersEnemies) {
    struct Case {
        std::int32_t trigger;
        StoryBattleOptions options;
        std::uint32_t map_entry;
        std::string line;
        std::uint16_t first_enemy;
    };
    // The cases cover default options, an arena and raw override, and a `map_entry` option that
    // points the lookup at another map file. For example, trigger 1335 goes to encounter 904, so
    // the enemies are 904, 905, 906, 0xFFFF, 0xFFFF.
    const Case cases[] = {
        {1335, {.arena = {}, .raw = false, .map_entry = {}}, 17516, "battle 1335 9", 904},
        {1335, {.arena = 14, .raw = true, .map_entry = {}}, 17516, "battle 1335 14 raw", 904},
        {1439, {.arena = {}, .raw = false, .map_entry = 19163}, 19163, "battle 1439 9", 700},
    };
    for (const Case& c : cases) {
        BattleRig rig(c.map_entry);
        // Setting 77 here and finding it unchanged afterwards shows the battle rolls with its own
        // fresh `EncounterRoll` and does not use the session's.
        rig.values.encounter_roll.generator = 77;  // the session's roll is not the battle's
        EXPECT_TRUE(start_story_battle(rig.context, c.trigger, c.options));
        EXPECT_EQ(rig.log, (std::vector<std::string>{c.line}));
        ASSERT_EQ(rig.rolls.size(), 1u);
        EncounterRoll expected;
        expected.enemies = {c.first_enemy, std::uint16_t(c.first_enemy + 1), std::uint16_t(c.first_enemy + 2),
                            0xFFFF, 0xFFFF};
        EXPECT_EQ(rig.rolls[0], expected) << c.line;
        EXPECT_EQ(rig.values.story_battle, c.trigger);
        EXPECT_EQ(rig.values.encounter_roll.generator, 77u);
    }
}

// Trigger 1336 is not in the table, so the call raises `event_error` before it logs or touches
// `story_battle`, which keeps its 5.
TEST(StoryBattle, ATriggerTheTableLacksStartsNothing) {
    BattleRig rig;
    rig.values.story_battle = 5;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { start_story_battle(rig.context, 1336); },
                                                         story_test::event_error));
    EXPECT_TRUE(rig.log.empty());
    EXPECT_EQ(rig.values.story_battle, 5);
}

// Given enemies skip the trigger table. The log takes its battle number from the pending
// `story_battle` of 5, and `raw` appends " raw".
TEST(StoryBattle, GivenEnemiesLeaveThePendingBattleAlone) {
    StoryRig rig;
    rig.values.story_battle = 5;
    const EncounterIds enemies{7, 8, 0xFFFF, 0xFFFF, 0xFFFF};
    start_battle_on(rig.context, enemies, 41, false);
    start_battle_on(rig.context, enemies, 16, true);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"battle 5 41", "battle 5 16 raw"}));
    EncounterRoll expected;
    expected.enemies = enemies;
    EXPECT_EQ(rig.rolls, (std::vector<EncounterRoll>{expected, expected}));
}

// Scenes that walk the whole marker list stop at the last marker with the id.
TEST(StorySteps, TheLastMarkerWithTheId) {
    field::Room room;
    EXPECT_EQ(last_marker(room, 4758), nullptr);
    EXPECT_EQ(first_marker(room, 4758), nullptr);
    // Id 4758 sits at x 1 and again at x 5, so the last lookup finds 5 and the first finds 1.
    room.arrival_markers = {{4758, 1, 0, 2, 0}, {4757, 3, 0, 4, 0}, {4758, 5, 0, 6, 0}, {4759, 7, 0, 8, 0}};
    ASSERT_NE(last_marker(room, 4758), nullptr);
    EXPECT_EQ(last_marker(room, 4758)->x, 5.0f);
    EXPECT_EQ(last_marker(room, 4757)->x, 3.0f);
    EXPECT_EQ(last_marker(room, 4760), nullptr);
    ASSERT_NE(first_marker(room, 4758), nullptr);
    EXPECT_EQ(first_marker(room, 4758)->x, 1.0f);
    EXPECT_EQ(first_marker(room, 4759)->x, 7.0f);
    EXPECT_EQ(first_marker(room, 4760), nullptr);
}

TEST(StorySteps, BlockingStepsAnswerWhetherTheSceneGoesOn) {
    StoryRig rig;
    // Cinema 9 is set to report false, which stands for a skipped cinema. `story_cinema` still
    // goes on, but `story_cinema_or_stop` stops on it.
    rig.cinema_results[9] = false;
    EXPECT_TRUE(story_dialogue(rig.context, 25639, 58, 67));
    EXPECT_TRUE(story_cinema(rig.context, 9)) << "a skipped cinema is no quit";
    EXPECT_FALSE(story_cinema_or_stop(rig.context, 9));
    EXPECT_TRUE(story_cinema_or_stop(rig.context, 8));
    EXPECT_TRUE(story_captions(rig.context, 22));
    // Setting `quit_at_call` to `calls + 1` makes the very next player call quit. The message is
    // still logged, with its second number repeated.
    rig.quit_at_call = rig.calls + 1;
    EXPECT_FALSE(story_message(rig.context, 25640, 1846));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"dialogue 25639 58 67", "cinema 9", "cinema 9", "cinema 8",
                                                 "captions 22", "dialogue 25640 1846 1846"}));
}

TEST(StorySteps, AQuitInsideABlockingStepStopsTheScene) {
    struct Case {
        const char* step;
        bool (*run)(StoryContext&);
    };
    const Case cases[] = {
        {"dialogue", [](StoryContext& c) { return story_dialogue(c, 25639, 58, 67); }},
        {"message", [](StoryContext& c) { return story_message(c, 25640, 1846); }},
        {"cinema", [](StoryContext& c) { return story_cinema(c, 8); }},
        {"cinema or stop", [](StoryContext& c) { return story_cinema_or_stop(c, 8); }},
        {"captions", [](StoryContext& c) { return story_captions(c, 22); }},
    };
    // Each step returns true when it runs without a quit, then false once the quit lands. A log
    // size of 2 shows that the quitting call is still logged.
    for (const Case& c : cases) {
        StoryRig rig;
        EXPECT_TRUE(c.run(rig.context)) << c.step;
        rig.quit_at_call = rig.calls + 1;
        EXPECT_FALSE(c.run(rig.context)) << c.step;
        EXPECT_EQ(rig.log.size(), 2u) << c.step;
    }
}

// Each value the scenes write through the context is the session's own, and
// no two share one.
TEST(StoryContextValues, EveryMemberIsTheSessionsValue) {
    StoryRig rig;
    StoryContext& c = rig.context;
    c.trigger = 3536;
    c.toast = {"World map unavailable", 99};
    c.story_battle = 1335;
    c.stage24_point = 2915;
    c.hall_battle = true;
    c.opening_done = true;
    c.prison_countdown = 600;
    c.prison_clock = 0.25;
    c.lift_floor = 17;
    c.encounter_roll.generator = 12;
    const StoryValues& v = rig.values;
    EXPECT_EQ(v.trigger, 3536);
    EXPECT_EQ(v.toast, (Toast{"World map unavailable", 99}));
    EXPECT_EQ(v.story_battle, 1335);
    EXPECT_EQ(v.stage24_point, 2915);
    EXPECT_TRUE(v.hall_battle);
    EXPECT_FALSE(v.courtyard_battle);
    EXPECT_TRUE(v.opening_done);
    EXPECT_EQ(v.prison_countdown, 600);
    EXPECT_EQ(v.prison_clock, 0.25);
    EXPECT_EQ(v.lift_floor, 17);
    EXPECT_EQ(v.encounter_roll.generator, 12u);
    // Flipping the two battle flags both ways shows that each is bound to its own session value.
    c.hall_battle = false;
    c.courtyard_battle = true;
    EXPECT_FALSE(v.hall_battle);
    EXPECT_TRUE(v.courtyard_battle);
    EXPECT_EQ(&c.scene, &rig.scene);
    EXPECT_EQ(&c.dialogue, &rig.dialogue);
    EXPECT_EQ(&c.battle, &rig.battle);
}

TEST(StorySteps, FaceEachOther) {
    StoryRig rig;
    test_support::WalkRoomBuilder b;
    b.room_id(17515).arrival({1, 0, 2}).square_floor(0, 0, 10, 10, 0);
    rig.enter(b.room());
    // The walker stands at x 1, z 2, and no actor is placed yet.
    face_each_other(rig.context);  // no actor: nothing turns
    EXPECT_EQ(rig.walker.heading, 0.0f);
    rig.room.arrival_markers = {{5, 4, 0, 6, 0}, {6, 1, 0, 9, 0}};
    // The second argument picks the marker. The actor with id 3 is added last, at marker 5 (x 4, z
    // 6).
    story_actor(rig.context, 2, 6, 19787, 20802);
    story_actor(rig.context, 3, 5, 19788, 20886);
    face_each_other(rig.context);
    // The offset to the last actor is dx 3 and dz 4, so the heading is atan2(dx, dz). The actor
    // gets the opposite, atan2(-3, -4).
    EXPECT_EQ(rig.walker.heading, std::atan2(3.0f, 4.0f));
    EXPECT_EQ(rig.room.placements[1].yaw, std::atan2(-3.0f, -4.0f));
    EXPECT_EQ(rig.room.placements[0].yaw, 0.0f) << "only the last actor turns";
}

}  // namespace
