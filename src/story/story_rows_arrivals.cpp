/*
 * Holds the three later door tables the dispatcher runs: pre_move_rows once transfer_gate has
 * found a destination, return_rows after the player is put back on the world map, and arrival_rows
 * once the new room is loaded. Each row tests the room, trigger and stage, then plays messages,
 * dialogues and cinemas through the story helpers. It applies a story step that moves the stage on
 * from an event file. After restaging actors it often rebuilds the walker and refreshes the
 * trigger. Pre-move rows may rewrite door.room and door.marker, and arrival rows read the flags
 * that departure set on the door.
 */
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "field/room.hpp"
#include "menus/item_list.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/palace_scenes.hpp"
#include "story/scene_steps.hpp"
#include "story/staging.hpp"
#include "story/story_context.hpp"
#include "story/story_dispatcher.hpp"
#include "story/story_scenes.hpp"
#include "story/story_steps.hpp"
#include "world/walker.hpp"

// The door rows: before the player moves, back on the world map, and in the
// room a door led to. Each row is one function, named after its row (b1,
// c2, d14, ...), and each table lists them in the order the dispatcher
// tests them. A row answers no value when it does not end the call: it did
// not match, or it applied a step and lets the next rows be tested.

namespace {

using Result = std::optional<bool>;

// The same room id the dispatcher calls world_map_room.
constexpr std::uint32_t world_map = 4;
// The inventory slot whose count the market-letter trace prints.
constexpr std::size_t letter_item = 933;

bool in_room(const StoryContext& context, std::uint32_t room) {
    return context.scene.room.room_id == room;
}

// The event file every scene shares, archive entry 17133.
std::size_t actor_count(const StoryContext& context) {
    // Counts the room's placed actors. The trace lines print it, and d10 keeps it as the count to
    // cut back to.
    return context.scene.room.placements.size();
}

void remove_last_actor(StoryContext& context) {
    auto& placements = context.scene.room.placements;
    // Does nothing on an empty list.
    if (!placements.empty()) placements.pop_back();
}

void cut_actors(StoryContext& context, std::size_t count) {
    auto& placements = context.scene.room.placements;
    // Keeps the first `count` placements, which drops every actor pushed since that count was
    // taken. A list no longer than `count` is left as it is.
    if (placements.size() > count) placements.resize(count);
}

std::vector<field::InteractionPoint> take_actors(StoryContext& context) {
    // A moved-from vector is valid but unspecified, so clear() makes the room's list empty for
    // certain before staged actors are added. The caller puts the kept list back when its scene
    // ends.
    std::vector<field::InteractionPoint> kept = std::move(context.scene.room.placements);
    context.scene.room.placements.clear();
    return kept;
}

const field::ArrivalMarker* first_marker(const field::Room& room, std::uint32_t id) {
    const auto& markers = room.arrival_markers;
    // Returns the first marker with the id, or null. Each caller decides whether a missing marker
    // is an error.
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    return found == markers.end() ? nullptr : &*found;
}

void write_trace_line(std::string_view label, const auto&... values) {
    // Sends story trace lines to standard output.
    write_story_trace(std::cout, label, values...);
}

// ---------------------------------------------------------------------------
// Before the player moves. A quit inside any of these rows ends the call
// with true.

// The signal fire's door on the world map.
Result b1_signal_door(StoryContext& context, DoorTransfer& door) {
    // Before stage 154 the door only shows a message and ends the call, so the player stays on the
    // map. After stage 154 the row passes the door on unchanged.
    if (!in_room(context, world_map) || door.trigger != 3506) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    if (stage < 154) {
        story_message(context, 25640, 1846);
        return true;
    }
    if (stage != 154) return std::nullopt;
    story_loop_off();
    story_music_off();
    // A quit in the cinema or the talk ends the call with the step not yet applied.
    if (!story_cinema(context, 40)) return true;
    story_music(54);
    if (!story_dialogue(context, 25495, 1849, 1863)) return true;
    // After the step the row answers no value, so the later rows and the door transfer carry on.
    story_step_154(events_of(context), field_events(context), step_file(context, 17257));
    story_music_off();
    return std::nullopt;
}

Result b2_sandreach_road(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, world_map) || door.trigger != 3540 || stage_of(context) != 148) return std::nullopt;
    if (!story_dialogue(context, 25640, 1809, 1815)) return true;
    // Unlike most steps, this one takes 0 in place of a file position; the door then proceeds.
    story_step_148(events_of(context), field_events(context), 0);
    return std::nullopt;
}

