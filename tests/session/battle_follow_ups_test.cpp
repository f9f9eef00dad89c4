/*
 * Exercises what a session does after a battle: the story follow-ups picked by the battle's id,
 * the settlement of a won battle into the progress record, the common follow-ups of the hall, the
 * stage-24 points and the stage-18 scene, and the end of a battle, after which the courtyard
 * battle may start. Each test opens a session through a follow_test::FollowSuite fixture, seeds
 * the values a battle leaves, calls one entry point and compares the suite's log of dialogues,
 * cut-scenes and room loads with expected lines, then checks stage, room and progress fields. Many
 * cases also set a quit point, the counted call at which the window closes, to show which later
 * steps still run and which are skipped.
 */
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "follow_rig.hpp"
#include "session/battle_follow_ups.hpp"
#include "session/session.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"

namespace {

using Log = follow_test::Log;

// Fixture for the story follow-up tests; open, the log, the call count, the quit point, the
// answers and the room table used here and in its subclass come from the follow_test::FollowSuite
// base.
class StoryFollowUp : public follow_test::FollowSuite {};

// The battle's room's variant bits: set and clear bits below and above
// every mask the rows apply.
constexpr std::uint32_t battle_variant = 0x5A5A3;

// A room load as the log shows it.
std::string room_line(std::uint32_t room, std::uint32_t marker, bool passed, std::uint32_t points,
                      std::uint32_t variant, std::uint32_t stage) {
    // Builds the log line of a room load, with the passed flag printed as 0 or 1 by the d format:
    // room_line(18183, 3067, true, 0, 0, 0) gives "room 18183 3067 1 0 0 0".
    return fmt::format("room {} {} {:d} {} {} {}", room, marker, passed, points, variant, stage);
}

// One story follow-up run: the battle id with the room and stage it was fought at, an optional
// hook to seed the session, the player's answers, and the expected log, final stage, final room
// and quit state.
struct RowCase {
    const char* name;
    std::int32_t id;
    std::uint32_t room;  // the battle's room
    std::uint16_t stage;
    // Runs after the destination rooms are registered and before the answers are queued; empty for
    // most rows.
    std::function<void(Session&)> before;
    std::vector<std::int32_t> answers;
    Log log;
    // The stage after the follow-up; rows that keep the walker in place expect final_room equal to
    // room.
    std::uint16_t final_stage;
    std::uint32_t final_room;
    std::int64_t quit_at = 0;  // the player call that closes the window; 0 none
};

// Built once into a function-local static and shared by reference. A masked row's expected variant
// is battle_variant cut to the row's mask with the battle's bit set: for 1347, v & 0x3FF is 0x1A3
// and bit 9 makes 0x3A3.
const std::vector<RowCase>& row_cases() {
    constexpr std::uint32_t v = battle_variant;
    static const std::vector<RowCase> cases = {
        {"1462, answer 1",
         1462,
         18181,
         59,
         {},
         {-1, 1},
         {"dialogue 25469 603 606 battle", room_line(18183, 3067, true, 0, 0, 0), "dialogue 25511 607 630",
          "dialogue 25511 631 633"},
         60,
         18183},
        {"1462, answer 0",
         1462,
         18181,
         59,
         {},
         {-1, 0},
         {"dialogue 25469 603 606 battle", room_line(18183, 3067, true, 0, 0, 0), "dialogue 25511 607 630",
          "dialogue 25511 633 633"},
         60,
         18183},
        // A battle of the series before it opens: the bit is recorded and the
        // room shows it.
        {"1526", 1526, 18021, 83, {}, {}, {room_line(18021, 0, true, 0, 1u << 1, 83)}, 83, 18021},
        // The last win of the series moves the story to 84 and its talk follows.
        {"1538 ends the series",
         1538,
         18021,
         83,
         [](Session& s) {
             // Seeds the earlier series bit 0x4000 and vars[24] at 6, the state in which the
             // expected log takes this win as the series' last: the variant keeps 0x4000 beside
             // the new bit 13 and the stage reaches 84.
             s.events.progress.battle_bits = 0x4000;
             s.events.vars[24] = 6;
         },
         {},
         {room_line(18021, 0, true, 0, 0x4000 | 1u << 13, 84), "dialogue 25523 891 895"},
         84,
         18021},
        {"1335",
         1335,
         17997,
         74,
         {},
         {},
         {"dialogue 25469 794 797 battle", "dialogue 25479 798 804", "dialogue 25479 805 810",
          room_line(17999, 0, true, 0, 0, 79)},
         79,
         17999},
        {"1337",
         1337,
         18023,
         134,
         {},
         {},
         {"dialogue 25483 1603 1610", "dialogue 25483 1611 1629", "dialogue 25483 1630 1634",
          "overworld 3502"},
         135,
         4},
        {"1347",
         1347,
         18221,
         129,
         {},
         {},
         {"dialogue 25469 1528 1532 battle", "dialogue 25483 1533 1561",
          room_line(18221, 0, false, 0, (v & 0x3FF) | 1u << 9, 132)},
         132,
         18221},
        {"1341 at stage 132",
         1341,
         18221,
         132,
         {},
         {},
         {"dialogue 25483 1562 1572", room_line(18221, 0, false, 0, (v & 0x3FF) | 1u << 3, 133)},
         133,
         18221},
        {"1341 at stage 131",
         1341,
         18221,
         131,
         {},
         {},
         {room_line(18221, 0, false, 0, (v & 0x3FF) | 1u << 3, 131)},
         131,
         18221},
        {"1338",
         1338,
         18221,
         131,
         {},
         {},
         {room_line(18221, 0, false, 0, (v & 0x3FF) | 1u, 131)},
         131,
         18221},
        // Not masked.
        {"1766", 1766, 18651, 150, {}, {}, {room_line(18653, 0, false, 0, v | 1u << 2, 150)}, 150, 18653},
        {"1768", 1768, 18651, 150, {}, {}, {room_line(18653, 0, false, 0, v | 1u << 4, 150)}, 150, 18653},
        // Stage 0; story passed from the room and the stage (17955 from 17 on).
        {"1333",
         1333,
         17955,
         20,
         {},
         {},
         {room_line(17955, 0, true, 0, (v & 0x3FFF) | 1u << 12, 0)},
         20,
         17955},
        {"1321", 1321, 17955, 10, {}, {}, {room_line(17955, 0, false, 0, (v & 0x3FFF) | 1u, 0)}, 10, 17955},
        {"1507",
         1507,
         18191,
         40,
         {},
         {},
         {room_line(18193, 0, true, 0, (v & 0x3F) | 1u << 4, 40)},
         40,
         18193},
        // 18199 is passed from stage 35 on.
        {"1465",
         1465,
         18199,
         30,
         {},
         {},
         {room_line(18199, 0, false, 0, (v & 0x1F) | 1u << 2, 0)},
         30,
         18199},
        {"1352",
         1352,
         18031,
         48,
         {},
         {},
         {"dialogue 25469 496 500 battle", "dialogue 25487 501 515"},
         52,
         18031},
        {"a random battle", 0, 18031, 48, {}, {}, {}, 48, 18031},
        // The room's story passed follows the stage the battle moved to.
        {"1356",
         1356,
         18031,
         45,
         {},
         {},
         {"dialogue 25487 454 462", room_line(18031, 0, true, 0, (v & 0x1F) | 1u << 3, 0)},
         46,
         18031},
        // Ids between the rows and past them: a bit only for 1353 to 1384.
        {"1355", 1355, 17955, 45, {}, {}, {room_line(17955, 0, true, 0, (v & 0x1F) | 1u << 2, 0)}, 45, 17955},
        {"1384",
         1384,
         17955,
         45,
         {},
         {},
         {room_line(17955, 0, true, 0, (v & 0x1F) | 1u << 31, 0)},
         45,
         17955},
        {"1385", 1385, 17955, 45, {}, {}, {room_line(17955, 0, true, 0, v & 0x1F, 0)}, 45, 17955},
        {"1400", 1400, 17955, 45, {}, {}, {room_line(17955, 0, true, 0, v & 0x1F, 0)}, 45, 17955},
        {"1330", 1330, 17955, 45, {}, {}, {room_line(17955, 0, true, 0, v & 0x1F, 0)}, 45, 17955},
    };
    // The static outlives every call, so the loops in the tests can hold references into it.
    return cases;
}

// A closed window skips what is marked to be skipped; what is not marked
// still runs.
const std::vector<RowCase>& quit_cases() {
    constexpr std::uint32_t v = battle_variant;
    // The load of room 18183 at marker 3067 that the 1462 cases log once past their first talk; it
    // is read only while the static below is first built.
    const std::string lissel_room = room_line(18183, 3067, true, 0, 0, 0);
    // Quit points 1, 2 and 3 close the window in the first, second or third dialogue: 1462 quit in
    // its second talk still moves the walker to 18183 but keeps stage 59, and 1335 quit in its
    // second talk reaches stage 75 instead of 79, as the rest of its group runs and later groups
    // do not.
    static const std::vector<RowCase> cases = {
        {"1462, quit in the first talk",
         1462,
         18181,
         59,
         {},
         {-1, 1},
         {"dialogue 25469 603 606 battle"},
         59,
         18181,
         1},
        // The music of the group still plays.
        {"1462, quit in the second talk",
         1462,
         18181,
         59,
         {},
         {-1, 1},
         {"dialogue 25469 603 606 battle", lissel_room, "dialogue 25511 607 630"},
         59,
         18183,
         2},
        {"1462, quit in the answer's talk",
         1462,
         18181,
         59,
         {},
         {-1, 1},
         {"dialogue 25469 603 606 battle", lissel_room, "dialogue 25511 607 630", "dialogue 25511 631 633"},
         59,
         18183,
         3},
        {"1335, quit in the first talk",
         1335,
         17997,
         74,
         {},
         {},
         {"dialogue 25469 794 797 battle"},
         74,
         17997,
         1},
        // The rest of its group still runs; the next groups do not.
        {"1335, quit in the second talk",
         1335,
         17997,
         74,
         {},
         {},
         {"dialogue 25469 794 797 battle", "dialogue 25479 798 804"},
         75,
         17997,
         2},
        {"1335, quit in the third talk",
         1335,
         17997,
         74,
         {},
         {},
         {"dialogue 25469 794 797 battle", "dialogue 25479 798 804", "dialogue 25479 805 810"},
         75,
         17997,
         3},
        // The reload of the series' room is not marked.
        {"1347, quit in the first talk",
         1347,
         18221,
         129,
         {},
         {},
         {"dialogue 25469 1528 1532 battle", room_line(18221, 0, false, 0, (v & 0x3FF) | 1u << 9, 130)},
         130,
         18221,
         1},
    };
    return cases;
}

class StoryFollowUpRows : public StoryFollowUp {
  protected:
    // Resets the log, call count and quit point before each case, since EachRow and
    // AQuitInEachDialogue run all their cases through one fixture instance.
    void play(const RowCase& c) {
        SCOPED_TRACE(c.name);
        log.clear();
        calls = 0;
        quit_at_call = c.quit_at;
        // The battle's room carries battle_variant, the value every masked expectation is derived
        // from.
        Session& session =
            open(follow_test::marker_room(c.room, {}, static_cast<std::int32_t>(battle_variant)), c.stage);
        // Rooms that rows move the walker to, each with markers 3067 and 4757 and variant 3,
        // registered again for every case.
        for (const std::uint32_t id : {18183u, 17999u, 18653u, 18193u})
            rooms[id] = follow_test::marker_room(id, {3067, 4757}, 3);
        // Lets a row such as 1538 seed progress before the follow-up reads it.
        if (c.before) c.before(session);
        answers.assign(c.answers.begin(), c.answers.end());
        // The id selects the row the follow-up applies; 0, as in the random battle case, logs
        // nothing and leaves stage and room as they were.
        session.values.story_battle = c.id;

        follow_story_battle(session);

        EXPECT_EQ(log, c.log);
        EXPECT_EQ(session.events.progress.stage, c.final_stage);
        EXPECT_EQ(session.room.room_id, c.final_room);
        // The session must end quit exactly when the case set a quit point, so each quit case has
        // to reach its closing call.
        EXPECT_EQ(session.quit, c.quit_at != 0);
    }
};

TEST_F(StoryFollowUpRows, EachRow) {
    for (const RowCase& c : row_cases()) play(c);
}

TEST_F(StoryFollowUpRows, AQuitInEachDialogue) {
    for (const RowCase& c : quit_cases()) play(c);
}

// Battle 1462 puts the walker at marker 4757 of room 18183 with its heading; a trigger circle
// built with 1462 at 30, 0, 40 is recorded as the trigger only in the case where the marker
// settles onto the floor.
TEST_F(StoryFollowUp, AfterLisselsBattleTheWalkerStandsAtHerMarker) {
    struct Case {
        const char* name;
        field::Point marker;
        float expected_y;
        std::int32_t expected_trigger;
    };
    // A marker a little above the floor settles on it; one too high above
    // it, or beyond every floor, stays where it is put.
    const Case cases[] = {
        {"on the floor", {30, 1.5f, 40}, 0, 1462},
        {"high above the floor", {30, 10, 40}, 10, 0},
        {"off the floor", {130, 4, 40}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The battle room and stage of the 1462 rows: 18181 at stage 59.
        Session& session = open(follow_test::marker_room(18181), 59);
        field::Room lissel = follow_test::marker_room(18183, {3067});
        // Marker 4757 takes the case's position and heading 1.25, which the walker must copy.
        lissel.arrival_markers.push_back({4757, c.marker.x, c.marker.y, c.marker.z, 1.25f});
        lissel.trigger_circles.push_back({30, 0, 40, 3, 1462});
        rooms[18183] = lissel;
        // The same answers as the "1462, answer 1" row.
        answers = {-1, 1};
        session.values.story_battle = 1462;

        follow_story_battle(session);

        EXPECT_EQ(session.walker.x, c.marker.x);
        // y becomes 0 when the marker sits at 1.5 and stays 10 or 4 in the other cases, while x, z
        // and heading are kept as given.
        EXPECT_EQ(session.walker.y, c.expected_y);
        EXPECT_EQ(session.walker.z, c.marker.z);
        EXPECT_EQ(session.walker.heading, 1.25f);
        EXPECT_EQ(session.walker.room_id, 18183);
        EXPECT_EQ(session.values.trigger, c.expected_trigger);
    }
}

// Room 18183 here has only marker 3067, so the 1462 follow-up raises the missing-marker error
// instead of placing the walker.
TEST_F(StoryFollowUp, LisselsReturnNeedsItsMarker) {
    Session& session = open(follow_test::marker_room(18181), 59);
    rooms[18183] = follow_test::marker_room(18183, {3067});
    session.values.story_battle = 1462;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { follow_story_battle(session); },
                                                         "Missing Lissel return marker"));
}

