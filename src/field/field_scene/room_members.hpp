#pragma once

// Members of a room container that describe where the player walks and whom
// he meets: HIT members (floor, walls, trigger regions) and NPC members
// (people, objects and trigger points, then named markers).

#include <cstdint>
#include <vector>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// A HIT record's three corners (x, z pairs from 12), the rest of the triangle
// zero; a bad value names the caller's place.
WalkTriangle hit_corners(ByteSpan record, Position position = Position::current());

// A trigger region of a HIT record's triangle.
TriggerTriangle trigger_triangle(const WalkTriangle& t, std::uint32_t id, std::uint32_t kind);

// Appends the records of one HIT member that the Room's class takes to its
// floor, walls and trigger triangles.
void import_hit(Room& room, ByteSpan member);

// An NPC member's 172-byte records and its 28-byte markers, each taken whole.
struct NpcMember {
    std::vector<ByteSpan> records;
    ByteSpan markers;
};
NpcMember npc_member(ByteSpan member);

// Marker m of an NPC member as an arrival marker.
ArrivalMarker npc_marker(const NpcMember& npc, std::uint64_t m);

// The room's contact radius: the f32 at byte 64 of member 7, whatever the
// member's magic.
float contact_radius(ByteSpan member7);

}  // namespace field::detail
