/*
 * Runs the camp phases of the self-test. smoke_camp_phases plays three step tables in order (field
 * kits, world seam, camp menu) and then smoke_camp_end checks the checkpoint and the save key.
 * Table rows name their procedures by string, and camp_procedures maps each string to a function
 * that changes the SmokeContext. The field-kit rows need record Q, which the party phases keep in
 * c.party_record, and they restore its progress and inventory at the end. seam_start keeps
 * c.seam_walker, and walk_to_khoros later walks from that kept walker.
 */
#include "self_test/final_camp.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <initializer_list>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "battle/setup_battle.hpp"
#include "data/archive.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "self_test/final_phases.hpp"
#include "self_test/session_ops.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/shared_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "story/event_state.hpp"
#include "world/walker.hpp"

namespace {

using V = SmokeValue;
using smoke_key::down;
using smoke_key::enter;
using smoke_key::escape;
using smoke_key::m;
using smoke_key::right;
using smoke_key::tab;
using smoke_key::up;
using smoke_key::z;

// Item ids that the rows and procedures share: the tables read counts by these ids through
// items_held and migrated_items_held, and camp_line indexes the inventory counts with them.
constexpr std::uint32_t repair_kit = 852;
constexpr std::uint32_t regeneration_kit = 858;
constexpr std::uint32_t medical_kit = 877;
constexpr std::uint32_t durability_upgrade = 888;
constexpr std::uint32_t legacy_chest = 2416;
// The number of Repair Kits the legacy chest puts into the scratch inventory in
// smoke_migrate_legacy_inventory.
constexpr std::uint32_t legacy_chest_kits = 3;
// Archive entry whose bytes are passed to setup_battle as the battle module for the scratch
// set-up.
constexpr std::int32_t battle_module_entry = 4;
// Added to the checkpoint record's x in smoke_camp_end: smoke_camp_end requires that
// restore_walker refuse the shifted record while write_checkpoint still stores it.
constexpr float floor_test_shift = 1000;

// K is the record kept in I1: its kit counts are noted beside it, in slot 0
// (Regeneration) and slot 1 (Repair).
constexpr StepRow field_kit_rows[] = {
    {1,
     {ProcedureStep{"field kits from record Q"}, SyncInventoryStep{}, set(V::progress_word, 10, 0),
      MenuCursorStep{0}, KeysStep{{m, enter}}, ProcedureStep{"pick regeneration kit"}, KeepRecordStep{},
      NoteValueStep{V::items_held, regeneration_kit, 0}, NoteValueStep{V::items_held, repair_kit, 1},
      KeysStep{{enter, z}}, require(V::unchanged_since_record, 1)},
     "Canceled regeneration"},
    {2,
     {KeysStep{{enter, enter, enter}}, require(V::progress_word, 10, 50),
      RequireNotedStep{V::items_held, regeneration_kit, 0, -1}},
     "Regeneration Kit"},
    {3,
     {ProcedureStep{"pick repair kit"}, key(enter), KeyWhenStep{down, V::page_selection, 0, 0},
      smoke_still_shot("drusk-repair.bmp"), KeysStep{{enter, m}},
      RequireSameStep{V::progress_word, 10, V::slot_max_hp, 1},
      RequireNotedStep{V::items_held, repair_kit, 1, -1}},
     "Drusk field repair"},
    {4, {ProcedureStep{"field kits put back"}}, ""},
};

// Rows run in order: row 4's walk starts from the walker that row 1's seam_start kept, and row 5
// then checks that chests 2415 to 2417 are still open after the room changes.
constexpr StepRow seam_rows[] = {
    {1, {ProcedureStep{"seam start"}, MoveWalkerStep{0, 0}}, "World seam has no floor"},
    {2, {ProcedureStep{"seam east"}, require(V::room_variant, 15)}, "Missing east grid change"},
    {3, {ProcedureStep{"seam back west"}, require(V::room_variant, 14)}, "Missing return grid change"},
    {4,
     {ProcedureStep{"walk to Khoros 01"}, StoryStep{}, StoryRunsStep{}, require(V::room_id, 1)},
     "Khoros return failed"},
    {5,
     {ProcedureStep{"walk through Khoros 01"}, require(V::chest_open, 2415, 1),
      require(V::chest_open, 2416, 1), require(V::chest_open, 2417, 1)},
     "Lost chest flags on room change"},
};

// L is the record kept in K1.
constexpr StepRow camp_menu_rows[] = {
    {1,
     {ProcedureStep{"camp orbit"}, KeepRecordStep{}, ProcedureStep{"legacy inventory"},
      require(V::migrated_items_held, repair_kit, 8), require(V::migrated_items_held, medical_kit, 3)},
     "Legacy inventory migration"},
    {2,
     {key(m), smoke_menu_shot("party.bmp"), key(enter), smoke_menu_shot("inventory.bmp"), key(enter),
      KeyWhenStep{z, V::menu_state, 0, 4}, require(V::menu_state, 2), require(V::unchanged_since_record, 1)},
     "Repair cancellation"},
    {3,
     {key(tab), smoke_menu_shot("sort.bmp"), KeysStep{{up, enter}}, require(V::inventory_id, 0, repair_kit),
      require(V::menu_state, 2)},
     "Sort by amount"},
    {4,
     {ProcedureStep{"kit cursor to upgrade"}, require(V::item_under_cursor, durability_upgrade)},
     "Kit unavailable"},
    {5,
     {key(enter), smoke_menu_shot("kit.bmp"), key(z), require(V::unchanged_since_record, 1),
      require(V::menu_state, 2)},
     "Kit cancellation"},
    {6,
     {KeysStep{{enter, enter}}, ProcedureStep{"scratch battle set-up"},
      RequireSameStep{V::scratch_setup_max_hp, 0, V::leader_max_hp, 0}},
     "Battle HP differs from camp"},
    // The menu keeps no upgrade word of its own, so the upgrade shows in the
    // leader's maximum HP alone.
    {7,
     {require(V::leader_level, 1), require(V::items_held, durability_upgrade, 0), require(V::menu_state, 6),
      require(V::leader_max_hp, 137)},
     "HP upgrade"},
    {8,
     {KeysStep{{enter, z}}, KeysStep{{down, down, down}}, key(enter), smoke_menu_shot("pilot-status.bmp"),
      key(right), smoke_menu_shot("vf-status.bmp"), KeysStep{{escape, escape}}, require(V::menu_state, 0)},
     "Camp exit"},
    {9, {ProcedureStep{"camp line"}}, ""},
};

// A target for smoke_walk_to. Points written with two values leave trigger at 0, and trigger is
// passed to smoke_walk_to with the point.
struct WalkPoint {
    float x = 0;
    float z = 0;
    std::int32_t trigger = 0;
};

// Builds one SmokeField from the context's room, walker and current trigger, then walks to each
// point in the order given.
void walk(SmokeContext& c, std::initializer_list<WalkPoint> points) {
    const SmokeField field{c.room, c.walker, c.current_trigger};
    for (const WalkPoint& p : points) smoke_walk_to(field, c.run.ops, p.x, p.z, p.trigger);
}

// Throws logic_error when the camp phases run before the party phases have kept their record.
const ResumeRecord& record_q(const SmokeContext& c) {
    if (!c.party_record) throw std::logic_error("The party phases kept no record");
    return *c.party_record;
}

// The field-kit rows note their kit counts against this inventory, which is taken from Q.
void inventory_from_q(SmokeContext& c) {
    c.frame.inventory = record_q(c).inventory;
}

// Fails the run through smoke_pick_kit with "No test kit" when the item list does not hold the
// kit.
void pick_regeneration_kit(SmokeContext& c) {
    smoke_pick_kit(c, regeneration_kit);
}

void pick_repair_kit(SmokeContext& c) {
    smoke_pick_kit(c, repair_kit);
}

// The later phases start from the progress and the inventory the party
// phases began with, and from the clock of the encounter roll.
void put_field_kits_back(SmokeContext& c) {
    // Reads Q once, so a missing record throws before any state is touched.
    const ResumeRecord& q = record_q(c);
    c.events.progress = q.progress;
    c.frame.inventory = q.inventory;
    // Restores the item ids saved when the party phases started, then syncs the list so the camp
    // menu matches the restored inventory.
    c.camp.items = c.party_inventory_ids;
    sync_inventory_list(c.camp);
    // All three cursors go back to 0, so the camp-menu rows start on the first slot, item and top
    // entry.
    c.camp.slot_cursor = 0;
    c.camp.item_cursor = 0;
    c.camp.top_cursor = 0;
    c.frame.animation_clock = c.encounter_clock;
}

// Just west of the seam between world sections 14 and 15.
void seam_start(SmokeContext& c) {
    // Keeps the walker as it stood, so walk_to_khoros can return to this position after the seam
    // test.
    c.seam_walker = c.walker;
    // x 598 is 4 units west of seam_east's target of 602 on the same z of 720. Row 2 expects room
    // variant 15 after the step east, and row 3 expects 14 after the step back.
    c.walker.x = 598;
    c.walker.y = 1.3f;
    c.walker.z = 720;
}

void seam_east(SmokeContext& c) {
    walk(c, {{602, 720}});
}

void seam_back_west(SmokeContext& c) {
    walk(c, {{598, 720}});
}

void walk_to_khoros(SmokeContext& c) {
    if (!c.seam_walker) throw std::logic_error("The seam kept no walker");
    // Resumes from the pre-seam walker. Without seam_start this would dereference an empty value,
    // so the check above throws instead.
    c.walker = *c.seam_walker;
    walk(c, {{290, 1148, 3523}});
}

void walk_through_khoros(SmokeContext& c) {
    // Three legs, entering areas 2, 3 and then 2 again after each leg. The last point of each leg
    // carries a trigger value to smoke_walk_to.
    walk(c, {{-36, 62}, {62, -96}, {80, -120}, {182, -179, 3735}});
    smoke_enter_area(c.session, 2);
    walk(c, {{363, -106}, {449, -67}, {466, -52}, {538, -37}, {581, -61}, {610, -88}, {615, -117, 3175}});
    smoke_enter_area(c.session, 3);
    walk(c, {{0, -125}, {0, -137, 3175}});
    smoke_enter_area(c.session, 2);
}

void camp_orbit(SmokeContext& c) {
    // Runs before row 1's KeepRecordStep, so record L already reflects the orbited camera.
    orbit_camera(c.walker, 0.5f, -0.24f, 6.0f);
}

void kit_cursor_to_upgrade(SmokeContext& c) {
    // Row 4 then requires the item under the cursor to be durability_upgrade, and fails with "Kit
    // unavailable" otherwise.
    smoke_kit_cursor_to(c, durability_upgrade);
}

// The battle's leader HP comes from the same character stats and level as
// the camp menu's.
void scratch_battle_setup(SmokeContext& c) {
    // The set-up is built from the live glbdata, the scripted enemy ids and the leader level. Row
    // 6 then compares its max HP with the camp menu's leader_max_hp.
    const Asset module = read_asset(c.session.archive, c.session.mods, battle_module_entry);
    c.scratch_setup = std::make_unique<field::BattleSetup>(setup_battle(
        c.events.glbdata, module.bytes, c.scripted_enemy_ids, c.events.leader_level, 0, nullptr));
}

// Printed without a flush: the run's end flushes it.
void camp_line(SmokeContext& c) {
    const auto& counts = c.frame.inventory.counts;
    // Counts are indexed directly by item id. The leader level is printed under the label
    // "Durability".
    std::cout << fmt::format("Camp HP {} Repair {} Med {} Durability {}\n", smoke_uint(leader_max_hp(c.camp)),
                             smoke_uint(counts[repair_kit]), smoke_uint(counts[medical_kit]),
                             smoke_uint(c.events.leader_level));
}

// Each name must match a ProcedureStep string used in the three tables above.
constexpr SmokeProcedure camp_procedures[] = {
    {"field kits from record Q", inventory_from_q},
    {"pick regeneration kit", pick_regeneration_kit},
    {"pick repair kit", pick_repair_kit},
    {"field kits put back", put_field_kits_back},
    {"seam start", seam_start},
    {"seam east", seam_east},
    {"seam back west", seam_back_west},
    {"walk to Khoros 01", walk_to_khoros},
    {"walk through Khoros 01", walk_through_khoros},
    {"camp orbit", camp_orbit},
    {"legacy inventory", smoke_migrate_legacy_inventory},
    {"kit cursor to upgrade", kit_cursor_to_upgrade},
    {"scratch battle set-up", scratch_battle_setup},
    {"camp line", camp_line},
};

}  // namespace

