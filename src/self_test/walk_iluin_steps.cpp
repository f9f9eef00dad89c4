/*
 * Supplies the named procedures that the Iluin table's rows call, plus three helpers: the leash
 * test, a straight walk into a trigger and the DN13 link count. iluin_procedures pairs each name
 * with a function on the shared SmokeContext. Rows run these in table order, so each procedure
 * relies on the session, walker, battle and inventory that earlier rows left. Procedures record
 * values in run.noted by slot index, and some slots share an index, so a later procedure
 * overwrites a value an earlier one noted in the same slot.
 */
#include "self_test/walk_iluin_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "data/room_classes.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "self_test/battle_driver.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/walkthrough.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "session/step_player.hpp"
#include "story/event_state.hpp"
#include "story/story_dispatcher.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint16_t run_up = 0x1080;
// One step of the leash test and of the release check lasts 1/30 s.
constexpr float leash_dt = 1.0f / 30.0f;
constexpr std::int32_t leash_headings = 16;
// At 1/30 s per step, 400 steps is about 13.3 s of running per heading, for at most 16 headings.
constexpr std::int32_t leash_steps = 400;
constexpr float leash_heading_step = 0.3926991f;  // pi / 8
// A step that moves the walker less than this counts as standing still. The leash test then gives
// up that heading, and the release check fails.
constexpr float still = 0.001f;
constexpr float leash_reach = 100.001f;
constexpr float input_dt = 0.2f;
constexpr float playback_dt = 0.1f;
// Turns play_iluin_battle plays before it returns without a win; each turn still has its own
// check.
constexpr std::int32_t iluin_turns = 20;
constexpr std::int32_t confirm_presses = 20;
constexpr std::int32_t repair_kit = 852;
constexpr std::uint8_t pirate_level = 8;
constexpr std::uint8_t pirate_kits = 80;
// Rooms 18197 to 18257, two apart, make 31 rooms; dn13_links is the total of exits among them that
// the audit must find.
constexpr std::uint32_t dn13_first = 18197;
constexpr std::uint32_t dn13_last = 18257;
constexpr std::int32_t dn13_links = 74;

// A failure text that names a count: the text, then the number.
void check_count(bool ok, std::string_view failure, std::int32_t count) {
    // Only the failure text carries the count, e.g. "DN13 dnLinks 73" when one link is missing.
    if (!ok) smoke_fail(fmt::format("{}{}", failure, count));
}

std::optional<ResumeRecord> stored(const SmokeContext& c) {
    std::string why;
    // The reason text is discarded; an unreadable checkpoint shows only as an empty optional.
    return read_checkpoint(c.storage, why);
}

bool story_runs(SmokeContext& c) {
    return run_story_triggers(c.session.story);
}

void press(SmokeContext& c, std::int32_t key) {
    c.run.ops.press_key(key);
}

// Each turn's playback, then the next turn's commands of three pilots, all
// default attacks, until the battle is won or 20 turns have passed.
void play_iluin_battle(SmokeContext& c) {
    for (std::int32_t turn = 0; turn < iluin_turns; ++turn) {
        // Playback runs while the phase is 3, for up to smoke_playback_steps frames of 0.1 s. The
        // turn's check then needs phase 4 and a party not defeated.
        for (std::int32_t step = 0; step < smoke_playback_steps && c.battle.phase == 3; ++step)
            battle_frame_step(c.battle, playback_dt);
        smoke_check(c.battle.phase == 4 && !party_defeated(c.battle), "Iluin battle");
        const bool won = battle_won(c.battle);
        // Enter is pressed after the check whether or not the battle is won; on a win the function
        // returns right after it.
        press(c, smoke_key::enter);
        if (won) return;
        // Up to three 0.2 s frames, each followed by three Enter presses, stopping as soon as the
        // battle is back in phase 3.
        for (std::int32_t input = 0; input < 3 && c.battle.phase != 3; ++input) {
            battle_frame_step(c.battle, input_dt);
            for (std::int32_t k = 0; k < 3; ++k) press(c, smoke_key::enter);
        }
    }
}

