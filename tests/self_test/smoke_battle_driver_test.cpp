/*
 * These tests check the smoke-test battle driver. Each KeyedBattle resets a BattleScene from a
 * setup and a seed, then routes the driver's key presses into the battle as pad bits and logs
 * them. Each test drives a contact id through smoke_drive_battle. It then checks the verdict (won,
 * defeated, or a runtime_error message), the turn count, the leader's stored command, or the fixed
 * tables of seed offsets, plans and expected losses. The fixture setups get HP tweaks that force a
 * quick win, a first-turn loss or a stalemate.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "self_test/battle_driver.hpp"
#include "self_test/step_engine.hpp"
#include "settings/pad_bits.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/expect_error.hpp"

namespace {

// The seed every KeyedBattle resets with unless given another; SeedOffsetIsAddedOnce builds its
// comparison battles at this value plus 6 and plus 12.
constexpr std::uint32_t start_seed = 1035848009u;

// Keys reach the battle as the session's key handler hands them over: the
// default keys as pad bits. Each key is logged.
struct KeyedBattle {
    BattleScene scene;
    // Every key the driver pressed, in order, including keys that map to no pad bit.
    std::vector<std::int32_t> keys;
    SmokeOps ops;

    explicit KeyedBattle(const field::BattleSetup& setup, std::uint32_t seed = start_seed) {
        reset_battle_scene(scene, setup, seed, false);
        // The handler captures this, so copying is deleted below: a copy's handler would still log
        // to, and feed, the original's scene.
        ops.press_key = [this](std::int32_t key) {
            keys.push_back(key);
            // A key outside the six mapped ones keeps bits at 0 and never reaches battle_input,
            // though it is still logged.
            std::uint16_t bits = 0;
            if (key == smoke_key::enter) bits = pad::confirm;
            if (key == smoke_key::z) bits = pad::cancel;
            if (key == smoke_key::up) bits = pad::up;
            if (key == smoke_key::down) bits = pad::down;
            if (key == smoke_key::left) bits = pad::left;
            if (key == smoke_key::right) bits = pad::right;
            if (bits != 0) battle_input(scene, bits);
        };
    }
    KeyedBattle(const KeyedBattle&) = delete;
    KeyedBattle& operator=(const KeyedBattle&) = delete;

    // The parameters come replay first, but DriveBattle takes them in the order id, stage31,
    // replay.
    void drive(std::int32_t id, bool replay = false, bool stage31 = false) {
        smoke_drive_battle(ops, scene, DriveBattle{id, stage31, replay});
    }
};

// The party (leader, Drusk, guest) against the Drone and the Walker: weak
// enough to fall in a turn or two.
field::BattleSetup weak_foes() {
    return test_support::party_setup();
}

// The leader alone, at 1 HP, against the Colossus: lost in the first turn.
field::BattleSetup overwhelming_foe() {
    field::BattleSetup setup = test_support::single_foe_setup();
    setup.leader.hp = 1;
    return setup;
}

// Neither side can win for hundreds of turns, and every kit of the replay
// finds a member below its maximum.
field::BattleSetup endless_battle() {
    field::BattleSetup setup = test_support::party_setup();
    // Setting HP to half of a 100000 maximum leaves room for every Repair Kit to heal something.
    for (field::UnitStatus* unit : {&setup.leader, &setup.member2, &setup.guest}) unit->hp = 50000;
    setup.leader_max_hp = setup.member2_max_hp = setup.guest_max_hp = 100000;
    // Only enemy slots 1 and 2 are raised; slot 0 keeps the fixture's values.
    for (const std::size_t slot : {1, 2}) {
        setup.enemy_units[slot].hp = 1000000;
        setup.enemies[slot].max_hp = 1000000;
    }
    setup.repair_kits = 500;
    return setup;
}

// Each id gets a fresh battle from the same seed. The ASSERT stops this iteration before back() if
// no key was pressed.
TEST(SmokeDriveBattle, WinsAndConfirmsTheResult) {
    // 0: default attacks; 1336: not planned, kits first; the others planned.
    for (const std::int32_t id : {0, 1321, 1336, 1347, 1462}) {
        KeyedBattle b(weak_foes());
        EXPECT_NO_THROW(b.drive(id)) << id;
        EXPECT_TRUE(battle_won(b.scene)) << id;
        ASSERT_FALSE(b.keys.empty());
        EXPECT_EQ(b.keys.back(), smoke_key::enter) << id;
    }
}

TEST(SmokeDriveBattle, OnlyExpectedLossesReturn) {
    struct Case {
        std::int32_t id;
        std::string error;  // empty: the driver returns
    };
    // All the failing ids stop at round 0, step 4 with the same loss message, varying only in the
    // id.
    const Case cases[] = {
        {1337, ""},
        {1338, ""},
        {1341, ""},
        {1503, ""},
        {1508, ""},
        {1768, ""},
        {1336, "Contact 1336 battle round 0 step 4 lost 1"},
        {1339, "Contact 1339 battle round 0 step 4 lost 1"},
        {1502, "Contact 1502 battle round 0 step 4 lost 1"},
        {1509, "Contact 1509 battle round 0 step 4 lost 1"},
        {0, "Contact 0 battle round 0 step 4 lost 1"},
    };
    for (const Case& c : cases) {
        KeyedBattle b(overwhelming_foe());
        if (c.error.empty()) {
            EXPECT_NO_THROW(b.drive(c.id)) << c.id;
            EXPECT_TRUE(party_defeated(b.scene));
            EXPECT_EQ(b.keys.back(), smoke_key::enter) << c.id;
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { b.drive(c.id); }, c.error));
        }
    }
}

// Id 1535 with replay on plays the replay rows until none are left, then throws. At that point the
// turn must equal smoke_replay_turns, with no win.
TEST(SmokeDriveBattle, ReplayEndsAtItsLastRow) {
    KeyedBattle b(endless_battle());
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { b.drive(1535, true); }, "Onkara replay length"));
    EXPECT_EQ(b.scene.turn, smoke_replay_turns);
    EXPECT_FALSE(battle_won(b.scene));
}

// With replay off, the driver returns quietly once smoke_battle_turns turns pass without a
// verdict.
TEST(SmokeDriveBattle, WithoutReplayGivesUpAfter110TurnsWithoutVerdict) {
    KeyedBattle b(endless_battle());
    EXPECT_NO_THROW(b.drive(0));
    EXPECT_EQ(b.scene.turn, smoke_battle_turns);
    EXPECT_FALSE(battle_won(b.scene));
    EXPECT_FALSE(party_defeated(b.scene));
}

TEST(SmokeDriveBattle, CodesChooseWeaponTargetAndKit) {
    struct Case {
        std::int32_t code;
        BattleCommand command;  // the leader's stored command
    };
    using test_support::command;
    // In this table, a positive code's tens digit picks the target (1 gives 7, 2 gives 8) and its
    // units digit the item (0 gives 100, 1 gives 101). Negative codes give kind 4, item 852, with
    // -2 aimed at 1 and -3 at 2.
    const Case cases[] = {
        {21, command(0, 8, 1, 101)},  // weapon slot 1 (the Rifle) at enemy slot 2
        {20, command(0, 8, 1, 100)}, {10, command(0, 7, 1, 100)},
        {-2, command(0, 1, 4, 852)},  // a Repair Kit on the second member
        {-3, command(0, 2, 4, 852)},  // and on the guest
    };
    for (const Case& c : cases) {
        KeyedBattle b(weak_foes());
        // One 0.2 s frame runs before the code is entered. Afterwards pilot must be 1 and the
        // leader's stored command must match field by field.
        battle_frame_step(b.scene, 0.2f);
        smoke_enter_code(b.ops, b.scene, c.code);
        EXPECT_EQ(b.scene.pilot, 1) << c.code;
        EXPECT_EQ(b.scene.stored[0].actor, c.command.actor) << c.code;
        EXPECT_EQ(b.scene.stored[0].target, c.command.target) << c.code;
        EXPECT_EQ(b.scene.stored[0].kind, c.command.kind) << c.code;
        EXPECT_EQ(b.scene.stored[0].item, c.command.item) << c.code;
    }
}

TEST(SmokeDriveBattle, SeedOffsetIsAddedOnce) {
    // 1335 and 1321 are both planned; only 1335 moves the seed, by 6.
    KeyedBattle offset(weak_foes(), start_seed);
    // Driving 1335 from the base seed must equal driving 1321 from base + 6, scene and keys alike.
    // Base + 12 must differ, so the offset is applied only once.
    offset.drive(1335);
    KeyedBattle moved(weak_foes(), start_seed + 6);
    moved.drive(1321);
    EXPECT_EQ(offset.scene, moved.scene);
    EXPECT_EQ(offset.keys, moved.keys);
    KeyedBattle twice(weak_foes(), start_seed + 12);
    twice.drive(1321);
    EXPECT_NE(offset.scene, twice.scene);
}

TEST(SmokeDriveBattle, SeedOffsetsPlannedAndLostBattles) {
    struct Case {
        std::int32_t id;
        std::uint32_t offset;
        bool planned;
        bool loss;
    };
    const Case cases[] = {
        {1764, 17267250, true, false}, {1766, 17267250, true, false}, {1767, 0, true, false},
        {1768, 0, true, true},         {1467, 3, true, false},        {1535, 3, true, false},
        {1335, 6, true, false},        {1329, 552552, true, false},   {1325, 3039036, true, false},
        {1334, 69069, true, false},    {1320, 0, false, false},       {1330, 0, false, false},
        {1336, 0, false, false},       {1337, 0, true, true},         {1348, 0, false, false},
        {1461, 0, false, false},       {1462, 0, true, false},        {1503, 0, true, true},
    };
    for (const Case& c : cases) {
        // Each id's seed offset, planned flag (replay off) and expected-loss flag must match the
        // table exactly.
        EXPECT_EQ(smoke_seed_offset(c.id), c.offset) << c.id;
        EXPECT_EQ(smoke_planned_battle(c.id, false), c.planned) << c.id;
        EXPECT_EQ(smoke_expected_loss(c.id), c.loss) << c.id;
    }
    // 1400 is checked only with replay on.
    EXPECT_TRUE(smoke_planned_battle(1400, true));
    // These spot rows pin the replay plan table at its front, rows 10 and 44, and its back.
    EXPECT_EQ(smoke_replay_plans.front(), (BattlePlan{20, 0, 20}));
    EXPECT_EQ(smoke_replay_plans[10], (BattlePlan{21, 0, 20}));
    EXPECT_EQ(smoke_replay_plans[44], (BattlePlan{-1, 0, -3}));
    EXPECT_EQ(smoke_replay_plans.back(), (BattlePlan{0, 0, 20}));
}

}  // namespace
