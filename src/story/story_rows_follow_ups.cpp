/*
 * Holds the follow-up story rows. Each row takes the story context and the door transfer that
 * fired, and checks the room, the trigger and the story stage. When a row does not match, it
 * answers nothing. When it matches, it plays messages, dialogue, cinemas, room reloads, battles
 * and event steps, and either answers true or false to end the dispatch, or answers nothing so
 * that later rows see the stage its step left. The rows share state only through the context: the
 * scene's room, walker and quit flag, the event progress block, the dialogue answer slot and the
 * battle markers. follow_up_rows hands the table out in test order.
 */
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/room_classes.hpp"

#include "field/room.hpp"
#include "render/frame_renderer.hpp"
#include "story/encounters.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/story_context.hpp"
#include "story/story_dispatcher.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

// The follow-up rows, tested after the trigger rows. Battle triggers end the
// call; the other rows may apply a step and let the rows after them be tested
// with the stage the step left. Each row is one function named after its row,
// listed in the order the dispatcher tests them; a row answers no value when
// it does not end the call.

namespace {

using Result = std::optional<bool>;

// The room number that the world-map rows compare room_of against.
constexpr std::uint32_t world_map = 4;
// Map entry whose trigger table trigger_enemies reads the enemy list from.
constexpr std::int32_t trigger_table_entry = 2;
// Message file ids passed to story_message and story_dialogue; gate_messages serves every gate
// row, and the fort, vault and world-map rows each use their own file.
constexpr std::int32_t gate_messages = 25470;
constexpr std::int32_t world_map_messages = 25639;
constexpr std::int32_t vault_messages = 25567;
constexpr std::int32_t fort_messages = 25523;
// Index into the inventory counts, read with at(), so a counts array of 936 or fewer entries makes
// f5 throw std::out_of_range.
constexpr std::size_t gate_key_item = 936;

// The event file every scene shares, archive entry 17133.
std::int32_t& answer_of(StoryContext& context) {
    // Hands back a reference to the dialogue's choice answer, so a row can reset it to -1 before
    // asking and read the player's pick after the talk returns.
    return context.dialogue.choice_answer;
}

// The room's variant key as the loaders take it back.
std::uint32_t variant_key(const StoryContext& context) {
    // Casts the room's variant to unsigned, so a row that reloads the same room can pass the
    // variant back unchanged.
    return static_cast<std::uint32_t>(context.scene.room.variant);
}

// The enemies that the trigger table of entry 2 names for `trigger` in the
// map file `map_entry`.
EncounterIds trigger_enemies(const StoryContext& context, std::int32_t map_entry, std::int32_t trigger) {
    // Fetches both the trigger-table file and the map file through step_file on every call, then
    // looks up the trigger in them.
    return trigger_encounter(step_file(context, trigger_table_entry), step_file(context, map_entry), trigger);
}

// A battle on the floor region under the walker.
void start_on_floor(StoryContext& context, const EncounterIds& enemies) {
    // The region is taken from where the walker stands at the moment of the call, so the walker
    // must already be rebuilt for the current room.
    start_battle_on(context, enemies, floor_region_at(context.scene.walker), false);
}

// Three room and trigger families start a story battle: odd rooms 18001–18023 with triggers
// 1338–1347, odd rooms 17981–17999 with two trigger ranges, and room 18653 with 1764–1766 or 1768.
// Whatever start_story_battle answers ends the call.
Result f1_battle_triggers(StoryContext& context, DoorTransfer& door) {
    const std::uint32_t room = room_of(context);
    const std::int32_t t = door.trigger;
    const bool battle =
        (odd_within(room, 18001, 18023) && within(t, 1338, 1347)) ||
        (odd_within(room, 17981, 17999) && (within(t, 1321, 1329) || within(t, 1331, 1334))) ||
        (room == 18653 && (within(t, 1764, 1766) || t == 1768));
    if (!battle) return std::nullopt;
    return start_story_battle(context, t);
}

// Fires only while story_flag86 is zero. Before stage 148 it shows message 4749 and ends the call.
// From 148 on, the flag is marked before message 4750, so the flag holds even if that message
// stops. Only a message that goes on lets later rows be tested.
Result f2_flag86_gate(StoryContext& context, DoorTransfer& door) {
    if (!odd_within(room_of(context), 18191, 18195) || door.trigger != 3070 ||
        events_of(context).progress.story_flag86 != 0)
        return std::nullopt;
    if (stage_of(context) < 148) {
        story_message(context, gate_messages, 4749);
        return true;
    }
    mark_progress_flag_86(events_of(context), step_file(context, 17146));
    if (!story_message(context, gate_messages, 4750)) return true;
    return std::nullopt;
}

// Stages 61 and up pass straight through. Stages below 60 get the shut message. At 60 the dialogue
// runs and the step writes 61 into file 17144, and then later rows are tested.
Result f3_stage60_gate(StoryContext& context, DoorTransfer& door) {
    const std::uint16_t stage = stage_of(context);
    if (!odd_within(room_of(context), 18179, 18183) || door.trigger != 3067 || stage >= 61)
        return std::nullopt;
    if (stage != 60) {
        story_message(context, gate_messages, 4749);
        return true;
    }
    if (!story_dialogue(context, 25511, 634, 638)) return true;
    story_step_60(events_of(context), step_file(context, 17144), 61);
    return std::nullopt;
}

// At stage 62 the step to 63 goes into the field events rather than into a step file. A dialogue
// that stops ends with true, and no step is written.
Result f4_stage62_road(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != world_map || door.trigger != 3537 || stage_of(context) != 62) return std::nullopt;
    if (!story_dialogue(context, world_map_messages, 657, 660)) return true;
    story_step_60(events_of(context), field_events(context), 63);
    return std::nullopt;
}

