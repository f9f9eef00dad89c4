/*
 * Plans the single foe's attack from a seeded generator. plan_enemy_action seeds the context's
 * generator, writes the set-up's four weights into the context's word for the foe's strategy type,
 * and collects one close-combat and one ranged candidate from weapon entries 2 and 3.
 * enemy_strategy then orders the four strategies by weight and, over up to four passes, draws two
 * numbers for each strategy with a non-zero weight, running the strategy when they fall within its
 * weight. If no pass chooses, a 50-in-100 draw runs a choice by strategy type, and last the
 * close-combat then the ranged weapon is taken if its EN is affordable. Every draw comes from the
 * shared generator, so the count and order of draws shape every later number.
 */
#include "battle/enemy_strategy.hpp"

#include <algorithm>
#include <array>

#include "battle/battle_scene.hpp"
#include "platform/errors.hpp"

namespace {

constexpr std::int32_t strategy_count = 4;

// Byte s of the type's word, read as signed, is the weight of strategy s; plan_enemy_action writes
// that word before enemy_strategy reads it.
std::array<std::int8_t, strategy_count> foe_weights(const BattleContext& context) {
    const std::uint8_t type = context.setup->strategy_type;
    if (type >= context.strategy_weights.size()) platform::throw_array_subscript();
    const std::uint32_t word = context.strategy_weights[type];
    std::array<std::int8_t, strategy_count> weights{};
    for (std::int32_t s = 0; s < strategy_count; ++s)
        weights[static_cast<std::size_t>(s)] = static_cast<std::int8_t>(word >> (8 * s));
    return weights;
}

// Whether `f` lies among the `width` values that start at `c`, counted
// modulo `n`; an empty or negative width holds nothing.
bool in_window(std::int32_t c, std::int32_t f, std::int32_t width, std::int32_t n) {
    // Wrapping window: c = 95, width 10, n = 100 holds 95 to 99 and 0 to 4.
    if (c + width - 1 >= n) return f >= c || f <= c + width - 1 - n;
    return c <= f && f <= c + width - 1;
}

bool choose(const std::optional<StrategyCandidate>& entry, std::int32_t en, EnemyPlan& plan) {
    // A candidate needs EN of at least its cost; a chosen plan attacks target 0.
    if (!entry || en < entry->en_cost) return false;
    plan = EnemyPlan{1, 0, entry->item};
    return true;
}

// Strategies 2 and 3 choose nothing, yet shuffle their steps with draws of
// their own; the draws stay so that the generator moves as the battle's
// numbers expect.
bool run_strategy(BattleContext& context, std::int32_t strategy, const StrategyCandidates& candidates,
                  EnemyPlan& plan) {
    const std::uint8_t type = context.setup->strategy_type;
    switch (strategy) {
        case 0:
            // Type 7 never chooses through strategy 0 or 1, here or in run_by_type, leaving it to
            // the final affordable choice.
            return type != 7 && choose(candidates.close_combat, candidates.en, plan);
        case 1:
            return type != 7 && choose(candidates.ranged, candidates.en, plan);
        case 2:
            // Type 6 steps the generator 4 times, any other type 6 times.
            for (int i = 0; i < (type == 6 ? 4 : 6); ++i) context.random.step();
            return false;
        default:
            for (int i = 0; i < 8; ++i) context.random.step();
            return false;
    }
}

bool run_by_type(BattleContext& context, const StrategyCandidates& candidates, EnemyPlan& plan) {
    switch (context.setup->strategy_type) {
        case 0:
        case 7:
            // Types 0 and 7 try ranged then close combat; types 3 and 6 only step the generator
            // through strategy 3; types past 7 choose nothing.
            return run_strategy(context, 1, candidates, plan) || run_strategy(context, 0, candidates, plan);
        case 1:
        case 4:
            return run_strategy(context, 0, candidates, plan);
        case 2:
        case 5:
            return run_strategy(context, 1, candidates, plan);
        case 3:
        case 6:
            return run_strategy(context, 3, candidates, plan);
        default:
            return false;
    }
}

}  // namespace

