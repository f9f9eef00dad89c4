#pragma once

// Members of a room container that describe where the player walks and whom
// he meets: HIT members (floor, walls, trigger regions) and NPC members
// (people, objects and trigger points, then named markers).

#include <cstdint>
#include <vector>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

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
