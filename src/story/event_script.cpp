/*
 * Interprets the opening's event scripts. `run_script` picks a script file by mode, takes one
 * member of it through `mrg_entry`, and steps through one-byte opcodes, decoding operands with
 * `script_operand`. A comparison sets a condition that the next jump consumes and clears. A native
 * call first applies its effect on the state, then passes the mode's filter, which may queue
 * messages or reject the call. Pausable and battle runs stop at opcode 0x00 while the queue holds
 * records and save their position; `advance_event_queue` resumes them once the queue is empty. The
 * story steps at the end call `run_script` in fixed sequences and check variables 6 and 22 and
 * `next_action` after each run.
 */
#include "story/event_script.hpp"

#include <algorithm>
#include <array>

#include "battle/battle_controller.hpp"
#include "battle/setup_battle.hpp"
#include "platform/errors.hpp"
#include "story/encounters.hpp"
#include "story/event_state.hpp"
#include "story/messages.hpp"
#include "story/story_effects.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

enum class Mode { plain, pausable, battle };

// Every run may complete 255 instructions; completing one more is a fault, so
// no script can loop for ever.
constexpr std::uint32_t instruction_budget = 255;

constexpr std::int32_t first_battle_encounter = 898;
constexpr std::int32_t first_battle_arena = 42;

// Reading past the member's end fails through `require`, which also stops any operand that runs
// short.
std::uint8_t next_byte(ScriptCursor& cursor) {
    require(cursor.position < cursor.bytes.size());
    return cursor.bytes[static_cast<std::size_t>(cursor.position++)];
}

// A native call as its opcode carries it: 0x1E + n has n arguments, and the
// ones it lacks read as 0.
struct NativeCall {
    std::uint8_t opcode = 0;
    std::int32_t id = 0;
    std::int32_t argument_count = 0;
    std::array<std::int32_t, 5> args{};
};

// The id is always read first, then opcode - 0x1E arguments. For example, 0x21 reads three
// arguments and 0x23 reads five; unread slots stay 0.
NativeCall read_native_call(ScriptCursor& cursor, const EventState& state, std::uint8_t opcode) {
    NativeCall call;
    call.opcode = opcode;
    call.id = script_operand(cursor, state);
    call.argument_count = opcode - 0x1E;
    for (std::int32_t i = 0; i < call.argument_count; ++i)
        call.args[static_cast<std::size_t>(i)] = script_operand(cursor, state);
    return call;
}

// What a call does in every mode; the mode's filter may still refuse the
// call afterwards, and this effect then stays.
void apply_native_effect(EventState& state, const NativeCall& call, Mode mode) {
    auto& words = state.presentation;
    const auto& a = call.args;
    switch (call.id) {
        case 5:
            if (a[0] == 3) words[0] = a[1];
            break;
        case 6:
            if (a[0] == 3) words[0] = 0;
            break;
        case 13:
            if (a[0] == 3) words[1] = a[1];
            if (a[0] == 1) words[4] = a[1];
            break;
        case 15:
            if (a[0] == 1) words[5] = a[1];
            if (a[0] == 3) words[6] = a[1];
            break;
        case 83:
            if (a[0] == 1) words[7] = a[1];
            if (a[0] == 3) words[8] = a[1];
            break;
        case 16:
            words[9] = a[0];
            break;
        case 17:
            // Only 3 or 4 arguments are accepted; with 3, word 13 takes 10.
            require(call.opcode == 0x21 || call.opcode == 0x22);
            words[10] = a[0];
            words[11] = a[1];
            words[12] = a[2];
            words[13] = call.argument_count == 4 ? a[3] : 10;
            break;
        case 31:
            words[2] = a[0];
            words[3] = a[1];
            break;
        case 32:
            words[2] = -1;
            break;
        case 34:
            // a[0] chooses word 14 or 15, so any other value would index outside that pair.
            if (a[0] != 0 && a[0] != 1) platform::throw_array_subscript();
            words[static_cast<std::size_t>(14 + a[0])] = a[1];
            break;
        case 46:
            state.next_action = a[0];
            break;
        case 47:
            // The battle only starts in pausable mode; in plain and battle modes call 47 is read
            // and then ignored.
            if (mode == Mode::pausable) start_script_battle(state, a[0], a[1]);
            break;
        case 57:
            require(a == std::array<std::int32_t, 5>{2, 0, 0, 0, 0});
            state.progress.party_mode = 2;
            break;
        default:
            break;
    }
}

