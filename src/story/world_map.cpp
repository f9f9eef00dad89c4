/*
 * Moves the story onto the world map and judges a room's story threshold. Both entry paths load a
 * world-map section through the scene's loader, install it with enter_room and refresh the
 * trigger. Only return_to_overworld also resets the encounter roll, sets the camera, raises the
 * stage and plays music.
 */
#include "story/world_map.hpp"

#include <stdexcept>

#include "data/room_classes.hpp"

#include "field/field_scene.hpp"
#include "media/game_audio.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/story_context.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint32_t landing_marker = 3539;
constexpr std::int32_t world_map_music = 45;
constexpr std::uint16_t first_world_map_stage = 6;
constexpr float no_floor = -1000000.0f;

// The new room and its walker replace the current ones together; a walker
// that cannot stand in the room leaves both as they were.
void enter_room(StoryContext& context, field::Room room) {
    // The walker is built from the room before the room is moved, so it reads a whole room and a
    // throwing constructor touches nothing.
    Walker walker(room);
    context.scene.room = std::move(room);
    context.scene.walker = std::move(walker);
}

}  // namespace

void return_to_overworld(StoryContext& context, std::int32_t marker) {
    SceneContext& scene = context.scene;
    context.encounter_roll = EncounterRoll{};
    enter_room(context,
               scene.load_overworld(scene.archive, scene.mods, -1, static_cast<std::uint32_t>(marker)));
    scene.frame.camera_follow = 1;
    scene.frame.camera_distance = scene.walker.camera_distance;
    refresh_trigger(context);
    clear_toast(context);
    ProgressBlock& progress = scene.events.progress;
    if (progress.stage < first_world_map_stage) {
        progress.stage = first_world_map_stage;
        // Variable 6 is kept equal to the raised stage.
        scene.events.vars[6] = first_world_map_stage;
    }
    story_music(world_map_music);
}

void land_on_overworld(StoryContext& context, std::int32_t x, std::int32_t z) {
    SceneContext& scene = context.scene;
    const auto fx = static_cast<float>(x);
    const auto fz = static_cast<float>(z);
    field::Room room =
        scene.load_overworld(scene.archive, scene.mods, field::overworld_cell(fx, fz), landing_marker);
    // Keeps the highest floor under the point; no_floor stays only when no triangle covers it.
    float highest = no_floor;
    for (const field::WalkTriangle& t : room.floor) {
        if (!triangle_contains(t, fx, fz)) continue;
        const float y = plane_height(t, fx, fz);
        if (y > highest) highest = y;
    }
    if (highest == no_floor) throw std::runtime_error("Missing Skarn landing floor");
    room.arrival = {fx, highest, fz};
    enter_room(context, std::move(room));
    refresh_trigger(context);
}

bool room_story_passed(std::uint32_t room, std::uint32_t stage) {
    if (odd_within(room, 17981, 17999)) return stage >= 71;
    if (odd_within(room, 18179, 18183)) return stage >= 60;
    // Example: room 18641 passes at stage 54, its neighbours in this range only at 57.
    if (odd_within(room, 18639, 18645)) return stage >= (room == 18641 ? 54u : 57u);
    if (odd_within(room, 18025, 18039)) return stage >= (room == 18039 ? 47u : 46u);
    if (room == 18199) return stage >= 35;
    // 18199 lies inside this range, so its own check must come first or it would pass at 33
    // instead of 35.
    if (odd_within(room, 18197, 18257)) return stage >= 33;
    if (odd_within(room, 18173, 18177)) return stage >= 24;
    if (odd_within(room, 17953, 17979)) return stage >= 17;
    return stage >= 4;
}
