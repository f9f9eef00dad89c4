/*
 * Binds the self-test's operations to one live session. session_smoke_ops fills a SmokeOps table
 * with lambdas that capture the context by reference, so the table must not outlive it. Named
 * values go through read_value and write_value, which turn a SmokeValue key and an argument into
 * session fields. Reads return doubles, with 1 and 0 for yes and no, and bad indices raise
 * out_of_range. Room values come from the scratch room while a reload left one outside the
 * session; gate, overworld and reload operations clear it again.
 */
#include "self_test/session_ops.hpp"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "field/field_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "menus/shops.hpp"
#include "platform/errors.hpp"
#include "self_test/arena_battles.hpp"
#include "self_test/self_test.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/shared_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/walk_mining_steps.hpp"
#include "self_test/world_encounters.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "story/prison.hpp"
#include "story/story_dispatcher.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

namespace {

// Reads back what storage now holds. The reader's message is dropped, and a failed read gives an
// empty optional that callers pass on as is.
std::optional<ResumeRecord> stored_checkpoint(const SmokeContext& c) {
    std::string message;
    return read_checkpoint(c.storage, message);
}

// The room a room value is read from: the scratch room of a reload that
// stayed out of the session, while there is one.
const field::Room& checked_room(const SmokeContext& c) {
    return c.scratch_room ? *c.scratch_room : c.room;
}

// Rejects negative and too-large arguments with the text a checked std::array access raises. Size
// counts the valid starts, so multi-byte reads pass a reduced size.
std::size_t table_index(std::int32_t arg, std::size_t size) {
    if (arg < 0 || static_cast<std::size_t>(arg) >= size)
        throw std::out_of_range("invalid array<T, N> subscript");
    return static_cast<std::size_t>(arg);
}

// A growable list's element the way the game's checked reads find it.
template <typename List>
const auto& list_at(const List& list, std::int32_t arg) {
    // A negative index raises the vector subscript error before the cast could turn it into a huge
    // size.
    if (arg < 0) platform::throw_vector_subscript();
    return platform::checked_at(list, static_cast<std::size_t>(arg));
}

std::uint16_t progress_word(const ProgressBlock& progress, std::int32_t offset) {
    const auto bytes = progress_bytes(progress);
    // Passing size - 1 keeps at + 1 inside the block. The bytes are little-endian, so 0x34 then
    // 0x12 read as 0x1234.
    const std::size_t at = table_index(offset, bytes.size() - 1);
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

const ResumeRecord& kept_record(const SmokeContext& c) {
    // Valid only after a row kept the encounter record; reading it earlier raises logic_error.
    if (!c.encounter_record) throw std::logic_error("The encounter roll kept no record");
    return *c.encounter_record;
}

// The item's position in the shop's sell list built from the camp, or -1 when the item is not on
// it.
double sell_list_index(const SmokeContext& c, std::int32_t item) {
    const std::vector<std::uint32_t> list = shop_item_list(c.shop, c.camp);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == static_cast<std::uint32_t>(item)) return static_cast<double>(i);
    }
    return -1;
}

// The pending command (0), then the stored ones in choosing order.
const BattleCommand& command_slot(const BattleScene& battle, std::int32_t arg) {
    // Argument 0 is the pending command, and 1 and 2 are the first two stored ones. 3 or more
    // raises out_of_range.
    return table_index(arg, 3) == 0 ? battle.pending_command : battle.stored[table_index(arg, 3) - 1];
}

// Only the first action this turn that used the item is read; -1 when none used it.
double item_action_value(const BattleScene& battle, SmokeValue value, std::int32_t item) {
    for (const BattleAction& a : battle.turn_result.actions) {
        if (a.item != item) continue;
        if (value == SmokeValue::item_action_target) return a.target;
        return value == SmokeValue::item_action_amount ? a.amount : a.level;
    }
    return -1;
}

