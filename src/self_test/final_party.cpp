#include "self_test/final_party.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <span>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "self_test/closing_phases.hpp"
#include "self_test/final_phases.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "story/event_state.hpp"

namespace {

using SV = SmokeValue;

constexpr std::uint16_t pad_confirm = 0x40;
constexpr std::uint16_t pad_up = 0x1000;
constexpr std::uint16_t pad_down = 0x4000;

// The progress words these phases read: the leader's HP, the second member's
// HP and experience, the solo flag and who carries items 478 and 550.
constexpr std::int32_t leader_hp_word = 2;
constexpr std::int32_t member2_hp_word = 10;
constexpr std::int32_t member2_exp_word = 12;
constexpr std::int32_t solo_word = 16;
constexpr std::int32_t carrier_478_word = 18;
constexpr std::int32_t carrier_550_word = 20;

constexpr std::int32_t repair_technique = 18;
constexpr std::int32_t repair_kit = 852;
constexpr std::int32_t regeneration_kit = 858;
constexpr std::uint8_t no_actor = 0xFF;
constexpr std::uint16_t no_unit = 0xFFFF;

constexpr Step plain_frame() {
    return ShotStep{"", 0};
}

constexpr StepRow party_rows[] = {
    // The camp menu's equipment page, then the party-slot page: the second
    // member to the reserve and back.
    {1,
     {KeysStep{{smoke_key::m, smoke_key::down, smoke_key::down, smoke_key::enter, smoke_key::right,
                smoke_key::enter, smoke_key::down, smoke_key::left, smoke_key::enter}},
      require(SV::menu_state, 7), require(SV::progress_word, carrier_478_word, 1),
      require(SV::progress_word, carrier_550_word, 2)},
     "Party equipment assignment"},
    {2,
     {smoke_still_shot("party-equip.bmp"),
      KeysStep{{smoke_key::z, smoke_key::down, smoke_key::enter, smoke_key::down}},
      smoke_still_shot("drusk-status.bmp")},
     ""},
    {3,
     {KeysStep{{smoke_key::z, smoke_key::down, smoke_key::enter, smoke_key::right, smoke_key::enter}},
      require_not(SV::progress_word, solo_word, 0)},
     "Reserve assignment"},
    {4,
     {KeysStep{{smoke_key::enter, smoke_key::left, smoke_key::enter, smoke_key::m}},
      require(SV::progress_word, solo_word, 0), require(SV::menu_state, 0)},
     "Active assignment"},

    // The party battle against the encounter template.
    {1,
     {plain_frame(), BattleStartStep{}, require(SV::has_second_member, 1),
      require(SV::leader_weapon_item, 2, 478), require(SV::member2_weapon_item, 1, 550)},
     "Loadout did not reach battle"},
    {2, {ProcedureStep{"repair on a copy"}}, ""},
    // Rows 6 to 9 are the turns' own, played by the turn loop.
    {6, {ProcedureStep{"party turns"}}, ""},
    {10, {require(SV::battle_won, 1), require(SV::party_attack_bits, 3)}, "Party attacks"},
    {11,
     {smoke_battle_shot("party-result.bmp"), key(smoke_key::enter),
      RequireSameStep{SV::progress_word, member2_hp_word, SV::turn_unit_hp, 2},
      RequireSameStep{SV::progress_word, member2_exp_word, SV::setup_experience, 0}, RoundTripStep{}},
     "Party save"},
    {12,
     {print("Party victory ", {{SV::progress_word, leader_hp_word},
                               {SV::progress_word, member2_hp_word},
                               {SV::progress_word, member2_exp_word}})},
     ""},
    {13, {set(SV::progress_word, leader_hp_word, 0), RoundTripStep{}}, "Disabled leader save"},

    // Kits in a battle the leader starts at 0 HP: the second member revives
    // it, a chosen kit is cancelled and given back, then repairs it.
    {1,
     {plain_frame(), BattleStartStep{}, BattleStepStep{0.2f},
      KeysStep{{smoke_key::up, smoke_key::enter, smoke_key::down, smoke_key::enter}},
      require(SV::battle_pilot, 1), require(SV::battle_phase, 6), require(SV::item_target, 0)},
     "Drusk revival targeting"},
    {2,
     {smoke_battle_shot("party-revive.bmp"), key(smoke_key::enter), require_not(SV::turn_unit_hp, 0, 0),
      require(SV::turn_unit_status, 0, 0), require(SV::kits_used, 1, 1)},
     "Battle regeneration"},
    {3,
     {ProcedureStep{"finish kit turn"}, BattleStepStep{0.2f},
      KeysStep{{smoke_key::up, smoke_key::enter, smoke_key::enter, smoke_key::enter}},
      require(SV::command_kind, 1, 4), NoteValueStep{SV::setup_kits, 0, 0},
      RequireNotedStep{SV::kits_left, 0, 0, -1}},
     "Reserved battle item"},
    {4, {key(smoke_key::z), RequireNotedStep{SV::kits_left, 0, 0, 0}}, "Canceled battle item"},
    {5,
     {BattleStepStep{0.2f}, KeysStep{{smoke_key::up, smoke_key::enter, smoke_key::enter, smoke_key::enter}},
      BattleStepStep{0.2f}, KeysStep{{smoke_key::enter, smoke_key::enter, smoke_key::enter}},
      require(SV::kits_used, 0, 1), require(SV::turn_unit_hp, 0, Relation::at_least, 51)},
     "Battle repair"},
    {6,
     {ProcedureStep{"kit settlement"}, require_not(SV::progress_word, leader_hp_word, 0),
      NoteValueStep{SV::setup_kits, 0, 0}, RequireNotedStep{SV::items_held, repair_kit, 0, -1},
      NoteValueStep{SV::setup_kits, 1, 1}, RequireNotedStep{SV::items_held, regeneration_kit, 1, -1}},
     "Battle kit settlement"},
    {7, {print("Party kits: revive, cancel, repair, settlement OK", {})}, ""},
};

// The leader below its maximum, the second member out of EN with 2 TP: the
// repair technique is refused until it has 1 EN, then mends the leader.
constexpr StepRow repair_rows[] = {
    {2,
     {ProcedureStep{"leader below its maximum"}, set(SV::member2_en, 0, 0), set(SV::member2_tp, 0, 2),
      PadStep{pad_confirm}, PadStep{pad_confirm}, PadStep{pad_confirm}, BattleStepStep{0.2f},
      PadStep{pad_down}, PadStep{pad_down}, PadStep{pad_confirm}, require(SV::battle_phase, 7),
      require(SV::member2_technique, 0, repair_technique)},
     "Drusk learned technique"},
    {3, {PadStep{pad_confirm}, require(SV::battle_phase, 7)}, "Repair accepted without EN"},
    {4,
     {set(SV::member2_en, 0, 1), PadStep{pad_confirm}, PadStep{pad_up}, PadStep{pad_confirm},
      require(SV::battle_phase, 3), require(SV::item_action_target, repair_technique, 0),
      require(SV::item_action_amount, repair_technique, Relation::at_least, 1),
      require(SV::item_action_level, repair_technique, 0), require(SV::turn_unit_tp, 2, 0),
      require(SV::kits_used, 0, 0)},
     "Repair HP, TP and EN"},
    {5, {ProcedureStep{"Drusk repair line"}}, ""},
};

constexpr StepRow turn_actions{8, {ProcedureStep{"party actions"}}, ""};

// The first turn: the leader's order is taken back with z, then both give
// theirs, with pictures of the second member's command menu and action.
constexpr StepRow first_turn_rows[] = {
    {6,
     {BattleStepStep{0.2f}, KeysStep{{smoke_key::enter, smoke_key::enter, smoke_key::enter, smoke_key::z}},
      require(SV::battle_pilot, 0), require(SV::command_actor, 1, no_actor)},
     "Order cancellation"},
    {7,
     {BattleStepStep{0.2f}, ProcedureStep{"party first orders"}, require(SV::battle_phase, 3)},
     "Party turn did not start"},
    turn_actions,
    {9,
     {ProcedureStep{"party first playback"}, require(SV::battle_phase, 4), require(SV::party_defeated, 0),
      ProcedureStep{"party turn end"}},
     "Party playback"},
};

constexpr StepRow later_turn_rows[] = {
    {6, {BattleStepStep{0.2f}}, ""},
    {7, {ProcedureStep{"party orders"}, require(SV::battle_phase, 3)}, "Party turn did not start"},
    turn_actions,
    {9,
     {ProcedureStep{"party playback"}, require(SV::battle_phase, 4), require(SV::party_defeated, 0),
      ProcedureStep{"party turn end"}},
     "Party playback"},
};

// A step a procedure plays as a row of its own, so that it acts as the
// tables' steps do (a picture only with the shots flag).
void play_step(SmokeContext& c, const Step& step) {
    run_step_row(c.run, StepRow{0, {step}, ""});
}

void start_party_phases(SmokeContext& c) {
    sync_inventory_list(c.camp);
    c.events.progress.formation = 0;
    c.party_record = fresh_record(c);
    c.party_inventory_ids = c.camp.items;
}

// Drives the copy in the live battle's place; the live battle takes its
// state back afterwards, so nothing the repair changes reaches the turns.
void repair_on_a_copy(SmokeContext& c) {
    struct PutBack {
        BattleScene& live;
        BattleScene kept;
        ~PutBack() { live = std::move(kept); }
    } put_back{c.battle, c.battle};
    run_step_rows(c.run, repair_rows);
}

void leader_below_maximum(SmokeContext& c) {
    c.battle.setup.leader.hp = std::max(c.battle_setup.leader_max_hp - 60, 1);
}

void print_repair_line(SmokeContext& c) {
    const double amount = c.run.ops.read(SV::item_action_amount, repair_technique);
    c.run.ops.write_line(
        fmt::format("Drusk Repair {} HP, 2 TP, 1 EN", smoke_uint(static_cast<std::int64_t>(amount))));
}

void play_party_turns(SmokeContext& c) {
    c.party_attack_bits = 0;
    for (std::int32_t turn = 0; turn < smoke_party_turns && !battle_won(c.battle); ++turn)
        run_step_rows(c.run, turn == 0 ? std::span<const StepRow>(first_turn_rows) : later_turn_rows);
}

// Each standing pilot attacks from the command menu's last entry up; the
// second member's target is one to the right.
void give_orders(SmokeContext& c, bool first) {
    if (c.battle.setup.leader.hp != 0)
        smoke_press(c.run.ops, {smoke_key::enter, smoke_key::up, smoke_key::enter, smoke_key::enter});
    if (c.battle.setup.member2.hp == 0) return;
    c.run.ops.battle_step(0.2f);
    smoke_press(c.run.ops, {smoke_key::enter, smoke_key::up});
    if (first) play_step(c, smoke_battle_shot("drusk-command.bmp"));
    smoke_press(c.run.ops, {smoke_key::enter, smoke_key::right, smoke_key::enter});
}

void first_orders(SmokeContext& c) {
    give_orders(c, true);
}
void later_orders(SmokeContext& c) {
    give_orders(c, false);
}

// Prints the turn's actions with their numbers unsigned and notes which
// pilot struck with its own weapon.
void note_party_actions(SmokeContext& c) {
    for (const BattleAction& a : c.battle.turn_result.actions) {
        c.run.ops.write_line(fmt::format("Party action {} {} {} {}", smoke_uint(a.actor),
                                         smoke_uint(a.target), smoke_u16(a.item), smoke_uint(a.amount)));
        const bool own_weapon = (a.actor == 0 && a.item == 478) || (a.actor == 1 && a.item == 550);
        if (a.counter == 0 && own_weapon) c.party_attack_bits |= 1u << a.actor;
    }
}

// Plays the turn back; in the first turn one step gives way to a picture of
// the second member's action once it has run 0.8 s.
void play_back(SmokeContext& c, bool first) {
    bool pictured = !first;
    for (std::int32_t pass = 0; pass < 1500 && c.battle.phase == 3; ++pass) {
        const auto& actions = c.battle.turn_result.actions;
        const bool second_acts =
            c.battle.action_index < actions.size() && actions[c.battle.action_index].actor == 1;
        if (!pictured && second_acts && c.battle.clock >= 0.8f) {
            play_step(c, smoke_battle_shot("drusk-action.bmp"));
            pictured = true;
        } else {
            c.run.ops.battle_step(smoke_frame_dt);
        }
    }
}

void first_playback(SmokeContext& c) {
    play_back(c, true);
}
void later_playback(SmokeContext& c) {
    play_back(c, false);
}

void end_party_turn(SmokeContext& c) {
    if (!battle_won(c.battle)) c.run.ops.press_key(smoke_key::enter);
}

// The kit battle's remaining turns: each standing pilot attacks until the
// battle is settled and its record leaves the queue.
void settle_kit_battle(SmokeContext& c) {
    smoke_finish_kit_turn(c);
    for (std::int32_t pass = 0; pass < smoke_kit_settlement_passes && !c.events.queue.empty(); ++pass) {
        for (std::int32_t order = 0; order < 2 && c.battle.phase == 0; ++order) {
            c.run.ops.battle_step(0.2f);
            smoke_press(c.run.ops, {smoke_key::enter, smoke_key::enter, smoke_key::enter});
        }
        smoke_finish_kit_turn(c);
    }
    if (!c.events.queue.empty()) smoke_fail("Battle kit settlement");
}

constexpr SmokeProcedure party_procedures[] = {
    {"repair on a copy", repair_on_a_copy},     {"leader below its maximum", leader_below_maximum},
    {"Drusk repair line", print_repair_line},   {"party turns", play_party_turns},
    {"party first orders", first_orders},       {"party orders", later_orders},
    {"party actions", note_party_actions},      {"party first playback", first_playback},
    {"party playback", later_playback},         {"party turn end", end_party_turn},
    {"finish kit turn", smoke_finish_kit_turn}, {"kit settlement", settle_kit_battle},
};

}  // namespace

