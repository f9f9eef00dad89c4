#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "field/room.hpp"
#include "support/encounter_writer.hpp"
#include "support/expect_error.hpp"
#include "world/encounter_roll.hpp"
#include "world/walker.hpp"

namespace {

using test_support::EncounterBlockWriter;

constexpr float roll_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float roll_inf = std::numeric_limits<float>::infinity();
constexpr int grass = 3;  // the terrain most cases stand on

// The generator's first states from its initial value, worked out by hand:
// x := x * 69069 + 1 (mod 2^32), r = ((x >> 8) * 100) >> 24.
constexpr std::uint32_t first_state = 0xA44A5901;   // r = 64; with G = 3, d = 1
constexpr std::uint32_t second_state = 0xAF0F52CE;  // r = 68; with G = 3, d = 2
constexpr std::uint32_t third_state = 0x4947C4F7;   // r = 28; with G = 3, d = 0
constexpr std::uint32_t fourth_state = 0x187044CC;  // r = 9
constexpr std::uint32_t fifth_state = 0x8A31735D;   // with G = 3, d = 1

// Team k holds the enemy ids 10k + 1 to 10k + 5.
std::array<std::uint16_t, 5> team_ids(std::uint16_t k) {
    const auto base = static_cast<std::uint16_t>(10 * k);
    return {static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
            static_cast<std::uint16_t>(base + 3), static_cast<std::uint16_t>(base + 4),
            static_cast<std::uint16_t>(base + 5)};
}

// Two groups over ten teams: group 0 picks among teams 0, 1 and 2 and covers
// every cell; group 1 (team 3 alone) covers cell (1, 0). Grass needs no
// distance and makes an encounter certain in 3 steps.
EncounterBlockWriter roll_block() {
    EncounterBlockWriter w;
    w.n = 2;
    w.group(0, {0, 1, 2}).group(1, {3});
    for (std::uint16_t k = 0; k < 10; ++k) w.formations.push_back(team_ids(k));
    w.terrain(grass, 0, 3);
    w.cell(1, 0, grass, 1);
    return w;
}

field::Room roll_room(const EncounterBlockWriter& w) {
    field::Room room;
    room.encounter_data = w.bytes();
    return room;
}

Walker roll_walker(std::int32_t terrain, float x = 100, float z = 100) {
    Walker w;
    w.floor_id = terrain;
    w.x = x;
    w.z = z;
    return w;
}

// A roll that already chose group 0's team 1 on grass, so a call in cell
// (0, 0) goes straight to the distance.
EncounterRoll settled_roll() {
    EncounterRoll roll;
    roll.group = 0;
    roll.terrain = grass;
    roll.team = 1;
    roll.enemies = team_ids(1);
    return roll;
}

TEST(RollRandomEncounter, FirstDrawsFromTheInitialGeneratorByHand) {
    const field::Room room = roll_room(roll_block());
    EncounterRoll roll;
    Walker walker = roll_walker(grass);

    // Draw 1 picks the team: r = 64 of three slots is slot 64 * 3 / 100 = 1.
    // The 25 units make steps at 35 and 25: draw 2 gives d = 2, not below a
    // count of 1; draw 3 gives d = 0, below a count of 2.
    ASSERT_TRUE(roll_random_encounter(roll, room, walker, 25));
    EXPECT_EQ(roll.generator, third_state);
    EXPECT_EQ(roll.team, 1);
    EXPECT_EQ(roll.enemies, team_ids(1));
    EXPECT_EQ(roll.group, -1);
    EXPECT_EQ(roll.terrain, grass);
    EXPECT_EQ(roll.count, 0);
    EXPECT_EQ(roll.distance, 0);
    EXPECT_EQ(roll.step, 10);
    EXPECT_EQ(walker.encounter_gauge, 0);

    // The group was forgotten: the same cell draws a team again (draw 4,
    // r = 9: slot 9 * 3 / 100 = 0), and the step, back at 10, takes 5 units
    // to 15: draw 5 gives d = 1, not below a count of 1.
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 5));
    EXPECT_EQ(roll.group, 0);
    EXPECT_EQ(roll.team, 0);
    EXPECT_EQ(roll.generator, fifth_state);
    EXPECT_EQ(roll.count, 1);
    EXPECT_EQ(roll.step, 5);
}