Result b3_hangar_road(StoryContext& context, DoorTransfer& door) {
    // Either of the two triggers counts as this road.
    if (!in_room(context, world_map) || (door.trigger != 3516 && door.trigger != 3517) ||
        stage_of(context) != 147)
        return std::nullopt;
    if (!story_message(context, 25640, 1808)) return true;
    story_step_147(events_of(context), field_events(context));
    return std::nullopt;
}

Result b4_clue_exit(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 17763) || door.trigger != 2872 || stage_of(context) != 125) return std::nullopt;
    // The step is applied with no scene, and the player walks on through the exit.
    story_step_125(events_of(context), step_file(context, 17166), 1);
    write_trace_line("Quanli clue exit ", stage_of(context));
    return std::nullopt;
}

Result b5_manor_road(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, world_map) || door.trigger != 3502) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    // From stage 129 the road is open. Below 128 a message blocks it. At 128 the talk plays and
    // the step moves the story to 129.
    if (stage >= 129) return std::nullopt;
    if (stage != 128) {
        story_message(context, 25640, 1516);
        return true;
    }
    if (!story_dialogue(context, 25640, 1517, 1519)) return true;
    story_step_126(events_of(context), field_events(context), 129);
    return std::nullopt;
}

Result b6_quanli_road(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, world_map) || door.trigger != 3538) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    // Before stage 119 the door is refused with false and no message. At 119 the talk and step
    // run. Later stages pass.
    if (stage < 119) return false;
    if (stage != 119) return std::nullopt;
    if (!story_dialogue(context, 25640, 1363, 1371)) return true;
    story_step_119(events_of(context), field_events(context));
    return std::nullopt;
}

Result b7_market_road(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, world_map) || door.trigger != 3539) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    // Same pattern as b6: refused before 97, a talk and step at 97, and open afterwards.
    if (stage < 97) return false;
    if (stage != 97) return std::nullopt;
    if (!story_dialogue(context, 25640, 1074, 1081)) return true;
    story_step_97(events_of(context), field_events(context));
    return std::nullopt;
}

Result b8_market_letter_door(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 17775) || door.trigger != 2889 || stage_of(context) != 117) return std::nullopt;
    // The message's result is ignored: quit or not, the door stays shut at stage 117.
    story_message(context, 25603, 1319);
    return true;
}

Result b9_market_gate_shut(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 17773) || door.trigger != 2889 || stage_of(context) != 98) return std::nullopt;
    // Shuts this door at stage 98 silently and ends the call with false, as if nothing ran.
    return false;
}

// The castle road leads into the besieged hall while the stage-80 battles
// last, else to the castle town.
Result b10_castle_road(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, world_map) || door.trigger != 3536) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    // Below stage 35 the destination that transfer_gate took from the exit list stands.
    if (stage < 35) return std::nullopt;
    // Example: at stage 81 the door leads to room 18197 at marker 3518, while at stage 40 or 84 it
    // leads to room 17569 at marker 3536. On the way back, return_to_world_map maps trigger 3518
    // in room 18197 to marker 3536.
    if (within(stage, 80, 83)) {
        door.room = 18197;
        door.marker = 3518;
    } else {
        door.room = 17569;
        door.marker = 3536;
    }
    return std::nullopt;
}

Result b11_castle_gate_shut(StoryContext& context, DoorTransfer& door) {
    // Shut before stage 35; from stage 35 the gate opens.
    if (!in_room(context, 18205) || door.trigger != 3078 || stage_of(context) >= 35) return std::nullopt;
    return false;
}

Result b12_palace_kept(StoryContext& context, DoorTransfer& door) {
    if (stage_of(context) != 144 || !in_room(context, 17571) || door.trigger != 3565) return std::nullopt;
    // b12 to b14 each end the call with true after one message, whatever its result, and keep the
    // player in the room.
    story_message(context, 25589, 1791);
    return true;
}

Result b13_briefing_kept(StoryContext& context, DoorTransfer& door) {
    if (stage_of(context) != 142) return std::nullopt;
    // At stage 142 two doors are held, each with its own message.
    if (in_room(context, 17571) && door.trigger == 3565) {
        story_message(context, 25589, 1729);
        return true;
    }
    if (in_room(context, 17589) && door.trigger == 2839) {
        story_message(context, 25589, 1728);
        return true;
    }
    return std::nullopt;
}

Result b14_castle_town_kept(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 17569) || door.trigger != 3536 || !within(stage_of(context), 86, 92))
        return std::nullopt;
    story_message(context, 25588, 1001);
    return true;
}