void repair_member(SmokeContext& c, std::int32_t member) {
    CampMenu& camp = c.camp;
    // A member already at full hit points is left alone: no keys are pressed and no kit is used.
    if (slot_hp(camp, member) >= slot_max_hp(camp, member)) return;
    press(c, smoke_key::m);
    press(c, smoke_key::enter);
    // The kit is looked up in the camp's item list, and the cursor is set to its index directly
    // rather than moved there by key presses.
    const auto kit = std::ranges::find(camp.items, static_cast<std::uint32_t>(repair_kit));
    smoke_check(kit != camp.items.end(), "Durnhelm kit shortage");
    camp.item_cursor = static_cast<std::int32_t>(kit - camp.items.begin());
    press(c, smoke_key::enter);
    // At most three Down presses, stopping when the slot cursor reaches the member; none if it is
    // already there.
    for (std::int32_t i = 0; i < 3 && camp.slot_cursor != member; ++i) press(c, smoke_key::down);
    press(c, smoke_key::enter);
    press(c, smoke_key::m);
}

// A walk into a trigger whose scene must run: how many moves it took (also
// kept in the noted slot for the row's line), and whether it ended in the
// trigger and the story ran a scene there.
struct SceneWalk {
    std::int32_t moves = 0;
    bool ok = false;
};

SceneWalk walk_into_scene(SmokeContext& c, float dx, float dz, std::int32_t trigger, std::int32_t limit,
                          std::int32_t slot) {
    const std::int32_t moves = smoke_walk_to_trigger(c, dx, dz, trigger, limit);
    // The count is noted before any check, so the row's line can show it even when the walk
    // failed.
    c.run.noted.at(static_cast<std::size_t>(slot)) = moves;
    const bool arrived = find_trigger(c.walker, c.room) == trigger;
    const bool ran = story_runs(c);
    // A walk of zero moves fails even if the walker already stood in the trigger.
    return {moves, moves > 0 && arrived && ran};
}

void leash(SmokeContext& c) {
    smoke_leash_test(c);
}

void release(SmokeContext& c) {
    const std::optional<ResumeRecord> saved = stored(c);
    smoke_check(saved.has_value(), "Iluin release");
    // Both values come from the checkpoint, not the live progress, and are noted before anything
    // is restored.
    c.run.noted.at(jorvo_exp_slot) = saved->progress.guest_a.exp;
    c.run.noted.at(iluin_hp_slot) = saved->progress.guest_b.hp;
    ProgressBlock progress = saved->progress;
    import_progress(c.events, progress);
    const bool restored = restore_walker(c.walker, *saved);
    const bool scene = step_player(c.session, run_up, leash_dt);
    // The single running step must not set off a scene and must move the walker by at least 0.001.
    smoke_check(restored && !scene && c.walker.moved >= still, "Iluin release");
}

// Iluin's first battle starts from the encounter template, reset, against
// enemy 2 alone in arena 2.
void start_iluin_battle(SmokeContext& c) {
    c.encounter_template = EncounterRoll{};
    c.encounter_template.enemies = {0xFFFF, 0xFFFF, 2, 0xFFFF, 0xFFFF};
    start_field_battle(c.session, c.encounter_template, 2, false);
}

void input_step(SmokeContext& c) {
    battle_frame_step(c.battle, input_dt);
}

void durnhelm_kit_repair(SmokeContext& c) {
    repair_member(c, 0);
    repair_member(c, 1);
}

void guardian_contact(SmokeContext& c) {
    c.walker = Walker(c.room);
    // The walker is rebuilt at the room's start, and current_trigger records the circle it stands
    // in before the walk.
    c.current_trigger = find_trigger(c.walker, c.room);
    // Moves of +0.25 in x, at most 600 of them, into trigger 1522.
    const SceneWalk walk = walk_into_scene(c, 0.25f, 0, 1522, 600, guardian_moves_slot);
    const field::BattleSetup& setup = c.battle_setup;
    const auto guardian = [&setup](std::size_t slot) {
        // Enemy slots 1 and 2 must both hold unit 169 with 130 hit points; slot 0 is not checked.
        return setup.enemy_units[slot].id == 169 && setup.enemy_units[slot].hp == 130;
    };
    check_count(walk.ok && c.stage31_battle && !c.events.queue.empty() && setup.mode == 20 && guardian(1) &&
                    guardian(2),
                "Guardian contact ", walk.moves);
}

