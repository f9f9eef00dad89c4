/*
 * Tests battle turn resolution: the single attack routine, the evade and damage helpers, the
 * choice of counter weapons, the turn order and resolve_turn, which plays a whole turn from a
 * BattleSetup and up to three commands. Most tests build a duel with the leader at position 0 and
 * one enemy at position 6. Each makes a battle context from it, fixes the random state to seed,
 * and compares the logged BattleActions and the final random state with values worked out by hand.
 * stepped turns an expected count of draws into an expected state. error_text lets the rejection
 * table compare messages from any std::exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "battle/battle_commands.hpp"
#include "battle/setup_battle.hpp"
#include "battle/turn_resolution.hpp"
#include "battle_values.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::Bytes;
using test_support::command;
using test_support::GlbdataWriter;
using test_support::raises;

using battle_test::invalid_table;
using battle_test::none;
using battle_test::seed;

// Builds an expected BattleAction. amount is the signed HP change and target_hp the target's HP
// after it; for example, -81 against a 500 HP target pairs with 419.
BattleAction action(std::uint8_t actor, std::uint8_t target, std::uint8_t kind, std::uint8_t level,
                    std::uint16_t item, std::int32_t amount, std::int32_t target_hp, std::uint8_t counter,
                    std::uint8_t close, std::string label) {
    return BattleAction{actor,  target,    kind,    level, item,
                        amount, target_hp, counter, close, std::move(label)};
}

// The message of what `action` raises, for tables that mix error kinds.
template <typename Action>
std::string error_text(Action&& act) {
    try {
        act();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Advances a fresh generator steps times from state and returns the new state; stepped(seed, 0) is
// seed itself.
std::uint32_t stepped(std::uint32_t state, int steps) {
    BattleRandom r{state};
    for (int n = 0; n < steps; ++n) r.step();
    return r.state;
}

// The golden attack: leader (melee attack 20, melee skill 20, speed 10) with
// a close-combat weapon of power 60 against an enemy of speed 12 and
// defence 15.
field::BattleSetup duel(std::uint8_t hit, std::uint8_t critical) {
    field::BattleSetup s;
    s.mode = 1;
    s.leader = field::UnitStatus{.id = 0, .hp = 100, .en = 5};
    s.leader_max_hp = 100;
    s.leader_stats = field::StatBlock{20, 0, 0, 0, 20, 0, 10};
    // Entry 0 is the Blade with the chosen hit and critical chances, and entry 1 repeats it. The
    // enemy's weapon count is left unset here; tests that need it to act set one.
    s.weapons[0] = field::WeaponEntry{100, 1, hit, critical, 1, 60, "Blade"};
    s.weapons[1] = s.weapons[0];
    // Enemy slot 0 sits at position 6 with 500 HP, EN 0 and an EN cap of 10.
    s.enemy_units[0] = field::UnitStatus{.id = 1, .hp = 500, .en_cap = 10};
    s.enemies[0].max_hp = 500;
    s.enemies[0].stats = field::StatBlock{0, 0, 15, 0, 0, 0, 12};
    return s;
}

TEST(Attack, GoldenDraws) {
    struct Case {
        std::uint8_t hit;
        std::uint8_t critical;
        bool defending;
        std::uint8_t outcome;
        std::int32_t amount;
        int draws;
    };
    // Worked out apart from the code: 48 delay draws (4 equal pairs), hit
    // 94, evade 97, the unused draw, critical 63, D(11) = 1 (M = 96), D(3) =
    // 1. A critical chance of 90 takes the critical branch: one more draw and
    // M = 115 + D(11), no defence.
    const Case cases[] = {
        {100, 5, false, 13, -81, 54},
        {100, 5, true, 13, -40, 54},
        {100, 90, false, 14, -120, 55},
        {0, 5, false, 12, 0, 49},  // a hit of 0 misses after the delay, and the EN is paid
    };
    for (const Case& c : cases) {
        const field::BattleSetup setup = duel(c.hit, c.critical);
        const auto context = make_battle_context(setup);
        context->random.state = seed;
        // Defending halves damage toward zero: -81 becomes -40.
        if (c.defending) context->defending[6] = 1;
        ActionRecord record;
        // false marks an ordinary attack, which is checked against and charged the actor's EN.
        // attack returns the target's position.
        EXPECT_EQ(attack(*context, command(0, 6, 1, 100), record, false), 6);
        ASSERT_EQ(context->result.actions.size(), 1u);
        EXPECT_EQ(context->result.actions[0],
                  action(0, 6, c.outcome, 4, 100, c.amount, 500 + c.amount, 0, 1, "Blade"))
            << int(c.critical);
        // The state pins the draw count. A miss stops at 49: 48 delay draws plus the hit draw. A
        // hit takes six draws after the delay (54), and a critical one more (55).
        EXPECT_EQ(context->random.state, stepped(seed, c.draws));
    }
    // Pins the generator itself, so a change to BattleRandom shows up here rather than only as
    // draw-count mismatches above.
    EXPECT_EQ(stepped(seed, 54), 2597731595u);
    EXPECT_EQ(stepped(seed, 55), 464744656u);
}

TEST(Attack, CounterCostsNoEnAndSkipsADestroyedTarget) {
    field::BattleSetup setup = duel(100, 5);
    const auto context = make_battle_context(setup);
    context->random.state = seed;
    ActionRecord record;
    // true marks a counter-attack from position 6. Its EN, left at 0 by duel, does not block it
    // and stays 0.
    attack(*context, command(6, 0, 1, 100), record, true);
    // Counter-attacks are not checked against, nor charged, the actor's EN.
    EXPECT_EQ(position_status(*context, 6).en, 0);

    // Destroying the leader makes the second counter find its target gone: it returns no_position
    // and logs nothing.
    change_hp(*context, 0, -1000);
    const std::size_t logged = context->result.actions.size();
    EXPECT_EQ(attack(*context, command(6, 0, 1, 100), record, true), no_position);
    EXPECT_EQ(context->result.actions.size(), logged);
}

TEST(Attack, DamageIsCappedAt9999) {
    field::BattleSetup setup = duel(100, 0);
    // Both of the leader's entries get power 32767 with a critical chance of 0, so the cap is
    // reached without the critical branch.
    setup.weapons[0].power = 32767;
    setup.weapons[1].power = 32767;
    const auto context = make_battle_context(setup);
    context->random.state = seed;
    ActionRecord record;
    attack(*context, command(0, 6, 1, 100), record, false);
    EXPECT_EQ(context->result.actions[0].amount, -9999);
    // The cap also brings the 500 HP target to 0, and kind 18 is the kind logged for a blow that
    // destroys its target, as in the eighth-pass test.
    EXPECT_EQ(context->result.actions[0].kind, 18);
}

TEST(Attack, EvadeChanceAndDamageTaken) {
    // The attacker's speed is 10. Targets at 9 or 10 get 0; 20 and 29 both get 10; 100 reaches 50.
    for (auto [target_speed, chance] : {std::pair{29, 10}, {9, 0}, {100, 50}, {10, 0}, {20, 10}}) {
        field::BattleSetup setup = duel(100, 5);
        setup.enemies[0].stats.base_speed = target_speed;
        EXPECT_EQ(evade_chance(*make_battle_context(setup), 0, 6), chance) << target_speed;
    }
    EXPECT_EQ(damage_taken(-7, true), -3);
    EXPECT_EQ(damage_taken(-7, false), -7);
    // The cap applies after halving: -20001 halves to -10000 and is then cut to -9999.
    EXPECT_EQ(damage_taken(-20001, true), -9999);
    EXPECT_EQ(damage_taken(-10000, false), -9999);
    EXPECT_EQ(damage_taken(0, true), 0);

    field::BattleSetup stopped = duel(100, 5);
    stopped.leader_stats.base_speed = 0;
    // An attacker with base speed 0 is rejected, not given a chance.
    EXPECT_TRUE(raises<std::runtime_error>([&] { evade_chance(*make_battle_context(stopped), 0, 6); },
                                           invalid_table));
}

// Which weapons may answer an attack depends on the battle and the side: a
// pilot's by class, the guest's by its stored slot kinds, the single-foe
// leader's by his equipment labels, an enemy's by class.
TEST(Attack, CounterWeaponsByModeAndSide) {
    field::BattleSetup multi = duel(100, 5);
    multi.weapons[1] = field::WeaponEntry{101, 2, 90, 3, 10, 40, "Rifle"};
    multi.guest = field::UnitStatus{.id = 4, .hp = 50};
    multi.guest_max_hp = 50;
    multi.weapons[14] = multi.weapons[0];
    multi.weapons[15] = multi.weapons[1];
    // The guest's first slot is flagged, so its Blade counters with flag 1 and its Rifle with flag
    // 0.
    multi.guest_counter_flags = {1, 0, 0, 0, 0, 0};
    multi.weapons[2] = multi.weapons[1];
    // Enemy slot 0 gets one weapon, entry 2, the Rifle.
    multi.enemies[0].weapon_count = 1;

    field::BattleSetup single = multi;
    single.mode = 0;
    // In single-foe mode, the leader's counter flags come from these label slot kinds, 4 and 0,
    // instead of from weapon class.
    single.labels[0].slot_kind = 4;
    single.labels[1].slot_kind = 0;
    single.enemy_units[2] = single.enemy_units[0];
    // The single foe at position 8 uses entries 2 and 3: Rifle, then Blade.
    single.weapons[3] = single.weapons[0];

    struct Case {
        const field::BattleSetup* setup;
        std::int32_t position;
        std::vector<std::uint16_t> items;
        std::vector<std::uint16_t> flags;
    };
    // By class the Blade is flagged 0 and the Rifle 1, for the multi leader, the enemy and the
    // single foe alike. Only the guest (stored flags) and the single-foe leader (labels) differ.
    const Case cases[] = {
        {&multi, 0, {100, 101}, {0, 1}},  {&multi, 2, {100, 101}, {1, 0}},  {&multi, 6, {101}, {1}},
        {&single, 0, {100, 101}, {4, 0}}, {&single, 8, {101, 100}, {1, 0}},
    };
    for (const Case& c : cases) {
        const CounterWeapons weapons = counter_weapons(*make_battle_context(*c.setup), c.position);
        const auto count = static_cast<std::size_t>(weapons.count);
        ASSERT_EQ(count, c.items.size()) << c.position;
        EXPECT_EQ(std::vector<std::uint16_t>(weapons.items.begin(), weapons.items.begin() + weapons.count),
                  c.items)
            << c.position;
        EXPECT_EQ(std::vector<std::uint16_t>(weapons.flags.begin(), weapons.flags.begin() + weapons.count),
                  c.flags)
            << c.position;
    }
}

// An enemy that cannot pay for its own attack still answers the leader's
// Blade, with its strongest close-combat weapon, the later of equals.
TEST(ResolveTurn, CounterTakesTheStrongestWeaponTheLaterOfEquals) {
    struct Case {
        std::int16_t first_power;
        std::int16_t second_power;
        std::uint16_t item;
    };
    for (const Case& c : {Case{30, 30, 202}, Case{40, 30, 200}, Case{30, 40, 202}}) {
        field::BattleSetup setup = duel(100, 5);
        // Both enemy weapons are close-combat, so the counter's choice depends only on power and
        // order.
        setup.weapons[2] = field::WeaponEntry{200, 1, 90, 5, 0, c.first_power, "Claw"};
        setup.weapons[3] = field::WeaponEntry{202, 1, 95, 5, 3, c.second_power, "Spike"};
        setup.enemies[0].weapon_count = 2;
        const auto context = make_battle_context(setup);
        const TurnResult result =
            resolve_turn(*context, command(0, 6, 1, 100), seed, BattleCommand{}, BattleCommand{});
        ASSERT_EQ(result.actions.size(), 2u) << c.first_power << " " << c.second_power;
        EXPECT_EQ(result.actions[1].counter, 1);
        // With 30 and 30 the later Spike wins, with 40 and 30 the Claw, and with 30 and 40 the
        // Spike.
        EXPECT_EQ(result.actions[1].item, c.item) << c.first_power << " " << c.second_power;
    }
}

// Items 847 to 850 fight at close range yet provoke no counter-attack.
TEST(ResolveTurn, NoCounterToItems847To850) {
    for (std::uint16_t item : {846, 847, 850, 851}) {
        field::BattleSetup setup = duel(100, 5);
        setup.weapons[0].item = item;
        setup.weapons[2] = field::WeaponEntry{200, 0, 90, 5, 0, 30, "Claw"};
        setup.enemies[0].weapon_count = 1;
        setup.enemy_units[0].en = 0;
        // With EN 0 and a cost of 1, a second action can only be a counter, so the action count
        // shows whether the item was answered.
        setup.weapons[2].en_cost = 1;  // the enemy cannot attack on its own
        const auto context = make_battle_context(setup);
        const TurnResult result =
            resolve_turn(*context, command(0, 6, 1, item), seed, BattleCommand{}, BattleCommand{});
        // 846 and 851 bracket the range and are answered; 847 and 850 are its ends and are not.
        const bool answered = item < 847 || item > 850;
        EXPECT_EQ(result.actions.size(), answered ? 2u : 1u) << item;
    }
}

// An enemy starts at D(2) = 1 from this seed and searches on, wrapping, for
// a weapon it can pay for that is not an item 412 to 445 with no chance to
// hit.
TEST(ResolveTurn, EnemyWeaponSearchSkipsUnusableWeapons) {
    struct Case {
        field::WeaponEntry first;
        field::WeaponEntry second;
        std::uint16_t item;
    };
    const field::WeaponEntry claw{200, 0, 90, 5, 0, 30, "Claw"};
    // dud is an item in 412 to 445 with hit 0 and gets skipped; aimed is the same item with hit 1
    // and stays usable; dear costs 12 against the enemy's EN of 1.
    const field::WeaponEntry dud{412, 0, 0, 5, 0, 30, "Dud"};
    const field::WeaponEntry aimed{412, 0, 1, 5, 0, 30, "Aimed"};
    const field::WeaponEntry dear{201, 5, 85, 5, 12, 35, "Cannon"};
    // The search starts at the second weapon. A usable second one wins (aimed gives 412);
    // otherwise the search wraps to the first (Claw, 200).
    const Case cases[] = {
        {claw, dud, 200},
        {dud, claw, 200},
        {claw, aimed, 412},
        {claw, dear, 200},
    };
    for (const Case& c : cases) {
        field::BattleSetup setup = duel(100, 5);
        setup.weapons[2] = c.first;
        setup.weapons[3] = c.second;
        setup.enemies[0].weapon_count = 2;
        setup.enemy_units[0].en = 1;
        const auto context = make_battle_context(setup);
        // The leader Defends, so the enemy's attack follows it.
        const TurnResult result =
            resolve_turn(*context, command(0, 0, 5), seed, BattleCommand{}, BattleCommand{});
        ASSERT_EQ(result.actions.size(), 2u) << c.second.name;
        EXPECT_EQ(result.actions[1].actor, 6);
        EXPECT_EQ(result.actions[1].target, 0);
        EXPECT_EQ(result.actions[1].item, c.item) << c.second.name;
    }
}

TEST(TurnOrder, TiesDrawTwentySwapsUnlessTheyEndTheList) {
    field::BattleSetup setup = duel(100, 5);
    setup.member2 = field::UnitStatus{.id = 2, .hp = 10};
    setup.member2_max_hp = 10;
    setup.member2_stats.base_speed = 10;
    const auto context = make_battle_context(setup);
    TurnCommands commands{};
    commands[0] = command(0, 6, 1, 100);
    commands[1] = command(1, 6, 1, 100);
    context->random.state = seed;
    // The state advances by exactly 40 draws for this tie between the pilots, and by none in the
    // ordering below.
    TurnOrder order = turn_order(*context, commands);
    // Two pilots at speed 10, then the positions without a command.
    EXPECT_EQ(context->random.state, stepped(seed, 40));
    // Either order of the tied pair is accepted; only the draw count is pinned.
    EXPECT_TRUE((order[0] == 0 && order[1] == 1) || (order[0] == 1 && order[1] == 0));
    EXPECT_EQ(order[2], no_position);

    // Defend puts a pilot first; the enemy at 12 then ends nothing.
    commands[1] = command(1, 1, 5);
    commands[6] = command(6, 0, 1, 100);
    context->random.state = seed;
    order = turn_order(*context, commands);
    EXPECT_EQ(context->random.state, seed);
    EXPECT_EQ((std::array<std::uint8_t, 3>{order[0], order[1], order[2]}),
              (std::array<std::uint8_t, 3>{1, 6, 0}));
}

// Changes only the stage of party_progress; the stage feeds the guest choice checked in
// setup_battle_test.
ProgressBlock party_at_stage(std::uint16_t stage) {
    ProgressBlock p = test_support::party_progress();
    p.stage = stage;
    return p;
}

// Three pilots against the Drone (HP 300) and the Walker; the leader and the
// guest tie at speed 22, Drusk Defends. Worked out apart from the code.
TEST(ResolveTurn, GoldenThreeAgainstTwo) {
    GlbdataWriter g = test_support::battle_glbdata();
    // Character 4 is the guest; speed 10 gives it the tie at 22 with the leader.
    g.pilots[4].base_speed = 10;
    // Enemy unit row 1, the Drone at position 6, gets 300 HP, so the Blade cannot destroy it.
    g.enemy_units[1].hp = 300;
    const Bytes glbdata = g.bytes();
    const ProgressBlock progress = party_at_stage(40);
    const field::BattleSetup setup = setup_battle(glbdata, {}, {1, 2, none, none, none}, 5, 1, &progress);

    const auto context = make_battle_context(setup);
    const TurnResult result =
        resolve_turn(*context, command(0, 6, 1, 100), seed, command(1, 1, 5), command(2, 7, 1, 101));
    // The Defend leads and the tied guest acts before the leader. The Drone counters the Blade at
    // once with its Claw. The Walker and the Drone then take their own turns, and the Drone's
    // Cannon misses Drusk (kind 12, amount 0).
    const std::vector<BattleAction> expected{
        action(1, 1, 4, 7, 0xFFFF, 0, 150, 0, 0, "Defend"),
        action(2, 7, 13, 5, 101, -67, 53, 0, 0, "Rifle"),
        action(0, 6, 13, 6, 100, -93, 207, 0, 1, "Blade"),
        action(6, 0, 14, 5, 200, -69, 181, 1, 1, "Claw"),  // the counter: no EN spent
        action(7, 0, 13, 10, 201, -46, 135, 0, 0, "Cannon"),
        action(6, 1, 12, 3, 201, 0, 150, 0, 0, "Cannon"),
    };
    EXPECT_EQ(result.actions, expected);
    EXPECT_EQ(result.start_seed, static_cast<std::int32_t>(seed));
    EXPECT_EQ(static_cast<std::uint32_t>(result.next_seed), 3758376930u);
    EXPECT_EQ(result.plan_state, 0);
    EXPECT_EQ(result.actor_speed, 22);
    EXPECT_EQ(result.target_speed, 10);
    // EN after the turn: +2 each, +3 for Drusk (bit 25), +5 and +1 for the
    // Walker (bits 9 and 7), capped at 10 for pilots and 12 for the Walker.
    EXPECT_EQ(result.units[0], (field::UnitStatus{0, 20, 135, 8, 10, 0, 0}));
    EXPECT_EQ(result.units[1], (field::UnitStatus{1, 3, 207, 5, 10, 0, 0}));
    EXPECT_EQ(result.units[2], (field::UnitStatus{2, 30, 150, 10, 10, 0, 0}));
    EXPECT_EQ(result.units[3], (field::UnitStatus{4, 14, 100, 7, 10, 0, 0}));
    // units[1] mirrors the enemy that the first command targets, here slot 0, which is units[4].
    EXPECT_EQ(result.units[4], result.units[1]);
    EXPECT_EQ(result.units[5], (field::UnitStatus{2, 0, 53, 12, 12, 0, 0}));
    EXPECT_EQ(result.units[6].id, 0xFFFF);
    EXPECT_EQ(setup.leader.hp, 250);  // the set-up is only read
}

// The leader and Drusk tie at 22 and both strike the Drone (HP 1); the Walker
// has no EN for its Cannon. The Drone dies holding its command, so the turn
// runs all eight passes, each with its 40 tie draws, and Drusk's attack turns
// to the Walker.
TEST(ResolveTurn, DestroyedEnemyKeepsTheTurnToTheEighthPass) {
    GlbdataWriter g = test_support::battle_glbdata();
    // Character 2 is Drusk; speed 10 ties him with the leader at 22.
    g.pilots[2].base_speed = 10;
    g.enemy_units[1].hp = 1;
    const Bytes glbdata = g.bytes();
    const ProgressBlock progress = party_at_stage(1);
    field::BattleSetup setup = setup_battle(glbdata, {}, {1, 2, none, none, none}, 5, 1, &progress);
    // Clearing the Walker's EN leaves it unable to fire its Cannon, so it adds no action of its
    // own.
    setup.enemy_units[1].en = 0;

    const auto context = make_battle_context(setup);
    const TurnResult result =
        resolve_turn(*context, command(0, 6, 1, 100), seed, command(1, 6, 1, 100), BattleCommand{});
    // The Blade's kill is kind 18 with target HP 0. Drusk's command named position 6 but lands on
    // the Walker at 7.
    const std::vector<BattleAction> expected{
        action(0, 6, 18, 6, 100, -92, 0, 0, 1, "Blade"),
        action(1, 7, 13, 6, 100, -101, 19, 0, 1, "Blade"),
    };
    EXPECT_EQ(result.actions, expected);
    EXPECT_EQ(static_cast<std::uint32_t>(result.next_seed), 1816431905u);
    // The same seed stated as 424 draws from the start seed, so a change in pass count or tie
    // draws fails here.
    EXPECT_EQ(static_cast<std::uint32_t>(result.next_seed), stepped(seed, 424));
    EXPECT_EQ(result.units[4].status, 0x40);
    // The Walker's EN rises from 0 to 6 over the turn even though it did not act.
    EXPECT_EQ(result.units[5].en, 6);
}

// The single-foe setup from setup_battle_test: foe id 4 in slot 2 (position 8), entry 4 with
// weights 30, 30, 0, 0, and no progress.
field::BattleSetup single_foe() {
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    const Bytes entry4 = test_support::strategy_entry(0, {30, 30, 0, 0});
    return setup_battle(glbdata, entry4, {none, none, 4, none, none}, 5, 0, nullptr);
}

TEST(ResolveTurn, GoldenSingleFoe) {
    const field::BattleSetup setup = single_foe();
    // Each mark gets a fresh context, and both must give identical results, so bit 15 of the
    // command's item does not change the attack.
    for (std::uint16_t mark : {0x0000, 0x8000}) {
        const auto context = make_battle_context(setup);
        const TurnResult result =
            resolve_turn(*context, command(0, 8, 1, static_cast<std::uint16_t>(100 | mark)), seed,
                         BattleCommand{}, BattleCommand{});
        // The foe plans its Cannon from the seed, counters the Blade with its
        // Spike (a close-combat weapon flagged 0 by class) and then fires.
        const std::vector<BattleAction> expected{
            action(0, 8, 13, 6, 100, -97, 203, 0, 1, "Blade"),
            action(8, 0, 13, 8, 202, -50, 200, 1, 1, "Spike"),
            action(8, 0, 13, 6, 201, -52, 148, 0, 0, "Cannon"),
        };
        EXPECT_EQ(result.actions, expected) << mark;
        EXPECT_EQ(static_cast<std::uint32_t>(result.next_seed), 663240103u);
        // plan_state is non-zero here and 0 in the multi-enemy golden turn.
        EXPECT_EQ(static_cast<std::uint32_t>(result.plan_state), 2336616575u);
        EXPECT_EQ(result.units[0].hp, 148);
        EXPECT_EQ(result.units[0].en, 8);
        EXPECT_EQ(result.units[1], (field::UnitStatus{4, 0, 203, 8, 10, 0, 0}));
        // units[1] mirrors enemy slot 2 (units[6]), the foe the Blade targeted.
        EXPECT_EQ(result.units[6], result.units[1]);
    }
}

TEST(ResolveTurn, EnRegainedByFlagsAndCapped) {
    field::BattleSetup s = duel(100, 5);
    s.leader.en = 3;
    s.pilot_flags[0] = 1 << 25;
    // From EN 1, no flags gives 3, bit 9 gives 6, and 0x180 gives 6. Bit 9 with 0x80 from 9 stops
    // at the cap of 10. Slot 4, at 0 HP, stays at 0.
    const std::array<std::int32_t, 5> flags{0, 1 << 9, 0x180, (1 << 9) | 0x80, 0};
    const std::array<std::uint8_t, 5> start{1, 1, 1, 9, 0};
    const std::array<std::uint8_t, 5> expected{3, 6, 6, 10, 0};
    for (std::size_t slot = 0; slot < 5; ++slot) {
        s.enemy_units[slot] = field::UnitStatus{.id = static_cast<std::uint16_t>(slot + 1),
                                                .hp = slot == 4 ? 0 : 50,
                                                .en = start[slot],
                                                .en_cap = 10};
        s.enemies[slot].max_hp = 50;
        s.enemy_flags[slot] = flags[slot];
    }
    const auto context = make_battle_context(s);
    const TurnResult result =
        resolve_turn(*context, command(0, 0, 6), seed, BattleCommand{}, BattleCommand{});
    // Charge +1, then +3 for bit 25.
    EXPECT_EQ(result.units[0].en, 7);
    for (std::size_t slot = 0; slot < 5; ++slot) EXPECT_EQ(result.units[4 + slot].en, expected[slot]) << slot;
    // A first command that is no attack focuses enemy slot 2.
    EXPECT_EQ(result.units[1], result.units[6]);
}

TEST(ResolveTurn, Rejections) {
    struct Case {
        const char* what;
        void (*change)(field::BattleSetup&, BattleCommand&);
        std::string error;
    };
    const Case cases[] = {
        {"actor 3", [](field::BattleSetup&, BattleCommand& c) { c.actor = 3; }, invalid_table},
        {"actor at 0 HP", [](field::BattleSetup& s, BattleCommand&) { s.leader.hp = 0; }, invalid_table},
        {"kind 3", [](field::BattleSetup&, BattleCommand& c) { c.kind = 3; }, invalid_table},
        {"attack on an ally", [](field::BattleSetup&, BattleCommand& c) { c.target = 1; }, invalid_table},
        {"attack on an empty slot", [](field::BattleSetup&, BattleCommand& c) { c.target = 7; },
         invalid_table},
        {"attack on a destroyed enemy",
         [](field::BattleSetup& s, BattleCommand&) { s.enemy_units[0].hp = 0; }, invalid_table},
        {"byte after the target", [](field::BattleSetup&, BattleCommand& c) { c.marker = 0; }, invalid_table},
        {"weapon not carried", [](field::BattleSetup&, BattleCommand& c) { c.item = 101; }, invalid_table},
        {"no weapons", [](field::BattleSetup& s, BattleCommand&) { s.weapon_counts[0] = 0; }, invalid_table},
        {"Defend on another", [](field::BattleSetup&, BattleCommand& c) { c = command(0, 6, 5); },
         invalid_table},
        {"Charge with a single foe",
         [](field::BattleSetup& s, BattleCommand& c) {
             s.mode = 0;
             c = command(0, 0, 6);
         },
         invalid_table},
        {"kit on an absent pilot", [](field::BattleSetup&, BattleCommand& c) { c = command(0, 2, 4, 852); },
         invalid_table},
        {"kit of another item",
         [](field::BattleSetup& s, BattleCommand& c) {
             s.member2 = field::UnitStatus{.id = 2, .hp = 5};
             c = command(0, 1, 4, 851);
         },
         invalid_table},
        {"technique not known",
         [](field::BattleSetup& s, BattleCommand& c) {
             s.leader.tp = 50;
             c = command(0, 0, 2, 18);
         },
         invalid_table},
        {"unaffordable weapon", [](field::BattleSetup& s, BattleCommand&) { s.leader.en = 0; },
         invalid_table},
        {"weapon entry of another item",
         [](field::BattleSetup& s, BattleCommand&) {
             s.weapon_lists[0][1] = 3;
             // Entry 3 belongs to enemy slot 0, which has no weapons: the
             // context never maps it.
             s.weapons[3] = s.weapons[0];
             s.weapons[0].item = 99;
             s.weapons[1].item = 98;
         },
         invalid_table},
        {"flags set", [](field::BattleSetup& s, BattleCommand&) { s.leader.flags = 1; }, invalid_table},
        {"status set", [](field::BattleSetup& s, BattleCommand&) { s.leader.status = 1; }, invalid_table},
        {"an enemy with no pilot alive",
         [](field::BattleSetup& s, BattleCommand& c) {
             s.weapons[2] = s.weapons[0];
             s.enemies[0].weapon_count = 1;
             s.enemy_units[0].en = 5;
             s.leader.hp = 0;
             c = BattleCommand{};
         },
         invalid_table},
        {"no first command", [](field::BattleSetup&, BattleCommand& c) { c = BattleCommand{}; },
         "invalid array<T, N> subscript"},
        {"an empty turn",
         [](field::BattleSetup&, BattleCommand& c) { c = command(0, 0, 4, 852); },  // full HP: no effect
         invalid_table},
        {"base speed 0", [](field::BattleSetup& s, BattleCommand&) { s.leader_stats.base_speed = 0; },
         invalid_table},
    };
    for (const Case& c : cases) {
        // The baseline is the duel with one repair kit and a legal Blade attack on position 6;
        // each case changes one thing.
        field::BattleSetup setup = duel(100, 5);
        setup.repair_kits = 1;
        BattleCommand first = command(0, 6, 1, 100);
        c.change(setup, first);
        EXPECT_EQ(error_text([&] {
                      // Building the context inside the lambda means a rejection raised while the
                      // context is built is caught as well.
                      const auto context = make_battle_context(setup);
                      resolve_turn(*context, first, seed, BattleCommand{}, BattleCommand{});
                  }),
                  c.error)
            << c.what;
    }
}

}  // namespace
