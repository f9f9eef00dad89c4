/*
 * Looks up arrival markers by id, then either moves the walker to one or appends an actor at one.
 * Each scene kind throws its own message when the marker is missing. The lookup comes before any
 * write, so a missing marker leaves the room and walker unchanged. The file also loads a room with
 * a fresh walker and drops the renderer's cast, and draws fade and gate frames through
 * draw_field_frame, waiting only through the context's services. The gate animation passes its
 * state to the renderer through room.opening_object and opening_amount.
 */
#include "story/staging.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/scene_context.hpp"
#include "world/walker.hpp"

namespace {

// The first marker with the id, or a runtime error with `missing`.
const field::ArrivalMarker& find_marker(const field::Room& room, std::uint32_t id,
                                        const std::string& missing) {
    const auto& markers = room.arrival_markers;
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    // Throwing here, before the caller writes anything, is what leaves callers unchanged when the
    // id is missing.
    if (found == markers.end()) throw std::runtime_error(missing);
    return *found;
}

std::string scripted_missing(std::uint32_t id) {
    return fmt::format("Missing Scripttf marker {}", id);
}

std::string palace_missing(std::uint32_t id) {
    return fmt::format("Missing palace marker {}", id);
}

// The only message without the id in it.
const std::string market_missing = "Missing Black Market marker";

std::string ticket_missing(std::uint32_t id) {
    return fmt::format("Missing ticket marker {}", id);
}

std::string rescue_missing(std::uint32_t id) {
    return fmt::format("Missing rescue marker {}", id);
}

}  // namespace

const field::ArrivalMarker& scripted_marker(const field::Room& room, std::uint32_t id) {
    return find_marker(room, id, scripted_missing(id));
}

namespace {

void place_player(SceneContext& context, std::uint32_t id, const std::string& missing) {
    const field::ArrivalMarker& marker = find_marker(context.room, id, missing);
    Walker& walker = context.walker;
    walker.x = marker.x;
    walker.y = marker.y;
    walker.z = marker.z;
    walker.heading = marker.yaw;
    // The gait is reset to 0 whatever it was before.
    walker.gait = 0;
}

void add_actor(SceneContext& context, std::uint32_t kind, std::uint32_t id, std::uint32_t model,
               std::uint32_t motion, const std::string& missing) {
    const field::ArrivalMarker& marker = find_marker(context.room, id, missing);
    context.room.placements.push_back(actor_at_marker(kind, marker, model, motion));
}

// One plain field frame: no notice, no message, no cinema.
void draw_field_frame(SceneContext& context, std::uint8_t fade) {
    draw_frame(context.frame, context.renderer, context.room, context.walker, context.player_name,
               1.0f / 60.0f, nullptr, nullptr, fade, nullptr, 0);
}

// Rooms with an animated gate: the odd room ids from `first_room` to
// `last_room`, and the triggers whose gate swings there.
struct GateRooms {
    std::uint32_t first_room;
    std::uint32_t last_room;
    std::int32_t first_trigger;
    std::int32_t last_trigger;
};

// A room matches a row only if its id is odd and inside the row's range. Row 18649 to 18653
// therefore covers 18649, 18651 and 18653.
constexpr std::array<GateRooms, 5> gate_rooms{{
    {7, 7, 3270, 3272},
    {18649, 18653, 3270, 3272},
    {18639, 18645, 3267, 3268},
    {18191, 18195, 3070, 3071},
    {18179, 18183, 3066, 3067},
}};

}  // namespace

bool has_animated_gate(std::uint32_t room, std::int32_t trigger) {
    // Parity is tested before any row, so an even id never matches: room 18650 with trigger 3271
    // gives false.
    return room % 2 == 1 && std::any_of(gate_rooms.begin(), gate_rooms.end(), [&](const GateRooms& row) {
               return room >= row.first_room && room <= row.last_room && trigger >= row.first_trigger &&
                      trigger <= row.last_trigger;
           });
}