void guardian_battle(SmokeContext& c) {
    smoke_drive_battle(c.run.ops, c.battle, DriveBattle{c.story_battle, c.stage31_battle, false});
}

// The guardians' room as the checkpoint left it, loaded apart from the
// session: its circle must not bring them back.
void guardian_replay(SmokeContext& c) {
    const std::optional<ResumeRecord> saved = stored(c);
    smoke_check(saved.has_value(), "Guardian replay");
    const auto room = static_cast<std::uint32_t>(saved->map_id);
    // The room's story-passed flag comes from the saved stage, not the live one, so the reload
    // sees what the checkpoint recorded.
    c.run.ops.reload_room(RoomReloadStep{saved->map_id, 3518, room_story_passed(room, saved->progress.stage),
                                         0, 0, 0, false, false});
}

void jorvo_transfer(SmokeContext& c) {
    // Moves of +0.25 in x, up to 1000 of them; the scene must leave the session in room 17569 at
    // stage 35.
    const SceneWalk walk = walk_into_scene(c, 0.25f, 0, 1523, 1000, transfer_moves_slot);
    check_count(walk.ok && c.room.room_id == 17569 && c.events.progress.stage == 35, "Jorvo transfer ",
                walk.moves);
}

void durnhelm_bridge(SmokeContext& c) {
    // Moves of 0.05 toward negative z, so 500 moves cover at most 25 units.
    const SceneWalk walk = walk_into_scene(c, 0, -0.05f, 3565, 500, bridge_moves_slot);
    check_count(walk.ok && c.room.room_id == 17571, "Durnhelm bridge walk ", walk.moves);
}

void dn13_audit(SmokeContext& c) {
    const std::int32_t links = smoke_dn13_links(c);
    c.run.noted.at(dn13_links_slot) = links;
    check_count(links == dn13_links, "DN13 dnLinks ", links);
}

void dock_meeting(SmokeContext& c) {
    // Moves of 0.05 toward positive z, up to 400 of them.
    const SceneWalk walk = walk_into_scene(c, 0, 0.05f, 1918, 400, dock_moves_slot);
    const ProgressBlock& p = c.events.progress;
    // Beyond the scene itself, stage 41 and a non-zero story_var38 are required, the room's circle
    // id must be 0, and a zero move must still succeed afterwards.
    check_count(walk.ok && p.story_var38 != 0 && c.room.event_circle.id == 0 && p.stage == 41 &&
                    move_walker(c.walker, 0, 0),
                "Dock meeting ", walk.moves);
}

void confirm_messages(SmokeContext& c) {
    // Stops as soon as no message is up, so there are at most 20 Enters. A message still showing
    // after that is left as it is.
    for (std::int32_t i = 0; i < confirm_presses && c.message; ++i) press(c, smoke_key::enter);
}

// The pirate base is fought at level 8 with 80 Repair Kits.
void pirate_preparation(SmokeContext& c) {
    ProgressBlock& p = c.events.progress;
    c.events.leader_level = pirate_level;
    p.guest_b.level = pirate_level;
    p.member2.level = pirate_level;
    // sync_inventory_list follows the count change so the camp's item list matches the new 80
    // kits.
    c.frame.inventory.counts.at(repair_kit) = pirate_kits;
    sync_inventory_list(c.camp);
}

// Jorvo gives 50 of item 902 and one each of 892 and 936, each count at
// most 99, on the first visit only.
void jorvo_supplies_expected(SmokeContext& c) {
    // Works on a copy of the counts, leaving the live inventory untouched until
    // jorvo_supplies_check compares it.
    auto counts = c.frame.inventory.counts;
    const auto raise = [&counts](std::size_t item, std::int32_t by) {
        // Each raise is capped at 99: with 60 of item 902 already held, 60 + 50 gives 99, not 110.
        counts.at(item) = static_cast<std::uint8_t>(std::min(99, counts.at(item) + by));
    };
    raise(902, 50);
    raise(892, 1);
    raise(936, 1);
    c.supply_counts = counts;
}

void jorvo_supplies_check(SmokeContext& c) {
    // The whole count array must equal the prediction, so a change to any other item also fails.
    smoke_check(c.frame.inventory.counts == c.supply_counts, "Jorvo supplies");
}

