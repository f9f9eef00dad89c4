#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "battle/battle_random.hpp"
#include "battle/battle_records.hpp"
#include "field/battle_setup.hpp"

// Battle positions: 0 leader, 1 member 2, 2 guest; 3-5 exist in every table
// but never hold a unit; 6-10 are enemy slots 0-4 (the single foe stands at 8).
inline constexpr std::int32_t position_count = 11;
inline constexpr std::int32_t first_enemy_position = 6;
inline constexpr std::int32_t single_foe_position = 8;
inline constexpr std::uint8_t no_position = 0xFF;

inline bool is_pilot_position(std::int32_t position) {
    return position >= 0 && position <= 2;
}
inline bool is_enemy_position(std::int32_t position) {
    return position >= first_enemy_position && position < position_count;
}

// One party unit of the context and the maximum-HP entry it reads.
struct PartyRecord {
    field::UnitStatus unit;
    std::uint8_t max_hp_index = 0;
};

// What the rules need of a weapon entry while a turn runs.
struct TurnWeapon {
    std::int16_t power = 0;
    std::uint8_t critical = 0;
    std::uint8_t weapon_class = 0;
};

// One acting unit of the turn: whom it aimed at, the outcome it left on each
// position and how many counter-attacks it drew.
struct ActionRecord {
    std::uint8_t actor = no_position;
    std::uint8_t target = no_position;
    std::array<std::uint8_t, position_count> outcome{};
    std::uint8_t counters = 0;
};

inline constexpr std::size_t max_turn_actions = 8;

// The scratch state of one turn, built from a set-up, resolved once and
// thrown away; only the unit states of its result carry over. It is large, so
// it lives on the heap (`make_battle_context`).
struct BattleContext {
    explicit BattleContext(const field::BattleSetup& setup);

    std::array<std::uint32_t, 8> strategy_weights{};  // four weight bytes per strategy type
    BattleRandom random;
    std::array<std::uint16_t, 983> weapon_index{};  // item id -> weapon entry
    std::array<TurnWeapon, 20> weapons{};
    std::array<PartyRecord, 6> party{};
    std::array<field::UnitStatus, 5> enemies{};
    std::array<std::uint8_t, 6> party_record{};  // party position -> record, 0xFF none
    std::array<std::int32_t, position_count> max_hp{};
    std::array<std::uint8_t, 270> enemy_slot{};  // enemy id -> slot
    std::array<std::uint8_t, 5> enemy_en_cap{};
    std::array<std::uint8_t, position_count> defending{};
    std::array<BattleCommand, 12> commands{};
    std::array<ActionRecord, max_turn_actions> actions{};
    std::size_t action_count = 0;
    const field::BattleSetup* setup = nullptr;
    TurnResult result;
};

std::unique_ptr<BattleContext> make_battle_context(const field::BattleSetup& setup);

// Weapon classes 0-4, 27, 28 and 35 fight at close range; every other class
// is ranged.
bool is_close_combat_class(std::uint8_t weapon_class);

// Raises the battle area's error when `condition` is false.
void require_table(bool condition);

bool is_single_foe(const BattleContext& context);

// The unit at a position; null when the position is absent or invalid.
field::UnitStatus* find_unit(BattleContext& context, std::int32_t position);
const field::UnitStatus* find_unit(const BattleContext& context, std::int32_t position);

const field::StatBlock& stat_block(const BattleContext& context, std::int32_t position);
field::UnitStatus& position_status(BattleContext& context, std::int32_t position);
std::int32_t position_hp(const BattleContext& context, std::int32_t position);
std::int32_t position_max_hp(const BattleContext& context, std::int32_t position);
std::int32_t change_hp(BattleContext& context, std::int32_t position, std::int32_t delta);
std::int32_t knock_out(BattleContext& context, std::int32_t position, std::int32_t code);
std::int32_t position_has_flag(const BattleContext& context, std::int32_t position, std::int32_t n);
std::int32_t position_has_status(const BattleContext& context, std::int32_t position, std::int32_t n);
std::int32_t charge_cap(const BattleContext& context, std::int32_t position);
std::int32_t can_act(const BattleContext& context, std::int32_t position);
void log_action(BattleContext& context, BattleAction&& action);

// The rules self-test: raises the battle area's error unless the position
// rules hold on a context built from `setup` (enemy slot 0 empty, slot 1
// present, no guest).
void check_battle_rules(const field::BattleSetup& setup);
