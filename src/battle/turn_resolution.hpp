#pragma once

#include <array>
#include <cstdint>

#include "battle/battle_context.hpp"

using TurnCommands = std::array<BattleCommand, 12>;
using TurnOrder = std::array<std::uint8_t, position_count>;

// The weapon an attack names. In single-foe battles the controller marks some
// attacks with bit 15; the rules look the weapon up without the mark.
inline std::uint16_t weapon_item(std::uint16_t item) {
    return static_cast<std::uint16_t>(item & 0x7FFF);
}

// Resolves one whole turn from `seed`: the pilots' three commands (actor 0xFF
// for none), the enemies' own commands, the acting order, every action and
// the EN regained at its end.
TurnResult resolve_turn(BattleContext& context, const BattleCommand& command0, std::uint32_t seed,
                        const BattleCommand& command1, const BattleCommand& command2);
TurnOrder turn_order(BattleContext& context, const TurnCommands& commands);
std::int32_t resolve_actions(BattleContext& context, const TurnCommands& commands);

std::int32_t speed_of(const BattleContext& context, std::int32_t position);
std::int32_t close_combat_power(const BattleContext& context, std::int32_t position, std::uint16_t item);
std::int32_t ranged_power(const BattleContext& context, std::int32_t position, std::uint16_t item);
// Returns 1 for a critical hit, else 0; `amount` gets the damage (0 or less).
std::int32_t attack_damage(BattleContext& context, std::int32_t attacker, std::int32_t target,
                           std::uint16_t item, std::int32_t& amount);

// The percent chance that `target` evades an attack of `actor`: 10 for each
// whole time the target is as fast, less 10, within 0 to 50.
std::int32_t evade_chance(const BattleContext& context, std::int32_t actor, std::int32_t target);
// The damage a target takes: halved toward zero when it Defends, never more
// than 9999.
std::int32_t damage_taken(std::int32_t amount, bool defending);

// A unit's weapons as counter-attack candidates: flag 0 marks one it may
// counter with.
struct CounterWeapons {
    std::int32_t count = 0;
    std::array<std::uint16_t, 6> items{};
    std::array<std::uint16_t, 6> flags{};
};
CounterWeapons counter_weapons(const BattleContext& context, std::int32_t position);

// Carries out an attack or counter-attack (command kind 1). Returns the
// position it struck, or 0xFF when it made no action.
std::uint8_t attack(BattleContext& context, const BattleCommand& command, ActionRecord& record, bool counter);
