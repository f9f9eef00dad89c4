/*
 * Drives use_command on a battle context built from a fixed party, then checks the logged action,
 * the TP, EN, HP and status it changes, the kit counters and the random state it leaves. Each Turn
 * builds its context from a BattleSetup and resets the generator to seed, so every draw can be
 * repeated and a command that cannot take effect can be shown to draw nothing. The command kinds
 * used here are 2 for techniques, 4 for kits, 5 for Defend and 6 for Charge. Kind 7, and a kit
 * aimed at position 6, are refused with invalid_table.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "battle/battle_commands.hpp"
#include "battle_values.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"

namespace {

using test_support::command;
using test_support::raises;

using battle_test::invalid_table;
using battle_test::seed;

// The leader (technique 18 of power 41, technique 19 of power 41) and Drusk
// (maximum 210), two Repair Kits and two Regeneration Kits.
field::BattleSetup party(std::int32_t drusk_hp) {
    field::BattleSetup s;
    s.mode = 1;
    s.leader = field::UnitStatus{.id = 0, .tp = 20, .hp = 130, .en = 5};
    s.leader_max_hp = 130;
    // A Drusk at 0 HP starts with status 0x41, whose 0x40 part is the destroyed mark; the
    // Regeneration Kit case expects 0x01 to remain after revival.
    s.member2 = field::UnitStatus{.id = 2, .hp = drusk_hp, .en = 9, .status = drusk_hp == 0 ? 0x41 : 0};
    s.member2_max_hp = 210;
    s.techniques[0] = {field::TechniqueEntry{18, 5, "Field Repair"},
                       field::TechniqueEntry{19, 8, "Full Repair"}};
    s.technique_power[0] = 41;
    // Bit 26 of Drusk's pilot flags makes his Charge worth 2 EN, which DefendAndCharge uses to
    // reach the cap of 10.
    s.pilot_flags[1] = 1 << 26;
    s.repair_kits = 2;
    s.regen_kits = 2;
    return s;
}

struct Turn {
    field::BattleSetup setup;
    std::unique_ptr<BattleContext> context;
    ActionRecord record;

    // The context is built from the stored copy of the set-up, and the generator is reset to seed
    // afterwards, so every Turn starts from the same draws whatever make_battle_context leaves
    // there.
    explicit Turn(field::BattleSetup s) : setup(std::move(s)), context(make_battle_context(setup)) {
        context->random.state = seed;
    }
    const std::vector<BattleAction>& log() const { return context->result.actions; }
};

TEST(UseCommand, RepairTechniques) {
    struct Case {
        std::uint16_t technique;
        std::int32_t drusk_hp;
        std::int32_t gained;
    };
    // From the seed D(11) = 9 and D(21) = 16: technique 18 restores 41 / 2 +
    // 9 + 35 = 64, technique 19 (3 x (16 + 41) + 540) / 2 = 355, both capped
    // at what is missing.
    const Case cases[] = {{18, 10, 64}, {18, 200, 10}, {19, 10, 200}};
    for (const Case& c : cases) {
        Turn t(party(c.drusk_hp));
        use_command(*t.context, command(0, 1, 2, c.technique), t.record, false);
        ASSERT_EQ(t.log().size(), 1u);
        const std::string name = c.technique == 18 ? "Field Repair" : "Full Repair";
        // The logged HP is the target's new total, Drusk's HP plus the amount gained.
        EXPECT_EQ(t.log()[0],
                  (BattleAction{0, 1, 0, 4, c.technique, c.gained, c.drusk_hp + c.gained, 0, 0, name}));
        // Only the caster pays TP, the cost in each technique's entry: 5 for technique 18 and 8
        // for technique 19.
        EXPECT_EQ(position_status(*t.context, 0).tp, 20 - (c.technique == 18 ? 5 : 8));
        EXPECT_EQ(t.context->random.state, 3715884150u);
    }
}

TEST(UseCommand, TechniqueThatCannotTakeEffectDrawsNothing) {
    struct Case {
        const char* what;
        std::uint8_t en;
        std::uint16_t tp;
        std::int32_t drusk_hp;
    };
    // Each case blocks the technique in a different way: the leader has no EN, has 4 TP against a
    // cost of 5, or aims at a destroyed Drusk.
    const Case cases[] = {
        {"no EN", 0, 20, 10}, {"too little TP", 5, 4, 10}, {"a destroyed target", 5, 20, 0}};
    for (const Case& c : cases) {
        field::BattleSetup s = party(c.drusk_hp);
        s.leader.en = c.en;
        s.leader.tp = c.tp;
        Turn t(s);
        use_command(*t.context, command(0, 1, 2, 18), t.record, false);
        EXPECT_TRUE(t.log().empty()) << c.what;
        // The checks run before any draw, so the generator still holds seed and no TP is spent.
        EXPECT_EQ(t.context->random.state, seed) << c.what;
        EXPECT_EQ(position_status(*t.context, 0).tp, c.tp) << c.what;
    }
}

TEST(UseCommand, Kits) {
    {
        field::BattleSetup s = party(100);
        s.member2_max_hp = 130;
        Turn t(s);
        use_command(*t.context, command(0, 1, 4, 852), t.record, false);
        // With Drusk's maximum lowered to 130, the kit's gain is capped at the missing 30.
        EXPECT_EQ(t.log().at(0), (BattleAction{0, 1, 0, 5, 852, 30, 130, 0, 0, "Repair Kit"}));
        EXPECT_EQ(t.context->result.repair_kits_used, 1);
    }
    {
        Turn t(party(0));
        use_command(*t.context, command(0, 1, 4, 858), t.record, false);
        // The kit brings a destroyed Drusk back to 50 HP. can_act then reports 0, where a
        // destroyed unit gives -1.
        EXPECT_EQ(t.log().at(0), (BattleAction{0, 1, 0, 5, 858, 50, 50, 0, 0, "Regeneration Kit"}));
        EXPECT_EQ(position_status(*t.context, 1).status, 0x01);  // only the destroyed mark goes
        EXPECT_EQ(can_act(*t.context, 1), 0);
        EXPECT_EQ(t.context->result.regen_kits_used, 1);
    }
    {
        // A kit that cannot take effect uses nothing.
        Turn t(party(100));
        use_command(*t.context, command(0, 1, 4, 858), t.record, false);
        // A Regeneration Kit on a living unit and a Repair Kit on a unit at full HP both fail
        // without logging anything or using a kit.
        use_command(*t.context, command(0, 0, 4, 852), t.record, false);  // the leader is at full HP
        EXPECT_TRUE(t.log().empty());
        EXPECT_EQ(t.context->result.regen_kits_used, 0);
        EXPECT_EQ(t.context->result.repair_kits_used, 0);
    }
    {
        Turn t(party(10));
        use_command(*t.context, command(0, 1, 4, 852), t.record, false);
        // Drusk is knocked back down, and the next Repair Kit goes to the leader at full HP and is
        // refused, so only one action is logged.
        change_hp(*t.context, 1, -100);
        use_command(*t.context, command(0, 0, 4, 852), t.record, false);
        EXPECT_EQ(t.log().size(), 1u);
        change_hp(*t.context, 0, -10);
        use_command(*t.context, command(0, 0, 4, 852), t.record, false);
        EXPECT_EQ(t.context->result.repair_kits_used, 2);
        // Both Repair Kits are now used, so a third request raises invalid_table instead of
        // logging nothing.
        change_hp(*t.context, 0, -10);
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { use_command(*t.context, command(0, 0, 4, 852), t.record, false); }, invalid_table));
    }
}

TEST(UseCommand, DefendAndCharge) {
    Turn t(party(100));
    use_command(*t.context, command(1, 1, 6), t.record, false);
    // Charge at 9 with bit 26 would give 11: the cap is 10.
    EXPECT_EQ(t.log().at(0), (BattleAction{1, 1, 5, 10, 0xFFFF, 0, 100, 0, 0, "Charge"}));
    // The leader has no bit 26 and gains 1 EN, going from 5 to 6.
    use_command(*t.context, command(0, 0, 6), t.record, false);
    EXPECT_EQ(position_status(*t.context, 0).en, 6);
    use_command(*t.context, command(0, 0, 5), t.record, false);
    EXPECT_EQ(t.log().at(2), (BattleAction{0, 0, 4, 6, 0xFFFF, 0, 130, 0, 0, "Defend"}));
    // Defend marks the actor's position in defending.
    EXPECT_EQ(t.context->defending[0], 1);
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { use_command(*t.context, command(0, 0, 7), t.record, false); }, invalid_table));
    // A kit aimed at position 6 is refused in the same way.
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { use_command(*t.context, command(0, 6, 4, 852), t.record, false); }, invalid_table));
}

}  // namespace
