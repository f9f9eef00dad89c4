/*
 * Checks the battle context layer: the seeded generator, HP changes with capping and destruction,
 * how positions map onto units and set-up tables, condition lists, stat blocks, the weapon index
 * and the rule check run on set-ups. make_battle_context reads a BattleSetup and refuses bad
 * tables with runtime_error. The queries then take a position, where 0 is the leader, 1 the second
 * member and 6 to 10 are enemy slots 0 to 4. Queries on a position with no unit return -1, while
 * position_status and stat_block can throw out_of_range instead.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "battle/battle_context.hpp"
#include "battle/battle_random.hpp"
#include "battle/setup_battle.hpp"
#include "battle_values.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"

namespace {

using test_support::Bytes;
using test_support::raises;

using battle_test::invalid_table;
using battle_test::none;
using battle_test::out_of_range;

// Builds a mode 1 set-up with only the leader, whose HP may start above its maximum or at 0.
field::BattleSetup leader_only(std::int32_t hp, std::int32_t max_hp) {
    field::BattleSetup setup;
    setup.mode = 1;
    setup.leader = field::UnitStatus{.id = 0, .hp = hp};
    setup.leader_max_hp = max_hp;
    return setup;
}

TEST(BattleRandom, StatesAndBothDrawForms) {
    // Three plain steps are taken from one state. The same state then feeds draw and draw_mod,
    // which give different numbers below 100, so the two forms cannot be swapped without changing
    // results.
    BattleRandom r{1035848009u};
    r.step();
    EXPECT_EQ(r.state, 3715884150u);
    r.step();
    EXPECT_EQ(r.state, 2336616575u);
    r.step();
    EXPECT_EQ(r.state, 79104180u);

    BattleRandom d{1035848009u};
    EXPECT_EQ(d.draw(100), 86);
    EXPECT_EQ(d.draw(100), 54);
    EXPECT_EQ(d.draw(100), 1);

    BattleRandom m{1035848009u};
    EXPECT_EQ(m.draw_mod(100), 75);
    EXPECT_EQ(m.draw_mod(100), 87);
    EXPECT_EQ(m.draw_mod(100), 90);
}

TEST(BattleContext, ChangeHpCapsAndDestroys) {
    field::BattleSetup setup = leader_only(78, 130);
    // The flags of 52 lose their 4 bit when the unit is destroyed, ending at 48.
    setup.leader.flags = 52;
    const auto context = make_battle_context(setup);
    BattleContext& c = *context;

    // A gain of 100 stops at the maximum of 130. A loss past 0 ends at 0 and sets status 0x40,
    // which position_has_status reads as status 6.
    EXPECT_EQ(change_hp(c, 0, 100), 130);
    EXPECT_EQ(change_hp(c, 0, -131), 0);
    EXPECT_EQ(position_status(c, 0).status, 0x40);
    EXPECT_EQ(position_status(c, 0).flags, 48);
    EXPECT_EQ(position_has_status(c, 0, 6), 1);
    EXPECT_EQ(can_act(c, 0), -1);
    EXPECT_EQ(knock_out(c, 0, 6), 2);
    EXPECT_TRUE(raises<std::runtime_error>([&] { knock_out(c, 0, 5); }, invalid_table));
    // The set-up is only read.
    EXPECT_EQ(setup.leader.hp, 78);
}

TEST(BattleContext, ChangeHpCapsBeforeItDestroys) {
    struct Case {
        std::int32_t max_hp, hp, delta, result;
        bool destroyed;
    };
    // A maximum of 0 or below (a guest with a negative base HP) caps every result at
    // or below 0, which destroys the unit like any other fall to 0.
    const Case cases[] = {
        {0, 1, 5, 0, true},        {0, 1, 0, 0, true},        {0, 1, -1, 0, true},
        {-5, 10, 0, 0, true},      {-5, 10, 20, 0, true},     {-5, 10, -20, 0, true},
        {100, 50, 60, 100, false}, {100, 50, 50, 100, false}, {100, 50, -49, 1, false},
        {100, 50, -50, 0, true},   {100, 50, -51, 0, true},   {100, 150, 0, 100, false},
    };
    // Each case builds a fresh context, so no change carries over. The cap is applied before the
    // check for 0. With a maximum of 0 or -5, every delta ends at 0 and destroys the unit. With a
    // maximum of 100 and 50 HP, a delta of -49 leaves 1 and the unit alive, while -50 destroys it.
    // An HP of 150 is pulled down to 100 even when the delta is 0.
    for (const Case& k : cases) {
        const auto context = make_battle_context(leader_only(k.hp, k.max_hp));
        BattleContext& c = *context;
        const std::string where = fmt::format("max {} hp {} delta {}", k.max_hp, k.hp, k.delta);
        EXPECT_EQ(change_hp(c, 0, k.delta), k.result) << where;
        EXPECT_EQ(position_hp(c, 0), k.result) << where;
        EXPECT_EQ(position_status(c, 0).status == 0x40, k.destroyed) << where;
        EXPECT_EQ(can_act(c, 0), k.destroyed ? -1 : 0) << where;
    }
}

TEST(BattleContext, LeaderAtZeroStartsDestroyed) {
    // make_battle_context marks a leader that starts at 0 HP as destroyed, so can_act refuses it
    // before any HP change.
    const auto context = make_battle_context(leader_only(0, 130));
    EXPECT_EQ(position_status(*context, 0).status, 0x40);
    EXPECT_EQ(can_act(*context, 0), -1);
}

TEST(BattleContext, AbsentAndInvalidPositions) {
    // Both modes must answer alike for empty positions; only enemy slot 2, position 8, is filled.
    for (std::int32_t mode : {0, 1}) {
        field::BattleSetup setup = leader_only(50, 130);
        setup.mode = mode;
        setup.enemy_units[2] = field::UnitStatus{.id = 4, .hp = 300};
        const auto context = make_battle_context(setup);
        BattleContext& c = *context;
        // Each listed position either has no unit or lies outside 0 to 10, and every query answers
        // -1 instead of throwing.
        for (std::int32_t position : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, -1}) {
            EXPECT_EQ(position_hp(c, position), -1) << position;
            EXPECT_EQ(position_max_hp(c, position), -1) << position;
            EXPECT_EQ(change_hp(c, position, -5), -1) << position;
            EXPECT_EQ(knock_out(c, position, 6), -1) << position;
            EXPECT_EQ(charge_cap(c, position), -1) << position;
            EXPECT_EQ(can_act(c, position), -1) << position;
            EXPECT_EQ(position_has_flag(c, position, 10), -1) << position;
        }
        EXPECT_EQ(position_hp(c, 8), 300);
        // Unlike the queries above, position_status throws for position 11 and for the empty
        // position 4.
        EXPECT_TRUE(raises<std::out_of_range>([&] { position_status(c, 11); }, out_of_range));
        EXPECT_TRUE(raises<std::out_of_range>([&] { position_status(c, 4); }, out_of_range));
    }
}

TEST(BattleContext, ConditionListsHoldTheLowestNumbers) {
    field::BattleSetup setup = leader_only(50, 130);
    setup.leader.flags = 0x1F;   // five flags: only 0 to 3 are listed
    setup.leader.status = 0x7F;  // seven statuses: only 0 to 5 are listed
    setup.enemy_units[0] = field::UnitStatus{.id = 1, .hp = 10};
    const auto context = make_battle_context(setup);
    const BattleContext& c = *context;
    EXPECT_EQ(position_has_flag(c, 0, 3), 1);
    EXPECT_EQ(position_has_flag(c, 0, 4), 0);
    // Flag 10 and status 22 are not bits of the masks set here. The leader still reports them
    // while the enemy at position 6 does not, so they are not read from these masks.
    EXPECT_EQ(position_has_flag(c, 0, 10), 1);
    EXPECT_EQ(position_has_status(c, 0, 5), 1);
    EXPECT_EQ(position_has_status(c, 0, 6), 0);
    EXPECT_EQ(position_has_status(c, 0, 22), 1);
    EXPECT_EQ(position_has_flag(c, 6, 10), 0);
    EXPECT_EQ(position_has_status(c, 6, 22), 0);
    // An enemy with no flags or statuses can act.
    EXPECT_EQ(can_act(c, 6), 0);
}

TEST(BattleContext, EnemyRules) {
    field::BattleSetup setup = leader_only(50, 130);
    setup.enemy_units[0] = field::UnitStatus{.id = 5, .hp = 40, .en_cap = 12};
    setup.enemy_units[3] = field::UnitStatus{.id = 5, .hp = 90, .en_cap = 10};
    setup.enemies[0].max_hp = 100;
    setup.enemies[3].max_hp = 150;
    const auto context = make_battle_context(setup);
    BattleContext& c = *context;
    // One id, one maximum-HP entry: the later slot's.
    EXPECT_EQ(position_max_hp(c, 6), 150);
    EXPECT_EQ(position_max_hp(c, 9), 150);
    EXPECT_EQ(change_hp(c, 6, 500), 150);
    // Enemy charge caps come from each unit's en_cap; the leader's cap here is 10.
    EXPECT_EQ(charge_cap(c, 6), 12);
    EXPECT_EQ(charge_cap(c, 0), 10);

    // An enemy id of 270 makes the whole context build fail.
    setup.enemy_units[3].id = 270;
    EXPECT_TRUE(raises<std::runtime_error>([&] { make_battle_context(setup); }, invalid_table));
}

TEST(BattleContext, StatBlockByBattleKind) {
    field::BattleSetup setup = leader_only(50, 130);
    setup.foe_stats.base_speed = 7;
    setup.enemies[1].stats.base_speed = 9;
    // In mode 0 the single foe's stats come from foe_stats, and only position 8 has a stat block.
    // Other positions raise invalid_table.
    setup.mode = 0;
    {
        const auto context = make_battle_context(setup);
        EXPECT_EQ(stat_block(*context, 8).base_speed, 7);
        EXPECT_TRUE(raises<std::runtime_error>([&] { stat_block(*context, 7); }, invalid_table));
        EXPECT_TRUE(raises<std::runtime_error>([&] { stat_block(*context, 1); }, invalid_table));
    }
    // In mode 1 each enemy slot has its own block, and position 7 reads slot 1. Party positions
    // and 0xFF throw out_of_range instead.
    setup.mode = 1;
    const auto context = make_battle_context(setup);
    EXPECT_EQ(stat_block(*context, 7).base_speed, 9);
    EXPECT_TRUE(raises<std::out_of_range>([&] { stat_block(*context, 1); }, out_of_range));
    EXPECT_TRUE(raises<std::out_of_range>([&] { stat_block(*context, 3); }, out_of_range));
    EXPECT_TRUE(raises<std::out_of_range>([&] { stat_block(*context, 0xFF); }, out_of_range));
}

TEST(BattleContext, WeaponMapOfEachBattleKind) {
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    const Bytes entry4 = test_support::strategy_entry(0, {30, 30, 0, 0});
    // A single foe keeps its weapons in entries 2 and 3 with no weapon count.
    field::BattleSetup single = setup_battle(glbdata, entry4, {none, none, 4, none, none}, 5, 0, nullptr);
    ASSERT_EQ(single.enemies[2].weapon_count, 0);
    const auto context = make_battle_context(single);
    // weapon_index maps an item number to its entry in weapons: item 202 to entry 2 and item 201
    // to entry 3.
    EXPECT_EQ(context->weapon_index[202], 2);
    EXPECT_EQ(context->weapon_index[201], 3);
    EXPECT_EQ(context->weapons[2].power, 25);

    // With several enemies the counts decide: enemy slot 0 has one weapon.
    field::BattleSetup multi = setup_battle(glbdata, {}, {2, none, none, none, none}, 5, 1, nullptr);
    // Entry 3 gets the item 202 weapon. While slot 0 is counted at one weapon, item 202 still maps
    // to entry 0; at two weapons the later entry 3 takes over.
    multi.weapons[3] = single.weapons[2];
    EXPECT_EQ(make_battle_context(multi)->weapon_index[202], 0);
    multi.enemies[0].weapon_count = 2;
    EXPECT_EQ(make_battle_context(multi)->weapon_index[202], 3);
    // Item 983 in a counted entry makes the build raise.
    multi.weapons[3].item = 983;
    EXPECT_TRUE(raises<std::runtime_error>([&] { make_battle_context(multi); }, invalid_table));
    // Unused guest entries (item 0) are passed over.
    multi.weapons[3].item = 202;
    // Entry 16 with item 0 is passed over, so index 0 stays 0.
    multi.weapons[16].item = 0;
    EXPECT_EQ(make_battle_context(multi)->weapon_index[0], 0);
}

TEST(BattleContext, RulesSelfTest) {
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    // Enemies in slots 1 and 2 with no guest pass the rules. Each variant below breaks one rule:
    // an enemy in slot 0, slot 1 left empty, or a guest added.
    field::BattleSetup setup = setup_battle(glbdata, {}, {none, 1, 2, none, none}, 5, 1, nullptr);
    EXPECT_NO_THROW(check_battle_rules(setup));

    field::BattleSetup slot0 = setup_battle(glbdata, {}, {2, 1, none, none, none}, 5, 1, nullptr);
    EXPECT_TRUE(raises<std::runtime_error>([&] { check_battle_rules(slot0); }, invalid_table));
    field::BattleSetup no_slot1 = setup_battle(glbdata, {}, {none, none, 2, none, none}, 5, 1, nullptr);
    EXPECT_TRUE(raises<std::runtime_error>([&] { check_battle_rules(no_slot1); }, invalid_table));
    field::BattleSetup with_guest = setup;
    with_guest.guest = field::UnitStatus{.id = 8, .hp = 10};
    EXPECT_TRUE(raises<std::runtime_error>([&] { check_battle_rules(with_guest); }, invalid_table));
}

}  // namespace
