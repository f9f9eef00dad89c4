/*
 * Moves the session's walker for scripted steps: smoke_walk_to runs it toward a point or into a
 * trigger in fixed steps, and smoke_take_gate sets it inside a gate's triangle. Both run the story
 * dispatcher through SmokeOps and fail when the room change does not go as required.
 */
#include "self_test/shared_steps.hpp"

#include <fmt/format.h>

#include <cmath>

#include "self_test/smoke_output.hpp"
#include "self_test/step_engine.hpp"
#include "settings/pad_bits.hpp"
#include "story/staging.hpp"
#include "world/walker.hpp"

void smoke_walk_to(const SmokeField& field, const SmokeOps& ops, float x, float z, std::int32_t trigger) {
    Walker& walker = field.walker;
    for (std::int32_t step = 0; step < smoke_walk_steps; ++step) {
        // With no trigger to reach, a walker already within 0.6 of the target stops before taking
        // any step.
        if (trigger == 0 && std::hypot(walker.x - x, walker.z - z) <= 0.6f) return;
        walker.camera_yaw = smoke_aim_yaw(x - walker.x, z - walker.z);
        walk_step(walker, static_cast<std::uint16_t>(pad::up | pad::run), smoke_frame_dt);
        // Returns before the dispatcher below runs, so the caller's own dispatch is the first to
        // see the new trigger.
        if (trigger != 0 && find_trigger(walker, field.room) == trigger && trigger != field.current_trigger)
            return;
        if (ops.run_story_triggers()) smoke_fail("Premature room change");
    }
    smoke_fail(fmt::format("Blocked in area {} at {}, {}", field.room.room_id, smoke_position(walker.x),
                           smoke_position(walker.z)));
}

void smoke_take_gate(const SmokeField& field, const SmokeOps& ops, std::int32_t trigger, std::int32_t room) {
    // A copy, because a scene the dispatcher runs replaces the room in place while this loop is
    // still running.
    const std::vector<field::TriggerTriangle> triangles = field.room.trigger_triangles;
    for (const field::TriggerTriangle& t : triangles) {
        if (static_cast<std::int64_t>(t.id) != trigger) continue;
        Walker& walker = field.walker;
        walker.x = (t.x0 + t.x1 + t.x2) / 3.0f;
        walker.z = (t.z0 + t.z1 + t.z2) / 3.0f;
        // Solves the triangle's plane a x + b y + c z + d = 0 for y at the centroid.
        walker.y = -(t.a * walker.x + t.c * walker.z + t.d) / t.b;
        if (find_trigger(walker, field.room) != trigger) continue;
        field.current_trigger = 0;
        if (ops.run_story_triggers() && static_cast<std::int64_t>(field.room.room_id) == room) return;
        break;
    }
    smoke_fail(fmt::format("Gate transfer failed {}", trigger));
}

// The story's own staging lookup, so the script holds the walker to the very
// marker a scene put it on.
field::ArrivalMarker find_marker(const field::Room& room, std::uint32_t id) {
    return scripted_marker(room, id);
}

field::Vertex smoke_wall_vertex(const field::Point& p, float a, float b) {
    field::Vertex v;
    v.x = p.x + a;
    v.y = p.y + b;
    v.z = p.z + 16;
    v.alpha = 255;
    return v;
}
