#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "field/room.hpp"

struct ResumeRecord;

// The player on foot in the current room. It keeps its own copies of the
// room's floors, walls and blocking cylinders, so a room change simply assigns
// a walker built from the new room over the old one.
struct Walker {
    std::uint16_t pad = 0;  // pad bits of the last walk step
    // The floor triangle stood on; on the world map its terrain, 1 to 12.
    std::int32_t floor_id = 0;
    float encounter_gauge = 0;  // percent, written by the encounter roll
    float moved = 0;            // horizontal distance of the last walk step
    float x = 0;
    float y = 0;  // the height of the floor under the walker
    float z = 0;
    float camera_pitch = -0.34f;
    float camera_distance = 25.5f;
    float camera_yaw = 0;
    float heading = 0;      // atan2(dx, dz) of the last move
    float cycle = 0;        // walk-cycle clock in animation loops
    std::int32_t gait = 0;  // 0 standing, 1 walking, 2 running
    std::vector<field::WalkTriangle> floors;
    std::vector<field::WalkTriangle> walls;
    // One per placed actor: its body position, blocking radius and id.
    std::vector<field::TriggerCircle> cylinders;
    std::int32_t room_id = 0;  // 4 = the world map

    Walker() = default;
    // Stands at the room's arrival point; raises "Starting marker is outside
    // the room floor" when no floor is found there.
    explicit Walker(const field::Room& room);

    bool operator==(const Walker&) const = default;
};

// Edges count as inside, and so does a NaN point, which then fails every
// height test. Triangles wound the other way hold no interior point.
template <typename Triangle>
bool triangle_contains(const Triangle& t, float px, float pz) {
    const float ax = t.x0, az = t.z0, bx = t.x1, bz = t.z1, cx = t.x2, cz = t.z2;
    const float e0 = (bx - ax) * (pz - az) - (bz - az) * (px - ax);
    const float e1 = (cx - bx) * (pz - bz) - (cz - bz) * (px - bx);
    const float e2 = (ax - cx) * (pz - cz) - (az - cz) * (px - cx);
    return !(e0 > 0) && !(e1 > 0) && !(e2 > 0);
}

template <typename Triangle>
float plane_height(const Triangle& t, float px, float pz) {
    return (-t.a * px - t.c * pz - t.d) / t.b;
}

// One collision-checked horizontal move; a failed move changes nothing. A
// zero move tests whether the walker stands on a floor and settles on it.
bool move_walker(Walker& walker, float dx, float dz);

// One frame of walking from the pad bits; returns the new walk-cycle clock.
float walk_step(Walker& walker, std::uint16_t pad, float dt);

// The direction of the stored pad bits in the walker's own frame (x right, z
// down the screen) times the speed, as {x, 0, z, 1}; returns the speed, or 0
// with `out` untouched when no direction is held.
float movement_direction(const Walker& walker, std::array<float, 4>& out);

// The region id under the walker, 1 when there is none.
std::int32_t floor_region_at(const Walker& walker);

// The id of the trigger the walker stands in, 0 for none.
std::int32_t find_trigger(const Walker& walker, const field::Room& room);

// Puts the walker at a record's position and camera when that position lies
// on a floor of this room; otherwise leaves it as it was.
bool restore_walker(Walker& walker, const ResumeRecord& record);

// The nearest placed actor in reach and not behind the walker, or null.
const field::InteractionPoint* nearest_interaction(const Walker& walker, const field::Room& room);

// The footstep for the walk-cycle clock passing from `previous` to `cycle`
// over a gait clip of `duration` seconds: 0, 262, 268 or the looping 269.
std::int32_t footstep_sound(bool town, std::int32_t gait, std::int32_t leader_part, float previous,
                            float cycle, float duration);

// True when the position lies on none of the floors (within 0.01 of a
// plane); true for no floors at all.
bool is_off_floor(std::span<const field::WalkTriangle> floors, const field::Point& position);