// Which calls a mode allows, and what only the allowed calls do.
void filter_native_call(EventState& state, const NativeCall& call, Mode mode, std::int32_t entry,
                        std::string_view player_name) {
    if (mode != Mode::battle) {
        if (call.id == 19) queue_message(state, call.args[0], call.args[1], player_name);
        if (call.id == 53 && call.args[0] == 11) state.flash_requested = true;
        return;
    }
    if (entry == 1) {
        require(call.id == 24 || call.id == 66);
        if (call.id == 66) state.next_action = call.args[0];
        return;
    }
    require(call.id == 65 && call.argument_count == 1);
    queue_message(state, call.args[0], 0, player_name);
}

// The leader's HP when the scripted battle's last turn ended: a finished
// battle never writes its final states back into its set-up.
std::int32_t final_leader_hp(const BattleScene& battle) {
    // Unit 0 of the last turn's result is the leader.
    return battle.turn_result.units[0].hp;
}

// The record points at `state.battle` and does not hold a copy of it, which is why a queued battle
// request depends on `EventState` staying in place.
void queue_battle_request(EventState& state) {
    EventRecord request;
    request.is_battle = true;
    request.leader_status = state.battle.setup.leader;
    request.battle_scene = &state.battle;
    state.queue.push_back(std::move(request));
}

field::BattleSetup first_battle_setup(const EventState& state) {
    return setup_battle(state.glbdata, state.battle_camera_data, state.enemy_ids, state.leader_level, 0,
                        nullptr);
}

// Setting `script_battle` to 0 is what `advance_event_queue` and `end_of_script` test to tell that
// no scripted battle is running.
void clear_script_battle(EventState& state) {
    state.script_battle = 0;
    state.script_arena = 0;
    state.battle = BattleScene{};
    state.enemy_ids = {};
}

// Opcode 0x7F. A room script that started the scripted battle hands over to
// the battle script; the battle script's main member ends in the request
// that starts the battle.
void end_of_script(EventState& state, std::int32_t entry, std::string_view player_name, Mode mode) {
    // Once a pausable room run has started the battle, its end hands over to member 0 of the
    // battle script, and requires variable 6 to be 2 and variable 22 to be 0.
    if (mode == Mode::pausable && state.script_battle != 0) {
        require(state.vars[6] == 2 && state.vars[22] == 0);
        run_script(state, 0, player_name, false, true);
        return;
    }
    // Only the battle script's member 0 queues the battle; every other mode and member just ends.
    if (mode != Mode::battle || entry != 0) return;
    require(state.vars[6] == 3);
    queue_battle_request(state);
}

}  // namespace

// Worked examples: 0x05 returns variable 5; 0xC5 0x10 gives (5<<8)+16 = 1296; 0xE1 0x02 0x03 0x04
// is masked to 0x01020304; 0xF0 and above keep all 32 bits, so their values come out negative.
std::int32_t script_operand(ScriptCursor& cursor, const EventState& state) {
    const std::uint8_t b = next_byte(cursor);
    if (b < 0x80) return state.vars[b];
    require(b >= 0xC0);
    if (b < 0xE0) return ((b & 0x1F) << 8) + next_byte(cursor);
    std::uint32_t value = b;
    for (int i = 0; i < 3; ++i) value = value << 8 | next_byte(cursor);
    if (b < 0xF0) value &= 0x1FFFFFFF;
    return static_cast<std::int32_t>(value);
}

