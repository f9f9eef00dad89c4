/*
 * Tests plan_enemy_action, which chooses the enemy's weapon for a turn from the foe's four
 * strategy weights, its strategy type and the energy on hand, drawing from the battle context's
 * random generator. Each case builds a setup through setup_battle, overwrites the weights and
 * type, makes a fresh context and plans from the fixed starting seed. It then compares the chosen
 * item and the generator's final state, which shows how many numbers were drawn. Further cases
 * check that a table with no usable plan raises the invalid-table error, and that setup_battle's
 * first action class follows the weights stored in the strategy entry.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "battle/enemy_strategy.hpp"
#include "battle/setup_battle.hpp"
#include "battle_values.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"

namespace {

using test_support::Bytes;
using test_support::raises;

using battle_test::invalid_table;
using battle_test::none;
using battle_test::seed;

// The Colossus: close-combat Spike (202, EN 1) and ranged Cannon (201, EN 2).
field::BattleSetup foe(std::array<std::int8_t, 4> weights, std::uint8_t type) {
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    const Bytes entry4 = test_support::strategy_entry(0, {0, 0, 0, 0});
    // The strategy entry has all-zero weights. The five-entry id list holds only id 4, in its
    // third place; every other place is the empty id.
    field::BattleSetup setup = setup_battle(glbdata, entry4, {none, none, 4, none, none}, 5, 0, nullptr);
    // Weights are given signed so that a case can pass -100. The cast keeps the bit pattern, so
    // -100 is stored as 156 in the unsigned field.
    for (std::size_t s = 0; s < 4; ++s) setup.strategy_weights[s] = static_cast<std::uint8_t>(weights[s]);
    setup.strategy_type = type;
    return setup;
}

// Expected plans and generator states worked out apart from the code.
TEST(EnemyStrategy, PlansAndDraws) {
    struct Case {
        std::array<std::int8_t, 4> weights;
        std::uint8_t type;
        std::int32_t en;
        std::uint16_t item;
        // The generator state after planning. Each draw advances it, so equal states mean the same
        // number of draws from the same seed.
        std::uint32_t state;
        const char* why;
    };
    const Case cases[] = {
        {{30, 30, 0, 0}, 0, 8, 201, 2336616575u, "strategy 1 goes first, draws 75 and 87 and runs"},
        {{30, 30, 0, 0}, 0, 1, 202, 834648889u, "the ranged weapon is unaffordable: strategy 0 later"},
        {{10, 0, 0, 0}, 1, 8, 202, 588117175u, "four windows and the fallback miss: the last resort"},
        {{0, 0, 0, 0}, 1, 8, 202, 2336616575u, "no pass draws; the fallback runs type 1, close combat"},
        {{0, 0, 0, 0}, 2, 8, 201, 2336616575u, "no pass draws; the fallback runs type 2, ranged"},
        {{100, 0, 0, 0}, 0, 8, 202, 2336616575u, "a window of 100 always runs"},
        {{100, 100, 0, 0}, 7, 8, 202, 4019867631u, "type 7 plans only through the last resort"},
        {{0, 0, 100, 0}, 0, 8, 201, 1181715295u, "strategy 2 draws six numbers each pass"},
        {{0, 0, 100, 0}, 6, 8, 202, 2412765735u, "strategy 2 draws four for type 6"},
        {{0, 0, 0, 100}, 0, 8, 201, 3717606295u, "strategy 3 draws eight numbers each pass"},
        {{-100, 0, 0, 0}, 0, 8, 202, 588117175u, "a negative weight draws its pair and never runs"},
    };
    for (const Case& c : cases) {
        // Setup and context are rebuilt for every case, so each plan starts from seed and none
        // inherits an earlier case's draws.
        const field::BattleSetup setup = foe(c.weights, c.type);
        const auto context = make_battle_context(setup);
        const EnemyPlan plan = plan_enemy_action(*context, seed, c.en);
        // Every case expects kind 1 against target 0; only the chosen item and the draw count
        // vary.
        EXPECT_EQ(plan.kind, 1) << c.why;
        EXPECT_EQ(plan.target, 0) << c.why;
        EXPECT_EQ(plan.item, c.item) << c.why;
        EXPECT_EQ(context->random.state, c.state) << c.why;
    }
}

TEST(EnemyStrategy, Failures) {
    {
        const field::BattleSetup setup = foe({30, 30, 0, 0}, 0);
        // With 0 energy neither weapon (EN 1 and EN 2) can be paid for, and planning must raise
        // the table error instead of returning a plan.
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { plan_enemy_action(*make_battle_context(setup), seed, 0); }, invalid_table));
    }
    for (std::uint16_t item : {201, 202}) {
        field::BattleSetup setup = foe({30, 30, 0, 0}, 0);
        // For item 201, entry 2 is overwritten with entry 3; for 202, entry 3 with entry 2. The
        // two entries then match, and planning with 8 energy must raise the table error.
        setup.weapons[item == 201 ? 2 : 3] = setup.weapons[item == 201 ? 3 : 2];
        EXPECT_TRUE(raises<std::runtime_error>(
            [&] { plan_enemy_action(*make_battle_context(setup), seed, 8); }, invalid_table));
    }
}

TEST(EnemyStrategy, OpeningPlanSetsTheFirstActionClass) {
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    struct Case {
        std::array<std::int8_t, 4> weights;
        std::uint8_t first_action_class;
    };
    // A single nonzero weight must give first action class 1, and two nonzero weights class 0.
    for (const Case& c : {Case{{30, 0, 0, 0}, 1}, Case{{30, 30, 0, 0}, 0}}) {
        const Bytes entry4 = test_support::strategy_entry(0, c.weights);
        const field::BattleSetup setup =
            setup_battle(glbdata, entry4, {none, none, 4, none, none}, 5, 0, nullptr);
        EXPECT_EQ(setup.first_action_class, c.first_action_class);
    }
}

}  // namespace