// A frame of 25 units on a step of 10 takes three steps, leaving 5; the
// gauge shows the count from before the frame's steps.
TEST(RollRandomEncounter, OneFrameTakesEveryStepItCovers) {
    EncounterBlockWriter block = roll_block();
    block.terrain(grass, 0, 200);
    const field::Room room = roll_room(block);
    EncounterRoll roll = settled_roll();
    Walker walker = roll_walker(grass);

    // d = 128, 136, 57 against counts 1, 2, 3.
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 25));
    EXPECT_EQ(roll.count, 3);
    EXPECT_EQ(roll.step, 5);
    EXPECT_EQ(roll.distance, 25);
    EXPECT_EQ(roll.generator, third_state);
    EXPECT_EQ(walker.encounter_gauge, 0);

    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
    EXPECT_EQ(walker.encounter_gauge, 1.5f);  // 3 * 100 / 200
    EXPECT_EQ(roll.count, 3);
    EXPECT_EQ(roll.generator, third_state);
}

TEST(RollRandomEncounter, NoTerrainOrNoMovementChangesNothing) {
    const field::Room room = roll_room(roll_block());
    struct Case {
        std::int32_t terrain;
        float distance;
    };
    const Case cases[] = {{0, 10}, {13, 10}, {-1, 10}, {grass, 0}, {grass, -5}, {grass, roll_nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "terrain " << c.terrain << " distance " << c.distance);
        EncounterRoll roll = settled_roll();
        roll.count = 2;
        Walker walker = roll_walker(c.terrain);
        walker.encounter_gauge = 42;
        EXPECT_FALSE(roll_random_encounter(roll, room, walker, c.distance));
        EncounterRoll unchanged = settled_roll();
        unchanged.count = 2;
        EXPECT_EQ(roll, unchanged);
        EXPECT_EQ(walker.encounter_gauge, 42);
    }
}

TEST(RollRandomEncounter, ACellWithoutAGroupEmptiesTheGaugeAndNeverTriggers) {
    EncounterBlockWriter block = roll_block();
    block.terrain(grass, 0, 1);
    block.cell(0, 0, grass, -1);
    const field::Room room = roll_room(block);
    EncounterRoll roll = settled_roll();
    roll.count = 2;
    Walker walker = roll_walker(grass);
    walker.encounter_gauge = 50;

    for (int frame = 0; frame < 20; ++frame) ASSERT_FALSE(roll_random_encounter(roll, room, walker, 100));
    EXPECT_EQ(walker.encounter_gauge, 0);
    EXPECT_EQ(roll.group, -1);
    EXPECT_EQ(roll.count, 2);
    EXPECT_EQ(roll.distance, 0);
    EXPECT_EQ(roll.generator, EncounterRoll{}.generator);
}

// Below the minimum distance the gauge holds count * 100 / G in single
// precision and nothing is drawn; the first frame past it steps and draws.
TEST(RollRandomEncounter, TheMinimumDistanceHoldsTheGaugeWithoutDrawing) {
    EncounterBlockWriter block = roll_block();
    block.terrain(grass, 30, 3);
    const field::Room room = roll_room(block);
    EncounterRoll roll = settled_roll();
    roll.count = 1;
    Walker walker = roll_walker(grass);

    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 20));
    EXPECT_EQ(walker.encounter_gauge, 33.333332f);
    EXPECT_EQ(roll.generator, EncounterRoll{}.generator);
    EXPECT_EQ(roll.distance, 20);
    EXPECT_EQ(roll.step, 10);
    EXPECT_EQ(roll.count, 1);

    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 10));  // 30 is not above 30
    EXPECT_EQ(roll.generator, EncounterRoll{}.generator);

    // 40 passes 30: one step at 20, whose draw d = 1 is below a count of 2.
    ASSERT_TRUE(roll_random_encounter(roll, room, walker, 10));
    EXPECT_EQ(roll.generator, first_state);
    EXPECT_EQ(walker.encounter_gauge, 0);  // emptied by the encounter
}

TEST(RollRandomEncounter, ARateOfOneTriggersOnTheFirstStep) {
    EncounterBlockWriter block = roll_block();
    block.terrain(grass, 0, 1);
    const field::Room room = roll_room(block);
    for (std::uint32_t seed : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        EncounterRoll roll = settled_roll();
        roll.generator = seed;
        Walker walker = roll_walker(grass);
        EXPECT_TRUE(roll_random_encounter(roll, room, walker, 0.5f));
    }
}