// The gate key: shown once the player carries it, after which the gate rooms
// stand open.
Result f5_gate_key(StoryContext& context, DoorTransfer& door) {
    ProgressBlock& progress = events_of(context).progress;
    if (room_of(context) != 18641 || door.trigger != 3267 || (progress.story_flags & 1) != 0)
        return std::nullopt;
    // Counts are 8-bit, so the key count runs from 0 to 255, and only zero counts as no key.
    const std::uint8_t keys = context.scene.frame.inventory.counts.at(gate_key_item);
    // Message 4752 plays when a key is held and 4751 when it is not; a message plays in both
    // cases.
    const bool going_on = story_message(context, gate_messages, keys > 0 ? 4752 : 4751);
    // With no key, or when the message did not go on, the call ends before bit 0 is set, so the
    // gate asks again next time.
    if (keys == 0 || !going_on) return true;
    progress.story_flags |= 1;
    // Copies the widened flags into the loaded room, so the room sees bit 0 at once without a
    // reload.
    context.scene.room.story_flags = static_cast<std::uint32_t>(progress.story_flags);
    return std::nullopt;
}

// While story_flag70 is zero, trigger 3272 in room 18651 only shows message 4753 and ends the
// call.
Result f6_vault_gate(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18651 || door.trigger != 3272 || events_of(context).progress.story_flag70 != 0)
        return std::nullopt;
    story_message(context, gate_messages, 4753);
    return true;
}

// In room 18653 on trigger 3272, stages below 112 end the call with false and show nothing, and
// stages above 112 pass through. Only stage 112 plays the exit scene.
Result f7_vault_exit(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18653 || door.trigger != 3272) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    if (stage < 112) return false;
    if (stage > 112) return std::nullopt;
    if (!story_dialogue(context, vault_messages, 1255, 1257)) return true;
    // Plays cinemas 34, 35 and 36 in turn, and stops early once the scene asks to quit.
    for (std::int32_t cinema = 34; cinema <= 36 && !context.scene.quit; ++cinema)
        story_cinema(context, cinema);
    if (context.scene.quit) return true;
    // Reloads the vault at trigger 3272 with its own variant key and 113 as the stage argument.
    // The walker and the trigger are rebuilt after the reload because they belong to the room that
    // was replaced.
    load_story_room(context, 18653, 3272, false, 0, variant_key(context), 113, false);
    rebuild_walker(context);
    refresh_trigger(context);
    // The vault step runs only if the closing dialogue went on; the trace is written and true is
    // answered either way.
    if (story_dialogue(context, vault_messages, 1267, 1292)) {
        story_step_112(events_of(context), step_file(context, 17158), step_file(context, 17251),
                       step_file(context, 17252), step_file(context, 17253));
    }
    write_story_trace(std::cout, "DN24 exit scene ", stage_of(context), room_of(context));
    return true;
}