field::InteractionPoint actor_at_marker(std::uint32_t kind, const field::ArrivalMarker& marker,
                                        std::uint32_t model, std::uint32_t motion) {
    field::InteractionPoint actor;
    actor.id = kind;
    actor.position = {marker.x, marker.y, marker.z};
    actor.yaw = marker.yaw;
    actor.model = model;
    actor.motion = motion;
    return actor;
}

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
    // Kind 25 is the only exception; kind 3, for example, gets model 19788.
    const std::uint32_t model = kind == 25 ? 19809 : kind + 19785;
    add_actor(context, kind, marker, model, motion, rescue_missing(marker));
}

void place_player_for_rescue(SceneContext& context, std::uint32_t marker) {
    place_player(context, marker, rescue_missing(marker));
}

void place_player_for_ticket(SceneContext& context, std::uint32_t marker) {
    place_player(context, marker, ticket_missing(marker));
}

void add_ticket_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                      std::uint32_t motion) {
    add_actor(context, kind, marker, model, motion, ticket_missing(marker));
}

void load_room_at_marker(SceneContext& context, std::uint32_t room, std::uint32_t marker) {
    // The loader is given marker 0. The requested marker is applied afterwards by
    // place_player_at_marker, which throws only after the room and walker have already been
    // replaced.
    context.room = context.load_room(context.archive, context.mods, field::Arrival{room, 0}, true, 0, 0,
                                     context.events.progress.stage, false);
    // Rebuilt from the new room before placement, so the camera_distance read below is the new
    // walker's.
    context.walker = Walker(context.room);
    place_player_at_marker(context, marker);
    context.frame.camera_follow = 1;
    context.frame.camera_distance = context.walker.camera_distance;
    // The renderer casts the actors of the room it draws; without its old
    // cast it builds the new room's.
    replace_cinema(context.frame.town_scene, nullptr);
}

void fade_field(SceneContext& context, bool to_black) {
    // The flag is checked once on entry; clearing it while the loop runs does not stop the fade.
    if (!context.events.flash_requested) return;
    // The two ramps mirror each other in steps of 32. Darkening ends at 255 and lightening ends at
    // 0, so the last frame of each is fully dark or fully clear.
    static constexpr std::array<std::uint8_t, 8> darkening{31, 63, 95, 127, 159, 191, 223, 255};
    static constexpr std::array<std::uint8_t, 8> lightening{223, 191, 159, 127, 95, 63, 31, 0};
    for (const std::uint8_t alpha : to_black ? darkening : lightening) {
        draw_field_frame(context, alpha);
        // Once quit is set, the remaining frames are still drawn but without the 12 ms waits, so
        // the fade finishes at once.
        if (!context.quit) context.services.delay(12'000'000);
    }
}

void animate_gate(SceneContext& context, bool open, std::int32_t trigger) {
    if (!has_animated_gate(context.room.room_id, trigger)) return;
    constexpr int steps = 8;
    constexpr std::uint64_t step_ns = 31'250'000;
    // Set before the first frame, so the renderer knows which trigger's gate opening_amount
    // applies to.
    context.room.opening_object = static_cast<std::uint32_t>(trigger);
    const std::uint64_t start = context.services.now();
    // i runs from 0 to 8 inclusive, giving nine frames. The amount goes 0, 0.125, up to 1 when
    // opening, and the reverse when closing.
    for (int i = 0; i <= steps; ++i) {
        context.room.opening_amount = static_cast<float>(open ? i : steps - i) / steps;
        draw_field_frame(context, 0);
        // No wait follows the last frame, nor any frame once quit is set.
        if (context.quit || i == steps) continue;
        // An absolute schedule: a late step is not waited for, and the next
        // one catches up.
        const std::uint64_t due = start + static_cast<std::uint64_t>(i + 1) * step_ns;
        const std::uint64_t now = context.services.now();
        if (now < due) context.services.delay(due - now);
    }
    // Cleared only after the closing run has drawn amount 0.
    if (!open) context.room.opening_object = 0;
}
