/*
 * Searches every combination of party commands for one battle turn. plan_battle_commands branches
 * the current pilot over each usable kit and each affordable weapon against each living enemy.
 * Each branch copies the battle, commits the command and recurses until the copy reaches the
 * playback phase. There the turn result is scored, and a plan scoring above the best so far is
 * copied. search.plan holds the code being tried for each pilot: -3..-1 for a kit, enemy * 10 +
 * weapon slot for an attack.
 */
#include "session/battle_planner.hpp"

#include <algorithm>
#include <limits>

#include "battle/battle_controller.hpp"
#include "battle/battle_scene.hpp"
#include "platform/errors.hpp"

namespace {

constexpr std::uint16_t empty_id = 0xFFFF;
// The phase at which the recursion stops and scores the turn result.
constexpr std::int32_t playback_phase = 3;
// An enemy's target is 6 plus its index; a kit's target is the party member's index 0..2.
constexpr std::uint8_t first_enemy_target = 6;
constexpr std::uint8_t attack_kind = 1;
constexpr std::uint8_t kit_kind = 4;
constexpr std::array<std::uint16_t, 2> kit_items{852, 858};

// Turn-result slots of the three party members as shown after the turn, and
// of the five enemies.
constexpr std::array<std::size_t, 3> party_slots{0, 2, 3};
constexpr std::size_t first_enemy_slot = 4;

// An empty slot counts as dead.
bool alive(const field::UnitStatus& unit) {
    return unit.id != empty_id && unit.hp > 0;
}

// 0 is the leader, 1 the second member, and any other value the guest.
const field::UnitStatus& pilot_unit(const field::BattleSetup& setup, std::int32_t pilot) {
    return pilot == 0 ? setup.leader : pilot == 1 ? setup.member2 : setup.guest;
}

// Scored in 64 bits: hit points come from the game data, which need not keep
// to the game's own limits.
std::int32_t outcome_score(const TurnResult& result) {
    std::int64_t score = 0;
    for (std::size_t slot = 0; slot < 5; ++slot) {
        const field::UnitStatus& enemy = result.units[first_enemy_slot + slot];
        if (alive(enemy)) score -= 3 * std::int64_t{enemy.hp} + 550;
    }
    for (const std::size_t slot : party_slots) {
        const field::UnitStatus& member = result.units[slot];
        if (member.hp > 0) score += std::int64_t{member.hp} + 180;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(score, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void branch(PlanSearch& search, const BattleScene& battle, std::int32_t pilot, std::int32_t code,
            std::uint8_t target, std::uint8_t kind, std::uint16_t item) {
    // The copy lets sibling branches start from the same state; only this pilot's plan entry is
    // overwritten.
    BattleScene copy = battle;
    BattleCommand command;
    command.actor = static_cast<std::uint8_t>(pilot);
    command.target = target;
    command.kind = kind;
    command.item = item;
    copy.pending_command = command;
    search.plan[static_cast<std::size_t>(pilot)] = code;
    commit_command(copy);
    plan_battle_commands(search, copy);
}

}  // namespace

void plan_battle_commands(PlanSearch& search, const BattleScene& battle) {
    if (battle.phase == playback_phase) {
        ++search.leaves;
        const std::int32_t score = outcome_score(battle.turn_result);
        // A strict comparison keeps the first plan found among equal scores.
        if (score > search.best_score) {
            search.best_score = score;
            search.best_plan = search.plan;
        }
        return;
    }

    const std::int32_t pilot = battle.pilot;
    // Guards the three-entry plan and weapon-count arrays.
    if (pilot < 0 || pilot > 2) platform::throw_array_subscript();
    const field::BattleSetup& setup = battle.setup;

    // Kits first: -3 aims at the guest, -2 at the second member, -1 at the
    // leader.
    for (std::int32_t code = -3; code <= -1; ++code) {
        // -3 gives target 2, -2 gives 1 and -1 gives 0. Kit 0 (item 852) is preferred over kit 1
        // (858) whenever both are usable.
        const std::int32_t target = -1 - code;
        const std::int32_t kit = kit_usable_on(battle, 0, target)   ? 0
                                 : kit_usable_on(battle, 1, target) ? 1
                                                                    : -1;
        // A target is skipped when neither kit can be used on it or the chosen kit has none left.
        if (kit < 0 || kits_left(battle, kit) <= 0) continue;
        branch(search, battle, pilot, code, static_cast<std::uint8_t>(target), kit_kind,
               kit_items[static_cast<std::size_t>(kit)]);
    }

    const field::UnitStatus& unit = pilot_unit(setup, pilot);
    const std::int32_t count = setup.weapon_counts[static_cast<std::size_t>(pilot)];
    for (std::int32_t slot = 0; slot < count; ++slot) {
        const field::WeaponEntry& weapon = setup_weapon_entry(setup, pilot, slot);
        // Items 412 to 445 fire only once their hit value is set.
        const bool enabled = weapon.item < 412 || weapon.item > 445 || weapon.hit != 0;
        if (unit.en < weapon.en_cost || !enabled) continue;
        for (std::size_t enemy = 0; enemy < 5; ++enemy) {
            if (!alive(setup.enemy_units[enemy])) continue;
            // For example, enemy 2 with weapon slot 1 gives code 21.
            const std::int32_t code = static_cast<std::int32_t>(enemy) * 10 + slot;
            branch(search, battle, pilot, code, static_cast<std::uint8_t>(first_enemy_target + enemy),
                   attack_kind, weapon.item);
        }
    }
}