// The way back through the vault: trigger 1767 at stage 110 or 1769 at 111.
Result f8_vault_return(StoryContext& context, DoorTransfer& door) {
    const std::int32_t t = door.trigger;
    const std::uint16_t stage = stage_of(context);
    if (room_of(context) != 18653 || !((t == 1767 && stage == 110) || (t == 1769 && stage == 111)))
        return std::nullopt;
    // second is true for trigger 1769 at stage 111 and false for 1767 at stage 110; every later
    // choice of file, cinema and entry keys off it.
    const bool second = t == 1769;
    // Both step files are fetched before any scene plays, and these copies are the ones
    // story_step_110 later receives.
    const std::vector<std::uint8_t> vault = step_file(context, 17158);
    const std::vector<std::uint8_t> way_back = step_file(context, second ? 17250 : 17249);
    // Only the second trip shows message 1239 first; a stop there ends the call before the cinema.
    if (second && !story_message(context, vault_messages, 1239)) return true;
    if (!story_cinema(context, second ? 33 : 32)) return true;
    // The last talk is not a stopping point: the room and walker move on, and
    // only the step waits for a window still open.
    if (!second) story_dialogue(context, vault_messages, 1236, 1238);
    // The entry argument is 4753 or 1767, and the stage argument is stage + 1: 111 after trigger
    // 1767 at stage 110, and 112 after 1769 at stage 111.
    load_story_room(context, 18653, second ? 4753 : 1767, false, 0, variant_key(context), stage + 1u, false);
    rebuild_walker(context);
    refresh_trigger(context);
    // On the second trip the talk comes after the reload, and its result is ignored, the same as
    // the first trip's talk.
    if (second) story_dialogue(context, vault_messages, 1240, 1254);
    // The step is skipped only when the scene quits; a talk that merely did not go on still lets
    // it run.
    if (!context.scene.quit) story_step_110(events_of(context), vault, way_back, t);
    const field::Room& room = context.scene.room;
    write_story_trace(std::cout, "DN24 return ", t, stage_of(context), room.event_circle.id,
                      room.trigger_circles.size());
    return true;
}

// While bit value 4 of story_flags is clear, trigger 3268 in room 18643 shows the same message as
// the vault gate and ends the call.
Result f9_flag2_gate(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18643 || door.trigger != 3268 ||
        (events_of(context).progress.story_flags & 4) != 0)
        return std::nullopt;
    story_message(context, gate_messages, 4753);
    return true;
}

// Before stage 44 the road shows message 445 and ends with true, and after 44 it passes through.
// At 44 a dialogue that stops ends with false, not true, and no step is written.
Result f10_stage44_road(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != world_map || door.trigger != 3503) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    if (stage < 44) {
        story_message(context, world_map_messages, 445);
        return true;
    }
    if (stage > 44) return std::nullopt;
    if (!story_dialogue(context, world_map_messages, 446, 453)) return false;
    story_step_44(events_of(context), field_events(context));
    return std::nullopt;
}

// Triggers 1503–1508 in room 18193 start a battle with enemies from map file 18194. The enemies
// are read before the count step runs, and story_battle records the trigger before the battle
// starts.
Result f11_counted_battles(StoryContext& context, DoorTransfer& door) {
    const std::int32_t t = door.trigger;
    if (room_of(context) != 18193 || !within(t, 1503, 1508)) return std::nullopt;
    const EncounterIds enemies = trigger_enemies(context, 18194, t);
    count_trigger_battle(events_of(context), step_file(context, 17146), t);
    context.story_battle = t;
    start_on_floor(context, enemies);
    return true;
}

// Triggers 1463–1467 start their story battle directly. Trigger 1462 needs stage 57, and otherwise
// the call ends with false. At 57 the dialogue and the step run before a raw battle in arena 21.
Result f12_stage57_battles(StoryContext& context, DoorTransfer& door) {
    const std::int32_t t = door.trigger;
    if (!odd_within(room_of(context), 18179, 18183) || !within(t, 1462, 1467)) return std::nullopt;
    if (t != 1462) return start_story_battle(context, t);
    if (stage_of(context) != 57) return false;
    story_loop_off();
    if (!story_dialogue(context, 25511, 598, 602)) return true;
    story_step_57(events_of(context), step_file(context, 17144), 59);
    // The empty map_entry leaves the enemy lookup to start_story_battle's handling of an unset
    // entry.
    return start_story_battle(context, t, {.arena = 21, .raw = true, .map_entry = {}});
}

