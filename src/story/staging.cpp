#include "story/staging.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "render/frame_renderer.hpp"
#include "session/walker.hpp"
#include "story/event_state.hpp"
#include "story/scene_context.hpp"

namespace {

// The first marker with the id, or a runtime error with `missing`.
const field::ArrivalMarker& find_marker(const field::Room& room, std::uint32_t id,
                                        const std::string& missing) {
    const auto& markers = room.arrival_markers;
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    if (found == markers.end()) throw std::runtime_error(missing);
    return *found;
}

std::string scripted_missing(std::uint32_t id) {
    return fmt::format("Missing Scripttf marker {}", id);
}

std::string palace_missing(std::uint32_t id) {
    return fmt::format("Missing palace marker {}", id);
}

const std::string market_missing = "Missing Black Market marker";

void place_player(SceneContext& context, std::uint32_t id, const std::string& missing) {
    const field::ArrivalMarker& marker = find_marker(context.room, id, missing);
    Walker& walker = context.walker;
    walker.x = marker.x;
    walker.y = marker.y;
    walker.z = marker.z;
    walker.heading = marker.yaw;
    walker.gait = 0;
}

void add_actor(SceneContext& context, std::uint32_t kind, std::uint32_t id, std::uint32_t model,
               std::uint32_t motion, const std::string& missing) {
    const field::ArrivalMarker& marker = find_marker(context.room, id, missing);
    field::InteractionPoint actor;
    actor.id = kind;
    actor.position = {marker.x, marker.y, marker.z};
    actor.yaw = marker.yaw;
    actor.model = model;
    actor.motion = motion;
    context.room.placements.push_back(actor);
}

}  // namespace

void place_player_at_marker(SceneContext& context, std::uint32_t marker) {
    place_player(context, marker, scripted_missing(marker));
}

void place_player_in_palace(SceneContext& context, std::uint32_t marker) {
    place_player(context, marker, palace_missing(marker));
}

void place_player_in_market(SceneContext& context, std::uint32_t marker) {
    place_player(context, marker, market_missing);
}

void add_actor_at_marker(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                         std::uint32_t motion) {
    add_actor(context, kind, marker, model, motion, scripted_missing(marker));
}

void add_palace_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                      std::uint32_t motion) {
    add_actor(context, kind, marker, model, motion, palace_missing(marker));
}

void add_market_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                      std::uint32_t motion) {
    add_actor(context, kind, marker, model, motion, market_missing);
}

void add_rescue_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t motion) {
    const std::uint32_t model = kind == 25 ? 19809 : kind + 19785;
    add_actor(context, kind, marker, model, motion, fmt::format("Missing rescue marker {}", marker));
}

void load_room_at_marker(SceneContext& context, std::uint32_t room, std::uint32_t marker) {
    context.room = context.load_room(context.archive, context.mods, field::Arrival{room, 0}, true, 0, 0,
                                     context.events.progress.stage, false);
    context.walker = Walker(context.room);
    place_player_at_marker(context, marker);
    context.frame.camera_follow = 1;
    context.frame.camera_distance = context.walker.camera_distance;
    // The renderer casts the actors of the room it draws; without its old
    // cast it builds the new room's.
    replace_cinema(context.frame.town_scene, nullptr);
}