void run_script(EventState& state, std::int32_t entry, std::string_view player_name, bool pausable,
                bool battle, std::optional<Bytes> file) {
    // When both flags are set, battle mode wins.
    const Mode mode = battle ? Mode::battle : pausable ? Mode::pausable : Mode::plain;
    Bytes chosen = state.event_script;
    if (file) {
        chosen = *file;
    } else if (mode == Mode::battle) {
        chosen = state.battle_script;
    } else if (mode == Mode::pausable) {
        chosen = state.room_script;
    }
    ScriptCursor cursor{mrg_entry(chosen, static_cast<std::uint32_t>(entry)),
                        mode == Mode::plain ? 0 : state.saved_position};
    state.saved_position = 0;

    bool condition = false;
    for (std::uint32_t completed = 0;; ++completed) {
        if (completed > instruction_budget) require(false);
        const std::uint8_t opcode = next_byte(cursor);
        switch (opcode) {
            case 0x00:
                // Plain runs never pause here. The saved position points past the 0x00 byte, so it
                // is at least 1 and cannot be confused with 0, which means none.
                if (mode != Mode::plain && !state.queue.empty()) {
                    state.saved_position = cursor.position;
                    return;
                }
                break;
            case 0x03:
            case 0x04: {
                // The distance is checked whether or not the jump is taken.
                const std::int32_t distance = script_operand(cursor, state);
                // Any position from the cursor up to the member's end is accepted. For example,
                // size 40 and position 30 allow distances 0 to 10. Jumping to the very end makes
                // the next opcode fetch fail.
                require(distance >= 0 &&
                        static_cast<std::uint64_t>(distance) <= cursor.bytes.size() - cursor.position);
                // 0x03 and 0x04 act the same: each jumps only if the last comparison held, then
                // clears the condition.
                if (condition) cursor.position += static_cast<std::uint64_t>(distance);
                condition = false;
                break;
            }
            case 0x0B:
            case 0x0F:
            case 0x11: {
                const std::int32_t x = script_operand(cursor, state);
                const std::int32_t y = script_operand(cursor, state);
                // 0x0F compares the operands as signed values.
                condition = opcode == 0x0B ? x == y : opcode == 0x0F ? x > y : x != y;
                break;
            }
            case 0x1E:
            case 0x1F:
            case 0x20:
            case 0x21:
            case 0x22:
            case 0x23: {
                const NativeCall call = read_native_call(cursor, state, opcode);
                apply_native_effect(state, call, mode);
                filter_native_call(state, call, mode, entry, player_name);
                break;
            }
            case 0x29: {
                // The variable index is a raw byte of 0 to 255, not an operand, so it is
                // bounds-checked against the 128 variables.
                const std::uint8_t variable = next_byte(cursor);
                const std::int32_t value = script_operand(cursor, state);
                if (variable >= state.vars.size()) platform::throw_array_subscript();
                state.vars[variable] = value;
                break;
            }
            case 0x7F:
                end_of_script(state, entry, player_name, mode);
                return;
            default:
                require(false);
        }
    }
}

// Records after the front one keep the script waiting. Once the queue is empty, a paused room
// script resumes at member 1, or a paused battle script at member 0. Otherwise, phase 4 with a
// leader at 0 HP means the battle is fought again, and any other outcome ends the scripted battle.
void advance_event_queue(EventState& state, std::string_view player_name) {
    if (state.queue.empty()) return;
    state.queue.pop_front();
    if (!state.queue.empty()) return;
    if (state.script_battle == 0) {
        if (state.saved_position != 0) run_script(state, 1, player_name, true, false);
        return;
    }
    if (state.saved_position != 0) {
        run_script(state, 0, player_name, false, true);
    } else if (state.battle.phase == 4 && final_leader_hp(state.battle) == 0) {
        // Lost: the same battle again, from a fresh set-up.
        field::BattleSetup setup = first_battle_setup(state);
        // The fresh set-up reuses the enemy ids and leader level left by `start_script_battle`.
        state.battle = BattleScene{};
        state.battle.setup = std::move(setup);
        queue_battle_request(state);
    } else {
        // Puts variable 6 back to 1 and clears variable 22 and the next action, the same values
        // the init script leaves.
        clear_script_battle(state);
        state.vars[6] = 1;
        state.vars[22] = 0;
        state.next_action = 0;
    }
}

