#pragma once

#include <cstdint>

#include "field/room.hpp"

struct SmokeOps;
struct Walker;

// The session values the walking steps move: the room copy (replaced in place
// when a gate or scene changes the room), the walker in it, and the trigger
// the story dispatcher last saw under the walker.
struct SmokeField {
    field::Room& room;
    Walker& walker;
    std::int32_t& current_trigger;
};

// The most steps a walk takes before it counts as blocked.
inline constexpr std::int32_t smoke_walk_steps = 700;

// Runs toward (x, z), one running step a pass, running the story dispatcher
// (`ops.run_story_triggers`) after each. With `trigger` 0 it stops within 0.6
// of the target; otherwise once the walker stands in `trigger` and that
// differs from the current trigger, before the dispatcher sees it. A scene on
// the way raises "Premature room change"; 700 steps without arriving raise
// "Blocked in area <room> at <x>, <z>".
void smoke_walk_to(const SmokeField& field, const SmokeOps& ops, float x, float z, std::int32_t trigger);

// Stands in the first trigger triangle of `trigger` that the walker's trigger
// test finds there, re-arms it and runs the dispatcher, which must run a scene
// that lands in `room`; else raises "Gate transfer failed <trigger>".
void smoke_take_gate(const SmokeField& field, const SmokeOps& ops, std::int32_t trigger, std::int32_t room);

// The room's first arrival marker with the id, copied; a room without one
// raises "Missing Scripttf marker <id>".
field::ArrivalMarker find_marker(const field::Room& room, std::uint32_t id);

// A black, opaque, untextured vertex at `p` moved by (a, b, 16).
field::Vertex smoke_wall_vertex(const field::Point& p, float a, float b);
