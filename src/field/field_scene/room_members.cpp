/*
 * Turns HIT members into the Room's floor, wall and trigger triangles, and splits NPC members into
 * their fixed-size records and markers. import_hit filters and routes each HIT record by its kind
 * byte and the room's class. The NPC readers only cut spans, and the callers decode the records
 * later.
 */
#include "field/field_scene/room_members.hpp"

#include <cmath>

#include "data/room_classes.hpp"

namespace field::detail {

namespace {

constexpr std::uint64_t hit_record_size = 56;
constexpr std::uint64_t npc_record_size = 172;
constexpr std::uint64_t marker_size = 28;
constexpr std::uint16_t walls_enabled = 0xFFFF;

// Rooms whose floor triangles keep their region id.
bool floor_regions(std::uint32_t room) {
    return room == 18175 || room == 18653 || room == 18041 || is_mining_base_room(room) ||
           is_kesh_room(room) || is_area_18179_room(room) || is_area_18197_room(room) ||
           is_pirate_base_room(room);
}

}  // namespace

// Corners are x, z pairs at bytes 12 to 32. The caller's position is passed through so that a bad
// value names the caller.
WalkTriangle hit_corners(ByteSpan r, Position position) {
    WalkTriangle t;
    t.x0 = real(r, 12, position);
    t.z0 = real(r, 16, position);
    t.x1 = real(r, 20, position);
    t.z1 = real(r, 24, position);
    t.x2 = real(r, 28, position);
    t.z2 = real(r, 32, position);
    return t;
}

TriggerTriangle trigger_triangle(const WalkTriangle& t, std::uint32_t id, std::uint32_t kind) {
    TriggerTriangle trigger;
    trigger.region = t.region;
    trigger.x0 = t.x0, trigger.z0 = t.z0, trigger.x1 = t.x1, trigger.z1 = t.z1;
    trigger.x2 = t.x2, trigger.z2 = t.z2;
    trigger.a = t.a, trigger.b = t.b, trigger.c = t.c, trigger.d = t.d;
    trigger.flag = t.flag;
    trigger.id = id;
    trigger.kind = kind;
    return trigger;
}

// The record count is the u16 at byte 60, and 56-byte records follow from byte 64; the whole table
// is bounds-checked at once.
void import_hit(Room& room, ByteSpan member) {
    const bool town = is_town_room(room.room_id);
    const bool dungeon = is_dungeon_room(room.room_id);
    // Walls are taken only in towns whose member header has 0xFFFF at byte 20.
    const bool walls = town && half(member, 20) == walls_enabled;
    const std::uint64_t count = half(member, 60);
    const ByteSpan records = slice(member, 64, hit_record_size * count);
    for (std::uint64_t k = 0; k < count; ++k) {
        const ByteSpan r = records.subspan(hit_record_size * k, hit_record_size);
        const std::uint8_t kind = r[0];
        // The u16 at byte 0 must be 2, so the kind byte is 2 and byte 1 is zero.
        const bool wall = walls && half(r, 0) == 2;
        const bool region_kind = kind == 1 || kind == 4 || kind == 8 || kind == 32;
        const bool floor_16 = kind == 16 && (town || dungeon);
        // Dropped records are never read further.
        if (!wall && !region_kind && !floor_16) continue;

        WalkTriangle t = hit_corners(r);
        t.a = real(r, 40);
        t.b = real(r, 44);
        t.c = real(r, 48);
        t.d = real(r, 52);
        // A vertical triangle has no height to stand on.
        if (std::fabs(t.b) < 0.0000001f) continue;
        // Only kind-1 floors of these rooms keep the region id at byte 2; other triangles keep the
        // default region.
        if (kind == 1 && floor_regions(room.room_id)) t.region = half(r, 2);

        // Kind 16 in a town goes to the floor with flag 1, and in a dungeon as a plain floor.
        // Kinds 4, 8 and 32 become triggers whose id is the u16 at byte 2.
        if (kind == 16 && town) {
            t.flag = 1;
            room.floor.push_back(t);
        } else if (kind == 2) {
            room.walls.push_back(t);
        } else if (kind == 1 || kind == 16) {
            room.floor.push_back(t);
        } else {
            room.trigger_triangles.push_back(trigger_triangle(t, half(r, 2), kind));
        }
    }
}

// The record count is at byte 48 and the marker count at byte 50. Records start at byte 52, and
// the markers directly follow the last one.
NpcMember npc_member(ByteSpan member) {
    const std::uint64_t records = half(member, 48);
    const std::uint64_t markers = half(member, 50);
    NpcMember npc;
    for (std::uint64_t r = 0; r < records; ++r)
        npc.records.push_back(slice(member, 52 + npc_record_size * r, npc_record_size));
    npc.markers = slice(member, 52 + npc_record_size * records, marker_size * markers);
    return npc;
}

// Bytes 16 and 24 of a marker are not read.
ArrivalMarker npc_marker(const NpcMember& npc, std::uint64_t m) {
    const ByteSpan at = slice(npc.markers, marker_size * m, marker_size);
    ArrivalMarker marker;
    marker.id = half(at, 0);
    marker.x = real(at, 4);
    marker.y = real(at, 8);
    marker.z = real(at, 12);
    marker.yaw = real(at, 20);
    return marker;
}

float contact_radius(ByteSpan member7) {
    return real(member7, 64);
}

}  // namespace field::detail
