/*
 * Drives a battle scene one frame at a time. During phase 3 it plays the turn's resolved actions
 * against scene.clock, firing sound cues as the clock crosses each action's fixed moments and
 * moving to phase 4 after the last one. In any other phase it steps the command ring at 60 steps a
 * second. The shown-status queries rebuild what the screen displays by replaying the actions up to
 * action_index, and reveal each new HP value only once its number moment has passed. Phase 4 reads
 * the turn's final units, and phases other than 3 and 4 read the set-up.
 */
#include "battle/battle_playback.hpp"

#include <algorithm>
#include <cmath>

#include "battle/battle_controller.hpp"
#include "media/game_audio.hpp"
#include "platform/errors.hpp"

namespace {

// Action positions from 6 up are enemies; enemy slot = position - 6, so position 8 is slot 2.
constexpr std::int32_t first_enemy = 6;
constexpr float destroyed_delay = 0.3f;
constexpr float enemy_hp_delay = 0.5f;
constexpr std::int32_t ring_positions = 14;
constexpr std::uint8_t ring_open_steps = 8;
// One ring step needs no more than 14 steps to reach a resting column and 8 to
// open, so more steps than this in one frame change nothing further.
constexpr float most_steps_per_frame = 16.0f;

// Defend and Charge with no item; these get no start cue and leave the focus on the target cursor.
bool is_idle_action(const BattleAction& action) {
    return action.item == 0xFFFF && (action.kind == 4 || action.kind == 5);
}

// Close-combat and counter actions start their cue at 0.33 s, all others at two thirds of a
// second.
float start_cue_time(const BattleAction& action) {
    return action.counter != 0 || action.close_combat != 0 ? 0.33f : 0.6666667f;
}

const BattleAction& current_action(const BattleScene& scene) {
    return platform::checked_at(scene.turn_result.actions, scene.action_index);
}

void play_action(BattleScene& scene, float frame_time) {
    const BattleAction& action = current_action(scene);
    const float before = scene.clock;
    const float after = before + frame_time;
    // A moment fires in the one frame whose interval (before, after] holds it, so a long frame
    // still fires it once and a moment of exactly 0 never fires.
    auto crosses = [&](float moment) { return before < moment && moment <= after; };

    const bool close = is_close_combat(action);
    // The start cue picks 253 for a kit or repair technique, then 293 for close combat, else 270.
    if (!is_idle_action(action) && crosses(start_cue_time(action)))
        play_sound(is_kit_action(action) ? 253 : close ? 293 : 270);
    const float hit = action_hit_time(action);
    // Only damage (a negative amount) plays the hit sound; a target left at 0 HP adds a third cue
    // 0.3 s after the hit.
    if (action.amount < 0 && crosses(hit)) play_sound(close ? 286 : 282);
    if (action.target_hp == 0 && crosses(hit + destroyed_delay)) play_sound(287);

    scene.clock = after;
    const float length = action_length(action);
    // The overshoot carries into the next action: a 1.6 s action at clock 1.55 with a 0.1 s frame
    // moves on with the clock at about 0.05. At most one action is passed per frame.
    if (scene.clock >= length) {
        scene.action_index += 1;
        scene.clock -= length;
        // After the last action the phase becomes 4, so battle_frame_step stops calling
        // play_action.
        if (scene.action_index == scene.turn_result.actions.size()) scene.phase = 4;
    }
}

void step_menu(CommandMenu& menu) {
    // The ring turns one position per step in the slide's direction, wrapping within 0 to 13: from
    // 13 a +1 slide reaches 0.
    if (menu.slide > 0) menu.ring_pos = static_cast<std::uint8_t>((menu.ring_pos + 1) % ring_positions);
    if (menu.slide < 0)
        menu.ring_pos = static_cast<std::uint8_t>((menu.ring_pos + ring_positions - 1) % ring_positions);
    // Positions 0 and 7 are the resting columns, so the slide stops there.
    if (menu.ring_pos == 0 || menu.ring_pos == 7) menu.slide = 0;
    // The slide-in advances one step per ring step and holds at 8.
    menu.open_step = std::min<std::uint8_t>(static_cast<std::uint8_t>(menu.open_step + 1), ring_open_steps);
}

void animate_menu(BattleScene& scene, float frame_time) {
    if (scene.phase == 0 && scene.setup.mode != 0) {
        const bool any_kit = kits_left(scene, 0) > 0 || kits_left(scene, 1) > 0;
        // Only in phase 0 with a non-zero set-up mode: cell 3 is enabled (0) while either
        // kits_left count is positive, otherwise disabled (-1).
        scene.menu.cell_disabled[3] = any_kit ? 0 : -1;
    }
    scene.menu_clock += frame_time * 60.0f;
    // The menu clock counts 1/60 s steps; the negated test also returns early on a NaN clock.
    if (!(scene.menu_clock >= 1.0f)) return;
    // Subtracting the whole steps at once equals subtracting them one by one
    // for every clock a frame can reach.
    const float whole = std::floor(scene.menu_clock);
    // Example: a 0.05 s frame adds 3.0 and runs 3 steps; a clock of 40.3 runs 16 steps and keeps
    // 0.3.
    const int steps = static_cast<int>(std::min(whole, most_steps_per_frame));
    for (int n = 0; n < steps; ++n) step_menu(scene.menu);
    scene.menu_clock -= whole;
}

// Pilots 0, 1 and 2 are the leader, member 2 and the guest, found at units 0, 2 and 3 of the turn
// result.
std::size_t pilot_result_index(std::int32_t pilot) {
    switch (pilot) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            platform::throw_array_subscript();
    }
}