TEST(RollRandomEncounter, ARateOfZeroOrBelowDisablesTheTerrainAfterTheTeamChoice) {
    for (std::int16_t rate : {0, -3}) {
        SCOPED_TRACE(rate);
        EncounterBlockWriter block = roll_block();
        block.terrain(grass, 0, rate);
        const field::Room room = roll_room(block);
        EncounterRoll roll;
        Walker walker = roll_walker(grass);
        walker.encounter_gauge = 7;
        for (int frame = 0; frame < 10; ++frame) ASSERT_FALSE(roll_random_encounter(roll, room, walker, 100));
        EXPECT_EQ(roll.generator, first_state);  // the one team choice
        EXPECT_EQ(roll.team, 1);
        EXPECT_EQ(roll.distance, 0);
        EXPECT_EQ(walker.encounter_gauge, 7);
    }
}

// Above a rate of 256 the draw takes the generator's top 16 bits: with a
// state of 0x00028000 and G = 32767 that draw is 0 (an encounter at a count
// of 1), where the top 24 bits would give 1.
TEST(RollRandomEncounter, AHighRateDrawsFromTheTopSixteenBits) {
    EncounterBlockWriter block = roll_block();
    block.terrain(grass, 0, 32767);
    const field::Room room = roll_room(block);
    EncounterRoll roll = settled_roll();
    roll.generator = 0xFBA9D8FB;  // the state before 0x00028000
    Walker walker = roll_walker(grass);
    EXPECT_TRUE(roll_random_encounter(roll, room, walker, 1));
}

TEST(RollRandomEncounter, AnotherCellOrTerrainDrawsANewTeam) {
    EncounterBlockWriter block = roll_block();
    block.terrain(grass, 1000, 3).terrain(5, 1000, 3);
    block.cell(0, 0, 5, 0);
    const field::Room room = roll_room(block);
    EncounterRoll roll;
    Walker walker = roll_walker(grass);

    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
    EXPECT_EQ(roll.generator, first_state);
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));  // same cell: no draw
    EXPECT_EQ(roll.generator, first_state);

    walker.x = 700;  // cell (1, 0): group 1
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
    EXPECT_EQ(roll.generator, second_state);
    EXPECT_EQ(roll.group, 1);
    EXPECT_EQ(roll.team, 3);
    EXPECT_EQ(roll.enemies, team_ids(3));

    walker.x = 100;  // back in group 0
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
    EXPECT_EQ(roll.generator, third_state);
    EXPECT_EQ(roll.group, 0);

    walker.floor_id = 5;  // same group, another terrain
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
    EXPECT_EQ(roll.generator, fourth_state);
    EXPECT_EQ(roll.terrain, 5);
    EXPECT_EQ(roll.distance, 5);  // the distance runs on across teams
}

// r = 0, 5, 64 and 99 come from the generator states before them; the
// special teams take r below 5 and the next 2, the slots share the rest.
TEST(RollRandomEncounter, TeamChoiceBetweenSpecialTeamsAndSlots) {
    const std::vector<std::int16_t> all_slots{0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::int16_t> gaps{-1, 3, -1, -1, 6, -1, 7, -1};
    constexpr std::uint32_t r0 = 1, r5 = 3110, r99 = 61562;
    const std::uint32_t r64 = EncounterRoll{}.generator;
    struct Case {
        const char* name;
        std::vector<std::int16_t> slots;
        std::int16_t first_special;
        std::int16_t second_special;
        std::uint32_t seed;
        std::int32_t team;
    };
    const Case cases[] = {
        {"slots only: 64 * 8 / 100", all_slots, -1, -1, r64, 5},
        {"slots only, last: 99 * 8 / 100", all_slots, -1, -1, r99, 7},
        {"both specials: 57 * 8 / 93", all_slots, 8, 9, r64, 4},
        {"first special only: 59 * 8 / 95", all_slots, 8, -1, r64, 4},
        {"second special only: 62 * 8 / 98", all_slots, -1, 9, r64, 5},
        {"r 0 takes the first special", all_slots, 8, 9, r0, 8},
        {"r 5 takes the second special", all_slots, 8, 9, r5, 9},
        {"r 0 without a first special", all_slots, -1, 9, r0, 9},
        {"r 5 without a first special: 3 * 8 / 98", all_slots, -1, 9, r5, 0},
        {"empty slots are skipped: 64 * 3 / 100", gaps, -1, -1, r64, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncounterBlockWriter block = roll_block();
        block.terrain(grass, 1000, 3);
        block.group(0, c.slots, c.first_special, c.second_special);
        const field::Room room = roll_room(block);
        EncounterRoll roll;
        roll.generator = c.seed;
        Walker walker = roll_walker(grass);
        ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
        EXPECT_EQ(roll.team, c.team);
        EXPECT_EQ(roll.enemies, team_ids(static_cast<std::uint16_t>(c.team)));
    }
}

TEST(RollRandomEncounter, AGroupWithoutTeamsIsForgottenAtEveryCall) {
    EncounterBlockWriter block = roll_block();
    block.group(0, {});
    const field::Room room = roll_room(block);
    EncounterRoll roll;
    Walker walker = roll_walker(grass);
    walker.encounter_gauge = 9;

    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 50));
    EXPECT_EQ(roll.group, -1);
    EXPECT_EQ(roll.terrain, grass);
    EXPECT_EQ(roll.generator, first_state);
    EXPECT_EQ(roll.distance, 0);
    EXPECT_EQ(walker.encounter_gauge, 9);
    ASSERT_FALSE(roll_random_encounter(roll, room, walker, 50));
    EXPECT_EQ(roll.generator, second_state);
}

