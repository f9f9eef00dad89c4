/*
 * Turns pad input into the battle's command choices through a small state machine keyed by
 * scene.phase: 0 is the command menu, 1 the weapon list, 2 enemy targeting, 4 the finished-turn
 * wait, 5 and 6 the kit list and kit target, 7 and 8 the technique list and technique target;
 * battle_input ignores any other phase, including 3. Each pilot builds scene.pending_command in
 * turn. commit_command parks it in scene.stored and hands the menu to the next standing pilot;
 * once nobody is left, it resolves the turn from a throwaway BattleContext and sets phase 3. After
 * a turn, start_next_turn copies the result's units back into scene.setup, which is also what
 * every later menu check reads. In a single-foe battle (setup mode 0), the shortcut keys, cursor
 * memory and extra menu cells are not used.
 */
#include "battle/battle_controller.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "battle/battle_context.hpp"
#include "battle/enemy_strategy.hpp"
#include "battle/turn_resolution.hpp"
#include "media/game_audio.hpp"
#include "platform/errors.hpp"
#include "settings/option_tables.hpp"
#include "settings/pad_bits.hpp"

namespace {

// A unit or enemy slot whose id is 0xFFFF is empty; every presence test below compares against
// this.
constexpr std::uint16_t empty_id = 0xFFFF;
constexpr std::int32_t sound_moved = 252;
constexpr std::int32_t sound_accepted = 253;
constexpr std::int32_t sound_back = 254;
constexpr std::int32_t sound_refused = 255;
constexpr std::uint32_t up_or_left = pad::up | pad::left;
// The three battle shortcut keys of phase 0 (Tab, q, e).
constexpr std::array<std::uint32_t, 4> shortcut_keys{0, 0x80, 0x04, 0x08};
// While any of these bits is down, move_command_menu ignores confirm, cancel and the extra button,
// because shortcut presses are handled by shortcut_cell instead.
constexpr std::uint32_t shortcut_bits = 0x80 | 0x04 | 0x08;
// A pad bit no key makes; the ring reports it as result 3.
constexpr std::uint32_t extra_button = 0x10;
// The menu has two columns of four entries, and a cell number is column * 4 + entry: column 1,
// entry 2 is cell 6.
constexpr std::int32_t cell_count = 8;

// Options 1 to 3 bind the Defend, Charge and formation shortcuts; option 4
// keeps each pilot's cursor from one turn to the next.
constexpr std::size_t defend_shortcut_option = 1;
constexpr std::size_t cursor_memory_option = 4;

BattleCommand empty_command() {
    return BattleCommand{};
}

// The pilot's order under construction: an empty command with the pilot as
// actor and the given target, kind and item.
BattleCommand& set_pending(BattleScene& scene, std::int32_t target, std::int32_t kind, std::uint16_t item) {
    // The whole command is cleared first, so extra, marker and any other field from an earlier
    // choice cannot leak into the new order.
    BattleCommand& command = scene.pending_command;
    command = empty_command();
    command.actor = static_cast<std::uint8_t>(scene.pilot);
    command.target = static_cast<std::uint8_t>(target);
    command.kind = static_cast<std::uint8_t>(kind);
    command.item = item;
    return command;
}

// A command counts as empty, or as a free stored slot, when its actor is no_position.
bool is_empty(const BattleCommand& command) {
    return command.actor == no_position;
}

// Setup mode 0 is the single-foe battle, whose foe sits in enemy_units[2] and in turn result unit
// 1.
bool single_foe(const BattleScene& scene) {
    return scene.setup.mode == 0;
}

// Any pilot outside 0 to 2 raises an error here, so every lookup keyed by pilot goes through this
// bounds check.
std::size_t pilot_index(std::int32_t pilot) {
    if (pilot < 0 || pilot > 2) platform::throw_array_subscript();
    return static_cast<std::size_t>(pilot);
}

// The maximum HP comes from the set-up's per-pilot fields, not from the unit record, so
// kit_usable_on compares against these values.
std::int32_t pilot_max_hp(const field::BattleSetup& setup, std::int32_t pilot) {
    switch (pilot_index(pilot)) {
        case 0:
            return setup.leader_max_hp;
        case 1:
            return setup.member2_max_hp;
        default:
            return setup.guest_max_hp;
    }
}

// Standing means present and above 0 HP; reset_battle_scene and commit_command use this to decide
// who chooses next.
bool pilot_standing(const field::BattleSetup& setup, std::int32_t pilot) {
    const field::UnitStatus& unit = setup_pilot_unit(setup, pilot);
    return unit.id != empty_id && unit.hp > 0;
}

std::int32_t option(std::size_t index) {
    return g_option_tables.current[index];
}

bool cursor_memory_on() {
    return option(cursor_memory_option) != 0;
}

std::size_t cell_index(std::int32_t cell) {
    if (cell < 0 || cell >= cell_count) platform::throw_array_subscript();
    return static_cast<std::size_t>(cell);
}

// cell_disabled holds 0 for an enabled cell and -1 for a disabled one.
void set_cell(CommandMenu& menu, std::int32_t cell, bool enabled) {
    menu.cell_disabled[cell_index(cell)] = enabled ? 0 : -1;
}

bool cell_enabled(const CommandMenu& menu, std::int32_t cell) {
    return menu.cell_disabled[cell_index(cell)] == 0;
}

// Formation is offered only when the battle allows it, on the first turn, and before any pilot has
// stored an order.
bool formation_open(const BattleScene& scene) {
    return scene.formation_allowed != 0 && scene.turn == 0 && is_empty(scene.stored[0]);
}

// The pilot index that follows `from` in steps of `step`, passing over absent
// pilots; after three steps it stops wherever it is.
std::int32_t step_target_pilot(const field::BattleSetup& setup, std::int32_t from, std::int32_t step) {
    // A step of 2 is the same as one step back modulo 3, and a step of 4 the same as one forward;
    // from 0 with step 2 the loop tries 2, then 1 if the guest is absent. With every pilot absent,
    // three single steps come back to `from`.
    std::int32_t pilot = from;
    for (int tries = 0; tries < 3; ++tries) {
        pilot = ((pilot + step) % 3 + 3) % 3;
        if (setup_pilot_unit(setup, pilot).id != empty_id) break;
    }
    return pilot;
}

// The double modulo keeps a negative step in range: with n 4, cursor 0 and step -1, the result is
// ((-1) % 4 + 4) % 4 = 3. An empty list leaves the cursor where it was.
std::int32_t next_list_cursor(std::int32_t cursor, std::int32_t n, std::int32_t step) {
    if (n <= 0) return cursor;
    return ((cursor + step) % n + n) % n;
}

const std::vector<field::TechniqueEntry>& pilot_techniques(const BattleScene& scene) {
    return scene.setup.techniques[pilot_index(scene.pilot)];
}

// The three shortcut keys of phase 0; an option value selects none or one of
// the pad bits 0x80, 0x04 and 0x08.
std::int32_t shortcut_cell(std::uint16_t pad) {
    // An option value of 0 selects key 0, which means unbound, so a pad of 0 must be turned away
    // here or it would match every unbound shortcut. Options 1, 2 and 3 give cells 4, 5 and 6; an
    // option value above 3 raises the subscript error.
    if (pad == 0) return -1;
    for (std::size_t n = 0; n < 3; ++n) {
        const std::size_t value = static_cast<std::size_t>(option(defend_shortcut_option + n));
        if (value >= shortcut_keys.size()) platform::throw_array_subscript();
        if (pad == shortcut_keys[value]) return 4 + static_cast<std::int32_t>(n);
    }
    return -1;
}

// This only ever enables cell 3, when either kit still has one left after the stored orders;
// reset_command_menu is what disables it.
void refresh_item_cell(BattleScene& scene) {
    if (kits_left(scene, 0) > 0 || kits_left(scene, 1) > 0) set_cell(scene.menu, 3, true);
}

bool phase_command_menu(BattleScene& scene, std::uint16_t pad) {
    if (pad == pad::cancel) {
        // With nothing stored, cancel leaves the battle on turn 0 and is ignored on later turns.
        if (is_empty(scene.stored[0])) return scene.turn == 0;
        // Cancel undoes the latest stored order, stored[1] if it is filled and otherwise
        // stored[0], and gives the menu back to the pilot who gave that order.
        BattleCommand& last = is_empty(scene.stored[1]) ? scene.stored[0] : scene.stored[1];
        scene.pilot = last.actor;
        scene.pending_command = empty_command();
        last = empty_command();
        reset_command_menu(scene);
        return false;
    }

    CommandMenu& menu = scene.menu;
    // In a multi-enemy battle, cells 4 to 6 are re-checked on every input, and a bound shortcut
    // picks its cell at once without moving the cursor.
    if (!single_foe(scene)) {
        refresh_item_cell(scene);
        set_cell(menu, 4, true);
        set_cell(menu, 5, true);
        set_cell(menu, 6, formation_open(scene));
        const std::int32_t cell = shortcut_cell(pad);
        if (cell >= 0) {
            if (!cell_enabled(menu, cell)) {
                play_sound(sound_refused);
                return false;
            }
            menu.selected_cell = static_cast<std::uint8_t>(cell);
            menu.result = 1;
            play_sound(sound_accepted);
        } else {
            move_command_menu(menu, pad);
        }
    } else {
        move_command_menu(menu, pad);
    }

    if (menu.result != 1) {
        // Until something is chosen, selected_cell follows the cursor.
        menu.selected_cell = static_cast<std::uint8_t>(menu.column * 4 + menu.entry);
        return false;
    }
    switch (menu.selected_cell) {
        case 4:
        case 5: {
            // Cells 4 and 5 become command kinds 5 and 6, aimed at the pilot itself with no item,
            // and are committed without any further phase.
            set_pending(scene, scene.pilot, menu.selected_cell + 1, 0xFFFF);
            commit_command(scene);
            return false;
        }
        case 2:
            // With no techniques the technique cell does nothing.
            if (!pilot_techniques(scene).empty()) {
                scene.list_cursor = 0;
                scene.phase = 7;
            }
            return false;
        case 3:
            scene.list_cursor = 0;
            scene.phase = 5;
            return false;
        case 0:
            if (!single_foe(scene) && cursor_memory_on()) {
                const std::size_t p = pilot_index(scene.pilot);
                // The remembered weapon slot is clamped to the pilot's current weapon count: a
                // last slot of 4 with three weapons gives cursor 2.
                scene.list_cursor = std::min(scene.last_weapon[p], scene.setup.weapon_counts[p] - 1);
            }
            scene.phase = 1;
            return false;
        // Any other cell leaves the phase unchanged.
        default:
            return false;
    }
}

bool phase_weapon_list(BattleScene& scene, std::uint16_t pad) {
    const std::int32_t n = scene.setup.weapon_counts[pilot_index(scene.pilot)];
    if (pad == pad::cancel) {
        scene.phase = 0;
        // Setting the result back to -1 lets move_command_menu pick a cell again; it would
        // otherwise still hold the 1 from choosing Attack.
        scene.menu.result = -1;
    } else if (pad == pad::up || pad == pad::down) {
        scene.list_cursor = next_list_cursor(scene.list_cursor, n, pad == pad::up ? -1 : 1);
    } else if (pad == pad::confirm) {
        const field::WeaponEntry& weapon = setup_weapon_entry(scene.setup, scene.pilot, scene.list_cursor);
        // An item from 412 to 445 with a hit value of 0 is refused, just like a weapon whose EN
        // cost exceeds the pilot's current EN.
        const bool dud = weapon.item >= 412 && weapon.item <= 445 && weapon.hit == 0;
        if (weapon.en_cost > setup_pilot_unit(scene.setup, scene.pilot).en || dud) {
            play_sound(sound_refused);
            return false;
        }
        // Attack orders are kind 1; the target stays no_position until phase 2 chooses one.
        BattleCommand& command = set_pending(scene, no_position, 1, weapon.item);
        command.extra = 0x00FF;
        // In a single-foe battle an attack with a weapon worn on a kind-4
        // slot carries bit 15; the rules read the weapon without it.
        if (single_foe(scene) && (scene.list_cursor == 0 || scene.list_cursor == 1) &&
            scene.setup.labels[static_cast<std::size_t>(scene.list_cursor)].slot_kind == 4)
            command.item = static_cast<std::uint16_t>(command.item | 0x8000);
        scene.phase = 2;
    }
    return false;
}

bool phase_target(BattleScene& scene, std::uint16_t pad) {
    if ((pad & pad::directions) != 0) {
        // In a single-foe battle the directions do nothing, so the target stays where
        // reset_battle_scene or start_next_turn left it.
        if (!single_foe(scene)) {
            cycle_target(scene, (pad & up_or_left) != 0 ? -1 : 1);
            play_sound(sound_moved);
        }
        return false;
    }
    if (pad == pad::cancel) {
        scene.pending_command = empty_command();
        // Cancel drops the pending attack and returns to the weapon list, keeping the list cursor.
        scene.phase = 1;
    } else if (pad == pad::confirm) {
        if (scene.target_cursor < 0 || scene.target_cursor > 4) platform::throw_array_subscript();
        if (scene.setup.enemy_units[static_cast<std::size_t>(scene.target_cursor)].id == empty_id)
            return false;
        // Enemy slot n becomes battle position n + 6; slot 2 gives 8, the single foe's position.
        scene.pending_command.target = static_cast<std::uint8_t>(scene.target_cursor + first_enemy_position);
        scene.pending_command.marker = 0xFF;
        commit_command(scene);
    }
    return false;
}

bool phase_item_list(BattleScene& scene, std::uint16_t pad) {
    if (pad == pad::cancel) {
        scene.phase = 0;
        reset_command_menu(scene);
        play_sound(sound_back);
    } else if ((pad & pad::directions) != 0) {
        // The list has exactly two kits, so any direction toggles the cursor between 0 and 1.
        scene.list_cursor ^= 1;
        play_sound(sound_moved);
    } else if (pad == pad::confirm) {
        const std::int32_t kit = scene.list_cursor;
        // The suggested target is the first pilot the kit can be used on, falling back to 2; the
        // check below then refuses the kit if the pilot chosen this way cannot take it either.
        scene.target_pilot = kit_usable_on(scene, kit, 0) ? 0 : kit_usable_on(scene, kit, 1) ? 1 : 2;
        if (kits_left(scene, kit) > 0 && kit_usable_on(scene, kit, scene.target_pilot)) {
            scene.phase = 6;
            play_sound(sound_accepted);
        } else {
            play_sound(sound_refused);
        }
    }
    return false;
}

bool phase_kit_target(BattleScene& scene, std::uint16_t pad) {
    if (pad == pad::cancel) {
        scene.phase = 5;
        play_sound(sound_back);
    } else if ((pad & pad::directions) != 0) {
        scene.target_pilot =
            step_target_pilot(scene.setup, scene.target_pilot, (pad & up_or_left) != 0 ? 2 : 1);
        play_sound(sound_moved);
    } else if (pad == pad::confirm) {
        if (!kit_usable_on(scene, scene.list_cursor, scene.target_pilot)) {
            play_sound(sound_refused);
            return false;
        }
        // Kit orders are kind 4, with item 858 for kit 1 and 852 for kit 0, the same item numbers
        // kits_left counts.
        set_pending(scene, scene.target_pilot, 4, scene.list_cursor == 1 ? 858 : 852);
        commit_command(scene);
        play_sound(sound_accepted);
    }
    return false;
}

// The technique under the list cursor, when the pilot can pay for it.
const field::TechniqueEntry* affordable_technique(const BattleScene& scene) {
    // checked_at bounds the list cursor against the pilot's technique list.
    const field::TechniqueEntry& technique =
        platform::checked_at(pilot_techniques(scene), static_cast<std::size_t>(scene.list_cursor));
    const field::UnitStatus& unit = setup_pilot_unit(scene.setup, scene.pilot);
    // A pilot with no EN cannot use any technique, whatever its TP.
    if (unit.en == 0 || unit.tp < technique.tp_cost) return nullptr;
    return &technique;
}

bool phase_technique_list(BattleScene& scene, std::uint16_t pad) {
    if (pad == pad::cancel) {
        scene.phase = 0;
        reset_command_menu(scene);
        play_sound(sound_back);
    } else if ((pad & pad::directions) != 0) {
        const std::int32_t n = static_cast<std::int32_t>(pilot_techniques(scene).size());
        scene.list_cursor = next_list_cursor(scene.list_cursor, n, (pad & up_or_left) != 0 ? -1 : 1);
        play_sound(sound_moved);
    } else if (pad == pad::confirm) {
        if (affordable_technique(scene) == nullptr) {
            play_sound(sound_refused);
            return false;
        }
        // Technique targeting starts on the pilot itself.
        scene.target_pilot = scene.pilot;
        scene.phase = 8;
        play_sound(sound_accepted);
    }
    return false;
}

bool phase_technique_target(BattleScene& scene, std::uint16_t pad) {
    if (pad == pad::cancel) {
        scene.phase = 7;
        play_sound(sound_back);
    } else if ((pad & pad::directions) != 0) {
        scene.target_pilot =
            step_target_pilot(scene.setup, scene.target_pilot, (pad & up_or_left) != 0 ? 2 : 4);
        play_sound(sound_moved);
    } else if (pad == pad::confirm) {
        const field::TechniqueEntry* technique = affordable_technique(scene);
        // A technique cannot target a pilot at 0 HP.
        if (technique == nullptr || setup_pilot_unit(scene.setup, scene.target_pilot).hp == 0) {
            play_sound(sound_refused);
            return false;
        }
        // Technique orders are kind 2 and carry the technique id as their item.
        set_pending(scene, scene.target_pilot, 2, static_cast<std::uint16_t>(technique->id));
        commit_command(scene);
        play_sound(sound_accepted);
    }
    return false;
}

// Turn result units are laid out as 0 leader, 1 single foe, 2 second member, 3 guest, and 4 to 8
// enemy slots 0 to 4; an absent member or guest does not count, whatever its HP.
bool pilot_alive_after_turn(const BattleScene& scene) {
    const auto& units = scene.turn_result.units;
    return units[0].hp > 0 || (scene.setup.member2.id != empty_id && units[2].hp > 0) ||
           (scene.setup.guest.id != empty_id && units[3].hp > 0);
}

bool enemies_down_after_turn(const BattleScene& scene) {
    const auto& units = scene.turn_result.units;
    // A single-foe battle checks only unit 1; otherwise every present enemy must be at 0 HP, and
    // empty slots are skipped.
    if (single_foe(scene)) return units[1].hp == 0;
    for (std::size_t slot = 0; slot < 5; ++slot)
        if (units[4 + slot].id != empty_id && units[4 + slot].hp > 0) return false;
    return true;
}

void start_next_turn(BattleScene& scene) {
    const TurnResult& result = scene.turn_result;
    field::BattleSetup& setup = scene.setup;
    setup.member2 = result.units[2];
    setup.guest = result.units[3];
    // The first chooser of the next turn is the leader, then the second member, and otherwise the
    // guest, with no check that the guest is still standing.
    scene.pilot = result.units[0].hp != 0 ? 0 : result.units[2].hp != 0 ? 1 : 2;
    scene.stored = {empty_command(), empty_command()};
    setup.leader = result.units[0];
    if (!single_foe(scene)) {
        for (std::size_t slot = 0; slot < 5; ++slot) setup.enemy_units[slot] = result.units[4 + slot];
        if (scene.target_cursor < 0 || scene.target_cursor > 4) platform::throw_array_subscript();
        // If the targeted enemy fell, the cursor moves forward to the next live one.
        if (setup.enemy_units[static_cast<std::size_t>(scene.target_cursor)].hp == 0) cycle_target(scene, 1);
        scene.seed = result.next_seed;
    } else {
        setup.enemy_units[2] = result.units[1];
        BattleRandom random{static_cast<std::uint32_t>(result.next_seed)};
        // The seed advances 16 steps after a turn that logged four actions and 18 after any other.
        for (int n = 0; n < (result.actions.size() == 4 ? 16 : 18); ++n) random.step();
        scene.seed = static_cast<std::int32_t>(random.state);
        // A context is built from the updated set-up only so the enemy's next action can be
        // planned; it is freed when this block ends.
        std::unique_ptr<BattleContext> context = make_battle_context(setup);
        const EnemyPlan plan = plan_enemy_action(*context, random.state, result.units[1].en);
        // The set-up's first_action_class is 1 exactly when the planned item is 550.
        setup.first_action_class = plan.item == 550 ? 1 : 0;
    }
    scene.turn += 1;
    scene.pending_command = empty_command();
    reset_command_menu(scene);
    scene.phase = 0;
}

bool phase_turn_over(BattleScene& scene, std::uint16_t pad) {
    if (pad != pad::confirm && pad != pad::cancel) return false;
    // The battle ends on a win, or on the whole party falling; any other outcome starts the next
    // turn.
    if (pilot_alive_after_turn(scene) && enemies_down_after_turn(scene)) return true;
    if (party_defeated(scene)) return true;
    start_next_turn(scene);
    return false;
}

}  // namespace

