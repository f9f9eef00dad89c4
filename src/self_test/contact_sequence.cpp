/*
 * Drives the tutorial battle that the corridor contact starts, as a table of 26 step rows, each
 * naming one procedure, C1 to C26. All of them work on one SmokeContext: the story queue and the
 * battle scene kept in c.events, the frame state, and the run's ops for key presses, frames and
 * written lines. Procedures page through dialogue, check the battle request and setup, steer the
 * command menu, play turns and write REF lines through the contact_reference helpers. C14 and C18
 * keep copies of the battle from before and after the first turn. C18 and C22 restore them, so
 * these rows depend on each other's state.
 */
#include "self_test/contact_sequence.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "platform/errors.hpp"
#include "render/battle_view.hpp"
#include "render/frame_renderer.hpp"
#include "self_test/contact_reference.hpp"
#include "self_test/opening_phases.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "story/event_script.hpp"
#include "story/event_state.hpp"
#include "story/story_dispatcher.hpp"

namespace {

// Pressed on every tutorial page in C5; a notice shown afterwards means a save went through during
// the tutorial.
constexpr std::int32_t save_key = 0x4000003E;
constexpr std::int32_t tutorial_team = 898;
constexpr std::int32_t tutorial_terrain = 42;
// The enemy list C2 expects: unit 166 in the third slot and 0xFFFF in the other four.
constexpr std::array<std::uint32_t, 5> tutorial_enemies{0xFFFF, 0xFFFF, 166, 0xFFFF, 0xFFFF};
// The item of a pending command with nothing chosen, which C18 expects after restoring the battle.
constexpr std::uint16_t no_item = 0xFFFF;
// The set-up word that marks the stronger starting mount.
constexpr std::uint16_t variant_19 = 19;
// Frame cap for one follow-up exchange: at 1/60 s a frame, 660 frames is 11 s of playback.
constexpr std::int32_t exchange_steps = 660;

// The battle lives inside the event state, so assigning a saved copy here replaces the live
// battle.
BattleScene& tutorial(SmokeContext& c) {
    return c.events.battle;
}

// Many checks below branch on this: under variant 19 they expect the foe at 0 HP after the first
// strike and fewer actions in a turn.
bool variant19(SmokeContext& c) {
    return tutorial(c).setup.leader_part == variant_19;
}

void press(SmokeContext& c, std::int32_t key) {
    c.run.ops.press_key(key);
}

// One frame with the queue's front, shot as `shot` when pictures are taken.
void frame_front(SmokeContext& c, std::string_view shot = {}) {
    c.run.ops.frame_step(smoke_shot_name(c.run.shots, shot), smoke_frame_dt, FrameRecord::front);
}

void frame_plain(SmokeContext& c, std::string_view shot, float dt = smoke_frame_dt) {
    c.run.ops.frame_step(smoke_shot_name(c.run.shots, shot), dt, FrameRecord::none);
}

void step(SmokeContext& c, float seconds) {
    battle_frame_step(tutorial(c), seconds);
}

void write(SmokeContext& c, const std::string& line) {
    c.run.ops.write_line(line);
}

// Null on an empty queue; front_message and back_message then give -1, so checks against a message
// id fail without reading an empty queue.
const EventRecord* front(SmokeContext& c) {
    return c.events.queue.empty() ? nullptr : &c.events.queue.front();
}

std::int32_t front_message(SmokeContext& c) {
    const EventRecord* f = front(c);
    return f != nullptr ? f->message_id : -1;
}

std::int32_t back_message(SmokeContext& c) {
    return c.events.queue.empty() ? -1 : c.events.queue.back().message_id;
}

std::string speaker_of(SmokeContext& c) {
    return c.session.player_name + ":";
}

void contact_c1(SmokeContext& c) {
    // Seven pages: three soldier pages (24), two spoken by the player (25) and two 26 pages; no
    // script battle may be requested yet.
    for (const std::int32_t expected : {24, 24, 24, 25, 25, 26, 26}) {
        const EventRecord* page = front(c);
        const std::string speaker = expected == 25 ? speaker_of(c) : std::string("Soldier:");
        smoke_check(page != nullptr && page->message_id == expected && c.events.script_battle == 0 &&
                        page->text == speaker,
                    "Incorrect pre-battle dialogue");
        std::string_view shot;
        // Pictures are named only while three records are queued; the name then follows the page's
        // message.
        if (c.events.queue.size() == 3)
            shot = expected == 26 ? "split.bmp" : expected == 25 ? "pilot.bmp" : "soldier.bmp";
        frame_front(c, shot);
        press(c, smoke_key::enter);
    }
}

void contact_c2(SmokeContext& c) {
    smoke_check(c.events.script_battle == tutorial_team && c.events.script_arena == tutorial_terrain &&
                    c.events.enemy_ids == tutorial_enemies,
                "Incorrect battle request");
    // Kept in the context for later phases once the request matches.
    c.scripted_enemy_ids = c.events.enemy_ids;
}

void contact_c3(SmokeContext& c) {
    write(c, contact_battle_reference(c.events.next_action, c.events.script_arena, c.events.enemy_ids));
}

void contact_c4(SmokeContext& c) {
    write(c, contact_unit_reference(tutorial(c).setup));
}

void contact_c5(SmokeContext& c) {
    for (const std::int32_t expected : {27, 27, 28, 29, 29, 30, 30}) {
        const EventRecord* page = front(c);
        smoke_check(page != nullptr, "Missing scriptbt page");
        // Odd messages (27, 29) are Drusk's; even ones (28, 30) carry the player's name.
        const std::string speaker = expected % 2 != 0 ? std::string("Drusk:") : speaker_of(c);
        smoke_check(page->is_battle && page->message_id == expected && page->text == speaker,
                    "Unexpected scriptbt speaker or message");
        press(c, save_key);
        smoke_check(!smoke_notice_shown(c.notice), "Saving during battle tutorial");
        // Only a page with message 27 and two queued records gets the tutorial picture.
        frame_front(c, expected == 27 && c.events.queue.size() == 2 ? "battle-tutorial.bmp" : "");
        press(c, smoke_key::enter);
    }
}

void contact_c6(SmokeContext& c) {
    const field::Room& arena = battle_arena(c.frame, &tutorial(c));
    // The cockpit scene must exist before its camera is read.
    if (!c.frame.fixed_scene_a) smoke_fail("Missing cockpit scene");
    write(c, contact_stage_reference(arena, c.frame.fixed_scene_a->camera));
}

void contact_c7(SmokeContext& c) {
    write(c, "scriptbt: messages 27-30, seven pages, reached command boundary");
    // The dialogue must have shrunk to one record that carries a battle scene, the command menu.
    smoke_check(c.events.queue.size() == 1 && c.events.queue.front().battle_scene != nullptr,
                "No command menu");
}

void contact_c8(SmokeContext& c) {
    // Checked only for the variant-19 setup; other setups pass unchecked.
    if (!variant19(c)) return;
    const field::BattleSetup& setup = tutorial(c).setup;
    const field::LeaderSummary& s = setup.leader_summary;
    smoke_check(s.max_hp == 800 && s.melee_attack == 150 && s.ranged_attack == 150 && s.defence == 115 &&
                    s.speed_bonus == 210 && setup.labels[1].slot_kind == 3,
                "Incorrect Torvin stats or mount");
}

void contact_c9(SmokeContext& c) {
    const field::BattleSetup& setup = tutorial(c).setup;
    // The first label must hold item 609; the second holds 604 under variant 19 and 573 otherwise.
    smoke_check(setup.labels[0].item == 609 && setup.labels[1].item == (variant19(c) ? 604 : 573) &&
                    setup.foe_name == "Krell I",
                "Incorrect starter list or opponent");
    write(c, contact_mount_reference(setup));
}

void contact_c10(SmokeContext& c) {
    // After 0.2 s of playback, Up must land on cell 3 (the "Command wrap" check).
    step(c, 0.2f);
    press(c, smoke_key::up);
    smoke_check(tutorial(c).menu.selected_cell == 3, "Command wrap");
}

void contact_c11(SmokeContext& c) {
    press(c, smoke_key::down);
    press(c, smoke_key::right);
    step(c, 0.2f);
    smoke_check(tutorial(c).menu.selected_cell == 4, "Command page");
}

void contact_c12(SmokeContext& c) {
    frame_front(c, "commands2.bmp");
    press(c, smoke_key::left);
    step(c, 0.2f);
    frame_front(c, "fight.bmp");
    press(c, smoke_key::enter);
    smoke_check(tutorial(c).phase == 1, "Fight did not open");
}

void contact_c13(SmokeContext& c) {
    // Z, then Confirm twice, must open target choice (phase 2) with item 609 pending.
    for (const std::int32_t k : {smoke_key::z, smoke_key::enter, smoke_key::enter}) press(c, k);
    smoke_check(tutorial(c).phase == 2 && tutorial(c).pending_command.item == 609, "Knuckle selection");
}

void contact_c14(SmokeContext& c) {
    // Copy of the whole battle just before Confirm plays the turn; C18 rewinds to it.
    c.tutorial_before_turn = std::make_unique<BattleScene>(tutorial(c));
    press(c, smoke_key::enter);
    const BattleScene& b = tutorial(c);
    const bool v19 = variant19(c);
    // Without variant 19 the turn holds three actions; under it, one action, and the foe ends at 0
    // HP.
    smoke_check(b.phase == 3 && b.turn_result.actions.size() + (v19 ? 2 : 0) == 3 &&
                    (!v19 || b.turn_result.units[1].hp == 0),
                "Missing tutorial attack or counter");
}

void contact_c15(SmokeContext& c) {
    write(c, contact_turn_reference(tutorial(c)));
}

// The moment of an action at which its picture is taken.
float action_shot_time(const BattleAction& action) {
    // Counters are shot at 0.85 s, close combat at 0.4667 s and other actions at 0.6667 s into the
    // action.
    if (action.counter != 0) return 0.85f;
    return is_close_combat(action) ? 0.46666667f : 0.6666667f;
}

// The counter's HP roll, its damage and, with pictures, the jump back.
void counter_details(SmokeContext& c, const BattleAction& action) {
    BattleScene& b = tutorial(c);
    const bool v19 = variant19(c);
    // At 0.14 s past the action's number time, hp_roll_value(120, 105, elapsed) must give 108 for
    // the non-19 setup.
    smoke_advance_to(b, action_number_time(action) + 0.14f);
    if (!v19)
        smoke_check(hp_roll_value(120, 105, b.clock - action_number_time(action)) == 108,
                    "Counter HP animation");
    step(c, 0.18f);
    frame_plain(c, "damage.bmp");
    if (c.run.shots && !v19) {
        // The return jump is shot by moving the clock to 0.3 s before the action's end for a
        // zero-length frame, then putting the clock back so playback goes on unchanged.
        const float kept = b.clock;
        b.clock = action_length(action) - 0.3f;
        frame_plain(c, "return-jump.bmp", 0);
        b.clock = kept;
    }
}

void contact_c16(SmokeContext& c) {
    BattleScene& b = tutorial(c);
    const std::size_t count = b.turn_result.actions.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Playback must be on action i, since each pass ends just past the previous action's
        // length.
        smoke_check(b.action_index == i && i < b.turn_result.actions.size(), "Turn order");
        const BattleAction action = b.turn_result.actions[i];
        smoke_advance_to(b, action_shot_time(action));
        c.frame.reference_lines = 1;
        // Shot names go by index: 0 is the knuckle strike, 1 the counter, any later one the ranged
        // attack.
        frame_front(c, i == 0 ? "knuckle.bmp" : i == 1 ? "counter.bmp" : "ranged.bmp");
        if (i == 1) counter_details(c, action);
        // Advancing 0.001 s past the action's length lets the playback pass to the next action.
        smoke_advance_to(b, action_length(action) + 0.001f);
    }
}