// Order matters: a row that ends the call hides every row after it. b10 can override the exit
// list's destination only because pre-move rows run after transfer_gate.
constexpr StoryRow pre_move_table[] = {
    b1_signal_door,       b2_sandreach_road, b3_hangar_road,        b4_clue_exit,         b5_manor_road,
    b6_quanli_road,       b7_market_road,    b8_market_letter_door, b9_market_gate_shut,  b10_castle_road,
    b11_castle_gate_shut, b12_palace_kept,   b13_briefing_kept,     b14_castle_town_kept,
};

// ---------------------------------------------------------------------------
// Back on the world map. Every row ends the call with true, also on a quit.

Result c1_quanli_departure(StoryContext& context, DoorTransfer& door) {
    // Matched on the trigger of the door just used; the room is already the world map here.
    if (door.trigger != 3538 || stage_of(context) != 126) return std::nullopt;
    if (!story_dialogue(context, 25640, 1506, 1515)) return true;
    // This is the same step b5 uses. Here it takes the story to 128, the stage at which b5 plays
    // its talk.
    story_step_126(events_of(context), field_events(context), 128);
    return true;
}

// The market briefing: straight from the world map into the market hall.
Result c2_market_briefing(StoryContext& context, DoorTransfer& door) {
    if (door.trigger != 3269 || stage_of(context) != 113) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25640, 1293, 1306)) return true;
    story_step_113(scene.events, field_events(context), 114);
    // The market file is read before the room is replaced, and the second step applies it to reach
    // 115.
    const std::vector<std::uint8_t> market_events = step_file(context, 17167);
    // Puts the player in room 17793 at marker 2896 for stage 114 directly, with no door walked
    // through. The walker is rebuilt before any actors are placed.
    load_story_room(context, 17793, 2896, true, 0, 0, 114, false);
    rebuild_walker(context);
    clear_actors(context);
    story_player_at(context, 4758);
    story_actor(context, 2, 4754, 19787, 20802);
    story_actor(context, 3, 4755, 19788, 20886);
    story_actor(context, 4, 4756, 19789, 20970);
    story_actor(context, 5, 4757, 19790, 21054);
    story_actor(context, 11, 11, 19796, 21575);
    if (!story_dialogue(context, 25603, 1307, 1313)) return true;
    story_step_113(scene.events, market_events, 115);
    // After the talk a single actor remains, standing at a new marker.
    clear_actors(context);
    story_actor(context, 11, 4759, 19796, 21558);
    variant_reset(context);
    drop_cinema(context);
    refresh_trigger(context);
    write_trace_line("Market briefing ", stage_of(context), scene.room.room_id, actor_count(context));
    return true;
}

// The cases are tested in turn, each on the stage the one before left.
Result c3_world_map_returns(StoryContext& context, DoorTransfer& door) {
    SceneContext& scene = context.scene;
    // Stage 94 ends the call after its step, so none of the cases below run on the same return.
    if (stage_of(context) == 94) {
        if (!story_dialogue(context, 25640, 1002, 1016)) return true;
        story_step_94(scene.events, field_events(context), scene.frame.inventory);
        return true;
    }
    // Example: at stage 67 the talk moves the story to 69, which no later stage case matches.
    // After that only the trigger cases below can still play.
    if (stage_of(context) == 67) {
        if (!story_dialogue(context, 25639, 710, 724)) return true;
        story_step_to(scene.events, field_events(context), 69);
    }
    if (stage_of(context) == 61) {
        // Music 44 plays under the talk and 45 after it; the step takes the story to 62.
        story_music(44);
        if (!story_dialogue(context, 25639, 639, 656)) return true;
        story_step_60(scene.events, field_events(context), 62);
        story_music(45);
    }
    if (door.trigger == 3536) {
        // On the castle road any stage but 38 ends the call with no scene.
        if (stage_of(context) != 38) return true;
        if (!story_dialogue(context, 25639, 395, 405)) return true;
        story_step_38(scene.events, field_events(context));
    }
    if (door.trigger == 3546 && stage_of(context) == 8) {
        if (!story_dialogue(context, 25639, 92, 99)) return true;
        // This step takes the archive and mods in place of an event file, as d27 and d28 do.
        story_step_6(scene.events, scene.archive, scene.mods);
    }
    return true;
}

// c3 answers true on every return, so it must stay last.
constexpr StoryRow return_table[] = {c1_quanli_departure, c2_market_briefing, c3_world_map_returns};

// ---------------------------------------------------------------------------
// In the room a door led to. Rows d1 to d21 end the call with true, also on
// a quit (d18 excepted); d22 to d28 are tested one after another on the same
// arrival, and a quit in any of them ends the call with false.