// Every case returns a number. A value with no case, including the engine's own keys, leaves the
// switch and raises logic_error.
double read_value(const SmokeContext& c, SmokeValue value, std::int32_t arg) {
    const ProgressBlock& progress = c.events.progress;
    switch (value) {
        case SmokeValue::stage:
            return progress.stage;
        case SmokeValue::items_held:
            return c.frame.inventory.counts[table_index(arg, c.frame.inventory.counts.size())];
        case SmokeValue::chest_open:
            return has_flag(c.frame.inventory, static_cast<std::uint32_t>(arg)) ? 1 : 0;
        case SmokeValue::money:
            return progress.money;
        case SmokeValue::progress_word:
            return progress_word(progress, arg);
        case SmokeValue::message_shown:
            return c.message ? 1 : 0;
        case SmokeValue::message_id:
            // With no message on screen this falls back to the id frame_step noted, so a row can
            // still check which message just closed.
            return c.message ? c.message->message_id : c.last_shown_message;
        case SmokeValue::queue_empty:
            return c.events.queue.empty() ? 1 : 0;
        case SmokeValue::front_is_battle:
            // Compares the front record's battle scene pointer with the context's own battle.
            return !c.events.queue.empty() && c.events.queue.front().battle_scene == &c.battle ? 1 : 0;
        case SmokeValue::room_id:
            return checked_room(c).room_id;
        case SmokeValue::circle_id:
            return checked_room(c).event_circle.id;
        case SmokeValue::trigger_circles:
            return static_cast<double>(checked_room(c).trigger_circles.size());
        case SmokeValue::current_trigger:
            return c.current_trigger;
        case SmokeValue::last_answer:
            return c.last_answer;
        case SmokeValue::save_prompt:
            return c.save_point_prompt ? 1 : 0;
        case SmokeValue::battle_mode:
            return c.battle_setup.mode;
        case SmokeValue::menu_state:
            return c.camp.state;
        case SmokeValue::page_selection:
            return c.camp.slot_cursor;
        case SmokeValue::leader_hp_at_max:
            return progress.leader_hp == leader_max_hp(c.camp) ? 1 : 0;
        case SmokeValue::shop_stock:
            return static_cast<double>(c.shop.stock.size());
        case SmokeValue::walker_x:
            return c.walker.x;
        case SmokeValue::walker_z:
            return c.walker.z;
        case SmokeValue::guest_id:
            return progress.guest_id;
        case SmokeValue::quit:
            return c.quit ? 1 : 0;
        case SmokeValue::placed_objects:
            return static_cast<double>(checked_room(c).placements.size());
        case SmokeValue::placed_object_id:
            return list_at(checked_room(c).placements, arg).id;
        case SmokeValue::guest_record:
            return guest_record(progress);
        case SmokeValue::slot_hp:
            return slot_hp(c.camp, arg);
        case SmokeValue::slot_max_hp:
            return slot_max_hp(c.camp, arg);
        case SmokeValue::slot_hp_at_max:
            return slot_hp(c.camp, arg) == slot_max_hp(c.camp, arg) ? 1 : 0;
        case SmokeValue::script_variable:
            return c.events.vars[table_index(arg, c.events.vars.size())];
        case SmokeValue::in_guest_stage_set:
            return in_guest_stage_set(progress) ? 1 : 0;
        case SmokeValue::marker_x:
            return find_marker(checked_room(c), static_cast<std::uint32_t>(arg)).x;
        case SmokeValue::marker_z:
            return find_marker(checked_room(c), static_cast<std::uint32_t>(arg)).z;
        case SmokeValue::guest_character:
            return c.battle_setup.guest.id;
        case SmokeValue::guest_stat_word:
            return c.battle_setup.guest_parts[table_index(arg, c.battle_setup.guest_parts.size())];
        case SmokeValue::guest_weapon_count:
            return c.battle_setup.weapon_counts[2];
        case SmokeValue::weapon_list_item:
            return c.battle_setup.weapons[table_index(arg, c.battle_setup.weapons.size())].item;
        case SmokeValue::inn_open:
            return c.shop.inn ? 1 : 0;
        case SmokeValue::inn_stay_price:
            return c.shop.stay_price;
        case SmokeValue::inn_rest_price:
            return c.shop.rest_price;
        case SmokeValue::progress_matches_kept:
            return progress_equal(progress, c.run.kept.at(table_index(arg, c.run.kept.size()))) ? 1 : 0;
        case SmokeValue::subtitle_count:
            return c.subtitle_count;
        case SmokeValue::queue_size:
            return static_cast<double>(c.events.queue.size());
        case SmokeValue::notice_shown:
            return smoke_notice_shown(c.notice) ? 1 : 0;
        case SmokeValue::animated_objects:
            return static_cast<double>(checked_room(c).models.size());
        case SmokeValue::start_marker:
            // The session keeps no start point; the opening script still names it.
            return field::opening_transfer(c.session.archive, c.session.mods).marker;
        case SmokeValue::guest_hp: {
            // Works on a copy because guest_hp takes a modifiable block, so anything it changes
            // stays off the session.
            ProgressBlock copy = progress;
            return *guest_hp(copy);
        }
        case SmokeValue::progress_int: {
            const auto bytes = progress_bytes(progress);
            const std::size_t at = table_index(arg, bytes.size() - 3);
            // Four little-endian bytes read as a signed 32-bit value, so FE FF FF FF gives -2.
            // Passing size - 3 keeps at + 3 in range.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) | bytes[at + 1] << 8 |
                                             bytes[at + 2] << 16 |
                                             static_cast<std::uint32_t>(bytes[at + 3]) << 24);
        }
        case SmokeValue::trigger_under_walker:
            return find_trigger(c.walker, checked_room(c));
        case SmokeValue::next_party_slot:
            return next_party_slot(c.camp, arg, 1);
        case SmokeValue::repair_kit_usable:
            return item_usable(c.camp, 852, arg) ? 1 : 0;
        case SmokeValue::stage_81_84_or_151_up:
            return stage_81_84_or_151_up(progress.stage) ? 1 : 0;
        case SmokeValue::room_variant:
            return checked_room(c).variant;
        case SmokeValue::room_story_flags:
            return checked_room(c).story_flags;
        case SmokeValue::has_circle: {
            // 1 when any trigger circle of the room carries the argument as its id.
            const auto& circles = checked_room(c).trigger_circles;
            return std::ranges::any_of(circles,
                                       [arg](const field::TriggerCircle& t) {
                                           return t.id == static_cast<std::uint32_t>(arg);
                                       })
                       ? 1
                       : 0;
        }
        case SmokeValue::guest_max_hp:
            return c.battle_setup.guest_max_hp;
        case SmokeValue::guest_weapon_item:
            return setup_weapon_entry(c.battle_setup, 2, arg).item;
        case SmokeValue::guest_weapon_word:
            return c.battle_setup
                .guest_counter_flags[table_index(arg, c.battle_setup.guest_counter_flags.size())];
        case SmokeValue::ravine_clue:
            return stage125_pending(c.events) ? 1 : 0;
        case SmokeValue::battle_phase:
            return c.battle.phase;
        case SmokeValue::target_cursor:
            return c.battle.target_cursor;
        case SmokeValue::battle_won:
            return battle_won(c.battle) ? 1 : 0;
        case SmokeValue::battle_leader_hp:
            return c.battle.setup.leader.hp;
        case SmokeValue::setup_experience:
            return c.battle_setup.exp_reward;
        case SmokeValue::setup_credits:
            return c.battle_setup.credits_reward;
        case SmokeValue::shop_stock_item:
            return list_at(c.shop.stock, arg);
        case SmokeValue::confirm_pending:
            return c.shop.confirm_pending ? 1 : 0;
        case SmokeValue::sell_list_index:
            return sell_list_index(c, arg);
        case SmokeValue::item_price:
            return item_price(c.camp.glbdata, static_cast<std::uint32_t>(arg));
        case SmokeValue::kept_record_word:
            return progress_word(kept_record(c).progress, arg);
        case SmokeValue::unchanged_since_kept:
            return resume_equal(fresh_record(c), kept_record(c)) ? 1 : 0;
        case SmokeValue::kept_record_money:
            return kept_record(c).progress.money;
        case SmokeValue::leader_target_bits:
            return c.world_leader_targets;
        case SmokeValue::other_actor_bits:
            return c.world_other_actors;
        case SmokeValue::has_second_member:
            return has_second_member(c.battle_setup) ? 1 : 0;
        case SmokeValue::leader_weapon_item:
            return setup_weapon_entry(c.battle_setup, 0, arg).item;
        case SmokeValue::member2_weapon_item:
            return setup_weapon_entry(c.battle_setup, 1, arg).item;
        case SmokeValue::member2_en:
            return c.battle.setup.member2.en;
        case SmokeValue::member2_tp:
            return c.battle.setup.member2.tp;
        case SmokeValue::member2_technique: {
            // No entry there is no technique learned, which the row's own
            // check reports.
            const auto& techniques = c.battle.setup.techniques[1];
            return arg >= 0 && static_cast<std::size_t>(arg) < techniques.size()
                       ? techniques[static_cast<std::size_t>(arg)].id
                       : -1.0;
        }
        case SmokeValue::item_action_target:
        case SmokeValue::item_action_amount:
        case SmokeValue::item_action_level:
            return item_action_value(c.battle, value, arg);
        case SmokeValue::turn_unit_hp:
            return c.battle.turn_result.units[table_index(arg, c.battle.turn_result.units.size())].hp;
        case SmokeValue::turn_unit_tp:
            return c.battle.turn_result.units[table_index(arg, c.battle.turn_result.units.size())].tp;
        case SmokeValue::turn_unit_status:
            return c.battle.turn_result.units[table_index(arg, c.battle.turn_result.units.size())].status;
        case SmokeValue::kits_used:
            // Argument 0 selects the repair kits and 1 the regen kits; any other raises.
            return table_index(arg, 2) == 0 ? c.battle.turn_result.repair_kits_used
                                            : c.battle.turn_result.regen_kits_used;
        case SmokeValue::kits_left:
            return kits_left(c.battle, static_cast<std::int32_t>(table_index(arg, 2)));
        case SmokeValue::setup_kits:
            return table_index(arg, 2) == 0 ? c.battle_setup.repair_kits : c.battle_setup.regen_kits;
        case SmokeValue::command_actor:
            return command_slot(c.battle, arg).actor;
        case SmokeValue::command_kind:
            return command_slot(c.battle, arg).kind;
        case SmokeValue::item_target:
            return c.battle.target_pilot;
        case SmokeValue::party_defeated:
            return party_defeated(c.battle) ? 1 : 0;
        case SmokeValue::party_attack_bits:
            return c.party_attack_bits;
        case SmokeValue::battle_pilot:
            return c.battle.pilot;
        case SmokeValue::weapon_cursor:
            return c.battle.list_cursor;
        case SmokeValue::guest_en:
            return c.battle.setup.guest.en;
        case SmokeValue::first_command_item:
            return command_slot(c.battle, 0).item;
        case SmokeValue::stage31_battle:
            return c.stage31_battle ? 1 : 0;
        case SmokeValue::leader_level:
            return c.events.leader_level;
        case SmokeValue::leader_max_hp:
            return leader_max_hp(c.camp);
        case SmokeValue::inventory_id: {
            const std::vector<std::uint32_t>& items = c.camp.items;
            // -1 instead of raising when the position is outside the list.
            return arg >= 0 && static_cast<std::size_t>(arg) < items.size()
                       ? items[static_cast<std::size_t>(arg)]
                       : -1.0;
        }
        case SmokeValue::unchanged_since_record:
            // keep_record sets this record; comparing before it ran raises logic_error.
            if (!c.unchanged_record) throw std::logic_error("No row kept a record");
            return resume_equal(fresh_record(c), *c.unchanged_record) ? 1 : 0;
        case SmokeValue::migrated_items_held:
            if (!c.legacy_inventory) throw std::logic_error("No inventory was migrated");
            return c.legacy_inventory->counts[table_index(arg, c.legacy_inventory->counts.size())];
        case SmokeValue::scratch_setup_max_hp:
            if (!c.scratch_setup) throw std::logic_error("No scratch battle set-up");
            return c.scratch_setup->leader_max_hp;
        case SmokeValue::item_under_cursor: {
            const std::vector<std::uint32_t>& items = c.camp.items;
            const auto at = static_cast<std::size_t>(c.camp.item_cursor);
            // -1 when the cursor is negative or past the list.
            return c.camp.item_cursor >= 0 && at < items.size() ? items[at] : -1.0;
        }
        case SmokeValue::inventory_entries:
            return static_cast<double>(c.camp.items.size());
        case SmokeValue::pass_answer:
        case SmokeValue::noted:
            break;  // the engine's own, never the session's
    }
    throw std::logic_error("Unknown self-test value");
}