SmokeTable smoke_party_table() {
    return {"party", party_rows};
}
SmokeTable smoke_party_repair_table() {
    return {"party repair", repair_rows};
}
SmokeTable smoke_party_first_turn_table() {
    return {"party first turn", first_turn_rows};
}
SmokeTable smoke_party_later_turn_table() {
    return {"party later turn", later_turn_rows};
}

void smoke_party_phases(SmokeContext& context) {
    start_party_phases(context);
    run_step_rows(context.run, party_rows);
}

void smoke_finish_kit_turn(SmokeContext& context) {
    BattleScene& battle = context.battle;
    if (battle.phase != 3) smoke_fail("Missing kit turn");
    for (std::int32_t step = 0; step < 1500 && battle.phase == 3; ++step)
        context.run.ops.battle_step(smoke_frame_dt);
    const auto& units = battle.turn_result.units;
    const bool standing = units[0].hp > 0 || (battle.setup.member2.id != no_unit && units[2].hp > 0) ||
                          (battle.setup.guest.id != no_unit && units[3].hp > 0);
    if (battle.phase != 4 || !standing) smoke_fail("Lost kit turn");
    context.run.ops.press_key(smoke_key::enter);
}

std::span<const SmokeProcedure> smoke_party_procedures() {
    return party_procedures;
}
