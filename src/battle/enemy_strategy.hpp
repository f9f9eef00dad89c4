#pragma once

#include <cstdint>
#include <optional>

#include "battle/battle_context.hpp"

// One weapon the single foe may choose.
struct StrategyCandidate {
    std::uint16_t item = 0;
    std::uint8_t en_cost = 0;
};

// The foe's choices for one plan: at most one close-combat and one ranged
// weapon, and the EN it has to pay with.
struct StrategyCandidates {
    std::optional<StrategyCandidate> close_combat;
    std::optional<StrategyCandidate> ranged;
    std::int32_t en = 0;
};

// The single foe's next move; a chosen plan is an attack (kind 1) on the
// leader (target 0) with `item`.
struct EnemyPlan {
    std::uint8_t kind = 0;
    std::uint8_t target = 14;
    std::uint16_t item = 0xFFFF;
};

// Plans the single foe's attack from `seed`; the generator state after it is
// left in the context.
EnemyPlan plan_enemy_action(BattleContext& context, std::uint32_t seed, std::int32_t en);
void enemy_strategy(BattleContext& context, const StrategyCandidates& candidates, EnemyPlan& plan);
// The set-up's last step in a single-foe battle: the foe's first move, planned
// from the battle's starting seed, sets the first-action class.
void plan_opening_action(field::BattleSetup& setup);
