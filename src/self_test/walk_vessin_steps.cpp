/*
 * Runs the Fort Vessin part of the walkthrough as named procedures that table rows call through
 * smoke_vessin_procedures. vessin_fixture sets the defenders' levels, health and Repair Kits and
 * keeps the old leader level in the context for the roll-back. smoke_vessin_defenders then takes
 * each defender in smoke_defender_order through the same path: repair both members in the camp
 * menu, stand in the defender's circle, fight, check the save, and run Brann's courtyard battle
 * whenever a win sets that flag. jorvo_fixture must run before guest_restore, because the fixture
 * keeps the record that the restore consumes and compares against.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "render/frame_renderer.hpp"
#include "render/hud_resources.hpp"
#include "self_test/session_ops.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/walk_vessin.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "story/story_dispatcher.hpp"
#include "world/walker.hpp"

namespace {

// Inventory index that the fixture stocks and that the camp-menu repair puts the item cursor on.
constexpr std::uint32_t repair_kit = 852;
// Floor region a standing spot must report before smoke_defender_stand accepts it.
constexpr std::int32_t defender_region = 24;

// Reads HP from the battle's setup, not from the progress block; the defender battle uses it to
// choose a kit target.
std::int32_t pilot_hp(const BattleScene& battle, std::int32_t pilot) {
    return setup_pilot_unit(battle.setup, pilot).hp;
}

void play_back(BattleScene& battle) {
    // Phase 3 is playback; 1800 steps of 0.1 s caps the loop at 180 s of battle time, so a stalled
    // playback returns and the caller's defeat and victory checks decide.
    for (std::int32_t step = 0; step < 1800 && battle.phase == 3; ++step) battle_frame_step(battle, 0.1f);
}

// Fort Vessin's starting point for the defenders: both pilots at level 8 and
// full health, 24 Repair Kits. The leader level goes back in the roll-back.
void vessin_fixture(SmokeContext& c) {
    // Kept so the roll-back can put the leader level back.
    c.vessin_leader_level = c.events.leader_level;
    c.events.leader_level = 8;
    ProgressBlock& progress = c.events.progress;
    progress.member2.level = 8;
    c.frame.inventory.counts[repair_kit] = 24;
    // HP is filled to the maximums that the camp menu computes for each slot.
    progress.leader_hp = static_cast<std::uint16_t>(leader_max_hp(c.camp));
    progress.member2.hp = static_cast<std::uint16_t>(slot_max_hp(c.camp, 1));
}

bool own_battle_front(const SmokeContext& c) {
    // Holds only while the queue's front event belongs to this context's battle; it ends the page
    // loop once Brann's pages give way to something else.
    return !c.events.queue.empty() && c.events.queue.front().host_battle == &c.battle;
}

// Brann's pages over the courtyard battle, then the battle itself.
void brann_sequence(SmokeContext& c) {
    const SmokeOps& ops = c.run.ops;
    const field::BattleSetup& last = c.battle_setup;
    // The courtyard battle must follow Jorvo joining: stage 25, mode 20, and the expected enemy,
    // guest, guest part and weapon entries. Any mismatch fails here, before any pages are read.
    if (c.events.progress.stage != 25 || last.mode != 20 || last.enemy_units[2].id != 168 ||
        last.guest.id != 8 || last.guest_parts[0] != 11 || setup_weapon_entry(last, 2, 0).item != 536 ||
        setup_weapon_entry(last, 2, 1).item != 508)
        smoke_fail("Jorvo recruitment");

    std::int32_t pages = 0;
    // Each page must carry message 261. After six pages the stage must read 26, so a missing or
    // extra page fails as "Brann stage".
    smoke_open_loop([&] { return own_battle_front(c); },
                    [&] {
                        if (c.events.queue.front().message_id != 261) smoke_fail("Brann intro");
                        ++pages;
                        ops.frame_step(smoke_shot_name(c.run.shots, "brann-intro.bmp"), smoke_frame_dt,
                                       FrameRecord::front);
                        ops.press_key(smoke_key::enter);
                    },
                    "Brann intro");
    if (c.events.progress.stage != 26 || pages != 6) smoke_fail("Brann stage");

    BattleScene& battle = c.battle;
    battle_frame_step(battle, 0.2f);
    // z must not cancel this battle: the courtyard flag and the queued event must survive it.
    ops.press_key(smoke_key::z);
    if (!c.session.values.courtyard_battle || c.events.queue.empty()) smoke_fail("Brann skipped");
    smoke_brann_reserved_stock(ops, battle, last);

    bool strike_shot = false;
    // Each turn gives up to three rounds of three enter presses until the battle reaches playback
    // (phase 3). The cap of 50 turns turns an endless fight into a failure.
    for (std::int32_t turn = 0; turn < 50; ++turn) {
        if (battle_won(battle)) break;
        for (std::int32_t input = 0; input < 3 && battle.phase != 3; ++input) {
            battle_frame_step(battle, 0.2f);
            if (turn == 0 && battle.pilot == 2)
                ops.frame_step(smoke_shot_name(c.run.shots, "jorvo-command.bmp"), smoke_frame_dt,
                               FrameRecord::front);
            smoke_press(ops, {smoke_key::enter, smoke_key::enter, smoke_key::enter});
        }
        if (battle.phase != 3) smoke_fail("Brann orders");
        for (std::int32_t step = 0; step < 1800 && battle.phase == 3; ++step) {
            const std::vector<BattleAction>& actions = battle.turn_result.actions;
            // The strike shot is taken once, during the first non-counter action of actor 2 on
            // target 8, after its clock reaches 0.7.
            if (!strike_shot && battle.action_index < actions.size()) {
                const BattleAction& a = actions[battle.action_index];
                if (a.actor == 2 && a.target == 8 && a.counter == 0 && battle.clock >= 0.7f) {
                    strike_shot = true;
                    ops.frame_step(smoke_shot_name(c.run.shots, "jorvo-strike.bmp"), smoke_frame_dt,
                                   FrameRecord::front);
                }
            }
            battle_frame_step(battle, 0.1f);
        }
        if (party_defeated(battle)) smoke_fail("Brann defeat");
        // Enter dismisses the turn result only while the battle goes on; the win screen is left
        // for the press after the loop.
        if (!battle_won(battle)) ops.press_key(smoke_key::enter);
    }
    // Both the strike shot and a win are required, so a win that never showed Jorvo's strike still
    // fails.
    if (!strike_shot || !battle_won(battle)) smoke_fail("Brann victory");
    ops.press_key(smoke_key::enter);
    const ProgressBlock& progress = c.events.progress;
    ops.write_line(
        fmt::format("Brann victory {} {} {}", progress.guest_a.hp, progress.guest_a.exp, progress.money));
}

void defender_contact(SmokeContext& c, std::int32_t defender) {
    const bool stood = smoke_defender_stand(c.walker, c.room, defender);
    // Clearing the current trigger lets run_story_triggers fire the circle the walker now stands
    // in.
    c.current_trigger = 0;
    // The contact counts only if the stand succeeded, the triggers ran and the session records
    // this defender as the active point.
    if (!stood || !c.run.ops.run_story_triggers() || c.session.values.stage24_point != defender)
        smoke_fail("Defender contact");
}

// The first defender's battle is cancelled with z before its first command
// and started again from the same circle.
void defender_cancel(SmokeContext& c) {
    const SmokeOps& ops = c.run.ops;
    ops.frame_step(smoke_shot_name(c.run.shots, "vessin-fight.bmp"), smoke_frame_dt, FrameRecord::front);
    battle_frame_step(c.battle, 0.2f);
    ops.press_key(smoke_key::z);
    // After z, nothing may remain: no active point, no queued event, no points earned, and all
    // five circles still in the room.
    if (c.session.values.stage24_point != 0 || !c.events.queue.empty() ||
        c.events.progress.stage24_points != 0 || c.room.trigger_circles.size() != 5)
        smoke_fail("Defender cancel");
    c.current_trigger = 0;
    // The walker has not moved, so rerunning the triggers restarts the same defender's battle.
    if (!ops.run_story_triggers()) smoke_fail("Defender retry");
}

void defender(SmokeContext& c, std::int32_t id) {
    const SmokeOps& ops = c.run.ops;
    // Both members are topped up before every defender; full members are skipped inside the call.
    smoke_vessin_kit_repair(c, 0);
    smoke_vessin_kit_repair(c, 1);
    defender_contact(c, id);
    ops.write_line(fmt::format("Defender {} terrain {}", id, c.battle_setup.mode));
    // Only the first defender in the order goes through the cancel and retry.
    if (id == smoke_defender_order[0]) defender_cancel(c);
    smoke_defender_battle(ops, c.battle, id);
    if (!battle_won(c.battle)) smoke_fail("Defender victory");
    ops.press_key(smoke_key::enter);
    const ProgressBlock& p = c.events.progress;
    ops.write_line(
        fmt::format("Vessin win {} {} {} {} {}", id, p.stage24_points, p.leader_hp, p.member2.hp, p.money));
    // The Brann sequence runs only after the defender win that set the courtyard flag.
    if (c.session.values.courtyard_battle) brann_sequence(c);
    smoke_defender_persistence(c, id);
}

// The status page shows the guest from the progress block: a copy at stage
// 26 with both pilots down puts the guest's page in reach.
void jorvo_fixture(SmokeContext& c) {
    // The fresh record is kept whole; guest_restore brings back its progress and inventory and
    // compares it against a new fresh record.
    c.vessin_guest_record = fresh_record(c);
    // The changes go to a copy, so the kept record still holds the real progress.
    ProgressBlock progress = c.vessin_guest_record->progress;
    progress.stage = 26;
    progress.leader_hp = 0;
    progress.member2.hp = 0;
    import_progress(c.events, progress);
}

void guest_restore(SmokeContext& c) {
    if (!c.vessin_guest_record) smoke_fail("Guest fixture leaked");
    // The record is moved out and reset, so a second restore without a new fixture fails as "Guest
    // fixture leaked".
    const ResumeRecord kept = std::move(*c.vessin_guest_record);
    c.vessin_guest_record.reset();
    ProgressBlock progress = kept.progress;
    import_progress(c.events, progress);
    c.frame.inventory = kept.inventory;
    sync_inventory_list(c.camp);
    c.camp.slot_cursor = 0;
    c.camp.item_cursor = 0;
    // The cursors are zeroed and the item list resynced before the comparison, and any difference
    // from the kept record fails the run.
    if (!resume_equal(fresh_record(c), kept)) smoke_fail("Guest fixture leaked");
}

// Bruk's reward is drawn without the minimap's HUD and clock of this moment;
// both go back in the roll-back, and the next minimap frame loads a new HUD.
void vessin_set_aside(SmokeContext& c) {
    c.vessin_animation_clock = c.frame.animation_clock;
    // The HUD is moved out, not copied, so the frame has none until the next minimap frame loads
    // one.
    c.vessin_field_hud = std::move(c.frame.field_hud);
}

}  // namespace

void smoke_vessin_kit_repair(SmokeContext& context, std::int32_t member) {
    // A member already at full HP costs no kit and no key presses.
    if (slot_hp(context.camp, member) >= slot_max_hp(context.camp, member)) return;
    const SmokeOps& ops = context.run.ops;
    // m then enter must open the inventory, which is camp state 2.
    smoke_press(ops, {smoke_key::m, smoke_key::enter});
    if (context.camp.state != 2) smoke_fail("Vessin inventory");
    if (!smoke_item_cursor_on(context.camp, static_cast<std::int32_t>(repair_kit)))
        smoke_fail("Vessin kit shortage");
    ops.press_key(smoke_key::enter);
    // A single right press is expected to move the slot cursor to the other member.
    if (context.camp.slot_cursor != member) ops.press_key(smoke_key::right);
    ops.press_key(smoke_key::enter);
    // State 6 confirms the kit was used; m then closes the menu.
    if (context.camp.state != 6) smoke_fail("Vessin repair");
    ops.press_key(smoke_key::m);
}

bool smoke_defender_stand(Walker& walker, const field::Room& room, std::int32_t defender) {
    // A missing circle fails the run rather than returning false.
    const auto circle = std::ranges::find_if(room.trigger_circles, [&](const field::TriggerCircle& t) {
        return t.id == static_cast<std::uint32_t>(defender);
    });
    if (circle == room.trigger_circles.end()) smoke_fail("Missing defender");
    const Walker before = walker;
    // The ring at 0.8 of the radius stays inside the circle. Thirty-two steps of pi/16 go once
    // around it; i = 8 gives angle pi/2, so x = circle x + reach and z = circle z.
    const float reach = 0.8f * circle->radius;
    for (std::int32_t i = 0; i < 32; ++i) {
        const float angle = static_cast<float>(i) * 0.19634955f;  // pi / 16
        walker.x = circle->x + std::sin(angle) * reach;
        walker.y = circle->y;
        walker.z = circle->z + std::cos(angle) * reach;
        // The first spot where the walker may stand, the trigger found is this defender and the
        // floor region is 24 wins. The height stays at the circle's y.
        if (move_walker(walker, 0, 0) && find_trigger(walker, room) == defender &&
            floor_region_at(walker) == defender_region)
            return true;
    }
    // When no spot qualifies, the walker goes back to where it was before returning false.
    walker = before;
    return false;
}

// The saved game keeps the beaten defender away: its checkpoint's room,
// loaded afresh, lacks the circle.
void smoke_defender_persistence(SmokeContext& c, std::int32_t defender) {
    // The save must compare equal, and the walker must no longer find the beaten defender's
    // trigger where it stands.
    if (!c.run.ops.save_and_compare() || find_trigger(c.walker, c.room) == defender)
        smoke_fail("Vessin defender persistence");
    std::string message;
    const std::optional<ResumeRecord> saved = read_checkpoint(c.storage, message);
    if (!saved) smoke_fail("Defender respawn");
    const SceneContext& scene = c.session.scene;
    // The room is rebuilt from the checkpoint's map id and stage-24 points, so the check covers
    // what a loaded game would see.
    const field::Room room = scene.load_room(scene.archive, scene.mods,
                                             field::Arrival{static_cast<std::uint32_t>(saved->map_id), 3064},
                                             true, saved->progress.stage24_points, 0, 0, false);
    Walker walker(room);
    const bool back = std::ranges::any_of(room.trigger_circles, [&](const field::TriggerCircle& t) {
        return t.id == static_cast<std::uint32_t>(defender);
    });
    // The rebuilt room must restore the walker, hold as many circles as the live room, and lack
    // the defender's circle.
    if (!restore_walker(walker, *saved) || room.trigger_circles.size() != c.room.trigger_circles.size() ||
        back)
        smoke_fail("Defender respawn");
    ProgressBlock progress = saved->progress;
    // The saved progress is imported back into the events state.
    import_progress(c.events, progress);
}

void smoke_vessin_defenders(SmokeContext& context) {
    for (const std::int32_t id : smoke_defender_order) defender(context, id);
}

void smoke_defender_battle(const SmokeOps& ops, BattleScene& battle, std::int32_t defender) {
    // Up to 40 turns, with two input attempts per turn until playback starts.
    for (std::int32_t turn = 0; turn < 40; ++turn) {
        if (battle_won(battle)) break;
        for (std::int32_t attempt = 0; attempt < 2 && battle.phase != 3; ++attempt) {
            battle_frame_step(battle, 0.2f);
            const std::int32_t leader = pilot_hp(battle, 0);
            const std::int32_t second = pilot_hp(battle, 1);
            // The target is the pilot with less HP, and a tie goes to the leader: leader 100 and
            // second 200 give target 0 and lower 100.
            const std::int32_t target = leader > second ? 1 : 0;
            const std::int32_t lower = std::min(leader, second);
            // A kit is used only on the first attempt, when the weaker pilot is alive, at 144 HP
            // or less, and kits remain; the cursor moves right only if it is on the wrong pilot.
            if (attempt == 0 && lower >= 1 && lower <= 144 && kits_left(battle, 0) > 0) {
                smoke_press(ops, {smoke_key::up, smoke_key::enter, smoke_key::enter});
                if (battle.target_pilot != target) ops.press_key(smoke_key::right);
                ops.press_key(smoke_key::enter);
                continue;
            }
            // Otherwise, and on the second attempt, the other command sequence is entered.
            smoke_press(ops, {smoke_key::enter, smoke_key::up, smoke_key::enter, smoke_key::enter});
        }
        if (battle.phase != 3) smoke_fail("Defender orders");
        play_back(battle);
        if (party_defeated(battle)) smoke_fail(fmt::format("Defender defeat {}", defender));
        if (!battle_won(battle)) ops.press_key(smoke_key::enter);
    }
}

void smoke_brann_reserved_stock(const SmokeOps& ops, BattleScene& battle, const field::BattleSetup& last) {
    for (std::int32_t i = 0; i < 2; ++i) {
        battle_frame_step(battle, 0.2f);
        // Two pilots each order a kit, so the third pilot, Jorvo, sees two fewer kits.
        smoke_press(ops, {smoke_key::up, smoke_key::enter, smoke_key::enter, smoke_key::enter});
    }
    const std::int32_t owned = last.repair_kits;
    const std::pair<std::int32_t, const char*> handed_back[] = {
        {2, "Jorvo reserved stock"}, {1, "Drusk reserved stock"}, {0, "VK reserved stock"}};
    // Starting on pilot 2, each z steps back one pilot and hands back one reserved kit. With 24
    // owned, pilots 2, 1 and 0 must see 22, 23 and 24.
    for (const auto& [pilot, failure] : handed_back) {
        if (pilot != 2) ops.press_key(smoke_key::z);
        if (battle.pilot != pilot || kits_left(battle, 0) != owned - pilot) smoke_fail(failure);
    }
}

std::span<const SmokeProcedure> smoke_vessin_procedures() {
    // The static constexpr array keeps the returned span valid for the whole run.
    static constexpr SmokeProcedure procedures[] = {
        {smoke_vessin_fixture_procedure, vessin_fixture},
        {smoke_vessin_defenders_procedure, smoke_vessin_defenders},
        {smoke_jorvo_fixture_procedure, jorvo_fixture},
        {smoke_guest_restore_procedure, guest_restore},
        {smoke_vessin_set_aside_procedure, vessin_set_aside},
    };
    return procedures;
}