// Odd rooms 18025–18039 with triggers 1353–1357 always hand off to start_story_battle, whatever
// the stage.
Result f13_mine_battles(StoryContext& context, DoorTransfer& door) {
    if (!odd_within(room_of(context), 18025, 18039) || !within(door.trigger, 1353, 1357)) return std::nullopt;
    return start_story_battle(context, door.trigger);
}

// At stage 47 the row sets the music, plays a talk and cinema 22, reloads as room 18037, plays a
// second talk, writes the step to 48 and starts a raw battle in arena 14 with map entry 18040. A
// stop anywhere before the battle ends with true and leaves the step unwritten.
Result f14_stage47_battle(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18039 || door.trigger != 1352 || stage_of(context) != 47) return std::nullopt;
    story_loop_off();
    story_music(52);
    if (!story_dialogue(context, 25487, 479, 482)) return true;
    if (!story_cinema_or_stop(context, 22)) return true;
    load_story_room(context, 18037, 3687, true, 0, 0, 0, false);
    rebuild_walker(context);
    refresh_trigger(context);
    story_music(50);
    if (!story_dialogue(context, 25487, 485, 495)) return true;
    story_step_47(events_of(context), step_file(context, 17138), 48);
    return start_story_battle(context, 1352, {.arena = 14, .raw = true, .map_entry = 18040});
}

// The room is reloaded before the talk. The talk's result only gates the step; the trigger is
// refreshed and true answered either way.
Result f15_stage46_talk(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18039 || door.trigger != 1358 || stage_of(context) != 46) return std::nullopt;
    story_loop_off();
    load_story_room(context, 18039, 3687, true, 0, 0, 0, false);
    if (story_dialogue(context, 25487, 463, 478))
        story_step_46(events_of(context), step_file(context, 17138));
    refresh_trigger(context);
    return true;
}

// Below stage 39 the row ends with false and says nothing, and above 39 it passes through. At 39
// every stop ends with false.
Result f16_stage39_road(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != world_map || door.trigger != 3535) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    if (stage < 39) return false;
    if (stage > 39) return std::nullopt;
    story_loop_off();
    story_music(65);
    std::int32_t& answer = answer_of(context);
    answer = -1;
    if (!story_message(context, world_map_messages, 406)) return false;
    if (answer == 0 && !story_dialogue(context, world_map_messages, 407, 408)) return false;
    if (!story_dialogue(context, world_map_messages, 409, 412)) return false;
    // The step receives the answer as the talks left it.
    story_step_39(events_of(context), field_events(context), answer);
    return std::nullopt;
}

// From stage 30 on the step runs at every stage; only 30 and 79 talk first.
Result f17_castle_road(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != world_map || door.trigger != 3536) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    if (stage < 30) return false;
    std::int32_t& answer = answer_of(context);
    // At stages other than 30 and 79 no talk runs, so the step sees -1.
    answer = -1;
    if (stage == 30) {
        if (!story_message(context, world_map_messages, 323)) return false;
        if (answer == 0 && !story_message(context, world_map_messages, 324)) return false;
    } else if (stage == 79) {
        // At stage 79 a stopped dialogue ends with true, while at stage 30 a stop ends with false.
        if (!story_dialogue(context, world_map_messages, 827, 831)) return true;
    }
    story_step_30(events_of(context), field_events(context), answer);
    // Answer 1 ends the call after the step; any other answer lets later rows be tested.
    if (answer == 1) return true;
    return std::nullopt;
}