// The manor at two stages: the courtyard talk, and the meeting that goes on
// through two more rooms.
Result d1_quanli_manor(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17733)) return std::nullopt;
    SceneContext& scene = context.scene;
    const std::uint16_t stage = stage_of(context);
    // Stage 124: the room's own actors are set aside for the talk and put back after the step.
    if (stage == 124) {
        std::vector<field::InteractionPoint> kept = take_actors(context);
        story_player_at(context, 4764);
        story_actor(context, 11, 4765, 19796, 21558);
        face_each_other(context);
        if (!story_dialogue(context, 25599, 1484, 1491)) return true;
        story_step_124(scene.events, step_file(context, 17166));
        scene.room.placements = std::move(kept);
        variant_reset(context);
        drop_cinema(context);
        refresh_trigger(context);
        write_trace_line("Quanli courtyard ", stage_of(context), scene.room.room_id);
        return true;
    }
    // Stage 122 plays the meeting across three rooms. A quit at any point ends the call with true,
    // and any steps already applied stay in place.
    if (stage != 122) return std::nullopt;
    clear_actors(context);
    story_player_at(context, 4755);
    story_actor(context, 7, 4753, 19792, 21222);
    story_actor(context, 11, 4754, 19796, 21558);
    if (!story_dialogue(context, 25599, 1421, 1424)) return true;
    story_player_at(context, 4756);
    if (!story_dialogue(context, 25599, 1425, 1436)) return true;
    drop_cinema(context);
    if (!story_cinema(context, 38)) return true;
    clear_actors(context);
    story_player_at(context, 4759);
    story_actor(context, 7, 4757, 19792, 21222);
    story_actor(context, 11, 4758, 19796, 21558);
    if (!story_dialogue(context, 25599, 1440, 1463)) return true;
    story_step_122(scene.events, step_file(context, 17166), step_file(context, 17255));
    // The loader is given stage 123 for the next room, and the walker is rebuilt in it.
    load_story_room(context, 17765, 2880, true, 0, 0, 123, false);
    rebuild_walker(context);
    story_player_at(context, 4756);
    refresh_trigger(context);
    drop_cinema(context);
    write_trace_line("Quanli meeting ", stage_of(context), scene.room.room_id);

    clear_actors(context);
    story_player_at(context, 4758);
    story_actor(context, 11, 4757, 19796, 21558);
    story_actor(context, 191, 4753, 19973, 20437);
    story_actor(context, 192, 4754, 19974, 20437);
    story_actor(context, 201, 4760, 19983, 20437);
    story_actor(context, 190, 4761, 19972, 20437);
    if (!story_dialogue(context, 25599, 1464, 1472)) return true;
    // Room 17767 is loaded twice: once with stage 123 for the talk, then with stage 124 after
    // story_step_123.
    load_story_room(context, 17767, 3615, true, 0, 0, 123, false);
    rebuild_walker(context);
    clear_actors(context);
    story_player_at(context, 4757);
    story_actor(context, 11, 4756, 19796, 21558);
    story_actor(context, 49, 4753, 19831, 24503);
    story_actor(context, 191, 4754, 19973, 20437);
    story_actor(context, 192, 4755, 19974, 20437);
    if (!story_dialogue(context, 25599, 1473, 1483)) return true;
    story_step_123(scene.events, step_file(context, 17166));
    load_story_room(context, 17767, 3615, true, 0, 0, 124, false);
    rebuild_walker(context);
    story_player_at(context, 4757);
    refresh_trigger(context);
    drop_cinema(context);
    write_trace_line("Quanli manor ", stage_of(context), scene.room.room_id);
    return true;
}

// The letter: the companions gather round the player, then the room is
// loaded afresh at the stage the letter leaves.
Result d2_market_letter(StoryContext& context, DoorTransfer&) {
    SceneContext& scene = context.scene;
    // Besides the room and stage, script variable 32 must equal 2.
    if (!in_room(context, 17775) || stage_of(context) != 117 || scene.events.vars[32] != 2)
        return std::nullopt;
    clear_actors(context);
    story_player_at(context, 4763);
    story_actor(context, 2, 4772, 19787, 20802);
    story_actor(context, 4, 4769, 19789, 20970);
    story_actor(context, 5, 4768, 19790, 21054);
    // Turns each actor toward the walker. Example: with the walker 1 further along x and level in
    // z, yaw = atan2(1, 0) = pi/2.
    for (field::InteractionPoint& actor : scene.room.placements)
        actor.yaw = std::atan2(scene.walker.x - actor.position.x, scene.walker.z - actor.position.z);
    if (!story_dialogue(context, 25603, 1320, 1342)) return true;
    // The step changes the inventory, so the camp menu's item list is synced from it next.
    story_step_117(scene.events, step_file(context, 17167), scene.frame.inventory);
    sync_inventory_list(context.dialogue.camp_menu);
    // The same room is loaded again at marker 2891 with stage 118.
    load_story_room(context, 17775, 2891, true, 0, 0, 118, false);
    rebuild_walker(context);
    drop_cinema(context);
    refresh_trigger(context);
    const ProgressBlock& progress = scene.events.progress;
    write_trace_line("Market letter ", progress.stage, scene.room.room_id,
                     scene.frame.inventory.counts[letter_item], progress.formation, progress.money);
    return true;
}