void reset_battle_scene(BattleScene& scene, const field::BattleSetup& setup, std::uint32_t seed,
                        bool formation_allowed) {
    scene = BattleScene{};
    scene.setup = setup;
    scene.pilot = -1;
    // The first standing pilot chooses first; if none stands, the pilot stays -1 and
    // reset_command_menu skips its per-pilot cells.
    for (std::int32_t pilot = 0; pilot <= 2 && scene.pilot < 0; ++pilot)
        if (pilot_standing(setup, pilot)) scene.pilot = pilot;
    scene.formation_allowed = formation_allowed ? 1 : 0;
    scene.seed = static_cast<std::int32_t>(seed);
    // Starting at 4 means the forward cycle checks slot 0 first: with slot 0 empty and slot 1
    // alive, the cursor lands on 1.
    scene.target_cursor = 4;
    cycle_target(scene, 1);
    reset_command_menu(scene);
}

bool battle_input(BattleScene& scene, std::uint16_t pad) {
    // The handlers of phases 1, 2 and 4 play no confirm or cancel sounds of their own, so those
    // sounds are played here, along with the weapon list's up/down sound.
    if (scene.phase == 1 || scene.phase == 2 || scene.phase == 4) {
        if (pad == pad::confirm) play_sound(sound_accepted);
        if (pad == pad::cancel) play_sound(sound_back);
        if (scene.phase == 1 && (pad == pad::up || pad == pad::down)) play_sound(sound_moved);
    }
    switch (scene.phase) {
        case 0:
            return phase_command_menu(scene, pad);
        case 1:
            return phase_weapon_list(scene, pad);
        case 2:
            return phase_target(scene, pad);
        case 4:
            return phase_turn_over(scene, pad);
        case 5:
            return phase_item_list(scene, pad);
        case 6:
            return phase_kit_target(scene, pad);
        case 7:
            return phase_technique_list(scene, pad);
        case 8:
            return phase_technique_target(scene, pad);
        default:
            return false;
    }
}