// Values a step sets directly; any other is a fault of the table.
void write_value(SmokeContext& c, SmokeValue value, std::int32_t arg, std::int32_t number) {
    ProgressBlock& progress = c.events.progress;
    switch (value) {
        case SmokeValue::money:
            progress.money = number;
            return;
        case SmokeValue::progress_word: {
            // Word writes go through the byte image: two bytes are patched little-endian and the
            // block is rebuilt from them. Any field sharing those bytes changes with them.
            auto bytes = progress_bytes(progress);
            const std::size_t at = table_index(arg, bytes.size() - 1);
            bytes[at] = static_cast<std::uint8_t>(number);
            bytes[at + 1] = static_cast<std::uint8_t>(number >> 8);
            progress = progress_from_bytes(bytes);
            return;
        }
        case SmokeValue::progress_int: {
            auto bytes = progress_bytes(progress);
            const std::size_t at = table_index(arg, bytes.size() - 3);
            // The number's bit pattern is stored, so -2 becomes FE FF FF FF.
            for (std::size_t i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> (8 * i));
            progress = progress_from_bytes(bytes);
            return;
        }
        case SmokeValue::guest_id:
            // Only 16 bits are kept, so 70000 is stored as 4464.
            progress.guest_id = static_cast<std::uint16_t>(number);
            return;
        case SmokeValue::current_trigger:
            c.current_trigger = number;
            return;
        case SmokeValue::items_held:
            // Counts are bytes, so only the low eight bits are kept: 300 is stored as 44.
            c.frame.inventory.counts[table_index(arg, c.frame.inventory.counts.size())] =
                static_cast<std::uint8_t>(number);
            return;
        case SmokeValue::battle_leader_hp:
            c.battle.setup.leader.hp = number;
            return;
        case SmokeValue::member2_en:
            c.battle.setup.member2.en = static_cast<std::uint8_t>(number);
            return;
        case SmokeValue::member2_tp:
            c.battle.setup.member2.tp = static_cast<std::uint16_t>(number);
            return;
        default:
            throw std::logic_error("Self-test value cannot be set");
    }
}

}  // namespace