Result d3_merchant(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17779) || stage_of(context) != 115) return std::nullopt;
    SceneContext& scene = context.scene;
    story_player_at(context, 4753);
    story_actor(context, 3, 4756, 19788, 20886);
    face_each_other(context);
    if (!story_dialogue(context, 25603, 1314, 1318)) return true;
    // The same step c2 used for 114 and 115, here aimed at 117.
    story_step_113(scene.events, step_file(context, 17167), 117);
    // Drops the last placement, the actor story_actor added above.
    remove_last_actor(context);
    variant_reset(context);
    drop_cinema(context);
    refresh_trigger(context);
    write_trace_line("Market Drusk ", stage_of(context), scene.room.room_id);
    return true;
}

Result d4_depot_cutaway(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 18653) || door.trigger != 3272 || stage_of(context) != 109) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25567, 1228, 1229)) return true;
    if (!story_cinema(context, 31)) return true;
    // A quit in the last talk skips the step, but the trace is still written and the call still
    // ends with true.
    if (story_dialogue(context, 25567, 1230, 1235))
        story_step_109(scene.events, step_file(context, 17158), step_file(context, 17248));
    write_trace_line("DN24 cutaway ", door.trigger, stage_of(context), scene.room.room_id);
    return true;
}

Result d5_depot_arrival(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 18651) || door.trigger != 3271 || stage_of(context) != 108) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25567, 1217, 1227)) return true;
    story_step_108(scene.events, step_file(context, 17158));
    write_trace_line("DN24 arrival ", door.trigger, stage_of(context), scene.room.room_id);
    return true;
}

Result d6_black_ticket(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17939) || stage_of(context) != 95) return std::nullopt;
    // The whole scene runs inside play_black_ticket_scene, and its outcome is not read here.
    play_black_ticket_scene(context);
    return true;
}

Result d7_kovrin_entry(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 18041) || stage_of(context) != 155 || door.trigger != 3506) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25495, 1864, 1868)) return true;
    // The step takes its values from event file 17140.
    story_step_155(scene.events, step_file(context, 17140));
    write_trace_line("Kovrin entry ", stage_of(context), scene.room.room_id, actor_count(context));
    return true;
}

// The briefing asks its question again for as long as the player asks to
// hear it again.
Result d8_sandreach_briefing(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 17823) || stage_of(context) != 150 || door.trigger != 2905) return std::nullopt;
    SceneContext& scene = context.scene;
    // The room's actors and variant are saved before staging and restored when the loop ends, quit
    // or not.
    std::vector<field::InteractionPoint> kept = take_actors(context);
    const std::int32_t variant = scene.room.variant;
    story_player_at(context, 4756);
    story_actor(context, 2, 4757, 19787, 20807);
    story_actor(context, 4, 4758, 19789, 20975);
    story_actor(context, 5, 4759, 19790, 21054);
    story_actor(context, 9, 4755, 19794, 21395);
    story_actor(context, 8, 4754, 19793, 21307);
    story_actor(context, 25, 4753, 19809, 22655);
    // This talk's result is not tested; scene.quit is checked inside the loop instead.
    story_dialogue(context, 25607, 1818, 1826);
    for (;;) {
        // Reset before each asking, so a talk left without a choice does not read an earlier 1 and
        // ask again.
        context.dialogue.choice_answer = -1;
        story_dialogue(context, 25607, 1827, 1830);
        // Under the self-test the answer switch is set back to 0 after each asking.
        if (scene.self_test) context.dialogue.self_test_answer = 0;
        if (scene.quit) break;
        // Answer 1 asks again. Any other answer plays the close and leaves the loop.
        if (context.dialogue.choice_answer == 1) continue;
        story_dialogue(context, 25607, 1831, 1841);
        break;
    }
    scene.room.placements = std::move(kept);
    scene.room.variant = variant;
    drop_cinema(context);
    // A quit leaves the step unapplied, after the cleanup above has already run.
    if (scene.quit) return true;
    story_step_150(scene.events, step_file(context, 17168));
    story_player_at(context, 4762);
    story_music(45);
    refresh_trigger(context);
    write_trace_line("Sandreach briefing ", stage_of(context), scene.room.room_id,
                     scene.events.progress.money);
    return true;
}