void move_command_menu(CommandMenu& menu, std::uint16_t pad) {
    if ((pad & pad::up) != 0) {
        // Adding 3 modulo 4 steps back one with wrap-around: entry 0 goes to 3.
        menu.entry = static_cast<std::uint8_t>((menu.entry + 3) % 4);
        play_sound(sound_moved);
    } else if ((pad & pad::down) != 0) {
        menu.entry = static_cast<std::uint8_t>((menu.entry + 1) % 4);
        play_sound(sound_moved);
    } else if ((pad & pad::left) != 0) {
        // slide remembers the last sideways press, so a direction flips the column only when the
        // previous sideways press went the other way, or when there was none since the reset.
        if (menu.slide != -1) {
            menu.slide = -1;
            menu.column = static_cast<std::uint8_t>(1 - menu.column);
            play_sound(sound_moved);
        }
    } else if ((pad & pad::right) != 0) {
        if (menu.slide != 1) {
            menu.slide = 1;
            menu.column = static_cast<std::uint8_t>(1 - menu.column);
            play_sound(sound_moved);
        }
    } else if ((pad & shortcut_bits) == 0) {
        if ((pad & extra_button) != 0) {
            menu.result = 3;
            play_sound(sound_accepted);
        } else if ((pad & pad::cancel) != 0) {
            menu.result = 2;
            play_sound(sound_back);
        } else if ((pad & pad::confirm) != 0) {
            const std::int32_t cell = menu.column * 4 + menu.entry;
            if (!cell_enabled(menu, cell)) {
                play_sound(sound_refused);
            } else {
                menu.selected_cell = static_cast<std::uint8_t>(cell);
                menu.result = 1;
                play_sound(sound_accepted);
            }
        }
    }
    // While nothing is chosen, selected_cell tracks the cursor.
    if (menu.result == -1) menu.selected_cell = static_cast<std::uint8_t>(menu.column * 4 + menu.entry);
}