// The parley: the question comes back for as long as the player refuses.
Result f18_parley(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18197 || door.trigger != 1524 || stage_of(context) != 80) return std::nullopt;
    story_loop_off();
    std::int32_t& answer = answer_of(context);
    answer = -1;
    story_dialogue(context, fort_messages, 832, 851);
    // In self-test mode the reply slot is set to 0 once the opening talk is over.
    if (context.scene.self_test) context.dialogue.self_test_answer = 0;
    if (context.scene.quit) return true;
    while (answer == 1 && !context.scene.quit) story_message(context, fort_messages, 852);
    if (context.scene.quit) return true;
    // Any answer other than 0 here, such as the -1 left when no choice was made, throws
    // std::runtime_error out of the dispatch.
    if (answer != 0) throw std::runtime_error("Missing Malvek reply");
    if (!story_dialogue(context, fort_messages, 853, 856)) return true;
    story_step_80(events_of(context), step_file(context, 17147), 81);
    // After the step to 81 the room's circle is cleared before the trigger is refreshed, and the
    // stage no longer matches this row's check for 80.
    clear_circle(context.scene.room);
    refresh_trigger(context);
    return true;
}

// Fires once, at stage 83, until bit 14 of battle_bits is set.
Result f19_stage83_hall(StoryContext& context, DoorTransfer& door) {
    const ProgressBlock& progress = events_of(context).progress;
    if (room_of(context) != 18203 || door.trigger != 1539 || stage_of(context) != 83 ||
        (progress.battle_bits & (1u << 14)) != 0)
        return std::nullopt;
    story_loop_off();
    // progress is a reference, so the second load after the step reads battle_bits as
    // story_step_83 left them. The first load passes true as its last argument and the second
    // passes false.
    load_story_room(context, 18203, 0, true, 0, progress.battle_bits, 83, true);
    if (!story_dialogue(context, fort_messages, 876, 878)) return true;
    if (!story_dialogue(context, fort_messages, 879, 889)) return true;
    if (!story_message(context, fort_messages, 890)) return true;
    story_step_83(events_of(context), step_file(context, 17147), step_file(context, 17195));
    load_story_room(context, 18203, 0, true, 0, progress.battle_bits, 83, false);
    refresh_trigger(context);
    return true;
}

// Fort battles in odd rooms 18197–18257 run only while the stage is between 81 and 83.
Result f20_fort_battles(StoryContext& context, DoorTransfer& door) {
    if (!odd_within(room_of(context), 18197, 18257) || !within(door.trigger, 1525, 1538) ||
        !within(stage_of(context), 81, 83))
        return std::nullopt;
    return start_story_battle(context, door.trigger);
}

// Stage 81 talk in room 18199: the step writes 82 into file 17144's fort counterpart, file 17147,
// shared with the parley and stage 82 rows.
Result f21_stage81_talk(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18199 || door.trigger != 3073 || stage_of(context) != 81) return std::nullopt;
    if (!story_dialogue(context, fort_messages, 857, 861)) return true;
    story_step_80(events_of(context), step_file(context, 17147), 82);
    return std::nullopt;
}

// Stage 82 talk in room 18201 writes 83 the same way, after which the stage 83 rows can match.
Result f22_stage82_talk(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18201 || door.trigger != 3074 || stage_of(context) != 82) return std::nullopt;
    if (!story_dialogue(context, fort_messages, 862, 875)) return true;
    story_step_80(events_of(context), step_file(context, 17147), 83);
    return std::nullopt;
}

// At stage 83, trigger 3075 in room 18203 shows message 4749 and ends the call.
Result f23_stage83_shut(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18203 || door.trigger != 3075 || stage_of(context) != 83) return std::nullopt;
    story_message(context, gate_messages, 4749);
    return true;
}

// At stage 33 a stopped first talk ends with false before any step. Otherwise the step runs, room
// 17569 loads, the walker is placed, and a second talk gates the next step.
Result f24_stage33_escape(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18199 || door.trigger != 1523 || stage_of(context) != 33) return std::nullopt;
    story_loop_off();
    if (!story_dialogue(context, fort_messages, 334, 348)) return false;
    story_step_33(events_of(context), step_file(context, 17147));
    load_story_room(context, 17569, 0, true, 0, 0, 0, false);
    field::Room& room = context.scene.room;
    // If last_marker finds a marker with id 4758, the arrival takes its position before
    // rebuild_walker runs; with no marker, the arrival from the load stays.
    if (const field::ArrivalMarker* marker = last_marker(room, 4758))
        room.arrival = {marker->x, marker->y, marker->z};
    rebuild_walker(context);
    context.scene.frame.camera_follow = 1;
    // A stop here ends with false, but step 33 and the new room stay applied.
    if (!story_dialogue(context, 25587, 349, 352)) return false;
    story_step_34(events_of(context), step_file(context, 17164));
    refresh_trigger(context);
    return true;
}