Result d9_sandreach_arrival(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17803) || stage_of(context) != 149) return std::nullopt;
    SceneContext& scene = context.scene;
    std::vector<field::InteractionPoint> kept = take_actors(context);
    story_player_at(context, 4756);
    story_actor(context, 2, 4757, 19787, 20802);
    story_actor(context, 4, 4758, 19789, 20970);
    story_actor(context, 5, 4759, 19790, 21054);
    story_actor(context, 9, 4755, 19794, 21429);
    const std::int32_t variant = scene.room.variant;
    // The variant is set to 1816 for the length of the talk and restored afterwards. A quit is
    // read from scene.quit, not from the talk's result.
    scene.room.variant = 1816;
    drop_cinema(context);
    story_dialogue(context, 25607, 1816, 1817);
    scene.room.variant = variant;
    scene.room.placements = std::move(kept);
    drop_cinema(context);
    if (scene.quit) return true;
    story_step_148(scene.events, step_file(context, 17168), 1);
    refresh_trigger(context);
    write_trace_line("Sandreach arrival ", stage_of(context), scene.room.room_id,
                     scene.events.progress.money);
    return true;
}

Result d10_hangar_gift(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17599) || stage_of(context) != 144) return std::nullopt;
    SceneContext& scene = context.scene;
    // The actor count before the scene, so that cut_actors can later drop every actor the scene
    // adds.
    const std::size_t own = actor_count(context);
    story_player_at(context, 4754);
    if (!story_message(context, 25589, 1776)) return true;
    story_music(17);
    story_player_at(context, 4760);
    if (!story_dialogue(context, 25589, 1777, 1778)) return true;
    story_player_at(context, 4755);
    if (!story_message(context, 25589, 1779)) return true;
    story_actor(context, 9, 4759, 19794, 21390);
    if (!story_message(context, 25589, 1780)) return true;
    // The actor shown at marker 4759 is replaced by the same actor at 4756.
    remove_last_actor(context);
    story_actor(context, 9, 4756, 19794, 21429);
    if (!story_dialogue(context, 25589, 1781, 1787)) return true;
    // Cuts back to the room's own actors before the closing talk.
    cut_actors(context, own);
    if (!story_dialogue(context, 25589, 1788, 1789)) return true;
    story_music(70);
    if (!story_message(context, 25589, 1790)) return true;
    story_music_off();
    story_step_144(scene.events, step_file(context, 17164));
    variant_reset(context);
    drop_cinema(context);
    refresh_trigger(context);
    const std::uint16_t stage = stage_of(context);
    // The last trace field records whether the stage has reached 146.
    write_trace_line("Hangar gift ", stage, scene.room.room_id, stage >= 146);
    return true;
}

Result d11_palace(StoryContext& context, DoorTransfer&) {
    struct Talk {
        std::uint32_t room;
        std::uint16_t stage;
    };
    // Six room and stage pairs hand over to play_palace_scene; room 17607 appears twice, at 139
    // and at 92.
    constexpr Talk talks[] = {{17571, 138}, {17607, 139}, {17635, 88}, {17653, 89}, {17589, 91}, {17607, 92}};
    const std::uint32_t room = context.scene.room.room_id;
    const std::uint16_t stage = stage_of(context);
    const bool found = std::any_of(std::begin(talks), std::end(talks),
                                   [&](const Talk& t) { return t.room == room && t.stage == stage; });
    if (!found) return std::nullopt;
    play_palace_scene(context);
    return true;
}

Result d12_palace_corridor(StoryContext& context, DoorTransfer& door) {
    if (!in_room(context, 17611) || door.trigger != 2841 || stage_of(context) != 86) return std::nullopt;
    SceneContext& scene = context.scene;
    const field::ArrivalMarker* stand = first_marker(scene.room, 4754);
    const field::ArrivalMarker* guard = first_marker(scene.room, 4755);
    // Both markers must exist; a room without them throws rather than playing the scene.
    if (stand == nullptr || guard == nullptr) throw std::runtime_error("Missing corridor marker");
    // The walker is put straight on the stand marker with its gait zeroed, with no rebuild_walker.
    scene.walker.x = stand->x;
    scene.walker.y = stand->y;
    scene.walker.z = stand->z;
    scene.walker.heading = stand->yaw;
    scene.walker.gait = 0;
    scene.room.placements.push_back(actor_at_marker(5, *guard, 19790, 21071));
    story_dialogue(context, 25588, 931, 944);
    remove_last_actor(context);
    variant_reset(context);
    drop_cinema(context);
    // Cleanup runs before the quit test, so a quit still removes the guard and resets the variant.
    if (scene.quit) return true;
    story_step_86(scene.events, step_file(context, 17164));
    refresh_trigger(context);
    return true;
}