void commit_command(BattleScene& scene) {
    const std::uint8_t kind = scene.pending_command.kind;
    if (!single_foe(scene)) {
        const std::size_t p = pilot_index(scene.pilot);
        // The remembered cell is derived from the kind: kind 1 gives cell 0, kind 2 cell 2, kind 4
        // cell 3, and kinds 5 and 6 cells 4 and 5.
        scene.last_cell[p] = kind == 2 ? 2 : kind - 1;
        if (kind == 1) scene.last_weapon[p] = scene.list_cursor;
    }

    // The order goes into the first free stored slot only if a later pilot still stands. The last
    // pilot's order stays pending and is passed to resolve_turn on its own.
    for (std::int32_t next = scene.pilot + 1; next <= 2; ++next) {
        if (!pilot_standing(scene.setup, next)) continue;
        (is_empty(scene.stored[0]) ? scene.stored[0] : scene.stored[1]) = scene.pending_command;
        scene.pending_command = empty_command();
        scene.pilot = next;
        scene.phase = 0;
        reset_command_menu(scene);
        return;
    }

    // The context lives only for resolve_turn; the kits the turn used are then taken off the
    // set-up counts, and phase 3 starts with its action index and clock at zero.
    std::unique_ptr<BattleContext> context = make_battle_context(scene.setup);
    scene.turn_result = resolve_turn(*context, scene.pending_command, static_cast<std::uint32_t>(scene.seed),
                                     scene.stored[0], scene.stored[1]);
    context.reset();
    scene.setup.repair_kits -= scene.turn_result.repair_kits_used;
    scene.setup.regen_kits -= scene.turn_result.regen_kits_used;
    scene.action_index = 0;
    scene.clock = 0.0f;
    scene.phase = 3;
}