void contact_c17(SmokeContext& c) {
    smoke_check(tutorial(c).phase == 4, "End of first turn");
}

void contact_c18(SmokeContext& c) {
    // Copy after the first turn; C22 resumes from it.
    c.tutorial_after_turn = std::make_unique<BattleScene>(tutorial(c));
    frame_front(c, "turn-result.bmp");
    // Rewinds to the pre-turn copy so a second command path starts from the same state; Z must
    // then leave no item pending, and a missing copy fails the check.
    if (c.tutorial_before_turn) tutorial(c) = *c.tutorial_before_turn;
    press(c, smoke_key::z);
    smoke_check(c.tutorial_before_turn && tutorial(c).pending_command.item == no_item, "Stale selection");
}

void contact_c19(SmokeContext& c) {
    press(c, smoke_key::down);
    frame_front(c, "attacks.bmp");
    press(c, smoke_key::enter);
    // Down then Confirm must open target choice with list cursor 1.
    smoke_check(tutorial(c).phase == 2 && tutorial(c).list_cursor == 1, "Target selection");
}

void contact_c20(SmokeContext& c) {
    frame_front(c, "target.bmp");
    for (const std::int32_t k : {smoke_key::z, smoke_key::enter, smoke_key::enter}) press(c, k);
    const BattleScene& b = tutorial(c);
    const bool v19 = variant19(c);
    const std::array<std::uint8_t, 18> command = command_record_bytes(b.pending_command);
    const BattleCommand& first = b.pending_command;
    // Under variant 19 one action with the foe at 0 HP, otherwise two; the command must be actor 0
    // on target 8, marker byte 0xFF, kind 1, the setup's second item, and byte 16, extra's low
    // byte, 255.
    smoke_check(b.phase == 3 && b.turn_result.actions.size() + (v19 ? 1 : 0) == 2 &&
                    (!v19 || b.turn_result.units[1].hp == 0) && first.actor == 0 && first.target == 8 &&
                    command[2] == 0xFF && first.kind == 1 && first.item == (v19 ? 604 : 573) &&
                    command[16] == 255,
                "Incorrect first Fight command");
}