// The hall battle: the session's key handler knows it by its own flag.
Result f25_hall_battle(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18197 || door.trigger != 1522 || stage_of(context) != 31) return std::nullopt;
    story_loop_off();
    if (!story_dialogue(context, fort_messages, 325, 329)) return false;
    const EncounterIds enemies = trigger_enemies(context, 18198, door.trigger);
    // Set after the enemies are read and before the battle starts.
    context.hall_battle = true;
    start_on_floor(context, enemies);
    return true;
}

// A stage-24 point: the key handler marks the point found after the battle.
Result f26_stage24_points(StoryContext& context, DoorTransfer& door) {
    // Triggers 1439–1443 in room 18175 at stage 24 each start a battle with enemies from map file
    // 18176.
    if (room_of(context) != 18175 || !within(door.trigger, 1439, 1443) || stage_of(context) != 24)
        return std::nullopt;
    const EncounterIds enemies = trigger_enemies(context, 18176, door.trigger);
    context.stage24_point = door.trigger;
    start_on_floor(context, enemies);
    return true;
}

// At stage 23 message 244 gates the step, and a stop ends with false. After the step the room
// reloads at entry 3510.
Result f27_stage23_gate(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18173 || door.trigger != 1452 || stage_of(context) != 23) return std::nullopt;
    if (!story_message(context, 25507, 244)) return false;
    story_step_23(events_of(context), step_file(context, 17143));
    load_story_room(context, 18173, 3510, true, 0, 0, 0, false);
    refresh_trigger(context);
    return true;
}

// What the harbour road says while the story has not reached it yet.
std::int32_t harbour_road_message(std::uint16_t stage) {
    if (stage <= 7) return 57;
    if (stage <= 10) return 100;
    if (stage <= 13) return 125;
    if (stage <= 16) return 154;
    return 228;
}

// Covers stages up to 22; from 23 on the harbour road passes through.
Result f28_harbour_road(StoryContext& context, DoorTransfer& door) {
    const std::uint16_t stage = stage_of(context);
    if (room_of(context) != world_map || door.trigger != 3510 || stage > 22) return std::nullopt;
    story_message(context, world_map_messages, harbour_road_message(stage));
    return true;
}

// Odd rooms 18173–18177 stay shut on trigger 3065 through stage 28.
Result f29_stage28_shut(StoryContext& context, DoorTransfer& door) {
    if (!odd_within(room_of(context), 18173, 18177) || door.trigger != 3065 || stage_of(context) > 28)
        return std::nullopt;
    story_message(context, 25507, 280);
    return true;
}

// The first battle: its messages wait in the queue before its request.
Result f30_first_battle(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17973 || door.trigger != 1300 || stage_of(context) != 16) return std::nullopt;
    story_loop_off();
    story_music_off();
    // Every stop in the scene ends with false, before the battle or the step.
    if (!story_cinema(context, 15)) return false;
    if (!story_dialogue(context, 25475, 160, 161)) return false;
    if (!story_cinema(context, 16)) return false;
    if (!story_dialogue(context, 25475, 163, 170)) return false;
    // The enemies come from file 19163 instead of a trigger table, and the battle uses region 41
    // instead of the floor under the walker.
    const EncounterIds enemies = read_encounter_899(step_file(context, 19163));
    start_battle_on(context, enemies, 41, false);
    // The step runs after the battle request, taking the context's battle and the player's name.
    story_step_16(events_of(context), step_file(context, 17233), context.battle, context.scene.player_name);
    return true;
}

// Below stage 15 the road shows a message and ends with false: 57 up to stage 7, 100 up to 10, 125
// for 11–12, and 154 for 13–14.
Result f31_west_road(StoryContext& context, DoorTransfer& door) {
    const std::uint16_t stage = stage_of(context);
    if (room_of(context) != world_map || door.trigger != 3500 || stage >= 15) return std::nullopt;
    std::int32_t message = 154;
    if (stage <= 7) {
        message = 57;
    } else if (stage <= 10) {
        message = 100;
    } else if (stage <= 12) {
        message = 125;
    }
    story_message(context, world_map_messages, message);
    return false;
}

