#include "story/story_dispatcher.hpp"

#include <algorithm>
#include <stdexcept>

#include "data/room_classes.hpp"

#include "field/field_scene.hpp"
#include "media/game_audio.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_script.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/staging.hpp"
#include "story/story_context.hpp"
#include "story/story_scenes.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint32_t world_map_room = 4;
constexpr std::uint32_t last_opening_room = 3;
constexpr std::uint32_t section_marker = 3523;
constexpr std::uint16_t stored_circle_stage = 153;
constexpr std::uint16_t rescue_stage = 84;
constexpr std::int32_t door_sound = 265;

std::optional<bool> run_rows(std::span<const StoryRow> rows, StoryContext& context, DoorTransfer& door) {
    for (const StoryRow row : rows) {
        if (const std::optional<bool> result = row(context, door)) return result;
    }
    return std::nullopt;
}

// The player walks on where he was; only the loaded section around him
// changes, and the new walker carries on the old one's gait, camera and
// encounter gauge.
void follow_section(StoryContext& context) {
    SceneContext& scene = context.scene;
    const Walker& old = scene.walker;
    const std::int32_t cell = field::overworld_cell(old.x, old.z);
    if (cell == scene.room.variant) return;
    field::Room room = scene.load_overworld(scene.archive, scene.mods, cell, section_marker);
    room.arrival = {old.x, old.y, old.z};
    Walker walker(room);
    walker.encounter_gauge = old.encounter_gauge;
    walker.camera_pitch = old.camera_pitch;
    walker.camera_distance = old.camera_distance;
    walker.camera_yaw = old.camera_yaw;
    walker.heading = old.heading;
    walker.cycle = old.cycle;
    walker.gait = old.gait;
    scene.room = std::move(room);
    scene.walker = std::move(walker);
}

void store_circle(StoryContext& context) {
    field::Room& room = context.scene.room;
    if (stage_of(context) == stored_circle_stage) {
        room.event_circle = room.npc_circle;
    } else {
        clear_circle(room);
    }
}

const field::Exit* first_exit(const field::Room& room, std::int32_t trigger) {
    const auto found = std::find_if(room.exits.begin(), room.exits.end(), [trigger](const field::Exit& e) {
        return static_cast<std::int64_t>(e.marker) == trigger;
    });
    return found == room.exits.end() ? nullptr : &*found;
}

// The opening area runs the trigger's own script, and two of its triggers
// end in a cinema; anywhere else a trigger must be a door that leads
// somewhere. No value: the door's destination is in `door`.
std::optional<bool> transfer_gate(StoryContext& context, DoorTransfer& door) {
    SceneContext& scene = context.scene;
    EventState& events = scene.events;
    const std::int32_t t = door.trigger;
    if (scene.room.room_id <= last_opening_room) {
        run_trigger_script(events, t, scene.player_name);
    } else {
        const bool open = std::any_of(
            scene.room.exits.begin(), scene.room.exits.end(),
            [t](const field::Exit& e) { return static_cast<std::int64_t>(e.marker) == t && e.room != 0; });
        if (!open) {
            show_toast(context, "Destination unavailable");
            return false;
        }
    }
    if (t == 1622 && events.next_action == 723 && !events.queue.empty()) {
        story_loop_off();
        story_cinema(context, 4);
        return true;
    }
    if (t == 3523 && events.next_action == 725) {
        story_loop_off();
        story_music_off();
        if (!story_cinema(context, 6)) return true;
        story_music(45);
        run_stage4_script(events, scene.player_name);
        context.opening_done = true;
        return true;
    }
    // Lookups take the first entry of the trigger, even where the gate above
    // passed on a later one.
    const field::Exit* exit = first_exit(scene.room, t);
    if (exit == nullptr) return false;
    door.room = exit->room;
    door.marker = exit->arrival_marker;
    return std::nullopt;
}

bool return_to_world_map(StoryContext& context, DoorTransfer& door) {
    if (context.scene.room.room_id == 18197 && door.trigger == 3518) door.marker = 3536;
    return_to_overworld(context, static_cast<std::int32_t>(door.marker));
    return run_rows(return_rows(), context, door).value_or(true);
}

// The scenes some doors play as the player leaves; every other door fades
// out. No value: the player goes on through the door.
std::optional<bool> departure(StoryContext& context, DoorTransfer& door) {
    SceneContext& scene = context.scene;
    const std::uint32_t room = scene.room.room_id;
    const std::uint16_t stage = stage_of(context);
    if (room == 4 && door.trigger == 3546 && stage == 6) {
        story_music(44);
        if (!story_dialogue(context, 25639, 58, 67)) return false;
        story_music_off();
        if (!story_cinema(context, 8)) return false;
        door.harbour_departure = true;
    } else if (room == 5 && door.trigger == 2938 && stage == 7) {
        door.second_departure = true;
    } else if (room == 17939 && door.trigger == 2939 && stage == 20) {
        fade_field(scene, true);
        story_music_off();
        const std::int32_t cinema =
            story_step_20(scene.events, step_file(context, 17174), step_file(context, 17236));
        door.stage20_cinema = true;
        if (!story_cinema(context, cinema)) return false;
    } else {
        fade_field(scene, true);
    }
    return std::nullopt;
}