void reset_command_menu(BattleScene& scene) {
    CommandMenu& menu = scene.menu;
    menu.column = 0;
    menu.entry = 0;
    menu.selected_cell = 0;
    menu.ring_pos = 0;
    menu.open_step = 0;
    menu.slide = 0;
    // Only cell 0 starts enabled; in a single-foe battle that is all the menu offers.
    for (std::int32_t cell = 0; cell < cell_count; ++cell) set_cell(menu, cell, cell == 0);
    menu.result = -1;
    scene.list_cursor = 0;
    scene.menu_clock = 0.0f;
    if (single_foe(scene)) return;

    // With nobody left to choose (pilot -1) nothing per pilot is read.
    const bool has_pilot = scene.pilot >= 0 && scene.pilot <= 2;
    // Cell 3 is left disabled here and is enabled by refresh_item_cell on the next command-menu
    // input.
    if (has_pilot) set_cell(menu, 2, !pilot_techniques(scene).empty());
    set_cell(menu, 4, true);
    set_cell(menu, 5, true);
    set_cell(menu, 6, formation_open(scene));
    if (has_pilot && cursor_memory_on()) {
        // With cursor memory on, the cursor returns to this pilot's last cell: cell 5 gives column
        // 1, entry 1, ring position 7.
        const std::int32_t cell = scene.last_cell[static_cast<std::size_t>(scene.pilot)];
        menu.selected_cell = static_cast<std::uint8_t>(cell);
        menu.column = static_cast<std::uint8_t>(cell / 4);
        menu.entry = static_cast<std::uint8_t>(cell % 4);
        menu.ring_pos = static_cast<std::uint8_t>(menu.column * 7);
    }
}

