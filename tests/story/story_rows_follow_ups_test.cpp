/*
 * Tests the story follow-up rows. Each case runs one RowCall through a FollowRig and compares the
 * outcome with a table: the result, the action log, the stage, the room, the toast, the trace and
 * the loop flag. FollowRig fills an archive with a trigger table, patched event files and map
 * files whose encounters all carry their own number and their file's entry, so any started battle
 * shows which encounter of which map was rolled. Cases are built with at() and changed with
 * with(). Optional before and after hooks set up the rig and then inspect it. The last test
 * replays rows with a quit at each blocking call and checks that log, stage, trace and room stop
 * at that point.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene_rooms.hpp"
#include "story/story_steps.hpp"
#include "story_errors.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_file_builder.hpp"
#include "support/story_row_rig.hpp"

namespace {

using scene_test::Log;
using test_support::RowCall;
using test_support::RowOutcome;
using test_support::RowRig;
using Bytes = std::vector<std::uint8_t>;

// Every encounter k of map file `entry` names enemies {k, entry - 17000}, so
// that a started battle shows which encounter of which file it took.
Bytes tagged_map(std::int32_t entry, bool six_members = false) {
    // The block is filled fresh for each map, so every file gets its own copy of the 906
    // encounters.
    test_support::RoomEncounterBlock block;
    // For entry 18002 the tag is 1002 and for 19163 it is 2163, so the second enemy slot tells the
    // map files apart while the first holds the encounter number.
    const auto tag = static_cast<std::uint16_t>(entry - 17000);
    // Encounters 0 through 905 each appear once, with 0xFFFF in the last three slots; tagged()
    // builds the same five values for the comparisons in expect_battle.
    for (std::uint16_t k = 0; k <= 905; ++k) block.encounters.push_back({k, tag, 0xFFFF, 0xFFFF, 0xFFFF});
    // The flag only picks how the same block is wrapped; the rig asks for the six-member layout
    // only for entry 19163.
    return six_members ? test_support::six_member_file(block.bytes())
                       : test_support::room_map_file(block.bytes());
}

// Rebuilds the enemy list tagged_map wrote for one encounter of one file; for example, tagged(530,
// 18002) gives {530, 1002, 0xFFFF, 0xFFFF, 0xFFFF}.
EncounterIds tagged(std::uint16_t encounter, std::int32_t entry) {
    return {encounter, static_cast<std::uint16_t>(entry - 17000), 0xFFFF, 0xFFFF, 0xFFFF};
}

// Entry 2's trigger table: each story battle names the encounter the story
// expects of it; the triggers that may name any take 700 and on.
Bytes trigger_table() {
    test_support::StoryEntry2Writer entry2;
    // Pairs each trigger t from first to last, inclusive, with encounter + (t - first); run(1338,
    // 1346, 530) pairs 1338 with 530 and 1346 with 538, the encounter the F1 18023 case expects.
    const auto run = [&](std::uint16_t first, std::uint16_t last, std::uint16_t encounter) {
        for (std::uint16_t t = first; t <= last; ++t)
            entry2.trigger_pairs.push_back({t, static_cast<std::uint16_t>(encounter + (t - first))});
    };
    // Two separate runs, 1321 to 1329 and 1331 to 1334, leave trigger 1330 out of the table, and
    // the F1 gap 1330 case expects that trigger to be refused. 1334 resolves to 526 + 3 = 529.
    run(1321, 1329, 517);
    run(1331, 1334, 526);
    run(1338, 1346, 530);
    // Single-trigger runs such as 1352, 1462 and 1768 name one encounter each: 902, 903 and 761.
    run(1352, 1352, 902);
    // Trigger 1353 resolves to 700 itself, and 1443 to 710 + 4 = 714, as the F13 and F26 cases
    // expect.
    run(1353, 1357, 700);
    run(1439, 1443, 710);
    run(1462, 1462, 903);
    run(1463, 1467, 593);
    // 1503 maps to 607, the encounter F11 expects; 1509 lies past this run and has no pair.
    run(1503, 1508, 607);
    run(1522, 1522, 720);
    // 1525 to 1538 are 14 triggers, so 1538 resolves to 613 + 13 = 626, matching the F20 18257
    // case; the run covers the stage-83 battles 1532 to 1538 patched into file 17147 below.
    run(1525, 1538, 613);
    run(1764, 1766, 758);
    run(1768, 1768, 761);
    // These bytes become archive entry 2 in the rig's constructor.
    return entry2.bytes();
}

// The event files of every step, from the steps' own checks.
const test_support::StoryFileBuilder& story_files() {
    // A function-local static: the lambda runs once, on the first call, and each later call
    // returns the same builder with its patches already applied.
    static const test_support::StoryFileBuilder files = [] {
        // The check tables of both step ranges are collected in order before the builder is made
        // from them.
        std::vector<CheckTable> tables;
        for (const CheckTable& t : story_check_tables_6_59()) tables.push_back(t);
        for (const CheckTable& t : story_check_tables_60_156()) tables.push_back(t);
        // The builder starts from the tables alone, and the set calls then overwrite single bytes.
        // In file 17282, message i goes to offset 197 + 6i + 4, so ids 40 to 44 land at offsets
        // 201, 207, 213, 219 and 225: the ids the F30 case later finds queued.
        test_support::StoryFileBuilder b(tables);
        // The first battle's messages 40 to 44.
        for (int i = 0; i < 5; ++i) b.set(17282, 0, 197 + 6 * i + 4, static_cast<std::uint8_t>(40 + i));
        // The seven stage-83 battles, 1532 to 1538, as 13-bit operands.
        for (int k = 0; k < 7; ++k) {
            // k = 0 gives battle 1532, written at offsets 358 and 359; each later battle moves
            // five bytes on, up to 388 and 389 for 1538.
            const auto battle = static_cast<std::uint16_t>(1532 + k);
            // High byte first: 1532 is 0x05FC, so this byte is 0xC0 | 0x05 = 0xC5. Battle numbers
            // up to 1538 keep battle >> 8 at most 6, clear of the 0xC0 bits.
            b.set(17147, 0, 355 + 5 * k + 3, static_cast<std::uint8_t>(0xC0 | (battle >> 8)));
            // The cast keeps the low eight bits, which is 0xFC for 1532.
            b.set(17147, 0, 355 + 5 * k + 4, static_cast<std::uint8_t>(battle));
        }
        // The builder moves out of the lambda into the static.
        return b;
    }();
    return files;
}

// The map files the constructor loads, each tagged with its own entry. The battle cases pair a
// room with one of these, such as room 18001 with map 18002 and room 18193 with map 18194.
constexpr std::int32_t map_entries[] = {18002, 18024, 17982, 18000, 18654, 18194,
                                        18180, 18026, 18040, 18198, 18258, 18176};

// A rig over the event files, the battle tables and the rooms the rows load:
// the world map, and each loaded room with the markers the rows name.
struct FollowRig : RowRig {
    FollowRig() {
        // The archive is filled first and then handed to use_story_files together with the event
        // files.
        test_support::AfsWriter afs;
        // Entry 2 holds the trigger table, so every battle trigger the cases use resolves through
        // trigger_table().
        afs.sd0_entry(2, trigger_table());
        for (const std::int32_t entry : map_entries) afs.sd0_entry(entry, tagged_map(entry));
        // Entry 19163 is written in the six-member layout; the F30 case expects its encounter 899.
        afs.sd0_entry(19163, tagged_map(19163, true));
        use_story_files(story_files(), afs);
        // The battle script is file 17282, the one story_files() patched with message ids 40 to
        // 44.
        events.battle_script = story_files().file(17282);
        events.battle_messages = test_support::first_battle_messages();
        events.glbdata = glbdata;

        // The world map room 4 carries markers 4744 and 3523, which the F33 and F35 cases move to.
        world = scene_test::scene_room(4, {4744, 3523});
        // Room 18653 gets markers 3272, 1767 and 4753, an event circle on 1769, and trigger
        // circles on 1764 and 1768; the F1 18653 and F8 cases use these.
        field::Room vault = scene_test::scene_room(18653, {3272, 1767, 4753});
        vault.event_circle = {90, 0, 90, 2, 1769};
        vault.trigger_circles = {{90, 0, 10, 2, 1764}, {10, 0, 10, 2, 1768}};
        rooms[18653] = vault;
        // Rooms 18037 and 18039 both hold marker 3687, which the F14 and F15 room loads name.
        rooms[18037] = scene_test::scene_room(18037, {3687});
        rooms[18039] = scene_test::scene_room(18039, {3687});
        // Rooms 18203 and 17515 are kept with no markers at all.
        rooms[18203] = scene_test::scene_room(18203, {});
        // Two markers 4758: the scene takes the last.
        rooms[17569] = scene_test::scene_room(17569, {4758, 4757, 4758});
        // 18173 holds marker 3510, the one the F27 room load logs.
        rooms[18173] = scene_test::scene_room(18173, {3510});
        rooms[17515] = scene_test::scene_room(17515, {});
        rooms[18193] = scene_test::scene_room(18193, {7});
    }
};

// Builds a call in a fresh room with that id and no markers. Progress, items, answers and quit
// stay at their defaults until with() changes them.
RowCall at(std::uint32_t room, std::int32_t trigger, std::uint16_t stage) {
    return RowCall{.room = scene_test::scene_room(room, {}), .trigger = trigger, .stage = stage};
}

// What a case sets besides the call: a progress word, an item count, the
// answers, the quit.
RowCall with(RowCall call, const std::function<void(RowCall&)>& edit) {
    // The call arrives by value, so the edit works on a copy and edits can be nested:
    // with(with(at(...), flags(4)), ...) applies both, inner first.
    edit(call);
    return call;
}

// The toast a case expects when a row refuses the trigger. Cases that leave the toast out expect
// none at all.
constexpr const char* closed = "Destination unavailable";

// One row run and what it must leave behind. The fields after room have defaults, so short cases
// can stop at the room: no toast, no trace, the loop left on, and no hooks.
struct RowCase {
    std::string name;
    RowCall call;
    bool result;
    Log log;
    std::uint16_t stage;
    std::uint32_t room;
    std::string toast = {};
    std::vector<std::string> trace = {};
    bool loop_off = false;
    // Runs on the fresh rig before the call, for setup the call cannot carry, such as a pending
    // story battle or a refused cinema.
    std::function<void(FollowRig&)> before = {};
    // Runs after the common checks and receives the case name; it inspects state that only some
    // rows touch.
    std::function<void(const FollowRig&, const std::string&)> after = {};
};

void expect_rows(std::span<const RowCase> cases) {
    // Each case gets a new FollowRig, so state left by one row cannot reach the next.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        FollowRig rig;
        if (c.before) c.before(rig);
        RowOutcome out;
        // An exception counts as a failure for this case only: its remaining checks are skipped
        // and the loop moves on to the next case.
        try {
            out = rig.run(c.call);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "raised " << e.what();
            continue;
        }
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.log, c.log);
        EXPECT_EQ(out.stage, c.stage);
        // The stage is checked twice, in the outcome and in event variable 6, so a row that
        // changes only one of them fails.
        EXPECT_EQ(rig.events.vars[6], c.stage);
        EXPECT_EQ(out.room, c.room);
        EXPECT_EQ(out.toast, c.toast);
        EXPECT_EQ(out.trace, c.trace);
        EXPECT_EQ(out.loop_off, c.loop_off);
        if (c.after) c.after(rig, c.name);
    }
}

void expect_battle(const FollowRig& rig, const EncounterIds& enemies) {
    // Exactly one roll must have been made. On a different count, ASSERT leaves this helper but
    // not the calling test.
    ASSERT_EQ(rig.rolls.size(), 1u);
    // A default EncounterRoll with only the enemies set, so every other field of the recorded roll
    // must still hold its default.
    EncounterRoll fresh;
    fresh.enemies = enemies;
    EXPECT_EQ(rig.rolls[0], fresh);
}

TEST(FollowUpRows, BattleTriggers) {
    // Turns an encounter and a map entry into an after-hook that expects that tagged battle.
    const auto battle = [](std::uint16_t encounter, std::int32_t map) {
        return [=](const FollowRig& rig, const std::string&) { expect_battle(rig, tagged(encounter, map)); };
    };
    // Each accepted case pairs a trigger with the encounter trigger_table() gives it, and the room
    // with its map: room 18001 with trigger 1338 expects encounter 530 of map 18002. Room 18002,
    // the table gap 1330, F20 at stage 80, and room 18259 are each refused with the closed toast.
    // F12 1462 at stage 56 returns false without a toast; at stage 57 it moves to 59 and turns the
    // loop off.
    const RowCase cases[] = {
        // F1 over its three areas, and the rooms and triggers beside them.
        {"F1 18001",
         at(18001, 1338, 40),
         true,
         {"battle 1338 1"},
         40,
         18001,
         {},
         {},
         false,
         {},
         battle(530, 18002)},
        {"F1 18023",
         at(18023, 1346, 40),
         true,
         {"battle 1346 1"},
         40,
         18023,
         {},
         {},
         false,
         {},
         battle(538, 18024)},
        {"F1 even room", at(18002, 1338, 40), false, {}, 40, 18002, closed},
        {"F1 17981",
         at(17981, 1321, 70),
         true,
         {"battle 1321 1"},
         70,
         17981,
         {},
         {},
         false,
         {},
         battle(517, 17982)},
        {"F1 17999",
         at(17999, 1334, 70),
         true,
         {"battle 1334 1"},
         70,
         17999,
         {},
         {},
         false,
         {},
         battle(529, 18000)},
        {"F1 gap 1330", at(17999, 1330, 70), false, {}, 70, 17999, closed},
        {"F1 18653 1764",
         at(18653, 1764, 110),
         true,
         {"battle 1764 1"},
         110,
         18653,
         {},
         {},
         false,
         {},
         battle(758, 18654)},
        {"F1 18653 1768",
         at(18653, 1768, 110),
         true,
         {"battle 1768 1"},
         110,
         18653,
         {},
         {},
         false,
         {},
         battle(761, 18654)},
        // F11 counts the battle and names it pending.
        {"F11",
         at(18193, 1503, 60),
         true,
         {"battle 1503 1"},
         60,
         18193,
         {},
         {},
         false,
         {},
         [](const FollowRig& rig, const std::string&) {
             // Encounter 607 of map 18194 is the one trigger_table() pairs with 1503.
             expect_battle(rig, tagged(607, 18194));
             // Event variable 23 goes from 0 to 1 with this battle; with an empty trigger table,
             // the test below expects it to stay 0.
             EXPECT_EQ(rig.events.vars[23], 1);
             // Trigger 1503 itself is now recorded as the pending story battle.
             EXPECT_EQ(rig.values.story_battle, 1503);
         }},
        {"F11 1509", at(18193, 1509, 60), false, {}, 60, 18193, closed},
        // F12: the first of its triggers waits for stage 57 and plays first.
        {"F12 1462",
         at(18179, 1462, 57),
         true,
         {"dialogue 25511 598 602", "battle 1462 21 raw"},
         59,
         18179,
         {},
         {},
         true,
         {},
         battle(903, 18180)},
        {"F12 1462 early", at(18179, 1462, 56), false, {}, 56, 18179},
        {"F12 1467",
         at(18179, 1467, 20),
         true,
         {"battle 1467 1"},
         20,
         18179,
         {},
         {},
         false,
         {},
         battle(597, 18180)},
        {"F12 18185", at(18185, 1463, 57), false, {}, 57, 18185, closed},
        {"F13 18025",
         at(18025, 1353, 50),
         true,
         {"battle 1353 1"},
         50,
         18025,
         {},
         {},
         false,
         {},
         battle(700, 18026)},
        {"F13 18041", at(18041, 1353, 50), false, {}, 50, 18041, closed},
        {"F20 18197",
         at(18197, 1525, 81),
         true,
         {"battle 1525 1"},
         81,
         18197,
         {},
         {},
         false,
         {},
         battle(613, 18198)},
        {"F20 18257",
         at(18257, 1538, 83),
         true,
         {"battle 1538 1"},
         83,
         18257,
         {},
         {},
         false,
         {},
         battle(626, 18258)},
        {"F20 stage 80", at(18197, 1525, 80), false, {}, 80, 18197, closed},
        {"F20 18259", at(18259, 1525, 81), false, {}, 81, 18259, closed},
        // F25 and F26 leave the pending story battle alone.
        {"F25",
         at(18197, 1522, 31),
         true,
         {"dialogue 25523 325 329", "battle 9 1"},
         31,
         18197,
         {},
         {},
         true,
         [](FollowRig& rig) { rig.values.story_battle = 9; },
         [](const FollowRig& rig, const std::string&) {
             // Trigger 1522 resolves to encounter 720, yet the log names battle 9: the pending
             // battle set in the before hook, which the row keeps.
             expect_battle(rig, tagged(720, 18198));
             // F25 marks the hall battle and leaves stage24_point at 0; F26 below does the reverse
             // and records its trigger.
             EXPECT_TRUE(rig.values.hall_battle);
             EXPECT_EQ(rig.values.stage24_point, 0);
         }},
        {"F25 stage 32", at(18197, 1522, 32), false, {}, 32, 18197, closed},
        {"F26",
         at(18175, 1443, 24),
         true,
         {"battle 9 1"},
         24,
         18175,
         {},
         {},
         false,
         [](FollowRig& rig) { rig.values.story_battle = 9; },
         [](const FollowRig& rig, const std::string&) {
             // 1443 is the fifth trigger of the run that starts at 710, hence encounter 714.
             expect_battle(rig, tagged(714, 18176));
             // F26 records trigger 1443 as stage24_point and leaves hall_battle false.
             EXPECT_EQ(rig.values.stage24_point, 1443);
             EXPECT_FALSE(rig.values.hall_battle);
         }},
        {"F26 stage 25", at(18175, 1439, 25), false, {}, 25, 18175, closed},
    };
    expect_rows(cases);
}

TEST(FollowUpRows, GateMessages) {
    // Makes an edit that installs a progress setup writing `value` into the story_flags word.
    const auto flags = [](std::int32_t value) {
        return [=](RowCall& c) { c.progress = [=](ProgressBlock& p) { p.story_flags = value; }; };
    };
    // After-hook checking both the room's story_flags and the progress word once the row has run.
    const auto gate_flags = [](std::uint32_t room_flags, std::int32_t word) {
        return [=](const FollowRig& rig, const std::string&) {
            EXPECT_EQ(rig.room.story_flags, room_flags);
            EXPECT_EQ(rig.events.progress.story_flags, word);
        };
    };
    // F5 takes the flag word through three states. With word 4 and no item 936, the gate speaks
    // and returns true, leaving room flags 0 and word 4. With one item 936, it gives the other
    // message, the word becomes 5, and room flags are set to 5. With the word already 5, it is
    // silent and closed, with room flags 0. F3 at stage 60 speaks once and moves to 61, after
    // which the trigger is closed. F9 speaks with word 3 and is closed with word 4.
    const RowCase cases[] = {
        {"F2 before 148", at(18191, 3070, 147), true, {"dialogue 25470 4749 4749"}, 147, 18191},
        {"F2 at 148",
         at(18195, 3070, 148),
         false,
         {"dialogue 25470 4750 4750"},
         148,
         18195,
         closed,
         {},
         false,
         {},
         [](const FollowRig& rig, const std::string&) { EXPECT_EQ(rig.events.progress.story_flag86, 1); }},
        {"F2 flag set",
         with(at(18191, 3070, 150),
              [](RowCall& c) { c.progress = [](ProgressBlock& p) { p.story_flag86 = 1; }; }),
         false,
         {},
         150,
         18191,
         closed},
        // Past its message the trigger is a door like any other.
        {"F2 door",
         with(at(18191, 3070, 148),
              [](RowCall& c) {
                  // Gives the room an exit on trigger 3070, so after its message the row goes on
                  // to room 4, logging the overworld move and music 45.
                  c.room.exits = {{3070, 4, 4744}};
              }),
         true,
         {"dialogue 25470 4750 4750", "overworld -1 4744", "music 45"},
         148,
         4},
        {"F3 before 60", at(18183, 3067, 59), true, {"dialogue 25470 4749 4749"}, 59, 18183},
        {"F3 at 60", at(18179, 3067, 60), false, {"dialogue 25511 634 638"}, 61, 18179, closed},
        {"F3 at 61", at(18179, 3067, 61), false, {}, 61, 18179, closed},
        // F5: without the key the gate says so every time; with it, once.
        {"F5 no key",
         with(at(18641, 3267, 50), flags(4)),
         true,
         {"dialogue 25470 4751 4751"},
         50,
         18641,
         {},
         {},
         false,
         {},
         gate_flags(0, 4)},
        {"F5 key",
         with(with(at(18641, 3267, 50), flags(4)),
              [](RowCall& c) {
                  // One item 936 in the inventory, which turns the F5 gate to its other message.
                  c.items = {{936, 1}};
              }),
         false,
         {"dialogue 25470 4752 4752"},
         50,
         18641,
         closed,
         {},
         false,
         {},
         gate_flags(5, 5)},
        {"F5 open",
         with(with(at(18641, 3267, 50), flags(5)),
              [](RowCall& c) {
                  // The same item with the word already 5: the gate no longer talks.
                  c.items = {{936, 1}};
              }),
         false,
         {},
         50,
         18641,
         closed,
         {},
         false,
         {},
         gate_flags(0, 5)},
        {"F6", at(18651, 3272, 100), true, {"dialogue 25470 4753 4753"}, 100, 18651},
        {"F6 word 70",
         with(at(18651, 3272, 100),
              [](RowCall& c) { c.progress = [](ProgressBlock& p) { p.story_flag70 = 1; }; }),
         false,
         {},
         100,
         18651,
         closed},
        {"F9", with(at(18643, 3268, 50), flags(3)), true, {"dialogue 25470 4753 4753"}, 50, 18643},
        {"F9 bit 2", with(at(18643, 3268, 50), flags(4)), false, {}, 50, 18643, closed},
        {"F23", at(18203, 3075, 83), true, {"dialogue 25470 4749 4749"}, 83, 18203},
        {"F23 stage 82", at(18203, 3075, 82), false, {}, 82, 18203, closed},
        {"F29 18177", at(18177, 3065, 28), true, {"dialogue 25507 280 280"}, 28, 18177},
        {"F29 18173", at(18173, 3065, 6), true, {"dialogue 25507 280 280"}, 6, 18173},
        {"F29 stage 29", at(18175, 3065, 29), false, {}, 29, 18175, closed},
        // The arrest's trigger at any other stage: no row here takes it.
        {"17779 2893", at(17779, 2893, 99), false, {}, 99, 17779, closed},
    };
    expect_rows(cases);
}

// Room 4's triggers that talk while the story has not reached them, and the
// talks that move it on.
TEST(FollowUpRows, WorldMapRoads) {
    // Queues one answer keyed by the first line of the question's dialogue, 406 or 323 here, with
    // the choice as value.
    const auto answer = [](std::int32_t first, std::int32_t value) {
        return [=](RowCall& c) { c.answers.push_back({first, value}); };
    };
    const RowCase cases[] = {
        {"F4", at(4, 3537, 62), false, {"dialogue 25639 657 660"}, 63, 4, closed},
        {"F4 stage 63", at(4, 3537, 63), false, {}, 63, 4, closed},
        {"F10 before 44", at(4, 3503, 43), true, {"dialogue 25639 445 445"}, 43, 4},
        {"F10 at 44", at(4, 3503, 44), false, {"dialogue 25639 446 453"}, 45, 4, closed},
        {"F10 after 44", at(4, 3503, 45), false, {}, 45, 4, closed},
        {"F16 before 39", at(4, 3535, 38), false, {}, 38, 4},
        {"F16 answer 0",
         with(at(4, 3535, 39), answer(406, 0)),
         false,
         {"music 65", "dialogue 25639 406 406", "dialogue 25639 407 408", "dialogue 25639 409 412"},
         40,
         4,
         closed,
         {},
         true},
        {"F16 answer 1",
         with(at(4, 3535, 39), answer(406, 1)),
         false,
         {"music 65", "dialogue 25639 406 406", "dialogue 25639 409 412"},
         40,
         4,
         closed,
         {},
         true},
        {"F16 after 39", at(4, 3535, 40), false, {}, 40, 4, closed},
        {"F17 before 30", at(4, 3536, 29), false, {}, 29, 4},
        {"F17 30 answer 0",
         with(at(4, 3536, 30), answer(323, 0)),
         false,
         {"dialogue 25639 323 323", "dialogue 25639 324 324"},
         31,
         4,
         closed},
        {"F17 30 answer 1", with(at(4, 3536, 30), answer(323, 1)), true, {"dialogue 25639 323 323"}, 30, 4},
        {"F17 79", at(4, 3536, 79), false, {"dialogue 25639 827 831"}, 80, 4, closed},
        // Between and after, only the step, which keeps the stage.
        {"F17 31",
         at(4, 3536, 31),
         false,
         {},
         31,
         4,
         closed,
         {},
         false,
         [](FollowRig& rig) { rig.dialogue.choice_answer = 5; },
         [](const FollowRig& rig, const std::string&) { EXPECT_EQ(rig.dialogue.choice_answer, -1); }},
        {"F17 80", at(4, 3536, 80), false, {}, 80, 4, closed},
        {"F28 7", at(4, 3510, 7), true, {"dialogue 25639 57 57"}, 7, 4},
        {"F28 8", at(4, 3510, 8), true, {"dialogue 25639 100 100"}, 8, 4},
        {"F28 10", at(4, 3510, 10), true, {"dialogue 25639 100 100"}, 10, 4},
        {"F28 11", at(4, 3510, 11), true, {"dialogue 25639 125 125"}, 11, 4},
        {"F28 13", at(4, 3510, 13), true, {"dialogue 25639 125 125"}, 13, 4},
        {"F28 14", at(4, 3510, 14), true, {"dialogue 25639 154 154"}, 14, 4},
        {"F28 16", at(4, 3510, 16), true, {"dialogue 25639 154 154"}, 16, 4},
        {"F28 17", at(4, 3510, 17), true, {"dialogue 25639 228 228"}, 17, 4},
        {"F28 22", at(4, 3510, 22), true, {"dialogue 25639 228 228"}, 22, 4},
        {"F28 23", at(4, 3510, 23), false, {}, 23, 4, closed},
        {"F31 7", at(4, 3500, 7), false, {"dialogue 25639 57 57"}, 7, 4},
        {"F31 10", at(4, 3500, 10), false, {"dialogue 25639 100 100"}, 10, 4},
        {"F31 12", at(4, 3500, 12), false, {"dialogue 25639 125 125"}, 12, 4},
        {"F31 13", at(4, 3500, 13), false, {"dialogue 25639 154 154"}, 13, 4},
        {"F31 14", at(4, 3500, 14), false, {"dialogue 25639 154 154"}, 14, 4},
        {"F31 15", at(4, 3500, 15), false, {}, 15, 4, closed},
        {"F32 9", at(4, 3534, 9), false, {"dialogue 25639 57 57"}, 9, 4},
        // At stage 10 the roads' own rows come first; only 3534 reaches F34.
        {"F34 3534", at(4, 3534, 10), false, {"dialogue 25639 100 100"}, 10, 4},
        {"F34 3534 at 11", at(4, 3534, 11), false, {}, 11, 4, closed},
        {"F35", at(1, 3523, 6), true, {"overworld -1 3523", "music 45"}, 6, 4},
        {"F35 room 5", at(5, 3523, 6), false, {}, 6, 5, closed},
    };
    expect_rows(cases);
}

TEST(FollowUpRows, Scenes) {
    // Sets the call room's variant; the F7 and F8 room loads log it, 7 here, as their fifth field.
    const auto variant = [](std::int32_t key) { return [=](RowCall& c) { c.room.variant = key; }; };
    // After-hook comparing walker x and z with EXPECT_EQ, so the floats must match exactly.
    const auto walker_at = [](float x, float z) {
        return [=](const FollowRig& rig, const std::string&) {
            EXPECT_EQ(rig.walker.x, x);
            EXPECT_EQ(rig.walker.z, z);
        };
    };
    // Index 2 of room 17569's markers, the second of its two 4758 markers, where F24 must place
    // the walker.
    const field::ArrivalMarker last4758 = scene_test::grid_marker(4758, 2);
    // F7 with quit_at 5 stops in its fifth blocking call, the last dialogue: the log matches the
    // full run, but the stage stays 112 and the trace records 112. F8 with quit_at 2 does the same
    // after its dialogue. F14 with cinema 22 refused ends after that cinema, at stage 47, still in
    // 18039. F33 with quit_at 3 counts the first dialogue, cinema 11 and dialogue 25579 104 113;
    // room and music lines are not blocking, so it ends in 17515 at stage 10 with result false.
    const RowCase cases[] = {
        {"F7 before 112", at(18653, 3272, 111), false, {}, 111, 18653},
        {"F7",
         with(at(18653, 3272, 112), variant(7)),
         true,
         {"dialogue 25567 1255 1257", "cinema 34", "cinema 35", "cinema 36", "room 18653 3272 0 0 7 113 0",
          "dialogue 25567 1267 1292"},
         113,
         18653,
         {},
         {"DN24 exit scene 113 18653"},
         false,
         {},
         walker_at(scene_test::grid_marker(3272, 0).x, scene_test::grid_marker(3272, 0).z)},
        {"F7 quit in the last talk",
         with(with(at(18653, 3272, 112), variant(7)), [](RowCall& c) { c.quit_at = 5; }),
         true,
         {"dialogue 25567 1255 1257", "cinema 34", "cinema 35", "cinema 36", "room 18653 3272 0 0 7 113 0",
          "dialogue 25567 1267 1292"},
         112,
         18653,
         {},
         {"DN24 exit scene 112 18653"}},
        {"F7 after 112", at(18653, 3272, 113), false, {}, 113, 18653, closed},
        {"F8 1767",
         with(at(18653, 1767, 110), variant(7)),
         true,
         {"cinema 32", "dialogue 25567 1236 1238", "room 18653 1767 0 0 7 111 0"},
         111,
         18653,
         {},
         {"DN24 return 1767 111 1769 2"}},
        {"F8 1767 quit in the last talk",
         with(with(at(18653, 1767, 110), variant(7)), [](RowCall& c) { c.quit_at = 2; }),
         true,
         {"cinema 32", "dialogue 25567 1236 1238", "room 18653 1767 0 0 7 111 0"},
         110,
         18653,
         {},
         {"DN24 return 1767 110 1769 2"}},
        {"F8 1769",
         with(at(18653, 1769, 111), variant(7)),
         true,
         {"dialogue 25567 1239 1239", "cinema 33", "room 18653 4753 0 0 7 112 0", "dialogue 25567 1240 1254"},
         112,
         18653,
         {},
         {"DN24 return 1769 112 1769 2"}},
        {"F8 1767 at 111", at(18653, 1767, 111), false, {}, 111, 18653, closed},
        {"F8 1769 at 110", at(18653, 1769, 110), false, {}, 110, 18653, closed},
        {"F14",
         at(18039, 1352, 47),
         true,
         {"music 52", "dialogue 25487 479 482", "cinema 22", "room 18037 3687 1 0 0 0 0", "music 50",
          "dialogue 25487 485 495", "battle 1352 14 raw"},
         48,
         18037,
         {},
         {},
         true,
         {},
         [](const FollowRig& rig, const std::string&) { expect_battle(rig, tagged(902, 18040)); }},
        {"F14 cinema skipped",
         at(18039, 1352, 47),
         true,
         {"music 52", "dialogue 25487 479 482", "cinema 22"},
         47,
         18039,
         {},
         {},
         true,
         [](FollowRig& rig) { rig.cinema_results[22] = false; }},
        {"F14 stage 46", at(18039, 1352, 46), false, {}, 46, 18039, closed},
        // F15 loads the room around the walker, who stays where he stood.
        {"F15",
         at(18039, 1358, 46),
         true,
         {"room 18039 3687 1 0 0 0 0", "dialogue 25487 463 478"},
         47,
         18039,
         {},
         {},
         true,
         {},
         walker_at(50, 95)},
        {"F15 stage 47", at(18039, 1358, 47), false, {}, 47, 18039, closed},
        {"F18",
         with(at(18197, 1524, 80),
              [](RowCall& c) {
                  // Answer 0 to question 832 accepts at once.
                  c.answers = {{832, 0}};
              }),
         true,
         {"dialogue 25523 832 851", "dialogue 25523 853 856"},
         81,
         18197,
         {},
         {},
         true,
         {},
         [](const FollowRig& rig, const std::string&) {
             // The row clears the room's event circle to a default TriggerCircle.
             EXPECT_EQ(rig.room.event_circle, field::TriggerCircle{});
         }},
        // A refusal brings the question back until it is accepted.
        {"F18 refused twice",
         with(at(18197, 1524, 80),
              [](RowCall& c) {
                  // Refusals at 832 and at the first 852, then acceptance at the second 852; each
                  // refusal adds one more dialogue 852 852.
                  c.answers = {{832, 1}, {852, 1}, {852, 0}};
              }),
         true,
         {"dialogue 25523 832 851", "dialogue 25523 852 852", "dialogue 25523 852 852",
          "dialogue 25523 853 856"},
         81,
         18197,
         {},
         {},
         true},
        {"F18 stage 81", at(18197, 1524, 81), false, {}, 81, 18197, closed},
        {"F19",
         with(at(18203, 1539, 83),
              [](RowCall& c) { c.progress = [](ProgressBlock& p) { p.battle_bits = 3; }; }),
         true,
         {"room 18203 0 1 0 3 83 1", "dialogue 25523 876 878", "dialogue 25523 879 889",
          "dialogue 25523 890 890", "room 18203 0 1 0 16387 83 0"},
         83,
         18203,
         {},
         {},
         true,
         {},
         [](const FollowRig& rig, const std::string&) {
             // 0x4003 is 16387, the value the second room load logs: the row adds bit 0x4000 to
             // the starting 3. F19 opened starts with 0x4000 already set and is closed.
             EXPECT_EQ(rig.events.progress.battle_bits, 0x4003);
         }},
        {"F19 opened",
         with(at(18203, 1539, 83),
              [](RowCall& c) { c.progress = [](ProgressBlock& p) { p.battle_bits = 0x4000; }; }),
         false,
         {},
         83,
         18203,
         closed},
        {"F21", at(18199, 3073, 81), false, {"dialogue 25523 857 861"}, 82, 18199, closed},
        {"F21 stage 82", at(18199, 3073, 82), false, {}, 82, 18199, closed},
        {"F22", at(18201, 3074, 82), false, {"dialogue 25523 862 875"}, 83, 18201, closed},
        {"F22 stage 81", at(18201, 3074, 81), false, {}, 81, 18201, closed},
        {"F24",
         at(18199, 1523, 33),
         true,
         {"dialogue 25523 334 348", "room 17569 0 1 0 0 0 0", "dialogue 25587 349 352"},
         35,
         17569,
         {},
         {},
         true,
         [](FollowRig& rig) { rig.fixture.renderer->camera_follow = 0; },
         [=](const FollowRig& rig, const std::string&) {
             // The walker stands on the last of the two 4758 markers.
             EXPECT_EQ(rig.walker.x, last4758.x);
             EXPECT_EQ(rig.walker.z, last4758.z);
             // The before hook cleared camera_follow, so this checks that the row sets it back to
             // 1.
             EXPECT_EQ(rig.fixture.renderer->camera_follow, 1);
         }},
        {"F24 without the marker",
         at(18199, 1523, 33),
         true,
         {"dialogue 25523 334 348", "room 17569 0 1 0 0 0 0", "dialogue 25587 349 352"},
         35,
         17569,
         {},
         {},
         true,
         [](FollowRig& rig) { rig.rooms[17569].arrival_markers.clear(); },
         walker_at(50, 95)},
        {"F27",
         at(18173, 1452, 23),
         true,
         {"dialogue 25507 244 244", "room 18173 3510 1 0 0 0 0"},
         24,
         18173,
         {},
         {},
         false,
         {},
         walker_at(50, 95)},
        {"F27 stage 24", at(18173, 1452, 24), false, {}, 24, 18173, closed},
        {"F30",
         at(17973, 1300, 16),
         true,
         {"music 0", "cinema 15", "dialogue 25475 160 161", "cinema 16", "dialogue 25475 163 170",
          "battle 9 41"},
         17,
         17973,
         {},
         {},
         true,
         [](FollowRig& rig) { rig.values.story_battle = 9; },
         [](const FollowRig& rig, const std::string&) {
             // Encounter 899 of entry 19163, the map written in the six-member layout.
             expect_battle(rig, tagged(899, 19163));
             // The battle's messages wait before its request, shown over it.
             ASSERT_EQ(rig.events.queue.size(), 6u);
             // Queue entries 0 to 4 carry message ids 40 to 44, as patched into file 17282, each
             // hosted by the rig's battle.
             for (std::size_t i = 0; i < 5; ++i) {
                 EXPECT_EQ(rig.events.queue[i].message_id, static_cast<std::int32_t>(40 + i));
                 EXPECT_EQ(rig.events.queue[i].host_battle, &rig.battle);
             }
             // Entry 5, after all five messages, is the battle request itself.
             EXPECT_EQ(rig.events.queue[5].battle_scene, &rig.battle);
         }},
        {"F30 stage 17", at(17973, 1300, 17), false, {}, 17, 17973, closed},
        {"F33",
         at(4, 4744, 10),
         true,
         {"dialogue 25639 101 103", "music 0", "cinema 11", "room 17515 0 1 0 0 0 0", "music 60",
          "dialogue 25579 104 113", "music 0", "cinema 12", "cinema 13", "music 47", "dialogue 25579 118 122",
          "captions 123", "captions 124", "overworld -1 4744", "music 45"},
         12,
         4,
         {},
         {},
         true,
         {},
         walker_at(scene_test::grid_marker(4744, 0).x, scene_test::grid_marker(4744, 0).z)},
        {"F33 cards skipped",
         at(4, 4744, 10),
         true,
         {"dialogue 25639 101 103", "music 0", "cinema 11", "room 17515 0 1 0 0 0 0", "music 60",
          "dialogue 25579 104 113", "music 0", "cinema 12", "cinema 13", "music 47", "dialogue 25579 118 122",
          "captions 123", "overworld -1 4744", "music 45"},
         12,
         4,
         {},
         {},
         true,
         [](FollowRig& rig) { rig.captions_result = false; }},
        {"F33 stage 11", at(4, 4744, 11), false, {}, 11, 4},
        // Closed in the harbour: the kept world map is dropped.
        {"F33 quit in the harbour",
         with(at(4, 4744, 10), [](RowCall& c) { c.quit_at = 3; }),
         false,
         {"dialogue 25639 101 103", "music 0", "cinema 11", "room 17515 0 1 0 0 0 0", "music 60",
          "dialogue 25579 104 113"},
         10,
         17515,
         {},
         {},
         true},
    };
    expect_rows(cases);
}

// The parley wants an answer: none at all is a fault, and the self-test's
// answer switch is reset for the question.
TEST(FollowUpRows, TheParleyAnswer) {
    // The answer switch starts at 1 in both runs; the row resets it to 0 only when the scene is in
    // self-test mode.
    for (const bool self_test : {false, true}) {
        FollowRig rig;
        rig.scene.self_test = self_test;
        rig.dialogue.self_test_answer = 1;
        const RowCall call = with(at(18197, 1524, 80), [](RowCall& c) { c.answers = {{832, 0}}; });
        EXPECT_TRUE(rig.run(call).result);
        EXPECT_EQ(rig.dialogue.self_test_answer, self_test ? 0 : 1);
    }
    // An answer of -1 or 2 must raise with the named message and leave the stage at 80.
    for (const std::int32_t answer : {-1, 2}) {
        FollowRig rig;
        const RowCall call = with(at(18197, 1524, 80), [&](RowCall& c) { c.answers = {{832, answer}}; });
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { rig.run(call); }, "Missing Malvek reply"))
            << answer;
        EXPECT_EQ(rig.events.progress.stage, 80) << answer;
    }
}

// A trigger the table lacks starts nothing and counts nothing.
TEST(FollowUpRows, ACountedBattleWithoutItsEncounterCountsNothing) {
    // The rig is first built with the full trigger table; use_story_files then swaps in an archive
    // with only the empty table and map 18194.
    FollowRig rig;
    test_support::StoryEntry2Writer entry2;  // no trigger pairs at all
    test_support::AfsWriter afs;
    afs.sd0_entry(2, entry2.bytes());
    afs.sd0_entry(18194, tagged_map(18194));
    rig.use_story_files(story_files(), afs);
    // Trigger 1503 finds no pair in the empty table, so the run raises the event error.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { rig.run(at(18193, 1503, 60)); },
                                                         story_test::event_error));
    // Both checks run after the raise: variable 23 and the roll list must be as the rig started.
    EXPECT_EQ(rig.events.vars[23], 0);
    EXPECT_TRUE(rig.rolls.empty());
}

// A quit at each blocking call of a row: the row stops there with its quit
// result, and the steps after that point do not run.
struct QuitSample {
    std::string name;
    RowCall call;
    // The result each quit must return, whichever call it stops at.
    bool result;
    std::vector<std::uint16_t> stages;  // the stage left by a quit at call 1, 2, ...
    std::int64_t traced_from = 0;       // the first quit call after which the trace is written
    std::uint32_t room = 0;             // the room a quit at the last call leaves; 0 the start room
};

// Prefix test: rfind at position 0 matches only at the start of the line. Battle lines count as
// blocking here, although the quit test forbids quitting on one.
bool blocking(const std::string& line) {
    for (const char* kind : {"dialogue ", "cinema ", "captions ", "battle "})
        if (line.rfind(kind, 0) == 0) return true;
    return false;
}

// The lines up to the k-th blocking call, and the blocking calls of a log.
Log until_call(const Log& log, std::size_t k) {
    // Copies lines up to and including the k-th blocking line. When there are fewer than k, or k
    // is 0, the whole log comes back, since the counter never equals 0 after being incremented.
    Log out;
    std::size_t calls = 0;
    for (const std::string& line : log) {
        out.push_back(line);
        if (blocking(line) && ++calls == k) break;
    }
    return out;
}

Log blocking_calls(const Log& log) {
    Log out;
    for (const std::string& line : log)
        if (blocking(line)) out.push_back(line);
    return out;
}

TEST(FollowUpRows, AQuitAtEachBlockingCall) {
    // Builds an edit that replaces every answer of the call.
    const auto answer = [](std::vector<std::pair<std::int32_t, std::int32_t>> answers) {
        return [=](RowCall& c) { c.answers = answers; };
    };
    // F14 quits at three calls; only the last, after the room load, leaves it in 18037. F33 quits
    // at each of eight calls and ends in room 4 at the last. F7 writes its trace only when quit at
    // call 5, F8 only at call 3.
    const QuitSample samples[] = {
        {"F2", at(18191, 3070, 148), true, {148}},
        {"F3", at(18179, 3067, 60), true, {60}},
        {"F4", at(4, 3537, 62), true, {62}},
        {"F5",
         with(at(18641, 3267, 50),
              [](RowCall& c) {
                  c.items = {{936, 1}};
              }),
         true,
         {50}},
        {"F6", at(18651, 3272, 100), true, {100}},
        {"F7", at(18653, 3272, 112), true, {112, 112, 112, 112, 112}, 5},
        {"F8", at(18653, 1769, 111), true, {111, 111, 111}, 3, 18653},
        {"F10", at(4, 3503, 44), false, {44}},
        {"F12", at(18179, 1462, 57), true, {57}},
        {"F14", at(18039, 1352, 47), true, {47, 47, 47}, 0, 18037},
        {"F15", at(18039, 1358, 46), true, {46}},
        {"F16", with(at(4, 3535, 39), answer({{406, 0}})), false, {39, 39, 39}},
        {"F17 at 30", with(at(4, 3536, 30), answer({{323, 0}})), false, {30, 30}},
        {"F17 at 79", at(4, 3536, 79), true, {79}},
        {"F18", with(at(18197, 1524, 80), answer({{832, 1}, {852, 0}})), true, {80, 80, 80}},
        {"F19", at(18203, 1539, 83), true, {83, 83, 83}},
        {"F21", at(18199, 3073, 81), true, {81}},
        {"F22", at(18201, 3074, 82), true, {82}},
        {"F24", at(18199, 1523, 33), false, {33, 34}, 0, 17569},
        {"F25", at(18197, 1522, 31), false, {31}},
        {"F27", at(18173, 1452, 23), false, {23}},
        {"F28", at(4, 3510, 11), true, {11}},
        {"F30", at(17973, 1300, 16), false, {16, 16, 16, 16}},
        {"F31", at(4, 3500, 12), false, {12}},
        {"F33", at(4, 4744, 10), false, {10, 10, 10, 10, 10, 10, 10, 10}, 0, 4},
    };
    for (const QuitSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        // A run without a quit gives the reference log and its blocking calls.
        FollowRig whole;
        const Log full = whole.run(sample.call).log;
        const Log calls = blocking_calls(full);
        // k covers only the stages listed, which may be fewer than the blocking calls; each quit
        // gets a fresh rig.
        for (std::size_t k = 1; k <= sample.stages.size(); ++k) {
            SCOPED_TRACE(sample.name + " quit at " + std::to_string(k));
            // The k-th call must exist in the full run and must not be a battle start.
            ASSERT_LT(k - 1, calls.size());
            ASSERT_FALSE(calls[k - 1].rfind("battle ", 0) == 0) << "a battle start is no blocking call";
            FollowRig rig;
            RowCall call = sample.call;
            call.quit_at = static_cast<std::int64_t>(k);
            const RowOutcome out = rig.run(call);
            EXPECT_EQ(out.result, sample.result);
            const Log expected = until_call(full, k);
            // The log may run on past the quit, but its start must equal the full log up to the
            // k-th blocking call, and no blocking call may follow it.
            ASSERT_GE(out.log.size(), expected.size());
            EXPECT_EQ(Log(out.log.begin(), out.log.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                      expected);
            EXPECT_EQ(blocking_calls(out.log),
                      Log(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(k)));
            EXPECT_EQ(out.stage, sample.stages[k - 1]);
            // A trace is expected from the traced_from call on; 0 means no quit writes one.
            EXPECT_EQ(out.trace.empty(),
                      sample.traced_from == 0 || static_cast<std::int64_t>(k) < sample.traced_from);
            // The room is checked only at the last quit; 0 in the sample stands for the call's own
            // room.
            if (k == sample.stages.size()) {
                EXPECT_EQ(out.room, sample.room == 0 ? sample.call.room.room_id : sample.room);
            }
        }
    }
}

}  // namespace