void contact_c21(SmokeContext& c) {
    // 300 frames, 5 s of playback, must reach phase 4.
    for (std::int32_t i = 0; i < 300; ++i) step(c, smoke_frame_dt);
    smoke_check(tutorial(c).phase == 4, "Ranged turn playback");
    const field::BattleSetup& setup = tutorial(c).setup;
    write(c, fmt::format("Fight: {} / {} -> {}", setup.labels[0].name, setup.labels[1].name, setup.foe_name));
}

// One more exchange of blows: chosen with the default commands, described,
// then played out with one picture at its telling moment.
void contact_exchange(SmokeContext& c, std::int32_t n) {
    BattleScene& b = tutorial(c);
    // Confirm, 0.2 s of playback, then three Confirms choose the default commands; phase 3 means
    // the turn was played.
    press(c, smoke_key::enter);
    step(c, 0.2f);
    for (std::int32_t i = 0; i < 3; ++i) press(c, smoke_key::enter);
    smoke_check(b.phase == 3, "Missing next turn");
    write(c, contact_exchange_reference(n, b.turn_result.actions));
    bool shot_taken = false;
    for (std::int32_t i = 0; i < exchange_steps && b.phase == 3; ++i) {
        // Exchange 2 is shot on action 2 at 0.7 s; exchange 3 on action 0, 1 s after its hit time.
        const std::uint64_t index = n == 2 ? 2 : 0;
        float moment = 0.7f;
        if (n == 3) moment = action_hit_time(platform::checked_at(b.turn_result.actions, 0)) + 1;
        // Once playback is on that action and the moment falls within the next frame, the clock is
        // moved exactly to it for one picture; otherwise one frame is played. The loop ends when
        // phase 3 ends or after 660 frames.
        if (!shot_taken && b.action_index == index && moment <= b.clock + smoke_frame_dt) {
            smoke_advance_to(b, moment);
            c.frame.reference_lines = 1;
            frame_front(c, n == 2 ? "second-exchange.bmp" : "knockout.bmp");
            shot_taken = true;
        } else {
            step(c, smoke_frame_dt);
        }
    }
    smoke_check(shot_taken, "Missing follow-up shot");
}