void cycle_target(BattleScene& scene, std::int32_t step) {
    for (int move = 0; move < 5; ++move) {
        // Adding 5 before the modulo keeps a step of -1 in range. The cursor stops at the first
        // present live enemy; after five moves it stops regardless, which for a step of ±1 is back
        // where it began.
        scene.target_cursor = ((scene.target_cursor + step + 5) % 5 + 5) % 5;
        if (move == 4) break;
        const field::UnitStatus& unit =
            scene.setup.enemy_units[static_cast<std::size_t>(scene.target_cursor)];
        if (unit.id != empty_id && unit.hp >= 1) break;
    }
}

bool battle_won(const BattleScene& scene) {
    // A win is reported only once the turn is over, in phase 4.
    return scene.phase == 4 && pilot_alive_after_turn(scene) && enemies_down_after_turn(scene);
}

bool party_defeated(const BattleScene& scene) {
    const auto& units = scene.turn_result.units;
    // An absent member or guest counts as down, so a lone leader at 0 HP is a defeat.
    return units[0].hp <= 0 && (scene.setup.member2.id == empty_id || units[2].hp <= 0) &&
           (scene.setup.guest.id == empty_id || units[3].hp <= 0);
}

std::int32_t kits_left(const BattleScene& scene, std::int32_t kit) {
    const std::uint16_t item = kit == 0 ? 852 : 858;
    std::int32_t left = kit == 0 ? scene.setup.repair_kits : scene.setup.regen_kits;
    // Kit orders already stored this turn are counted against the stock; the pending order is not.
    for (const BattleCommand& command : scene.stored)
        if (command.kind == 4 && command.item == item) --left;
    return left;
}