// The expected values fit keeping the variant's low mask bits (all of them at 32) and setting bit
// id − base only when that lies from 0 to 31: variant 0x40, mask 6, id 1503, base 1503 gives 0x40
// & 0x3F = 0 plus bit 0, so 1, and a variant of -1 keeps every masked bit.
TEST(VariantBits, TheBattleBitOnlyWhereItExists) {
    struct Case {
        std::int32_t variant;
        std::uint32_t mask;
        std::int32_t id;
        std::int32_t base;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 5, 1355, 1353, 4},
        {-1, 5, 1353, 1353, 31},  // a room without a variant key
        {0, 5, 1384, 1353, 0x80000000u},
        {0, 5, 1385, 1353, 0},
        {0, 5, 1400, 1353, 0},
        {0, 5, 1352, 1353, 0},
        {-1, 32, 1764, 1764, 0xFFFFFFFFu},
        {0x40, 6, 1503, 1503, 1},
        // The difference itself must not overflow.
        {0x7F, 5, std::numeric_limits<std::int32_t>::min(), 1353, 31},
        {0x7F, 5, std::numeric_limits<std::int32_t>::max(), -1, 31},
    };
    // The streamed arguments name a failing case, as the table carries no names.
    for (const Case& c : cases) {
        EXPECT_EQ(variant_with_battle_bit(c.variant, c.mask, c.id, c.base), c.expected)
            << c.variant << " " << c.mask << " " << c.id << " " << c.base;
    }
}