Result f32_south_road(StoryContext& context, DoorTransfer& door) {
    // Below stage 10 the south road shows message 57 and ends with false.
    if (room_of(context) != world_map || door.trigger != 3534 || stage_of(context) >= 10) return std::nullopt;
    story_message(context, world_map_messages, 57);
    return false;
}

// The harbour scene plays in the harbour room; the world map the player
// stood on comes back before the last talk.
Result f33_harbour_scene(StoryContext& context, DoorTransfer& door) {
    // Only stage 10 plays the scene, and every other stage ends with false. Every stop inside the
    // scene ends with false too.
    if (room_of(context) != world_map || door.trigger != 4744) return std::nullopt;
    if (stage_of(context) != 10) return false;
    SceneContext& scene = context.scene;
    story_loop_off();
    if (!story_dialogue(context, world_map_messages, 101, 103)) return false;
    story_music_off();
    if (!story_cinema(context, 11)) return false;
    // Copies, so that a room that fails to load leaves the world map whole.
    field::Room kept_room = scene.room;
    Walker kept_walker = scene.walker;
    load_story_room(context, 17515, 0, true, 0, 0, 0, false);
    rebuild_walker(context);
    story_music(60);
    if (!story_dialogue(context, 25579, 104, 113)) return false;
    story_music_off();
    if (!story_cinema(context, 12)) return false;
    if (!story_cinema(context, 13)) return false;
    // The saved map and walker are moved back, so the last talk and return_to_overworld start from
    // where the player stood.
    scene.room = std::move(kept_room);
    scene.walker = std::move(kept_walker);
    story_music(47);
    if (!story_dialogue(context, 25579, 118, 122)) return false;
    // play_captions is a callable held by the context. Card 124 plays only if the call for 123
    // answered true, and a quit in between ends with false.
    const bool first_cards = context.play_captions(context, 123);
    if (scene.quit) return false;
    if (first_cards && !story_captions(context, 124)) return false;
    story_step_10(events_of(context), step_file(context, 17230));
    return_to_overworld(context, 4744);
    return true;
}

// At stage 10 the three world-map roads show message 100 and end with false.
Result f34_stage10_roads(StoryContext& context, DoorTransfer& door) {
    const std::int32_t t = door.trigger;
    if (room_of(context) != world_map || stage_of(context) != 10 || (t != 3500 && t != 3510 && t != 3534))
        return std::nullopt;
    story_message(context, world_map_messages, 100);
    return false;
}

Result f35_opening_exit(StoryContext& context, DoorTransfer& door) {
    // From stage 6 on, trigger 3523 in room 1 returns to the overworld at that trigger.
    if (room_of(context) != 1 || door.trigger != 3523 || stage_of(context) < 6) return std::nullopt;
    return_to_overworld(context, 3523);
    return true;
}

// Rows earlier in the table are tested first. A row that applies a step and answers nothing lets
// the rows after it see the new stage.
constexpr StoryRow follow_up_table[] = {
    f1_battle_triggers,  f2_flag86_gate,      f3_stage60_gate,   f4_stage62_road,    f5_gate_key,
    f6_vault_gate,       f7_vault_exit,       f8_vault_return,   f9_flag2_gate,      f10_stage44_road,
    f11_counted_battles, f12_stage57_battles, f13_mine_battles,  f14_stage47_battle, f15_stage46_talk,
    f16_stage39_road,    f17_castle_road,     f18_parley,        f19_stage83_hall,   f20_fort_battles,
    f21_stage81_talk,    f22_stage82_talk,    f23_stage83_shut,  f24_stage33_escape, f25_hall_battle,
    f26_stage24_points,  f27_stage23_gate,    f28_harbour_road,  f29_stage28_shut,   f30_first_battle,
    f31_west_road,       f32_south_road,      f33_harbour_scene, f34_stage10_roads,  f35_opening_exit};

}  // namespace

// Returns a view over the namespace-scope table, which lives for the whole program.
std::span<const StoryRow> follow_up_rows() {
    return follow_up_table;
}