// Each accessor hands out the same rows that smoke_camp_phases runs, under a display name.
SmokeTable smoke_field_kit_table() {
    return {"field kits", field_kit_rows};
}
SmokeTable smoke_seam_table() {
    return {"world seam", seam_rows};
}
SmokeTable smoke_camp_menu_table() {
    return {"camp menu", camp_menu_rows};
}

// The order is required: the field kits read and then restore Q, the camp menu builds on that
// restored state, and smoke_camp_end checks the final state.
void smoke_camp_phases(SmokeContext& context) {
    run_step_rows(context.run, field_kit_rows);
    run_step_rows(context.run, seam_rows);
    run_step_rows(context.run, camp_menu_rows);
    smoke_camp_end(context);
}

void smoke_pick_kit(SmokeContext& context, std::uint32_t item) {
    // The id is cast to int32 for smoke_item_cursor_on. The run fails when the cursor cannot land
    // on the item.
    if (!smoke_item_cursor_on(context.camp, static_cast<std::int32_t>(item))) smoke_fail("No test kit");
}

void smoke_kit_cursor_to(SmokeContext& context, std::uint32_t item) {
    const CampMenu& camp = context.camp;
    // True only when the cursor is a valid index into items and the id there equals item. A
    // negative cursor is rejected before any indexing.
    const auto on_item = [&camp, item] {
        const auto at = static_cast<std::size_t>(camp.item_cursor);
        return camp.item_cursor >= 0 && at < camp.items.size() && camp.items[at] == item;
    };
    // The loop is bounded by the number of ids: each pass presses right, and presses down only if
    // right missed. With 5 ids that is at most 5 passes and 10 key presses. If the item is never
    // found the function returns quietly, and row 4's requirement reports it.
    const std::size_t ids = camp.items.size();
    for (std::size_t i = 0; i < ids && !on_item(); ++i) {
        context.run.ops.press_key(right);
        if (!on_item()) context.run.ops.press_key(down);
    }
}