// ---- Victory settlement ----------------------------------------------------

class VictorySettlement : public follow_test::FollowSuite {
  protected:
    // A won battle of the leader (character 0) and the second member
    // (character 2); the guest slot is filled only where a case asks.
    Session& won_battle() {
        Session& session = open(follow_test::marker_room(17955), 40);
        field::BattleSetup& setup = session.battle_setup;
        // battle_setup holds the party as it went into the battle: TP and HP per member, the
        // rewards and the kit counts.
        setup.leader = {.id = 0, .tp = 50, .hp = 120};
        setup.member2 = {.id = 2, .tp = 40, .hp = 90};
        setup.exp_reward = 100;
        setup.credits_reward = 50;
        setup.repair_kits = 4;
        setup.regen_kits = 2;
        // battle.setup copies it, then carries the kits as the battle left them: repair kits 4 to
        // 3, regen kits 2 to 0.
        session.battle.setup = setup;
        session.battle.setup.repair_kits = 3;  // one used in the battle
        session.battle.setup.regen_kits = 0;
        // The leader ends with TP 45 of 50 and HP 80; the second member ends with TP 40,
        // unchanged, and HP 60.
        auto& units = session.battle.turn_result.units;
        units[0] = {.id = 0, .tp = 45, .hp = 80};
        units[2] = {.id = 2, .tp = 40, .hp = 60};
        ProgressBlock& p = session.events.progress;
        p.leader_exp = 10;
        // The second member's triple before the battle; the tests expect its first value to become
        // the HP and its second the experience.
        p.member2 = {90, 20, 3};
        p.money = 1000;
        return session;
    }
};

