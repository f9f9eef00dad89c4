/*
 * Checks setup_battle, which turns a glbdata byte image, an optional strategy entry, five enemy
 * ids, a growth multiplier, a mode and an optional ProgressBlock into one field::BattleSetup. Two
 * golden tests compare the whole result with values worked out by hand. Table-driven tests then
 * vary one input at a time (enemy class, guest id and stage, weapon carriers, a large part HP) and
 * check only the fields that input drives. The last test starts each case from a working baseline,
 * applies one change and expects a std::runtime_error carrying invalid_table.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "battle/setup_battle.hpp"
#include "battle_values.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::battle_glbdata;
using test_support::Bytes;
using test_support::GlbdataWriter;
using test_support::raises;
using test_support::strategy_entry;

using battle_test::invalid_table;
using battle_test::none;
using Ids = std::array<std::uint32_t, 5>;

// Builds an expected UnitStatus with flags fixed at 0, so expected units differ only in id, TP,
// HP, EN, EN cap and, where given, status.
field::UnitStatus unit(std::uint16_t id, std::uint16_t tp, std::int32_t hp, std::uint8_t en, std::uint8_t cap,
                       std::int32_t status = 0) {
    return field::UnitStatus{
        .id = id, .tp = tp, .hp = hp, .en = en, .en_cap = cap, .flags = 0, .status = status};
}

// Expected weapon rows keyed by item, in the order item, class, hit, critical, EN cost, power,
// name; any item not listed, 202 among them, yields the Spike row.
field::WeaponEntry weapon(std::uint16_t item) {
    switch (item) {
        case 100:
            return {100, 1, 100, 5, 1, 60, "Blade"};
        case 101:
            return {101, 2, 90, 3, 10, 40, "Rifle"};
        case 478:
            return {478, 2, 80, 2, 12, 50, "Salvaged Gun"};
        case 550:
            return {550, 1, 95, 4, 2, 70, "Salvaged Axe"};
        case 200:
            return {200, 0, 90, 5, 0, 30, "Claw"};
        case 201:
            return {201, 2, 85, 5, 12, 35, "Cannon"};
        default:
            return {202, 1, 95, 5, 3, 25, "Spike"};
    }
}

// Drusk at stored HP 500, the salvaged weapons with the leader and Drusk,
// wear on three characters.
ProgressBlock worn_party_progress() {
    ProgressBlock p = test_support::party_progress();
    p.member2.hp = 500;
    // Whatever the value, entries 12 and 13 keep items 478 and 550; the carriers only decide whose
    // weapon list and count gain them, as the salvage test below shows.
    p.carrier_478 = 1;
    p.carrier_550 = 2;
    // Wear is indexed by character: index 0 is the leader (TP 20 - 5), 2 is Drusk (wear 40 clamps
    // his TP to 0) and 4 is the guest character (TP 14 - 3).
    p.wear[0] = 5;
    p.wear[2] = 40;
    p.wear[4] = 3;
    return p;
}

// Fills in the leader's fields, which come out the same in both golden tests: part 600, maximum HP
// 250, and the Blade and Rifle in weapon entries 0 and 1 with matching labels.
field::BattleSetup expected_leader_part(field::BattleSetup s) {
    s.leader_part = 600;
    s.leader_max_hp = 250;
    s.leader_stats = field::StatBlock{24, 24, 13, 12, 20, 15, 10};
    s.leader_summary = field::LeaderSummary{250, 24, 24, 13, 12};
    s.labels = {field::EquipmentLabel{0, 100, "Blade"}, field::EquipmentLabel{1, 101, "Rifle"}};
    s.weapons[0] = weapon(100);
    s.weapons[1] = weapon(101);
    return s;
}

TEST(SetupBattle, MultiEnemyMatchesHandWorkedValues) {
    const Bytes glbdata = battle_glbdata().bytes();
    const ProgressBlock progress = worn_party_progress();
    // Ids 2, 1 and 3 fill enemy slots 0, 1 and 3; slots 2 and 4 stay empty, and mode 3 comes back
    // unchanged in e.mode.
    const field::BattleSetup setup = setup_battle(glbdata, {}, Ids{2, 1, none, 3, none}, 5, 3, &progress);

    field::BattleSetup e = expected_leader_part(field::BattleSetup{});
    e.battle_kind = 8;  // the Warden's stat row 192 outranks the marked classes 6 and 3
    // Both rewards add one value for each of the three enemies present; empty slots add nothing.
    e.exp_reward = 15 + 10 + 30;
    e.credits_reward = 25 + 20 + 40;
    e.mode = 3;
    // The leader starts at full HP, 250, with TP 20 less his wear of 5.
    e.leader = unit(0, 20 - 5, 250, 7, 10);
    e.techniques[0] = {field::TechniqueEntry{18, 5, "Field Repair"}};
    e.techniques[1] = {field::TechniqueEntry{19, 8, "Full Repair"}};
    e.technique_power = {41, 30, 20};
    // Index 1 is Drusk's entry; the turn-resolution tests show bit 25 there adds 3 EN each turn.
    e.pilot_flags = {0, 1 << 25, 1 << 26};
    // Only slot 0, the Walker, carries enemy flags: bits 9 and 7, which add 5 and 1 EN per turn.
    e.enemy_flags = {0x280, 0, 0, 0, 0};

    // Drusk: maximum 150 + 20 x 3; the wear of 40 exceeds his TP of 30.
    e.member2 = unit(2, 0, 210, 7, 10);
    // HP 210 rather than the stored 500 shows that stored HP is capped at the computed maximum.
    e.member2_max_hp = 210;
    e.member2_stats = field::StatBlock{24, 24, 13, 12, 18, 12, 9};
    // The guest of id 2 is character 4: maximum 190, stored HP 100.
    e.guest = unit(4, 14 - 3, 100, 7, 10);
    e.guest_max_hp = 190;
    e.guest_stats = field::StatBlock{24, 24, 13, 12, 10, 10, 11};
    // guest_parts and guest_models hold 0xFFFF in the same two slots.
    e.guest_parts = {600, 0xFFFF, 0xFFFF, 601, 602, 603};
    e.guest_models = {1, 0xFFFF, 0xFFFF, 2, 3, 4};
    // The guest's weapons take entries 14 and 15, Rifle before Blade, and only the first slot is
    // flagged for counter-attacks.
    e.weapons[14] = weapon(101);
    e.weapons[15] = weapon(100);
    e.guest_counter_flags = {1, 0, 0, 0, 0, 0};
    // Counts are leader, Drusk and guest: Blade, Rifle and salvaged gun make 3; Blade and salvaged
    // axe make 2.
    e.weapon_counts = {3, 2, 2};
    e.weapons[12] = weapon(478);
    e.weapons[13] = weapon(550);
    // Lists index into weapons. Drusk's list reuses entry 0 for his Blade; the rejection table
    // below refuses a Drusk whose first item differs from the leader's.
    e.weapon_lists[0] = {0, 1, 12, 0, 0, 0};
    e.weapon_lists[1] = {0, 13, 0, 0, 0, 0};

    // Slot 0 the Walker (one weapon), slot 1 the Drone (Scrap passed over,
    // Claw and Cannon kept, Spike dropped), slot 3 the Warden.
    e.enemy_units = {unit(2, 0, 120, 12, 12), unit(1, 3, 80, 5, 10), field::UnitStatus{},
                     unit(3, 0, 200, 20, 20), field::UnitStatus{}};
    // In this multi-enemy battle, slot n owns entries 2 + 2n and 3 + 2n: the Walker uses 2, the
    // Drone 4 and 5, the Warden 8. weapon_count says how many of the pair are used.
    e.enemies[0] = field::EnemyRecord{{12, 14, 6, 4, 8, 8, 12}, "Walker", 120, 1, {}};
    e.enemies[1] = field::EnemyRecord{{15, 10, 8, 2, 10, 10, 8}, "Drone", 80, 2, {1, 2, 3, 4, 5, 6}};
    e.enemies[3] = field::EnemyRecord{{10, 10, 10, 0, 10, 10, 6}, "Warden", 200, 1, {}};
    e.weapons[2] = weapon(201);
    e.weapons[4] = weapon(200);
    e.weapons[5] = weapon(201);
    e.weapons[8] = weapon(202);

    EXPECT_EQ(setup, e);
}

TEST(SetupBattle, SingleFoeMatchesHandWorkedValues) {
    const Bytes glbdata = battle_glbdata().bytes();
    // Entry 4 carries strategy type 0 and weights 30, 30, 0, 0, which reappear unchanged in
    // strategy_weights and strategy_type.
    const Bytes entry4 = strategy_entry(0, {30, 30, 0, 0});
    const field::BattleSetup setup =
        setup_battle(glbdata, entry4, Ids{none, none, 4, none, none}, 5, 0, nullptr);

    field::BattleSetup e = expected_leader_part(field::BattleSetup{});
    e.battle_kind = 5;
    e.exp_reward = 100;
    e.credits_reward = 300;
    // With no ProgressBlock there is no wear, so the leader keeps his full TP of 20.
    e.leader = unit(0, 20, 250, 7, 10);
    e.foe_hp = 300;
    e.foe_name = "Colossus";
    e.strategy_weights = {30, 30, 0, 0};
    e.strategy_type = 0;
    // The single foe's Spike and Cannon take entries 2 and 3, not the multi-enemy 2 + 2n layout.
    e.weapons[2] = weapon(202);
    e.weapons[3] = weapon(201);
    e.foe_stats = field::StatBlock{20, 20, 10, 0, 15, 15, 7};
    e.enemies[2] = field::EnemyRecord{e.foe_stats, "Colossus", 300, 0, {}};
    // The foe also appears as an ordinary enemy unit in slot 2, with the same 300 HP as foe_hp.
    e.enemy_units[2] = unit(4, 0, 300, 8, 10);
    // The opening plan takes the ranged Cannon (class 12).
    e.first_action_class = 0;

    EXPECT_EQ(setup, e);
}

TEST(SetupBattle, BattleKindFromEnemyClasses) {
    struct Case {
        Ids ids;
        std::uint16_t class_of_1;
        std::int32_t kind;
    };
    // Only enemy 1's class varies. No ids at all gives kind 0, class 16 also gives 0, and adding
    // id 2 or id 3 raises the kind to 6 or 8.
    const Case cases[] = {
        {{none, none, none, none, none}, 3, 0}, {{1, none, none, none, none}, 3, 3},
        {{1, 2, none, none, none}, 3, 6},  // class 14 marks 6, which outranks 3
        {{1, none, none, none, none}, 16, 0},   {{1, 3, none, none, none}, 3, 8},
        {{1, none, none, none, none}, 8, 0},  // 8 mod 8 marks class 0, which no kind names
    };
    for (const Case& c : cases) {
        GlbdataWriter g = battle_glbdata();
        g.enemies[1].enemy_class = c.class_of_1;
        const Bytes glbdata = g.bytes();
        // Each case rebuilds glbdata from a fresh writer, so one case's class change cannot leak
        // into the next.
        EXPECT_EQ(setup_battle(glbdata, {}, c.ids, 1, 1, nullptr).battle_kind, c.kind) << c.class_of_1;
    }
}

TEST(SetupBattle, GuestByIdAndStage) {
    struct Case {
        std::uint16_t guest_id;
        std::uint16_t stage;
        std::uint16_t character;  // 0xFFFF: no guest
    };
    // A character of 0xFFFF means no guest joins, for id 0 at stage 29 and id 2 at stage 24. Ids 1
    // and 9 at stage 30 both give character 3.
    const Case cases[] = {{5, 40, 8},      {4, 40, 6}, {3, 40, 7}, {2, 40, 4}, {0, 25, 8},     {0, 26, 8},
                          {0, 29, 0xFFFF}, {0, 30, 1}, {1, 30, 3}, {9, 30, 3}, {2, 24, 0xFFFF}};
    const Bytes glbdata = battle_glbdata().bytes();
    for (const Case& c : cases) {
        ProgressBlock p;
        p.stage = c.stage;
        p.guest_id = c.guest_id;
        // All six guest triples get the same value, so the result does not depend on which triple
        // is read; the checks below show it gives stored HP 0.
        p.guest_a = p.guest_b = p.guest_c = p.guest_d = p.guest_e = p.guest_f = MemberTriple{0, 0, 1};
        const field::BattleSetup setup = setup_battle(glbdata, {}, Ids{1, none, none, none, none}, 1, 1, &p);
        EXPECT_EQ(setup.guest.id, c.character) << c.guest_id << " at stage " << c.stage;
        if (c.character != 0xFFFF) {
            // Stored HP 0: it joins destroyed.
            EXPECT_EQ(setup.guest.hp, 0);
            EXPECT_EQ(setup.guest.status, 0x40);
        }
    }
}

TEST(SetupBattle, MemberTwoAtZeroHpStartsDestroyed) {
    const Bytes glbdata = battle_glbdata().bytes();
    ProgressBlock p = worn_party_progress();
    // Stored HP 0 replaces the 500 of worn_party_progress; status 0x40 is the same destroyed mark
    // that guests get at 0 HP.
    p.member2.hp = 0;
    const field::BattleSetup setup = setup_battle(glbdata, {}, Ids{1, none, none, none, none}, 1, 1, &p);
    EXPECT_EQ(setup.member2.hp, 0);
    EXPECT_EQ(setup.member2.status, 0x40);
}

TEST(SetupBattle, SalvagedWeaponsGoOnlyToCarriersPresent) {
    struct Case {
        std::uint16_t formation;  // 1 keeps Drusk out
        std::uint16_t carrier_478;
        std::uint16_t carrier_550;
        std::array<std::int32_t, 2> counts;  // leader, Drusk
        std::array<std::uint16_t, 2> entries;
    };
    // The base counts are 2 for the leader and 1 for Drusk, plus one per salvaged weapon placed.
    // Carrier 3 and 0 place nothing. Under formation 1, carrier 2 places nothing, while carrier 1
    // for both gives the leader 4. Entries 12 and 13 stay 0 when neither item is placed.
    const Case cases[] = {
        {0, 1, 2, {3, 2}, {478, 550}}, {0, 2, 1, {3, 2}, {478, 550}}, {0, 3, 0, {2, 1}, {0, 0}},
        {1, 2, 2, {2, 1}, {0, 0}},     {1, 1, 1, {4, 1}, {478, 550}},
    };
    const Bytes glbdata = battle_glbdata().bytes();
    for (const Case& c : cases) {
        ProgressBlock p = worn_party_progress();
        p.formation = c.formation;
        p.carrier_478 = c.carrier_478;
        p.carrier_550 = c.carrier_550;
        const field::BattleSetup setup = setup_battle(glbdata, {}, Ids{1, none, none, none, none}, 1, 1, &p);
        EXPECT_EQ(setup.weapon_counts[0], c.counts[0]);
        EXPECT_EQ(setup.weapon_counts[1], c.counts[1]);
        EXPECT_EQ(setup.weapons[12].item, c.entries[0]);
        EXPECT_EQ(setup.weapons[13].item, c.entries[1]);
    }
}

TEST(SetupBattle, LeaderMaximumHpWrapsAtSixteenBits) {
    GlbdataWriter g = battle_glbdata();
    // Raising part 1's HP pushes the computed maximum past 65535.
    g.parts[1].hp = 3000;
    const Bytes glbdata = g.bytes();
    const field::BattleSetup setup =
        setup_battle(glbdata, {}, Ids{1, none, none, none, none}, 250, 1, nullptr);
    // Base HP 3030 + 310 = 3340, growth 3000 x 10 / 100 x 250 + 2500 = 77500:
    // 80840 kept as 16 bits.
    EXPECT_EQ(setup.leader_max_hp, 80840 - 65536);
    // Current HP starts at the wrapped maximum, not at the unwrapped 80840.
    EXPECT_EQ(setup.leader.hp, setup.leader_max_hp);
}

TEST(SetupBattle, Rejections) {
    struct Case {
        const char* what;
        // change takes every input by reference, so one case can alter glbdata, progress, ids,
        // mode or the strategy entry.
        void (*change)(GlbdataWriter&, ProgressBlock&, Ids&, std::int32_t& mode, Bytes& entry4);
        std::string error;
    };
    const Case cases[] = {
        {"id 270", [](GlbdataWriter&, ProgressBlock&, Ids& ids, std::int32_t&, Bytes&) { ids[1] = 270; },
         invalid_table},
        {"id above 16 bits",
         [](GlbdataWriter&, ProgressBlock&, Ids& ids, std::int32_t&, Bytes&) { ids[1] = 0x10001; },
         invalid_table},
        {"single foe without third id",
         [](GlbdataWriter&, ProgressBlock&, Ids& ids, std::int32_t& mode, Bytes&) {
             mode = 0;
             ids = {4, none, none, none, none};
         },
         invalid_table},
        {"strategy bytes 1, 0, 0, 8",
         [](GlbdataWriter& g, ProgressBlock&, Ids& ids, std::int32_t& mode, Bytes&) {
             mode = 0;
             ids = {none, none, 4, none, none};
             // Strategy bytes come from the enemy's glbdata row, not from entry 4, so this case
             // needs only a glbdata change.
             g.enemies[4].strategy = {1, 0, 0, 8};
         },
         invalid_table},
        {"strategy bytes 2, 0, 0, 0",
         [](GlbdataWriter& g, ProgressBlock&, Ids& ids, std::int32_t& mode, Bytes&) {
             mode = 0;
             ids = {none, none, 4, none, none};
             g.enemies[4].strategy = {2, 0, 0, 0};
         },
         invalid_table},
        {"entry 4 too short for the weights",
         [](GlbdataWriter&, ProgressBlock&, Ids& ids, std::int32_t& mode, Bytes& entry4) {
             mode = 0;
             ids = {none, none, 4, none, none};
             entry4.resize(496320 + 3);
         },
         invalid_table},
        {"single foe's weapon not a weapon",
         [](GlbdataWriter& g, ProgressBlock&, Ids& ids, std::int32_t& mode, Bytes&) {
             mode = 0;
             ids = {none, none, 4, none, none};
             g.enemies[4].weapon2 = 300;
         },
         invalid_table},
        {"unit row 270",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) { g.enemies[1].unit_row = 270; },
         invalid_table},
        {"level 100",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) { g.enemy_units[1].level = 100; },
         invalid_table},
        {"technique check byte",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) { g.techniques[18].check33 = 12; },
         invalid_table},
        {"technique check byte 26",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) { g.techniques[19].check26 = 9; },
         invalid_table},
        {"leader's second slot empty",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) {
             g.characters[0].items[1] = 0xFFFF;
         },
         invalid_table},
        {"Drusk's first weapon differs from the leader's",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) {
             g.characters[2].items[0] = 101;
         },
         invalid_table},
        {"guest without a weapon",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) {
             g.characters[4].items = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
         },
         invalid_table},
        {"enemy member short",
         [](GlbdataWriter& g, ProgressBlock&, Ids&, std::int32_t&, Bytes&) {
             g.other_members[10] = Bytes(270 * 100 - 100, 0);
         },
         invalid_table},
    };
    // Each case begins from the same baseline (enemy id 1, mode 1, a full entry 4, worn party) and
    // applies one change, so the expected invalid_table error comes from that change.
    for (const Case& c : cases) {
        GlbdataWriter g = battle_glbdata();
        ProgressBlock progress = worn_party_progress();
        Ids ids{1, none, none, none, none};
        std::int32_t mode = 1;
        Bytes entry4 = strategy_entry(0, {30, 30, 0, 0});
        c.change(g, progress, ids, mode, entry4);
        const Bytes glbdata = g.bytes();
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { setup_battle(glbdata, entry4, ids, 5, mode, &progress); }, c.error))
            << c.what;
    }
}

}  // namespace
