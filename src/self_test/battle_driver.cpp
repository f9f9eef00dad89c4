/*
 * Plays a battle through simulated key presses, turn by turn, until it is won or an expected loss
 * is reached. Each turn's commands come from a fixed replay table, a plan search over the battle
 * state, or, for unplanned battles, a repair of the weakest member or else a default attack.
 * smoke_enter_code turns a plan's per-pilot integer into menu keys. A battle-specific seed offset
 * is added before the first turn, and battles listed as expected losses may end in defeat.
 */
#include "self_test/battle_driver.hpp"

#include <fmt/format.h>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/step_engine.hpp"

namespace {

// A unit id of 0xFFFF marks an empty party slot, which repair_target skips.
constexpr std::uint16_t absent_unit = 0xFFFF;

std::int32_t max_hp(const field::BattleSetup& setup, std::int32_t pilot) {
    if (pilot == 0) return setup.leader_max_hp;
    return pilot == 1 ? setup.member2_max_hp : setup.guest_max_hp;
}

// Right moves the item target choice or the enemy cursor one place; a few
// presses reach any place, and a place that never comes up is left as is.
void press_right_until(const SmokeOps& ops, const std::int32_t& place, std::int32_t wanted,
                       std::int32_t most) {
    // `place` is read by reference, so each press's effect on the battle shows in the next test.
    // `most` stops the loop if the wanted value never appears.
    for (std::int32_t i = 0; i < most && place != wanted; ++i) ops.press_key(smoke_key::right);
}

}  // namespace

void smoke_enter_code(const SmokeOps& ops, const BattleScene& battle, std::int32_t code) {
    if (code < 0) {
        // A negative code picks a party member: -1 is member 0 and -3 is member 2. The extra Down
        // is pressed when that member's HP is 0.
        const std::int32_t member = -code - 1;
        smoke_press(ops, {smoke_key::up, smoke_key::enter});
        if (setup_pilot_unit(battle.setup, member).hp == 0) ops.press_key(smoke_key::down);
        ops.press_key(smoke_key::enter);
        press_right_until(ops, battle.target_pilot, member, 3);
        ops.press_key(smoke_key::enter);
        return;
    }
    ops.press_key(smoke_key::enter);
    // For codes from 0 up, the ones digit counts Down presses in the list and the tens digit is
    // the enemy target. For example, 21 presses Down once and aims at target 2.
    for (std::int32_t i = 0; i < code % 10; ++i) ops.press_key(smoke_key::down);
    ops.press_key(smoke_key::enter);
    press_right_until(ops, battle.target_cursor, code / 10, 5);
    ops.press_key(smoke_key::enter);
}

namespace {

// The present member with the lowest hit points below both its maximum and
// 155 and above 0 (the earlier on a tie), or -1.
std::int32_t repair_target(const BattleScene& battle) {
    std::int32_t target = -1;
    std::int32_t lowest = 0;
    for (std::int32_t pilot = 0; pilot < 3; ++pilot) {
        const field::UnitStatus& unit = setup_pilot_unit(battle.setup, pilot);
        if (unit.id == absent_unit) continue;
        // A member qualifies only when 0 < HP < its maximum and HP < 155. Since the comparison is
        // strict `<`, a tie keeps the earlier pilot.
        if (unit.hp <= 0 || unit.hp >= max_hp(battle.setup, pilot) || unit.hp >= 155) continue;
        if (target < 0 || unit.hp < lowest) {
            target = pilot;
            lowest = unit.hp;
        }
    }
    return target;
}

void default_attack(const SmokeOps& ops, const BattleScene& battle) {
    ops.press_key(smoke_key::enter);
    const std::int32_t weapons = battle.setup.weapon_counts.at(static_cast<std::size_t>(battle.pilot));
    // Up and Enter repeat while the list stays in phase 1, at most once per weapon the pilot
    // holds. Phase 2 must be reached, otherwise the test fails.
    for (std::int32_t presses = 0; battle.phase == 1 && presses < weapons; ++presses)
        smoke_press(ops, {smoke_key::up, smoke_key::enter});
    if (battle.phase != 2) smoke_fail("Guardian order");
    ops.press_key(smoke_key::enter);
}

}  // namespace