// Traces won_battle: leader wear gains 50 − 45 = 5, leader experience 10 + 100 = 110 and the
// second member's 20 + 100 = 120, so each gets the full reward, money 1000 + 50, and counts 852
// and 858 follow the kits left, 3 and 0.
TEST_F(VictorySettlement, WritesTheBattleBackIntoTheParty) {
    Session& session = won_battle();
    session.frame.inventory.counts[852] = 4;
    session.frame.inventory.counts[858] = 2;

    settle_victory(session);

    const ProgressBlock& p = session.events.progress;
    EXPECT_EQ(p.wear[0], 5);  // TP 50 before, 45 after
    EXPECT_EQ(p.wear[2], 0);
    EXPECT_EQ(p.leader_hp, 80);
    EXPECT_EQ(p.leader_exp, 110);
    EXPECT_EQ(p.member2, (MemberTriple{60, 120, 3}));
    EXPECT_EQ(p.money, 1050);
    EXPECT_EQ(session.frame.inventory.counts[852], 3);
    EXPECT_EQ(session.frame.inventory.counts[858], 0);
    // Settlement alone logs no dialogue or room load.
    EXPECT_TRUE(log.empty());
}

// Each case edits a fresh won battle, so edits never stack, and checks the progress record after
// settle_victory.
TEST_F(VictorySettlement, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Session&)> edit;
        std::function<void(const ProgressBlock&)> check;
    };
    const Case cases[] = {
        {"a leader at 0 HP gets 1 and no experience",
         [](Session& s) { s.battle.turn_result.units[0].hp = 0; },
         [](const ProgressBlock& p) {
             // A unit at 0 HP is written back with 1 and gains no experience, while the other
             // member still gains the reward of 100.
             EXPECT_EQ(p.leader_hp, 1);
             EXPECT_EQ(p.leader_exp, 10);
             EXPECT_EQ(p.member2.exp, 120);
         }},
        {"a second member at 0 HP gets 1 and no experience",
         [](Session& s) { s.battle.turn_result.units[2].hp = 0; },
         [](const ProgressBlock& p) {
             EXPECT_EQ(p.member2.hp, 1);
             EXPECT_EQ(p.member2.exp, 20);
             EXPECT_EQ(p.leader_exp, 110);
         }},
        {"no second member: its record stays as it is",
         [](Session& s) {
             // Clearing both the setup entry and the unit leaves member2's triple untouched.
             s.battle_setup.member2 = {};
             s.battle.turn_result.units[2] = {};
         },
         [](const ProgressBlock& p) {
             EXPECT_EQ(p.member2, (MemberTriple{90, 20, 3}));
         }},
        {"experience saturates",
         [](Session& s) {
             // 65500 + 100 and 65535 + 100 both clamp at 65535 instead of wrapping.
             s.events.progress.leader_exp = 65500;
             s.events.progress.member2.exp = 65535;
         },
         [](const ProgressBlock& p) {
             EXPECT_EQ(p.leader_exp, 65535);
             EXPECT_EQ(p.member2.exp, 65535);
         }},
        {"money stops at 999,999", [](Session& s) { s.events.progress.money = 999'990; },
         [](const ProgressBlock& p) { EXPECT_EQ(p.money, 999'999); }},
        {"wear saturates", [](Session& s) { s.events.progress.wear[0] = 65'533; },
         [](const ProgressBlock& p) { EXPECT_EQ(p.wear[0], 65'535); }},
        // Guest id 2 is character 4, whose record is the fourth guest triple.
        {"the guest: hit points and experience by guest id",
         [](Session& s) {
             // Guest id 2 selects guest_d and character 4; the guest ends at 0 HP, so guest_d gets
             // HP 1 and keeps experience 30, and wear[4] gains 20 − 12 = 8.
             s.events.progress.guest_id = 2;
             s.events.progress.guest_d = {70, 30, 1};
             s.battle_setup.guest = {.id = 4, .tp = 20, .hp = 70};
             s.battle.turn_result.units[3] = {.id = 4, .tp = 12, .hp = 0};
         },
         [](const ProgressBlock& p) {
             EXPECT_EQ(p.guest_d, (MemberTriple{1, 30, 1}));
             EXPECT_EQ(p.wear[4], 8);
         }},
        // A unit id past the wear counters faults only when wear is added.
        {"an unworn unit 12",
         [](Session& s) {
             // Id 12 lies past the wear counters, but with TP 40 before and after there is no wear
             // to add, so settlement writes HP 60 without touching a counter.
             s.battle_setup.member2.id = 12;
             s.battle.turn_result.units[2].id = 12;
         },
         [](const ProgressBlock& p) { EXPECT_EQ(p.member2.hp, 60); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& session = won_battle();
        c.edit(session);
        settle_victory(session);
        c.check(session.events.progress);
    }
}

// The same unit 12, now going from TP 40 to 30: the 10 points of wear must be added to counter 12,
// and the indexed access raises std::out_of_range.
TEST_F(VictorySettlement, WearOfAUnitPastTheCountersIsOutOfRange) {
    Session& session = won_battle();
    session.battle_setup.member2.id = 12;
    session.battle.turn_result.units[2] = {.id = 12, .tp = 30, .hp = 60};
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { settle_victory(session); },
                                                        "invalid array<T, N> subscript"));
}

// Stage 26 with vars[6] at 26 and the courtyard flag set makes settlement play its talk; the stage
// goes to 28 only when that talk is not quit.
TEST_F(VictorySettlement, TheStage26BattleEndsWithItsTalkAndStep) {
    for (const std::int64_t quit_at : {0, 1}) {
        SCOPED_TRACE(quit_at);
        // Log, call count and quit point are reset per pass, since both passes share the fixture.
        log.clear();
        calls = 0;
        quit_at_call = quit_at;
        Session& session = won_battle();
        session.events.progress.stage = 26;
        session.events.vars[6] = 26;
        session.values.courtyard_battle = true;

        settle_victory(session);

        EXPECT_EQ(log, Log{"dialogue 25507 262 279 battle"});
        EXPECT_EQ(session.events.progress.stage, quit_at == 0 ? 28 : 26);
    }
}

// ---- Common follow-ups and the end of a battle -----------------------------

class CommonFollowUp : public follow_test::FollowSuite {};

// The hall battle reloads room 18197 at marker 3518 and plays its talk; a quit at call 1 still
// logs both lines and leaves stage 32 instead of 33, so the talk is the first counted call and the
// stage rises once before it and once after.
TEST_F(CommonFollowUp, TheHallBattle) {
    for (const std::int64_t quit_at : {0, 1}) {
        SCOPED_TRACE(quit_at);
        log.clear();
        calls = 0;
        quit_at_call = quit_at;
        Session& session = open(follow_test::marker_room(18197, {3518}), 31);
        session.values.hall_battle = true;

        common_follow_ups(session);

        EXPECT_EQ(log, (Log{room_line(18197, 3518, true, 0, 0, 0), "dialogue 25523 330 333"}));
        EXPECT_EQ(session.events.progress.stage, quit_at == 0 ? 33 : 32);
        EXPECT_TRUE(session.values.hall_battle);  // cleared when the battle is over
    }
}

// Point 1441 adds bit 2: 0b00011 becomes 0b00111 and only the room reloads, while 0b11011 becomes
// 31, all five points, and the talks and cut-scenes follow.
TEST_F(CommonFollowUp, TheStage24Points) {
    struct Case {
        const char* name;
        std::uint16_t points;  // before the battle of point 1441
        std::int64_t quit_at;
        Log log;
    };
    const std::string reload_27 = room_line(18175, 3064, true, 0, 0, 0);
    // Quit points count dialogues and cut-scenes: quitting at 4 closes the window in cinema 21, so
    // the last talk is skipped.
    const Case cases[] = {
        {"a point short", 0b00011, 0, {room_line(18175, 3064, true, 0b00111, 0, 0)}},
        {"the last point",
         0b11011,
         0,
         {room_line(18175, 3064, true, 31, 0, 0), "dialogue 25507 245 247 battle", "cinema 20",
          "dialogue 25507 249 251 battle", "cinema 21", "dialogue 25507 255 260 battle"}},
        {"the last point, quit in the first talk",
         0b11011,
         1,
         {room_line(18175, 3064, true, 31, 0, 0), "dialogue 25507 245 247 battle"}},
        {"the last point, quit in the second cut-scene",
         0b11011,
         4,
         {room_line(18175, 3064, true, 31, 0, 0), "dialogue 25507 245 247 battle", "cinema 20",
          "dialogue 25507 249 251 battle", "cinema 21"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        calls = 0;
        quit_at_call = c.quit_at;
        Session& session = open(follow_test::marker_room(18175, {3064}), 24);
        session.events.progress.stage24_points = c.points;
        // Derives the stage-24 flags from the seeded points so both agree before the follow-up
        // runs.
        derive_stage24_flags(session.events);
        session.values.stage24_point = 1441;

        common_follow_ups(session);

        EXPECT_EQ(log, c.log);
        EXPECT_EQ(session.values.stage24_point, 0);
        // The point is cleared and bit 2 recorded whether or not the window was closed.
        EXPECT_EQ(session.events.progress.stage24_points, c.points | 0b00100);
    }
}

// At stage 18 with battle mode 41 in room 17973 the scene plays, moving to room 17939 and stage
// 20; mode 40 or stage 17 plays nothing, and a quit in the first talk stops all that follows and
// keeps stage 18.
TEST_F(CommonFollowUp, TheStage18SceneAfterTheBossOfRoom17973) {
    struct Case {
        std::uint16_t stage;
        std::int32_t mode;
        Log log;
        std::uint16_t final_stage;
        std::int64_t quit_at = 0;
    };
    const Case cases[] = {
        {18,
         41,
         {"dialogue 25631 176 182 battle", "cinema 17", "cinema 18", "captions 193",
          room_line(17939, 2938, true, 0, 0, 0), "dialogue 25631 194 201"},
         20},
        {18, 41, {"dialogue 25631 176 182 battle"}, 18, 1},
        {18, 40, {}, 18},
        {17, 41, {}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage) + " " + std::to_string(c.mode) + " " +
                     std::to_string(c.quit_at));
        log.clear();
        calls = 0;
        quit_at_call = c.quit_at;
        Session& session = open(follow_test::marker_room(17973), c.stage);
        rooms[17939] = follow_test::marker_room(17939, {2938});
        session.events.next_action = 0;
        session.battle_setup.mode = c.mode;

        common_follow_ups(session);

        EXPECT_EQ(log, c.log);
        EXPECT_EQ(session.events.progress.stage, c.final_stage);
    }
}

// With every count zeroed but 852 at 2, the camp menu built after the follow-ups lists only item
// 852.
TEST_F(CommonFollowUp, TheCampMenuListsWhatTheBattleLeft) {
    Session& session = open(follow_test::marker_room(17955), 40);
    session.frame.inventory.counts.fill(0);
    session.frame.inventory.counts[852] = 2;
    common_follow_ups(session);
    EXPECT_EQ(camp_menu(session).items, std::vector<std::uint32_t>{852});
}

// Ending the battle removes the battle request at the queue's front and keeps the page after it,
// drops the arena room and resets all four battle values.
TEST_F(CommonFollowUp, TheBattleIsOver) {
    Session& session = open(follow_test::marker_room(17955), 40);
    EventRecord request;
    request.is_battle = true;
    request.battle_scene = &session.battle;
    EventRecord page;
    page.pages = {"after"};
    session.events.queue = {request, page};
    session.frame.arena_room = std::make_unique<field::Room>();
    session.values.stage24_point = 1441;
    session.values.story_battle = 1355;
    session.values.courtyard_battle = true;
    session.values.hall_battle = true;

    end_session_battle(session);

    ASSERT_EQ(session.events.queue.size(), 1u);
    EXPECT_EQ(session.events.queue.front(), page);
    EXPECT_EQ(session.frame.arena_room, nullptr);
    EXPECT_EQ(session.values.stage24_point, 0);
    EXPECT_EQ(session.values.story_battle, 0);
    EXPECT_FALSE(session.values.courtyard_battle);
    EXPECT_FALSE(session.values.hall_battle);
    EXPECT_TRUE(log.empty());
}

// The last stage-24 point's battle over, the courtyard's starts at once:
// its message first, then its request.
TEST_F(CommonFollowUp, TheCourtyardBattleFollowsTheLastPoint) {
    // Only room 18175 with all five points (31) and the window open starts the courtyard battle; a
    // point short, another room or a closed window starts none and leaves the stage at 24.
    struct Case {
        const char* name;
        std::uint32_t room;
        std::uint16_t points;
        bool quit;
        bool starts;
    };
    const Case cases[] = {
        {"all five points", 18175, 31, false, true},
        {"a point short", 18175, 15, false, false},
        {"another room", 18177, 31, false, false},
        {"the window closed", 18175, 31, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& session = open(follow_test::marker_room(c.room), 24);
        session.events.progress.stage24_points = c.points;
        derive_stage24_flags(session.events);
        // The battle script and message 265, whose text "Court" the expected page shows, are what
        // the start reads.
        session.events.battle_script = follow_test::story_files().file(17282);
        test_support::MessageTableWriter messages;
        messages.messages.push_back({265, test_support::CodedText().text("Court").end()});
        session.events.battle_messages = test_support::event_container({messages.bytes()});
        std::vector<std::int32_t> arenas;
        // Checks the roll's enemies 31, 32 and 33 and the raw flag, records the arena and queues a
        // battle request on the session's battle.
        session.story.start_battle = [&](const EncounterRoll& roll, std::int32_t arena, bool raw) {
            EXPECT_EQ(roll.enemies, (EncounterIds{31, 32, 33, 0xFFFF, 0xFFFF}));
            EXPECT_TRUE(raw);
            arenas.push_back(arena);
            EventRecord request;
            request.is_battle = true;
            request.battle_scene = &session.battle;
            session.events.queue.push_back(request);
        };
        // The finished battle's request is the queue's only entry, so after the end the queue
        // holds nothing or the two new entries.
        EventRecord request;
        request.is_battle = true;
        request.battle_scene = &session.battle;
        session.events.queue = {request};
        session.quit = c.quit;

        end_session_battle(session);

        EXPECT_EQ(arenas, c.starts ? std::vector<std::int32_t>{7} : std::vector<std::int32_t>{});
        EXPECT_EQ(session.values.courtyard_battle, c.starts);
        EXPECT_EQ(session.events.progress.stage, c.starts ? 25 : 24);
        // On a start the queue holds the message page first and the new request second, so the
        // message shows before the battle.
        ASSERT_EQ(session.events.queue.size(), c.starts ? 2u : 0u);
        if (c.starts) {
            EXPECT_EQ(session.events.queue.front().pages, std::vector<std::string>{"Court"});
            EXPECT_EQ(session.events.queue.back().battle_scene, &session.battle);
        }
    }
}

}  // namespace
