#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "field/battle_setup.hpp"

// The records one turn of a battle passes between the controller and the
// rules: the orders going in, the resolved actions and unit states coming out.

// One unit's order for the turn. A default command is the empty one (actor
// 0xFF); the byte after the target is always 0xFF and the ten after it zero,
// which the turn check relies on.
struct BattleCommand {
    std::uint8_t actor = 0xFF;  // position; 0xFF = no command
    std::uint8_t target = 0xFF;
    std::uint8_t marker = 0xFF;
    std::array<std::uint8_t, 10> reserved{};
    std::uint8_t kind = 0xFF;  // 1 attack, 2 repair technique, 4 kit, 5 Defend, 6 Charge
    std::uint16_t item = 0xFFFF;
    std::uint16_t extra = 0xFFFF;  // never read by the rules

    bool operator==(const BattleCommand&) const = default;
};

// One resolved action, in play order.
struct BattleAction {
    std::uint8_t actor = 0;
    std::uint8_t target = 0;
    std::uint8_t kind = 0;   // an attack's outcome code, 4 Defend, 5 Charge, 0 technique or kit
    std::uint8_t level = 0;  // the actor's EN after the action
    std::uint16_t item = 0xFFFF;
    std::int32_t amount = 0;  // negative: damage; positive: HP restored
    std::int32_t target_hp = 0;
    std::uint8_t counter = 0;
    std::uint8_t close_combat = 0;
    std::string label;

    bool operator==(const BattleAction&) const = default;
};

// What a turn leaves behind: the timeline the controller plays back and the
// unit states it writes back into its set-up.
struct TurnResult {
    std::vector<BattleAction> actions;
    std::int32_t next_seed = 0;
    std::int32_t plan_state = 0;  // the generator after the single foe's plan; 0 with several enemies
    std::int32_t start_seed = 0;
    std::int32_t actor_speed = 0;   // of the first command's actor
    std::int32_t target_speed = 0;  // of the first command's target
    std::int32_t repair_kits_used = 0;
    std::int32_t regen_kits_used = 0;
    // [0] leader, [1] the focused enemy, [2] member 2, [3] guest, [4..8]
    // enemy slots 0 to 4.
    std::array<field::UnitStatus, 9> units{};

    bool operator==(const TurnResult&) const = default;
};