void contact_c22(SmokeContext& c) {
    // Starts from the after-first-turn copy, dropping the state C18 to C21 left.
    if (c.tutorial_after_turn) tutorial(c) = *c.tutorial_after_turn;
    for (const std::int32_t n : {2, 3}) {
        // Exchange 3 is skipped once the battle already counts as won.
        if (battle_won(tutorial(c))) break;
        contact_exchange(c, n);
    }
}

void contact_c23(SmokeContext& c) {
    smoke_check(battle_won(tutorial(c)), "Missing victory");
}

void contact_c24(SmokeContext& c) {
    frame_front(c, "salvage.bmp");
    press(c, smoke_key::enter);
    const ProgressBlock& p = c.events.progress;
    // Confirming the salvage must return to stage 4, party mode 2, no event circle, and a queue
    // running from message 31 to 46.
    smoke_check(p.stage == 4 && p.party_mode == 2 && c.room.event_circle.id == 0 && !c.events.queue.empty() &&
                    front_message(c) == 31 && back_message(c) == 46,
                "Post-victory return failed");
    const auto& counts = c.frame.inventory.counts;
    // The two item counts print as plain int.
    write(c, fmt::format("Salvage {} {} {} {} {}", p.leader_hp, p.leader_exp, p.money, int{counts[478]},
                         int{counts[550]}));
}

void contact_c25(SmokeContext& c) {
    smoke_dialogue_loop(c, [](std::int32_t id) -> std::string_view {
        return id == 45 ? "drusk.bmp" : id == 34 ? "return.bmp" : "";
    });
    // Trigger script 1256 must leave two records with message 3978 in front.
    run_trigger_script(c.events, 1256, c.session.player_name);
    smoke_check(c.events.queue.size() == 2 && front_message(c) == 3978, "Shutdown message missing");
}