// clang-format off
const std::array<BattlePlan, smoke_replay_turns> smoke_replay_plans{{
    {20, 0, 20}, {20, 0, 20}, {-3, 0, -3}, {20, 0, 20}, {-3, 0, 20},
    {-3, 0, -3}, {-3, 0, 20}, {-3, 0, -3}, {-3, 0, 20}, {-3, 0, -1},
    {21, 0, 20}, {-3, 0, -1}, {-1, 0, -3}, {-3, 0, -3}, {-3, 0, 20},
    {22, 0, 20}, {-3, 0, -3}, {-3, 0, -3}, {-3, 0, -3}, {-3, 0, -1},
    {-3, 0, -3}, {-3, 0, 20}, {22, 0, -3}, {0, 0, -1}, {-3, 0, 21},
    {21, 0, -3}, {0, 0, -1}, {-3, 0, -1}, {-3, 0, -3}, {-3, 0, 20},
    {20, 0, -3}, {-3, 0, -3}, {22, 0, -3}, {0, 0, -1}, {-3, 0, -1},
    {-3, 0, -3}, {-3, 0, -3}, {-3, 0, -3}, {-3, 0, -3}, {20, 0, -1},
    {0, 0, -1}, {-3, 0, 20}, {-3, 0, -3}, {-3, 0, 20}, {-1, 0, -3},
    {-3, 0, 20}, {-3, 0, -3}, {-3, 0, -3}, {21, 0, 20}, {0, 0, -1},
    {-3, 0, -1}, {21, 0, -3}, {-3, 0, 21}, {-3, 0, -3}, {-3, 0, -3},
    {20, 0, -1}, {-3, 0, -3}, {-3, 0, 20}, {-3, 0, -3}, {-3, 0, -3},
    {21, 0, 20}, {20, 0, 20}, {0, 0, 20},
}};
// clang-format on

std::uint32_t smoke_seed_offset(std::int32_t story_battle_id) {
    // Added to the battle seed before the first turn. 1764 to 1766 share one offset, and unlisted
    // battles add 0.
    const std::int32_t b = story_battle_id;
    if (b >= 1764 && b <= 1766) return 17267250;
    switch (b) {
        case 1467:
        case 1535:
            return 3;
        case 1335:
            return 6;
        case 1329:
            return 552552;
        case 1325:
            return 3039036;
        case 1334:
            return 69069;
        default:
            return 0;
    }
}

bool smoke_planned_battle(std::int32_t story_battle_id, bool stage31_battle) {
    const std::int32_t b = story_battle_id;
    // Battles outside these sets, such as 1330, 1336 or 1348 to 1461, are fought by repairs and
    // default attacks unless flagged for stage 31.
    return stage31_battle || (b >= 1321 && b <= 1329) || (b >= 1331 && b <= 1335) ||
           (b >= 1337 && b <= 1347) || b >= 1462;
}

bool smoke_expected_loss(std::int32_t story_battle_id) {
    const std::int32_t b = story_battle_id;
    return b == 1337 || b == 1338 || b == 1341 || (b >= 1503 && b <= 1508) || b == 1768;
}

void smoke_drive_battle(const SmokeOps& ops, BattleScene& battle, const DriveBattle& drive) {
    const std::int32_t b = drive.story_battle_id;
    // The addition is unsigned so it wraps, and it is made once per drive. Retries that also shift
    // the seed stack their offset on top of this one.
    battle.seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(battle.seed) + smoke_seed_offset(b));
    const bool planned = smoke_planned_battle(b, drive.stage31_battle);
    // A replayed battle is entered by its codes, as a planned one is.
    const bool by_code = planned || drive.replay;

    for (std::int32_t turn = 0; turn < smoke_battle_turns; ++turn) {
        BattlePlan plan{};
        if (drive.replay) {
            if (turn >= smoke_replay_turns) smoke_fail("Onkara replay length");
            plan = smoke_replay_plans[static_cast<std::size_t>(turn)];
        } else if (planned) {
            PlanSearch search;
            plan_battle_commands(search, battle);
            plan = search.best_plan;
        }

        // Up to three inputs, one per acting pilot, stopping early once the battle enters phase 3.
        for (std::int32_t input = 0; input < 3 && battle.phase != 3; ++input) {
            battle_frame_step(battle, 0.2f);
            if (by_code) {
                smoke_enter_code(ops, battle, plan.at(static_cast<std::size_t>(battle.pilot)));
                continue;
            }
            // Only the first input of a turn may repair, and only in a story battle with kits
            // left. Otherwise, and when no member qualifies, the pilot attacks.
            if (input == 0 && b != 0 && kits_left(battle, 0) > 0) {
                const std::int32_t target = repair_target(battle);
                if (target >= 0) {
                    smoke_press(ops, {smoke_key::up, smoke_key::enter, smoke_key::enter});
                    press_right_until(ops, battle.target_pilot, target, 3);
                    ops.press_key(smoke_key::enter);
                    continue;
                }
            }
            default_attack(ops, battle);
        }

        // Plays out the round in 0.1 steps until the phase leaves 3 or the step limit is hit.
        for (std::int32_t step = 0; step < smoke_playback_steps && battle.phase == 3; ++step)
            battle_frame_step(battle, 0.1f);

        const bool defeated = party_defeated(battle);
        // A defeat in phase 4 ends the drive quietly only for listed expected losses; any other
        // defeat, or a phase other than 4, fails with the turn and phase.
        if (smoke_expected_loss(b) && battle.phase == 4 && defeated) {
            ops.press_key(smoke_key::enter);
            return;
        }
        if (battle.phase != 4 || defeated)
            smoke_fail(fmt::format("Contact {} battle round {} step {} lost {}", b, turn, battle.phase,
                                   defeated ? 1 : 0));
        const bool won = battle_won(battle);
        ops.press_key(smoke_key::enter);
        // An unwon round goes on to the next turn. If every turn runs out without a win, the
        // function just returns.
        if (won) return;
    }
}