void start_script_battle(EventState& state, std::int32_t a, std::int32_t b) {
    // Only the first battle's encounter and arena are accepted.
    require(a == first_battle_encounter && b == first_battle_arena);
    const EncounterIds ids = read_six_member_encounter(state.first_battle_map, first_battle_encounter);
    state.script_battle = first_battle_encounter;
    state.script_arena = first_battle_arena;
    // The ids must be copied, widened to u32, before the set-up is built, because
    // `first_battle_setup` reads `enemy_ids`.
    std::copy(ids.begin(), ids.end(), state.enemy_ids.begin());
    state.battle.setup = first_battle_setup(state);
}

void run_trigger_script(EventState& state, std::int32_t trigger, std::string_view player_name) {
    // The flash flag is reset even for triggers that run nothing.
    state.flash_requested = false;
    if (trigger != 1256 && trigger != 1622 && trigger != 3523 && trigger != 3735) return;
    // Variable 0 passes the trigger to member 2 of the event script.
    state.vars[0] = trigger;
    state.next_action = 0;
    run_script(state, 2, player_name, false, false);
    // The room script runs only when the trigger script asks for action 723, and then requires
    // variable 6 to be 1 and variable 22 to be 1.
    if (state.next_action != 723) return;
    require(state.vars[6] == 1 && state.vars[22] == 1);
    run_script(state, 1, player_name, true, false);
}

void run_stage4_script(EventState& state, std::string_view player_name) {
    require(state.next_action == 725 && state.progress.stage == 4);
    // Member 1 of the stage-4 file runs in plain mode; afterwards the stage variable must be 6 and
    // no action may be pending.
    run_script(state, 1, player_name, false, false, state.stage4_script);
    require(state.vars[6] == 6 && state.next_action == 0);
}

void settle_first_battle(EventState& state, std::string_view player_name, InventoryBlock& inventory) {
    require(battle_won(state.battle) && state.vars[6] == 3 && state.progress.stage == 1);
    const field::BattleSetup& setup = state.battle.setup;
    state.progress.leader_hp = static_cast<std::uint16_t>(final_leader_hp(state.battle));
    // Credits are sums of the foes' u16 rewards, never negative.
    grant_money(state.progress, static_cast<std::uint64_t>(setup.credits_reward));
    // The sum is cast to u16, so experience above 65535 wraps around.
    state.progress.leader_exp = static_cast<std::uint16_t>(state.progress.leader_exp + setup.exp_reward);
    // The single foe's two weapons, salvaged.
    for (std::size_t weapon : {2, 3}) grant_item(inventory, setup.weapons[weapon].item, 1);

    // The queue is emptied before the battle block is reset, because queued battle requests point
    // into `state.battle`.
    state.queue.clear();
    clear_script_battle(state);
    // With the saved position cleared, the battle script's member 1 runs from its start. In battle
    // mode member 1 only allows calls 24 and 66, and call 66 must set action 724.
    state.saved_position = 0;
    run_script(state, 1, player_name, false, true);
    require(state.next_action == 724);
}

void finish_first_battle(EventState& state, std::string_view player_name) {
    // Member 1 of the after-battle file must ask for action 465 and set variable 22 to 1 before
    // the event script's member 1 runs.
    run_script(state, 1, player_name, false, false, state.after_battle_script);
    require(state.next_action == 465 && state.vars[22] == 1);
    run_script(state, 1, player_name, false, false);
    require(state.vars[6] == 4 && state.vars[22] == 0 && state.progress.party_mode == 2);
    // The stage is set only after every check has passed.
    state.progress.stage = 4;
}