// Name-to-function pairs that the rows look up; each name is one of the header's procedure
// constants.
constexpr SmokeProcedure iluin_procedures[] = {
    {iluin_leash_procedure, leash},
    {iluin_release_procedure, release},
    {iluin_battle_start_procedure, start_iluin_battle},
    {battle_input_step_procedure, input_step},
    {iluin_battle_procedure, play_iluin_battle},
    {durnhelm_kit_repair_procedure, durnhelm_kit_repair},
    {guardian_contact_procedure, guardian_contact},
    {guardian_battle_procedure, guardian_battle},
    {guardian_replay_procedure, guardian_replay},
    {jorvo_transfer_procedure, jorvo_transfer},
    {durnhelm_bridge_procedure, durnhelm_bridge},
    {dn13_audit_procedure, dn13_audit},
    {dock_meeting_procedure, dock_meeting},
    {confirm_messages_procedure, confirm_messages},
    {pirate_preparation_procedure, pirate_preparation},
    {jorvo_supplies_expected_procedure, jorvo_supplies_expected},
    {jorvo_supplies_check_procedure, jorvo_supplies_check},
};

}  // namespace

void smoke_leash_test(SmokeContext& context) {
    Walker& walker = context.walker;
    // start is restored before every heading, so each direction runs from the same spot.
    const Walker start = walker;
    const field::Point& centre = context.room.landmark;
    for (std::int32_t heading = 0; heading < leash_headings; ++heading) {
        walker = start;
        // Each heading only sets camera_yaw, from 0 to 15*pi/8; the pad input is the same run_up
        // on every step.
        walker.camera_yaw = static_cast<float>(heading) * leash_heading_step;
        for (std::int32_t step = 0; step < leash_steps; ++step) {
            // The position before the step, kept so the rollback can be compared against it.
            const float x = walker.x;
            const float y = walker.y;
            const float z = walker.z;
            // A step with no scene keeps the heading going while the walker moves. The heading is
            // abandoned when the walker stalls below 0.001.
            if (!step_player(context.session, run_up, leash_dt)) {
                if (walker.moved < still) break;
                continue;
            }
            // Distance in the x-z plane from the pre-step position to the room's landmark.
            const float reach = std::hypot(x - centre.x, z - centre.z);
            smoke_check(
                walker.x == x && walker.y == y && walker.z == z && walker.moved == 0 && reach <= leash_reach,
                "World limit rollback");
            // The first heading whose step sets off a scene ends the test; later headings are not
            // tried.
            return;
        }
    }
    smoke_fail("Iluin recruitment");
}

std::int32_t smoke_walk_to_trigger(SmokeContext& context, float dx, float dz, std::int32_t trigger,
                                   std::int32_t limit) {
    std::int32_t moves = 0;
    // The limit is checked first, then the trigger, and only then is a move made; a failed move
    // ends the walk without being counted.
    while (moves < limit && find_trigger(context.walker, context.room) != trigger &&
           move_walker(context.walker, dx, dz))
        ++moves;
    return moves;
}

std::int32_t smoke_dn13_links(SmokeContext& context) {
    const SceneContext& scene = context.session.scene;
    const auto load = [&scene](std::uint32_t room, std::uint32_t marker) {
        return scene.load_room(scene.archive, scene.mods, field::Arrival{room, marker}, true, 0, 0, 0, false);
    };
    std::int32_t links = 0;
    // 18197, 18199, and so on up to 18257 make 31 rooms, each loaded with arrival marker 0.
    for (std::uint32_t q = dn13_first; q <= dn13_last; q += 2) {
        const field::Room room = load(q, 0);
        const Walker walker(room);
        for (const field::Exit& exit : room.exits) {
            // Only exits into rooms that is_area_18197_room accepts are loaded and counted.
            if (!is_area_18197_room(exit.room)) continue;
            const field::Room next = load(exit.room, exit.arrival_marker);
            // Constructing a walker at the arrival is the check; the walker is not otherwise used.
            const Walker there(next);
            ++links;
        }
    }
    return links;
}

std::span<const SmokeProcedure> smoke_iluin_procedures() {
    return iluin_procedures;
}