Result d13_arena_town_gate(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17991) || stage_of(context) != 71) return std::nullopt;
    if (!story_dialogue(context, 25479, 756, 778)) return true;
    story_step_to(events_of(context), step_file(context, 17136), 73);
    return true;
}

Result d14_arena_town(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17981) || stage_of(context) != 69) return std::nullopt;
    if (!story_dialogue(context, 25479, 726, 733)) return true;
    story_step_to(events_of(context), step_file(context, 17136), 70);
    return true;
}

Result d15_guest_house(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17671) || stage_of(context) != 64) return std::nullopt;
    if (!story_dialogue(context, 25595, 666, 678)) return true;
    // d16 takes stage 63 to 64, then this row takes 64 to 65, the first stage of the guest window
    // in adjust_arrival_room.
    story_step_60(events_of(context), step_file(context, 17165), 65);
    refresh_trigger(context);
    return true;
}

Result d16_guest_town(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 6) || stage_of(context) != 63) return std::nullopt;
    if (!story_dialogue(context, 25595, 661, 665)) return true;
    story_step_60(events_of(context), step_file(context, 17165), 64);
    refresh_trigger(context);
    return true;
}

Result d17_gate_hall(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 18645) || stage_of(context) != 54) return std::nullopt;
    if (!story_message(context, 25563, 552)) return true;
    // A quit in the message, cinema or talk ends the call with true and leaves the step unapplied.
    if (!story_cinema_or_stop(context, 23)) return true;
    if (!story_dialogue(context, 25563, 553, 556)) return true;
    story_step_53(events_of(context), step_file(context, 17157), 55);
    return true;
}

// The dock: the room is loaded again and the player stands where the talk
// left him. A quit in the talk ends the call with false.
Result d18_dock_arrival(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17531) || stage_of(context) != 40) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25583, 413, 419)) return false;
    story_step_40(scene.events, step_file(context, 17163));
    load_story_room(context, 17531, 3535, true, 0, 0, 0, false);
    // last_marker, not first_marker: where the id repeats, the player stands at the last such
    // marker. Without one, the loader's arrival stands.
    if (const field::ArrivalMarker* marker = last_marker(scene.room, 4759)) {
        scene.room.arrival = {marker->x, marker->y, marker->z};
        scene.room.arrival_yaw = marker->yaw;
    }
    rebuild_walker(context);
    refresh_trigger(context);
    return true;
}

Result d19_castle_gift(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17607) || stage_of(context) != 52) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25587, 523, 544)) return true;
    story_step_52(scene.events, step_file(context, 17164), scene.frame.inventory);
    // The step changes the inventory, so the camp menu's list is synced.
    sync_inventory_list(context.dialogue.camp_menu);
    return true;
}

Result d20_castle_audience(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17607) || stage_of(context) != 35) return std::nullopt;
    if (!story_dialogue(context, 25587, 353, 376)) return true;
    // The step takes its values from event file 17164, the file d19 also uses.
    story_step_35(events_of(context), step_file(context, 17164));
    return true;
}

// All five stage-24 points found: the courtyard battle.
Result d21_courtyard(StoryContext& context, DoorTransfer&) {
    // 31 has five bits set, one per point, so all five must be found.
    constexpr std::uint16_t all_points = 31;
    if (!in_room(context, 18175) || stage_of(context) != 24 ||
        context.scene.events.progress.stage24_points != all_points)
        return std::nullopt;
    if (!story_dialogue(context, 25507, 259, 260)) return true;
    // The battle starts after the talk, and its outcome is not read here.
    start_courtyard_battle(context);
    return true;
}

Result d22_after_stage20_cinema(StoryContext& context, DoorTransfer& door) {
    // departure sets this flag when trigger 2939 in room 17939 played the stage-20 cinema.
    if (!door.stage20_cinema) return std::nullopt;
    // From here on a quit ends the call with false, while a finished scene passes on to the next
    // row.
    if (!story_dialogue(context, 25631, 204, 227)) return false;
    story_step_20_to_22(events_of(context), step_file(context, 17174));
    return std::nullopt;
}

