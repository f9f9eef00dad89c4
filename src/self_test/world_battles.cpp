/*
 * Builds constexpr step tables for world-map battles and runs them after an encounter roll that
 * keeps the record and template they rely on. The main table starts a battle, retreats with z,
 * plays the turns, checks the win, rewards and a checkpoint round trip, then puts the kept
 * progress back. The team tables check the target cursor order and wrap-around, a loss on 1 HP, a
 * retry and a z rollback. ProcedureStep names resolve to the functions in world_procedures, which
 * share the hit bits and the encounter record through the context.
 */
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <iterator>

#include "battle/battle_context.hpp"
#include "battle/battle_controller.hpp"
#include "battle/battle_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/shops.hpp"
#include "self_test/closing_phases.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/world_tables.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"

namespace {

// Row 1 checks the setup's battle rules. Row 2 retreats with z, which must leave the queue empty
// and the state unchanged since it was kept.
constexpr StepRow world_battle_rows[] = {
    {1,
     {BattleStartStep{}, ProcedureStep{"battle rules"},
      PrintStep{"Party slots: active, reserve, empty, status and KO OK", {}, {}, 0}},
     ""},
    {2,
     {BattleStepStep{0.2f}, smoke_battle_shot("world-combat.bmp"), key(smoke_key::z),
      require(SmokeValue::queue_empty, 1), require(SmokeValue::unchanged_since_kept, 1)},
     "World retreat"},
    // Rows 3 to 6 are the turns' own, played by the turn loop.
    {3, {BattleStartStep{}, ProcedureStep{"world turns"}}, ""},
    {7,
     {require(SmokeValue::battle_won, 1), require(SmokeValue::leader_target_bits, 0x180),
      RequireStep{SmokeValue::other_actor_bits, 0, Relation::not_equal, 0}},
     "World victory"},
    {8,
     {smoke_battle_shot("world-result.bmp"), key(smoke_key::enter), require(SmokeValue::queue_empty, 1),
      NoteValueStep{SmokeValue::turn_unit_hp, 0, 0}, RequireNotedStep{SmokeValue::progress_word, 2, 0, 0},
      NoteValueStep{SmokeValue::kept_record_word, 4, 1}, NoteValueStep{SmokeValue::setup_experience, 0, 2},
      RequireNotedStep{SmokeValue::progress_word, 4, 1, 0, {0, 0, 1, 0}},
      NoteValueStep{SmokeValue::kept_record_money, 0, 1}, NoteValueStep{SmokeValue::setup_credits, 0, 2},
      RequireNotedStep{SmokeValue::money, 0, 1, 0, {0, 0, 1, 0}}, require(SmokeValue::room_id, 4)},
     "World rewards"},
    {9,
     {print("World victory ", {{SmokeValue::leader_target_bits, 0},
                               {SmokeValue::other_actor_bits, 0},
                               {SmokeValue::progress_word, 2},
                               {SmokeValue::setup_experience, 0},
                               {SmokeValue::setup_credits, 0}})},
     ""},
    {10, {RoundTripStep{}}, "World victory checkpoint"},
    {11, {ProcedureStep{"kept progress back"}}, ""},
};

// Shared by both turn lists: two enters after one step must reach target selection (phase 2).
constexpr StepRow turn_targeting{3,
                                 {BattleStepStep{0.2f}, KeysStep{{smoke_key::enter, smoke_key::enter}},
                                  require(SmokeValue::battle_phase, 2)},
                                 "World targeting"};
// Playback gets at most 1500 frames and must end in phase 4 with the turn unit still alive before
// the turn-end procedure runs.
constexpr StepRow turn_playback{
    6,
    {PlaybackStep{smoke_frame_dt, 1500}, require(SmokeValue::battle_phase, 4),
     RequireStep{SmokeValue::turn_unit_hp, 0, Relation::not_equal, 0}, ProcedureStep{"world turn end"}},
    "World playback"};

// Only the first turn moves the cursor right to target 2. It steps 0.84 s into the action to catch
// the strike shot.
constexpr StepRow first_turn_rows[] = {
    turn_targeting,
    {4, {key(smoke_key::right), require(SmokeValue::target_cursor, 2)}, "World selection"},
    {5,
     {smoke_battle_shot("world-target.bmp"), key(smoke_key::enter), BattleStepStep{0.84f},
      smoke_battle_shot("world-strike.bmp"), ProcedureStep{"world actions"}},
     ""},
    turn_playback,
};

// Later turns confirm whatever target the cursor already holds.
constexpr StepRow later_turn_rows[] = {
    turn_targeting,
    {5, {key(smoke_key::enter), ProcedureStep{"world actions"}}, ""},
    turn_playback,
};

// Target order: the cursor moves one enemy a press and wraps after the
// team's last; a leader on 1 HP then loses, the retry restores record E's HP
// and z leaves with nothing changed.
constexpr StepRow cursor_is_then_right(double presses) {
    // The cursor must sit `presses` past the value noted at team start before the next right
    // press.
    return {1,
            {RequireNotedStep{SmokeValue::target_cursor, 0, 0, presses}, key(smoke_key::right)},
            "ENC target order"};
}

constexpr StepList team_start(std::int32_t team) {
    // Starts a battle against the given team, confirms twice to reach targeting, and notes the
    // starting cursor in slot 0.
    return {BattleStartStep{team}, BattleStepStep{0.2f}, KeysStep{{smoke_key::enter, smoke_key::enter}},
            NoteValueStep{SmokeValue::target_cursor, 0, 0}};
}

constexpr StepRow team_ending(std::int32_t number, std::string_view shot) {
    // Each number picks one closing row; every value other than 2, 3 and 4 gives the z rollback.
    switch (number) {
        case 2:
            // Equal to the noted start again, so the cursor has wrapped.
            return {2, {RequireNotedStep{SmokeValue::target_cursor, 0, 0, 0}}, "ENC target wrap"};
        case 3:
            // The leader is set to 1 HP before the turn plays out; the leader must end at 0 HP and
            // the battle must not be won.
            return {
                3,
                {ShotStep{"", 0}, smoke_battle_shot(shot), SetValueStep{SmokeValue::battle_leader_hp, 0, 1},
                 key(smoke_key::enter), PlaybackStep{smoke_frame_dt, 1500},
                 require(SmokeValue::turn_unit_hp, 0, 0), require(SmokeValue::battle_won, 0)},
                "World defeat"};
        case 4:
            // The retry must bring the battle back to phase 0 with the leader's HP equal to the
            // word noted from the kept record.
            return {4,
                    {key(smoke_key::enter), require(SmokeValue::battle_phase, 0),
                     NoteValueStep{SmokeValue::kept_record_word, 2, 1},
                     RequireNotedStep{SmokeValue::battle_leader_hp, 0, 1, 0}},
                    "World retry"};
        default:
            return {5,
                    {key(smoke_key::z), require(SmokeValue::queue_empty, 1),
                     require(SmokeValue::unchanged_since_kept, 1)},
                    "World rollback"};
    }
}

// Team 11 fields three enemies: three presses, checked before the second
// and the third.
constexpr StepRow team11_rows[] = {
    {1, team_start(11), ""}, {1, {key(smoke_key::right)}, ""},
    cursor_is_then_right(1), cursor_is_then_right(2),
    team_ending(2, ""),      team_ending(3, "world-mixed.bmp"),
    team_ending(4, ""),      team_ending(5, ""),
};

// Team 235 fields five: five presses.
constexpr StepRow team235_rows[] = {
    {1, team_start(235), ""}, {1, {key(smoke_key::right)}, ""}, cursor_is_then_right(1),
    cursor_is_then_right(2),  cursor_is_then_right(3),          cursor_is_then_right(4),
    team_ending(2, ""),       team_ending(3, "world-five.bmp"), team_ending(4, ""),
    team_ending(5, ""),
};

void check_rules(SmokeContext& c) {
    check_battle_rules(c.battle_setup);
}

void play_world_turns(SmokeContext& c) {
    // Both bit sets are cleared so row 7 sees only this battle's hits.
    c.world_leader_targets = 0;
    c.world_other_actors = 0;
    // The turn loop stops early once the battle is won; turn 0 uses the first-turn rows.
    for (std::int32_t turn = 0; turn < smoke_world_turns && !battle_won(c.battle); ++turn)
        run_step_rows(c.run, turn == 0 ? std::span<const StepRow>(first_turn_rows) : later_turn_rows);
}

// Prints the turn's actions as unsigned numbers and notes who hit whom.
void note_world_actions(SmokeContext& c) {
    for (const BattleAction& a : c.battle.turn_result.actions) {
        c.run.ops.write_line(fmt::format("World action {} {} {} {}", a.actor, a.target, smoke_uint(a.amount),
                                         smoke_uint(a.target_hp)));
        if (a.actor == 0)
            c.world_leader_targets |= 1u << (a.target & 31);
        else
            c.world_other_actors |= 1u << (a.actor & 31);
    }
}

void end_world_turn(SmokeContext& c) {
    // A won battle is left on its result screen for row 8.
    if (!battle_won(c.battle)) c.run.ops.press_key(smoke_key::enter);
}

void restore_kept_progress(SmokeContext& c) {
    // The encounter roll must run first; only the progress block is restored, not the inventory.
    if (!c.encounter_record) throw std::logic_error("The encounter roll kept no record");
    c.events.progress = c.encounter_record->progress;
}

void sell_cursor_to_kit(SmokeContext& c) {
    // The cursor moves down once per item until it reaches the kit; without a kit it ends past
    // every item.
    for (const std::uint32_t item : shop_item_list(c.shop, c.camp)) {
        if (item == 852) return;
        c.run.ops.press_key(smoke_key::down);
    }
}

// Each name must match the string of a ProcedureStep in the rows above.
constexpr SmokeProcedure world_procedures[] = {
    {"shop sale cursor", sell_cursor_to_kit}, {"battle rules", check_rules},
    {"world turns", play_world_turns},        {"world actions", note_world_actions},
    {"world turn end", end_world_turn},       {"kept progress back", restore_kept_progress},
};

}  // namespace

SmokeTable smoke_world_battle_table() {
    return {"world battles", world_battle_rows};
}
SmokeTable smoke_world_first_turn_table() {
    return {"world first turn", first_turn_rows};
}
SmokeTable smoke_world_later_turn_table() {
    return {"world later turn", later_turn_rows};
}
SmokeTable smoke_team_table(std::int32_t team) {
    // Any team other than 11 gets the team 235 rows.
    if (team == 11) return {"team 11", team11_rows};
    return {"team 235", team235_rows};
}

void smoke_world_battles(SmokeContext& context) {
    // The roll must come first: it fills the template that the audit uses and the record that row
    // 11 restores.
    smoke_encounter_roll(context);
    // The audit runs only when this environment variable is set.
    if (std::getenv("OSTRANE_AUDIT_ENCOUNTERS") != nullptr) smoke_encounter_audit(context);
    run_step_rows(context.run, world_battle_rows);
    run_step_rows(context.run, team11_rows);
    run_step_rows(context.run, team235_rows);
}

std::span<const SmokeProcedure> smoke_world_battle_procedures() {
    return world_procedures;
}