const field::UnitStatus& setup_pilot(const field::BattleSetup& setup, std::int32_t pilot) {
    switch (pilot) {
        case 0:
            return setup.leader;
        case 1:
            return setup.member2;
        case 2:
            return setup.guest;
        default:
            platform::throw_array_subscript();
    }
}

}  // namespace

float action_hit_time(const BattleAction& action) {
    if (action.counter != 0) return 0.50777775f;
    return action.close_combat != 0 ? 0.84f : 1.0f;
}

float action_number_time(const BattleAction& action) {
    // Summed in single precision, as the timing was tuned: the counter's
    // moment is 0.70999999, not 0.71.
    const float shown_after = action.counter != 0 ? 0.20222224f : 0.21f;
    return shown_after + action_hit_time(action);
}

float action_length(const BattleAction& action) {
    if (action.target_hp == 0) return 2.6f;
    if (action.counter != 0) return 1.8f;
    return action.close_combat != 0 ? 1.6f : 2.3f;
}

bool is_close_combat(const BattleAction& action) {
    return action.counter != 0 || action.close_combat != 0;
}

bool is_kit_action(const BattleAction& action) {
    return action.item == 852 || action.item == 858 || action.item == 18 || action.item == 19;
}

void battle_frame_step(BattleScene& scene, float frame_time) {
    if (scene.phase == 3) {
        play_action(scene, frame_time);
    } else {
        animate_menu(scene, frame_time);
    }
}

std::int32_t focused_enemy(const BattleScene& scene) {
    if (scene.phase != 3) return scene.target_cursor;
    const BattleAction& action = current_action(scene);
    if (is_kit_action(action) || is_idle_action(action)) return scene.target_cursor;
    // During an attack the focus follows the enemy involved: an enemy actor at position 7 gives
    // slot 1; otherwise the target's position is used, so 8 gives slot 2.
    return (action.actor >= first_enemy ? action.actor : action.target) - first_enemy;
}

field::UnitStatus shown_member_status(const BattleScene& scene, std::int32_t pilot) {
    const field::UnitStatus& final_state = scene.turn_result.units[pilot_result_index(pilot)];
    if (scene.phase == 4) return final_state;
    field::UnitStatus shown = setup_pilot(scene.setup, pilot);
    if (scene.phase != 3) return shown;
    // Replays actions 0 to action_index inclusive; the pilot number is compared directly with each
    // action's actor and target positions.
    for (std::size_t n = 0; n <= scene.action_index; ++n) {
        const BattleAction& action = platform::checked_at(scene.turn_result.actions, n);
        if (action.actor == pilot) {
            // EN follows every action of this pilot from the moment it starts; items 18 and 19
            // jump TP straight to its final value.
            shown.en = action.level;
            if (action.item == 18 || action.item == 19) shown.tp = final_state.tp;
        }
        const bool current = n == scene.action_index;
        // Earlier actions always apply; the current one updates HP only from its number moment,
        // about 0.21 + 0.84 = 1.05 s for close combat.
        if (action.target == pilot && (!current || scene.clock >= action_number_time(action)))
            shown.hp = action.target_hp;
    }
    return shown;
}

std::int32_t enemy_hp_shown(const BattleScene& scene, std::int32_t slot) {
    // Slots 0 to 4 map to units 4 to 8 of the turn result and to the set-up's enemy units.
    if (slot < 0 || slot > 4) platform::throw_array_subscript();
    const std::size_t s = static_cast<std::size_t>(slot);
    if (scene.phase == 4) return scene.turn_result.units[4 + s].hp;
    std::int32_t hp = scene.setup.enemy_units[s].hp;
    if (scene.phase != 3) return hp;
    for (std::size_t n = 0; n <= scene.action_index; ++n) {
        const BattleAction& action = platform::checked_at(scene.turn_result.actions, n);
        const bool current = n == scene.action_index;
        // Enemy HP lags the number by another 0.5 s: a ranged hit shows at 1.21 + 0.5 = 1.71 s.
        if (action.target == slot + first_enemy &&
            (!current || scene.clock >= action_number_time(action) + enemy_hp_delay))
            hp = action.target_hp;
    }
    return hp;
}