// The cell comes from x / 600 and z / 600 clamped while still floats: a
// position that is no number stands in cell 0, one far off the map in the
// edge cell.
TEST(RollRandomEncounter, PositionsFindTheirClampedCell) {
    struct Case {
        float x, z;
        int column, row;
    };
    const Case cases[] = {
        {roll_nan, roll_nan, 0, 0}, {-5000, 100, 0, 0},           {599.9f, 0, 0, 0},   {600, 1200, 1, 2},
        {1e30f, 1e30f, 13, 7},      {roll_inf, -roll_inf, 13, 0}, {8399, 4799, 13, 7}, {-0.5f, 4199, 0, 6},
        {7799, 4200, 12, 7},        {3e9f, roll_nan, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z);
        EncounterBlockWriter block = roll_block();
        block.terrain(grass, 1000, 3);
        block.cell_groups.assign(block.cell_groups.size(), -1);
        block.cell(c.column, c.row, grass, 1);
        const field::Room room = roll_room(block);
        EncounterRoll roll;
        Walker walker = roll_walker(grass, c.x, c.z);
        ASSERT_FALSE(roll_random_encounter(roll, room, walker, 1));
        EXPECT_EQ(roll.group, 1);
    }
}

TEST(RollRandomEncounter, BadTablesRaiseTheirErrors) {
    struct Case {
        const char* name;
        EncounterBlockWriter block;
        std::uint32_t seed;
        std::size_t kept;  // encounter bytes kept
        std::string error;
    };
    const std::uint32_t r64 = EncounterRoll{}.generator;
    constexpr std::uint32_t r0 = 1;
    EncounterBlockWriter group_past_count = roll_block();
    group_past_count.cell(0, 0, grass, 2);
    EncounterBlockWriter team_past_count = roll_block();
    team_past_count.group(0, {0, 10, 2});
    EncounterBlockWriter special_past_count = roll_block();
    special_past_count.group(0, {0, 1, 2}, 10);
    EncounterBlockWriter few_formations = roll_block();
    few_formations.formation_count = 1;
    EncounterBlockWriter no_groups = roll_block();
    no_groups.n = 0;
    no_groups.teams.clear();
    constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
    const std::size_t team_1_end = 2798 + 20 * 2 + 12 * 1 + 10;
    const Case cases[] = {
        {"a group at the count", group_past_count, r64, all, "Invalid ENC group"},
        {"a count of no groups", no_groups, r64, all, "Invalid ENC group"},
        {"a slot's team at the count", team_past_count, r64, all, "Invalid ENC team"},
        {"a special team at the count", special_past_count, r0, all, "Invalid ENC team"},
        {"a team list shorter than its slots", few_formations, r64, all, "Invalid ENC team"},
        {"no encounter bytes", roll_block(), r64, 0, "invalid vector subscript"},
        {"cut inside the cell groups", roll_block(), r64, 300, "invalid vector subscript"},
        {"cut inside the group slots", roll_block(), r64, 2800, "invalid vector subscript"},
        {"cut inside the chosen team", roll_block(), r64, team_1_end - 1, "invalid vector subscript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::Room room = roll_room(c.block);
        if (c.kept < room.encounter_data.size()) room.encounter_data.resize(c.kept);
        EncounterRoll roll;
        roll.generator = c.seed;
        Walker walker = roll_walker(grass);
        EXPECT_TRUE(
            test_support::raises_by_message([&] { roll_random_encounter(roll, room, walker, 1); }, c.error));
    }

    // The chosen team's last id ends the bytes: nothing is read past it.
    field::Room exact = roll_room(roll_block());
    exact.encounter_data.resize(team_1_end);
    EncounterRoll roll;
    Walker walker = roll_walker(grass);
    roll_random_encounter(roll, exact, walker, 1);
    EXPECT_EQ(roll.enemies, team_ids(1));
}

}  // namespace