void enemy_strategy(BattleContext& context, const StrategyCandidates& candidates, EnemyPlan& plan) {
    const std::array<std::int8_t, strategy_count> weights = foe_weights(context);

    // Highest weight first; a later strategy goes before equal weights, so
    // among equals the higher number leads.
    std::array<std::int32_t, strategy_count> order{};
    // Insertion: the new strategy goes after every placed one of strictly higher weight, which
    // puts it before its equals. Weights {30, 50, 30, 0} give the order 1, 2, 0, 3.
    std::int32_t placed = 0;
    for (std::int32_t s = 0; s < strategy_count; ++s) {
        std::int32_t at = 0;
        while (at < placed && weights[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])] >
                                  weights[static_cast<std::size_t>(s)])
            ++at;
        std::copy_backward(order.begin() + at, order.begin() + placed, order.begin() + placed + 1);
        order[static_cast<std::size_t>(at)] = s;
        ++placed;
    }
    const std::int32_t highest = *std::max_element(weights.begin(), weights.end());

    for (std::int32_t pass = 0; pass < 4; ++pass) {
        // The range shrinks 100, 90, 80, 70 but never below the highest weight, so no width
        // exceeds its range; with a highest weight of 85 the last pass draws modulo 85.
        const std::int32_t n = std::max(100 - 10 * pass, highest);
        for (std::int32_t s : order) {
            const std::int32_t w = weights[static_cast<std::size_t>(s)];
            // Only a zero weight skips its two draws; the window of a tried strategy holds w of
            // the n values.
            if (w == 0) continue;
            const std::int32_t c = context.random.draw_mod(n);
            const std::int32_t f = context.random.draw_mod(n);
            // Strategies 2 and 3 consume further steps here even though they never choose.
            if (in_window(c, f, w, n) && run_strategy(context, s, candidates, plan)) return;
        }
    }

    // Reached only when no pass chose: two more draws decide, with a window of 50 in 100, whether
    // the type's choice is tried.
    const std::int32_t s1 = context.random.draw_mod(100);
    const std::int32_t s2 = context.random.draw_mod(100);
    if (in_window(s1, s2, 50, 100) && run_by_type(context, candidates, plan)) return;

    // If neither weapon is affordable the plan keeps its defaults, kind 0 and target 14.
    if (!choose(candidates.close_combat, candidates.en, plan)) choose(candidates.ranged, candidates.en, plan);
}

EnemyPlan plan_enemy_action(BattleContext& context, std::uint32_t seed, std::int32_t en) {
    const field::BattleSetup& setup = *context.setup;
    // The seed replaces the generator state, so the draws start from the seed alone.
    context.random.state = seed;
    if (setup.strategy_type >= context.strategy_weights.size()) platform::throw_array_subscript();
    std::uint32_t word = 0;
    // Weight s goes into byte s, the layout foe_weights reads back.
    for (std::size_t s = 0; s < 4; ++s)
        word |= static_cast<std::uint32_t>(setup.strategy_weights[s]) << (8 * s);
    context.strategy_weights[setup.strategy_type] = word;

    StrategyCandidates candidates;
    candidates.en = en;
    // The two entries must be of different classes: a second weapon of one class fails the table
    // check.
    for (std::size_t entry = 2; entry <= 3; ++entry) {
        const field::WeaponEntry& weapon = setup.weapons[entry];
        std::optional<StrategyCandidate>& list =
            is_close_combat_class(weapon.weapon_class) ? candidates.close_combat : candidates.ranged;
        require_table(!list.has_value());
        list = StrategyCandidate{weapon.item, weapon.en_cost};
    }

    EnemyPlan plan;
    enemy_strategy(context, candidates, plan);
    // A plan that chose nothing, for instance when neither cost is affordable, fails this check.
    require_table(plan.kind == 1 && plan.target == 0);
    return plan;
}

void plan_opening_action(field::BattleSetup& setup) {
    std::unique_ptr<BattleContext> context = make_battle_context(setup);
    // The foe's EN is read from enemy slot 2.
    const EnemyPlan plan =
        plan_enemy_action(*context, static_cast<std::uint32_t>(battle_start_seed), setup.enemy_units[2].en);
    for (std::size_t entry = 2; entry <= 3; ++entry) {
        if (setup.weapons[entry].item != plan.item) continue;
        // The chosen item is matched against entries 2 and 3; a class below 5 sets the
        // first-action class to 1, any other class to 0.
        setup.first_action_class = setup.weapons[entry].weapon_class < 5 ? 1 : 0;
        return;
    }
}