void smoke_migrate_legacy_inventory(SmokeContext& context) {
    // The old menu is dropped before the inventory is replaced, because each menu is given a raw
    // pointer into legacy_inventory.
    context.legacy_menu.reset();
    context.legacy_inventory = std::make_unique<InventoryBlock>();
    // The scratch inventory gets 3 Repair Kits from chest 2416. Row 1 then expects the migrated
    // menu to show 8 Repair Kits and 3 Medical Kits.
    open_chest(*context.legacy_inventory, legacy_chest, repair_kit, legacy_chest_kits);
    const CampMenu& camp = context.camp;
    // Shares the live camp menu's renderer, glyph texture and glbdata, and points at the live
    // leader level and player name.
    context.legacy_menu = std::make_unique<CampMenu>(
        camp.renderer, camp.glyph_texture, camp.glbdata, context.legacy_inventory.get(),
        &context.events.leader_level, &context.session.player_name, false);
}

void smoke_camp_end(SmokeContext& context) {
    Session& s = context.session;
    // The orbit picture is only queued when shots are on.
    if (context.run.shots) context.frame.pending_screenshot = "orbit.bmp";

    // v is the live state. v2 is a copy moved off the floor by floor_test_shift.
    const ResumeRecord v = fresh_record(context);
    ResumeRecord v2 = v;
    v2.x += floor_test_shift;
    // A copy of the walker, so a refused restore cannot disturb the live walker.
    Walker probe = context.walker;
    const bool refused = !restore_walker(probe, v2);
    // Passes only when the shifted record is refused and still written, leaving the off-floor
    // checkpoint in storage before F5 is pressed.
    smoke_check(refused && write_checkpoint(context.storage, v2), "Checkpoint floor test failed");

    // F5 must not end the session, and must leave a non-empty notice whose expiry is still ahead
    // of SDL's tick count.
    const bool ended = handle_session_key(s, smoke_key::f5);
    smoke_check(!ended && !context.notice.text.empty() && context.notice.expiry > SDL_GetTicks64(),
                "F5 did not display checkpoint status");

    std::string why;
    // The checkpoint read back must equal v and not v2: the save key has replaced the shifted
    // record with the live state.
    smoke_check(!resume_differs(read_checkpoint(context.storage, why), v), "Checkpoint state changed");

    smoke_frame_step(s, "", smoke_frame_dt, FrameRecord::none, true);
}

std::span<const SmokeProcedure> smoke_camp_procedures() {
    return camp_procedures;
}