bool kit_usable_on(const BattleScene& scene, std::int32_t kit, std::int32_t pilot) {
    const field::UnitStatus& unit = setup_pilot_unit(scene.setup, pilot);
    if (unit.id == empty_id) return false;
    // The Regeneration Kit needs a pilot at exactly 0 HP; the Repair Kit needs a living pilot
    // below maximum HP.
    if (kit == 1) return unit.hp == 0;
    return unit.hp > 0 && unit.hp < pilot_max_hp(scene.setup, pilot);
}

const field::WeaponEntry& setup_weapon_entry(const field::BattleSetup& setup, std::int32_t pilot,
                                             std::int32_t slot) {
    if (slot < 0 || slot >= 6) platform::throw_array_subscript();
    // The slot picks an index into setup.weapons through the pilot's weapon list, and both steps
    // are bounds-checked.
    const std::int32_t index = setup.weapon_lists[pilot_index(pilot)][static_cast<std::size_t>(slot)];
    if (index < 0 || index >= static_cast<std::int32_t>(setup.weapons.size()))
        platform::throw_array_subscript();
    return setup.weapons[static_cast<std::size_t>(index)];
}

const field::UnitStatus& setup_pilot_unit(const field::BattleSetup& setup, std::int32_t pilot) {
    switch (pilot_index(pilot)) {
        case 0:
            return setup.leader;
        case 1:
            return setup.member2;
        default:
            return setup.guest;
    }
}

bool has_second_member(const field::BattleSetup& setup) {
    return setup.member2.id != empty_id;
}