void contact_c26(SmokeContext& c) {
    // Confirms until the queue empties; story triggers must then run nothing and leave it empty.
    smoke_open_loop([&c] { return !c.events.queue.empty(); }, [&c] { press(c, smoke_key::enter); },
                    "Encounter did not return cleanly");
    smoke_check(!c.run.ops.run_story_triggers() && c.events.queue.empty(),
                "Encounter did not return cleanly");
    write(c, "Contact 0x656 -> map 0x2D3 -> messages 24/25/26 -> team 898, terrain 42, enemy 166");
}

constexpr SmokeProcedure contact_procedures[] = {
    {"contact C1", contact_c1},   {"contact C2", contact_c2},   {"contact C3", contact_c3},
    {"contact C4", contact_c4},   {"contact C5", contact_c5},   {"contact C6", contact_c6},
    {"contact C7", contact_c7},   {"contact C8", contact_c8},   {"contact C9", contact_c9},
    {"contact C10", contact_c10}, {"contact C11", contact_c11}, {"contact C12", contact_c12},
    {"contact C13", contact_c13}, {"contact C14", contact_c14}, {"contact C15", contact_c15},
    {"contact C16", contact_c16}, {"contact C17", contact_c17}, {"contact C18", contact_c18},
    {"contact C19", contact_c19}, {"contact C20", contact_c20}, {"contact C21", contact_c21},
    {"contact C22", contact_c22}, {"contact C23", contact_c23}, {"contact C24", contact_c24},
    {"contact C25", contact_c25}, {"contact C26", contact_c26},
};

// Each row's text is one failure its procedure can raise; C5 and C22 can also raise other texts.
constexpr StepRow contact_rows[] = {
    {1, {ProcedureStep{"contact C1"}}, "Incorrect pre-battle dialogue"},
    {2, {ProcedureStep{"contact C2"}}, "Incorrect battle request"},
    {3, {ProcedureStep{"contact C3"}}, {}},
    {4, {ProcedureStep{"contact C4"}}, {}},
    {5, {ProcedureStep{"contact C5"}}, "Missing scriptbt page"},
    {6, {ProcedureStep{"contact C6"}}, {}},
    {7, {ProcedureStep{"contact C7"}}, "No command menu"},
    {8, {ProcedureStep{"contact C8"}}, "Incorrect Torvin stats or mount"},
    {9, {ProcedureStep{"contact C9"}}, "Incorrect starter list or opponent"},
    {10, {ProcedureStep{"contact C10"}}, "Command wrap"},
    {11, {ProcedureStep{"contact C11"}}, "Command page"},
    {12, {ProcedureStep{"contact C12"}}, "Fight did not open"},
    {13, {ProcedureStep{"contact C13"}}, "Knuckle selection"},
    {14, {ProcedureStep{"contact C14"}}, "Missing tutorial attack or counter"},
    {15, {ProcedureStep{"contact C15"}}, {}},
    {16, {ProcedureStep{"contact C16"}}, "Turn order"},
    {17, {ProcedureStep{"contact C17"}}, "End of first turn"},
    {18, {ProcedureStep{"contact C18"}}, "Stale selection"},
    {19, {ProcedureStep{"contact C19"}}, "Target selection"},
    {20, {ProcedureStep{"contact C20"}}, "Incorrect first Fight command"},
    {21, {ProcedureStep{"contact C21"}}, "Ranged turn playback"},
    {22, {ProcedureStep{"contact C22"}}, "Missing next turn"},
    {23, {ProcedureStep{"contact C23"}}, "Missing victory"},
    {24, {ProcedureStep{"contact C24"}}, "Post-victory return failed"},
    {25, {ProcedureStep{"contact C25"}}, "Shutdown message missing"},
    {26, {ProcedureStep{"contact C26"}}, "Encounter did not return cleanly"},
};

}  // namespace

// Each pass shows one frame of the front record, named by shot_for from its message, then presses
// Confirm; the empty third argument passes no failure text.
void smoke_dialogue_loop(SmokeContext& context, std::string_view (*shot_for)(std::int32_t message)) {
    smoke_open_loop([&context] { return !context.events.queue.empty(); },
                    [&context, shot_for] {
                        frame_front(context, shot_for(front_message(context)));
                        press(context, smoke_key::enter);
                    },
                    {});
}

SmokeTable smoke_contact_table() {
    return {"contact sequence", contact_rows};
}

std::span<const SmokeProcedure> smoke_contact_procedures() {
    return contact_procedures;
}

// Plays every row of the contact table through the run's step-row runner.
void smoke_contact_sequence(SmokeContext& context) {
    run_step_rows(context.run, smoke_contact_table().rows);
}