// Puts the camp's item cursor on the first inventory entry holding the item. When none does, the
// cursor is left as it was and false is returned.
bool smoke_item_cursor_on(CampMenu& camp, std::int32_t item) {
    const auto at = std::ranges::find(camp.items, static_cast<std::uint32_t>(item));
    if (at == camp.items.end()) return false;
    camp.item_cursor = static_cast<std::int32_t>(at - camp.items.begin());
    return true;
}

SmokeOps session_smoke_ops(SmokeContext& c) {
    SmokeOps ops;
    const SmokeField walking{c.room, c.walker, c.current_trigger};

    ops.frame_step = [&c](std::string_view shot, float dt, FrameRecord record) {
        // The record the frame will show is noted before the step runs, so message_id stays
        // answerable after the message closes.
        if (const EventRecord* shown = smoke_frame_record(c.session, record))
            c.last_shown_message = shown->message_id;
        smoke_frame_step(c.session, shot, dt, record);
    };
    ops.press_key = [&c](std::int32_t key) { smoke_press_key(c.session, key); };
    ops.talk_resident = [&c](std::int32_t resident, std::string_view shot, std::int32_t message,
                             std::string_view failure) {
        smoke_talk_resident(c.session, resident, shot, message, failure);
    };
    ops.face_object = [&c](std::int32_t object) { smoke_face_object(c.session, object); };
    ops.open_chest = [&c](std::int32_t chest, std::int32_t item, std::int32_t count) {
        smoke_open_chest(c.session, chest, item, count);
    };
    ops.walk_step = [&c](std::uint32_t pad, float dt) {
        // The pad bits are narrowed to 16, and higher bits are dropped.
        walk_step(c.walker, static_cast<std::uint16_t>(pad), dt);
    };
    ops.run_story_triggers = [&c] { return run_story_triggers(c.session.story); };

    ops.take_gate = [&c, walking](std::int32_t trigger, std::int32_t room) {
        // Leaving the room clears any scratch room, so room values read the session's room again.
        c.scratch_room.reset();
        smoke_take_gate(walking, c.run.ops, trigger, room);
    };
    ops.return_to_overworld = [&c](std::int32_t marker) {
        c.scratch_room.reset();
        return_to_overworld(c.session.story, marker);
    };
    // Moves the walker onto the point stored with the room's event circle and resets the current
    // trigger to 0.
    ops.stand_on_circle = [&c] {
        const field::TriggerCircle& circle = c.room.event_circle;
        c.walker.x = circle.x;
        c.walker.y = circle.y;
        c.walker.z = circle.z;
        c.current_trigger = 0;
    };
    ops.move_walker = [&c](float dx, float dz) { return move_walker(c.walker, dx, dz); };
    // The loaded room either replaces the session's room or is kept aside as the scratch room that
    // room values read. In the second case the session stays in its own room. Any older scratch
    // room is dropped either way.
    ops.reload_room = [&c](const RoomReloadStep& s) {
        const SceneContext& scene = c.session.scene;
        field::Room loaded = scene.load_room(
            scene.archive, scene.mods,
            field::Arrival{static_cast<std::uint32_t>(s.room), static_cast<std::uint32_t>(s.marker)},
            s.story_passed, s.points, s.variant, s.stage, s.last);
        c.scratch_room.reset();
        if (s.into_session)
            c.room = std::move(loaded);
        else
            c.scratch_room = std::move(loaded);
    };
    // Built from whatever room the session holds now, so it follows a reload made into the
    // session.
    ops.new_walker = [&c] { c.walker = Walker(c.room); };
    ops.gate_list = [&c] {
        std::vector<SmokeGate> gates;
        gates.reserve(c.room.exits.size());
        for (const field::Exit& e : c.room.exits)
            gates.push_back({static_cast<std::int32_t>(e.marker), static_cast<std::int32_t>(e.room)});
        return gates;
    };

    ops.set_answer = [&c](std::int32_t answer) { c.scripted_answer = answer; };
    ops.set_menu_cursor = [&c](std::int32_t cursor) { c.camp.top_cursor = cursor; };
    ops.set_item_cursor = [&c](std::int32_t cursor) { c.camp.item_cursor = cursor; };
    ops.item_cursor_on = [&c](std::int32_t item) { return smoke_item_cursor_on(c.camp, item); };
    // Both the slot and top cursors go back to 0; the camp state is left as it is.
    ops.close_menu = [&c] {
        c.camp.slot_cursor = 0;
        c.camp.top_cursor = 0;
    };
    ops.set_market_selector = [&c](std::int32_t selector) { c.market_selector = selector; };
    ops.slot_name = [&c](std::int32_t slot) { return slot_name(c.camp, slot); };

    ops.progress = [&c] { return c.events.progress; };
    ops.import_progress = [&c](const ProgressBlock& kept) {
        // A copy is handed over because import_progress takes a modifiable block.
        ProgressBlock copy = kept;
        import_progress(c.events, copy);
    };
    ops.import_checkpoint = [&c] {
        std::string message;
        std::optional<ResumeRecord> saved = read_checkpoint(c.storage, message);
        // A missing checkpoint raises with the reader's message attached.
        if (!saved) throw std::runtime_error("No checkpoint to import: " + message);
        import_progress(c.events, saved->progress);
    };
    ops.save_and_compare = [&c] {
        // A failed write gives false. Otherwise the stored checkpoint is read back and compared
        // with a fresh record, so the save must survive the round trip.
        if (!write_checkpoint(c.storage, fresh_record(c))) return false;
        return !resume_differs(stored_checkpoint(c), fresh_record(c));
    };
    // Compares what storage holds now against a fresh record, without writing first.
    ops.checkpoint_matches = [&c] { return !resume_differs(stored_checkpoint(c), fresh_record(c)); };

    ops.set_progress = [&c](const ProgressBlock& kept) { c.events.progress = kept; };
    ops.sync_inventory = [&c] { sync_inventory_list(c.camp); };
    ops.circle_scene = [&c](std::int32_t circle) { smoke_circle_scene(c, circle); };
    ops.circle_stage = [&c](std::int32_t circle, std::int32_t stage) {
        smoke_circle_stage(c, circle, stage);
    };
    ops.advance_prison = [&c](double seconds) { return advance_prison_countdown(c.session.story, seconds); };
    // Writes a record with the guest id replaced; the session's own progress keeps its guest.
    ops.save_with_guest = [&c](std::int32_t guest_id) {
        ResumeRecord record = fresh_record(c);
        record.progress.guest_id = static_cast<std::uint16_t>(guest_id);
        return write_checkpoint(c.storage, record);
    };

    ops.read = [&c](SmokeValue value, std::int32_t arg) { return read_value(c, value, arg); };
    ops.write = [&c](SmokeValue value, std::int32_t arg, std::int32_t number) {
        write_value(c, value, arg, number);
    };
    ops.battle_start = [&c](std::int32_t team) {
        // A kept encounter walker, when there is one, supplies the floor. A team below 0 starts
        // the kept encounter as is; otherwise that team is picked from the room's encounter data.
        const Walker& copy = c.encounter_walker ? *c.encounter_walker : c.walker;
        const EncounterRoll record = team < 0
                                         ? c.encounter_template
                                         : smoke_encounter_team(c.encounter_template, c.room.encounter_data,
                                                                static_cast<std::uint64_t>(team));
        start_field_battle(c.session, record, static_cast<std::uint32_t>(copy.floor_id), false);
    };
    ops.battle_step = [&c](float dt) { battle_frame_step(c.battle, dt); };
    ops.playback = [&c](float dt, std::int32_t most) {
        // Steps at most `most` frames and stops early once the battle leaves phase 3.
        for (std::int32_t i = 0; i < most && c.battle.phase == 3; ++i) battle_frame_step(c.battle, dt);
    };
    ops.battle_pad = [&c](std::uint16_t pad) { battle_input(c.battle, pad); };
    // Stores the fresh record that unchanged_since_record compares against.
    ops.keep_record = [&c] { c.unchanged_record = fresh_record(c); };
    // smoke_new_game reaches the opening and closing phases through this operation.
    ops.procedure = [&c](std::string_view name) { run_smoke_procedure(c, name); };
    ops.arena_battles = [&c](std::int32_t battle) { smoke_arena_battles(c, battle); };
    return ops;
}