Result d23_mine(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17953) || stage_of(context) != 15) return std::nullopt;
    if (!story_dialogue(context, 25475, 155, 158)) return false;
    // The step takes its values from event file 17135.
    story_step_15(events_of(context), step_file(context, 17135));
    return std::nullopt;
}

Result d24_workshop_gift(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17505) || stage_of(context) != 28) return std::nullopt;
    if (!story_dialogue(context, 25579, 281, 294)) return false;
    story_step_28(events_of(context), step_file(context, 17162));
    // The step changes the inventory, so the camp menu's list is synced.
    sync_inventory_list(context.dialogue.camp_menu);
    return std::nullopt;
}

// The reply's first message comes from the event file, by the answer.
Result d25_workshop_choice(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17505) || stage_of(context) != 22) return std::nullopt;
    SceneContext& scene = context.scene;
    const std::vector<std::uint8_t> workshop_events = step_file(context, 17162);
    // Cleared first, so an unanswered choice reads as -1.
    context.dialogue.choice_answer = -1;
    if (!story_dialogue(context, 25579, 229, 237)) return false;
    const std::int32_t answer = context.dialogue.choice_answer;
    // stage22_choice picks, by the answer, the message from the workshop file that opens the
    // reply. The reply then runs from that message to 243.
    const std::int32_t reply = stage22_choice(scene.events, workshop_events, answer);
    if (!story_dialogue(context, 25579, reply, 243)) return false;
    story_step_12(scene.events, workshop_events);
    // Only the self-test writes this trace line.
    if (scene.self_test) write_trace_line("Bruk choice ", answer, reply, stage_of(context));
    return std::nullopt;
}

Result d26_workshop(StoryContext& context, DoorTransfer&) {
    if (!in_room(context, 17505) || stage_of(context) != 13) return std::nullopt;
    if (!story_dialogue(context, 25579, 140, 153)) return false;
    // Rows already tested are not tested again, so this step cannot start d24 or d25 on the same
    // arrival.
    story_step_12(events_of(context), step_file(context, 17162));
    return std::nullopt;
}

Result d27_harbour_departure(StoryContext& context, DoorTransfer& door) {
    // departure sets this flag for trigger 3546 in room 4 at stage 6, after its talk and cinema.
    if (!door.harbour_departure) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_message(context, 25631, 68)) return false;
    story_step_6(scene.events, scene.archive, scene.mods);
    // The toast is cleared only once the scene finishes.
    clear_toast(context);
    return std::nullopt;
}

Result d28_second_departure(StoryContext& context, DoorTransfer& door) {
    // departure sets this flag for trigger 2938 in room 5 at stage 7 and plays nothing there, so
    // the whole scene runs here.
    if (!door.second_departure) return std::nullopt;
    SceneContext& scene = context.scene;
    if (!story_dialogue(context, 25631, 69, 74)) return false;
    story_music_off();
    if (!story_cinema(context, 9)) return false;
    if (!story_cinema(context, 10)) return false;
    story_music(48);
    if (!story_dialogue(context, 25631, 83, 91)) return false;
    story_step_6(scene.events, scene.archive, scene.mods);
    clear_toast(context);
    return std::nullopt;
}

// The blank line splits the rows that end the call from the chained ones; a new row that ends the
// call belongs above it.
constexpr StoryRow arrival_table[] = {
    d1_quanli_manor,
    d2_market_letter,
    d3_merchant,
    d4_depot_cutaway,
    d5_depot_arrival,
    d6_black_ticket,
    d7_kovrin_entry,
    d8_sandreach_briefing,
    d9_sandreach_arrival,
    d10_hangar_gift,
    d11_palace,
    d12_palace_corridor,
    d13_arena_town_gate,
    d14_arena_town,
    d15_guest_house,
    d16_guest_town,
    d17_gate_hall,
    d18_dock_arrival,
    d19_castle_gift,
    d20_castle_audience,
    d21_courtyard,

    d22_after_stage20_cinema,
    d23_mine,
    d24_workshop_gift,
    d25_workshop_choice,
    d26_workshop,
    d27_harbour_departure,
    d28_second_departure,
};

}  // namespace

// Each span views a static table, so it stays valid for the whole run.
std::span<const StoryRow> pre_move_rows() {
    return pre_move_table;
}

std::span<const StoryRow> return_rows() {
    return return_table;
}

std::span<const StoryRow> arrival_rows() {
    return arrival_table;
}
