#pragma once

#include <cstdint>

#include "battle/battle_records.hpp"
#include "battle/battle_scene.hpp"
#include "field/battle_setup.hpp"

// Resets `scene` for a new battle of `setup`, fought from `seed`.
void reset_battle_scene(BattleScene& scene, const field::BattleSetup& setup, std::uint32_t seed,
                        bool formation_allowed);

// One input step. True when the finished battle is confirmed, or when cancel
// backs out of turn 0 before anyone has chosen.
bool battle_input(BattleScene& scene, std::uint16_t pad);
void move_command_menu(CommandMenu& menu, std::uint16_t pad);
void commit_command(BattleScene& scene);
void reset_command_menu(BattleScene& scene);
void cycle_target(BattleScene& scene, std::int32_t step);

bool battle_won(const BattleScene& scene);
bool party_defeated(const BattleScene& scene);
// Kit 0 is the Repair Kit, 1 the Regeneration Kit.
std::int32_t kits_left(const BattleScene& scene, std::int32_t kit);
bool kit_usable_on(const BattleScene& scene, std::int32_t kit, std::int32_t pilot);
const field::WeaponEntry& setup_weapon_entry(const field::BattleSetup& setup, std::int32_t pilot,
                                             std::int32_t slot);
bool has_second_member(const field::BattleSetup& setup);
// The set-up's unit of pilot 0 (the leader), 1 (Drusk) or 2 (the guest);
// another pilot raises "invalid array<T, N> subscript".
const field::UnitStatus& setup_pilot_unit(const field::BattleSetup& setup, std::int32_t pilot);