// Guests who wait in room 17673 while the story is between stages 65 and 84.
void add_guest(field::Room& room, std::uint32_t slot, std::uint32_t motion) {
    const auto& markers = room.arrival_markers;
    const auto marker = std::find_if(markers.begin(), markers.end(),
                                     [slot](const field::ArrivalMarker& m) { return m.id == slot; });
    if (marker == markers.end()) throw std::runtime_error("Missing Quessa guest marker");
    const field::InteractionPoint guest = actor_at_marker(slot, *marker, 19785 + slot, motion);
    room.placements.push_back(guest);
}

// What the story changes in a room before the player stands in it.
void adjust_arrival_room(const StoryContext& context, field::Room& room) {
    const ProgressBlock& progress = context.scene.events.progress;
    const std::uint16_t stage = progress.stage;
    const std::uint32_t id = room.room_id;
    if (odd_within(id, 18639, 18645)) room.story_flags = static_cast<std::uint32_t>(progress.story_flags);
    if (id == 17673) {
        const bool guests = within(stage, 65, 84);
        if (progress.story_var54 != 0 || !guests) clear_circle(room);
        if (guests) {
            add_guest(room, 2, 20802);
            add_guest(room, 4, 20975);
            room.variant = 65;
        }
    }
    if ((id == 17701 && stage != 65) || (id == 17535 && progress.story_var38 != 0)) clear_circle(room);
}

// Carries the player through the door to `door.room`. A value ends the call
// early (a departure scene was quit).
std::optional<bool> pass_door(StoryContext& context, DoorTransfer& door) {
    SceneContext& scene = context.scene;
    set_loop_sound(false);
    play_sound(door_sound);
    animate_gate(scene, true, door.trigger);
    if (const std::optional<bool> result = departure(context, door)) return result;

    const std::uint32_t stage = stage_of(context);
    const ProgressBlock& progress = scene.events.progress;
    const bool story_passed = room_story_passed(door.room, stage);
    const std::uint32_t stage24_points = progress.stage24_points;
    std::uint32_t battle_bits = 0;
    if (odd_within(door.room, 18197, 18257)) {
        battle_bits = progress.battle_bits;
    } else if (odd_within(door.room, 18025, 18039) && stage >= 52) {
        battle_bits = 128;
    }
    field::Room room = scene.load_room(scene.archive, scene.mods, field::Arrival{door.room, door.marker},
                                       story_passed, stage24_points, battle_bits, stage, false);
    adjust_arrival_room(context, room);

    if (scene.room.room_id == world_map_room && room.room_id == 1) story_music(22);
    if (room.room_id >= 5) scene.frame.camera_follow = 1;
    Walker walker(room);
    walker.camera_pitch = scene.walker.camera_pitch;
    walker.camera_distance = scene.walker.camera_distance;
    scene.room = std::move(room);
    scene.walker = std::move(walker);
    scene.frame.camera_distance = scene.walker.camera_distance;
    refresh_trigger(context);

    if (has_animated_gate(scene.room.room_id, door.trigger)) {
        scene.room.opening_object = static_cast<std::uint32_t>(door.trigger);
        scene.room.opening_amount = 1.0f;
    }
    fade_field(scene, false);
    // The gate closes only when the player stands in its region: the gate
    // acts on the trigger the walker stands in now, and one entered from
    // outside its region stays drawn open behind him.
    animate_gate(scene, false, context.trigger);
    return std::nullopt;
}

}  // namespace

bool run_story_triggers(StoryContext& context) {
    SceneContext& scene = context.scene;
    DoorTransfer door;
    const bool world_map = scene.room.room_id == world_map_room;
    if (world_map) {
        if (const std::optional<bool> result = run_rows(world_map_stage_rows(), context, door))
            return *result;
    }
    // The rescue follows the stage-84 battle wherever it was fought.
    if (scene.events.progress.stage == rescue_stage) {
        play_rescue_scene(context);
        return true;
    }
    if (world_map) {
        follow_section(context);
        store_circle(context);
    }

    const std::int32_t trigger = find_trigger(scene.walker, scene.room);
    if (trigger == context.trigger) return false;
    context.trigger = trigger;
    if (trigger == 0) return false;
    door.trigger = trigger;

    if (const std::optional<bool> result = run_rows(trigger_rows(), context, door)) return *result;
    if (const std::optional<bool> result = run_rows(follow_up_rows(), context, door)) return *result;
    if (const std::optional<bool> result = transfer_gate(context, door)) return *result;
    if (const std::optional<bool> result = run_rows(pre_move_rows(), context, door)) return *result;

    if (door.room == world_map_room) return return_to_world_map(context, door);
    if (door.room == 0) {
        show_toast(context, "World map unavailable");
        return false;
    }
    if (const std::optional<bool> result = pass_door(context, door)) return *result;
    if (const std::optional<bool> result = run_rows(arrival_rows(), context, door)) return *result;
    clear_toast(context);
    return true;
}
