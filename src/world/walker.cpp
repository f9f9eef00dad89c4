/*
 * Moves the player on foot over a room's walk triangles and answers questions about where it
 * stands. The constructor copies the room's floors, walls and actor cylinders and settles on the
 * arrival point, in towns snapping to a nearby floor edge when needed. Each frame `walk_step`
 * stores the pad bits, turns `movement_direction` into a camera-relative move and sends it in
 * sub-steps through `move_walker`, which refuses blocked moves and takes the height from the
 * chosen floor. The other functions read the position, heading and clock that stepping leaves.
 */
#include "world/walker.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/room_classes.hpp"
#include "settings/pad_bits.hpp"
#include "world/session_records.hpp"

namespace {

constexpr float pi = 3.14159265358979f;
// Speeds per thirtieth of a second: `walk_step` multiplies them by dt times 30.
constexpr float walk_speed = 0.14634146f;
constexpr float run_speed = 1.4811428f;
// Sub-steps of one frame's move; the play loop's frame-time clamp keeps real
// counts under 20, so this bound only stops a hostile frame time.
constexpr float max_sub_steps = 1024.0f;

// Towns get the tight 0.2 floor tolerance, a fifth of the speed, shorter sub-steps and the
// constructor's edge snap.
bool in_town(const Walker& walker) {
    return is_town_room(static_cast<std::uint32_t>(walker.room_id));
}

// A NaN component makes a move non-zero.
bool is_zero_move(float dx, float dz) {
    return dx == 0 && dz == 0;
}

float squared(float v) {
    return v * v;
}

// Only cylinders within 5 of the walker's height count. Example: radius 2, walker 1 from the
// centre (d0 1), target 1.5 away (d1 2.25): the target is not nearer, so the move is allowed.
bool cylinder_blocks(const Walker& walker, float nx, float nz) {
    for (const field::TriggerCircle& c : walker.cylinders) {
        if (!(std::fabs(c.y - walker.y) <= 5.0f)) continue;
        const float d0 = squared(c.x - walker.x) + squared(c.z - walker.z);
        const float d1 = squared(c.x - nx) + squared(c.z - nz);
        // Only a move that ends inside and nearer the centre is refused, so a
        // walker caught inside a cylinder can still leave it.
        if (c.radius * c.radius > d1 && d0 > d1) return true;
    }
    return false;
}

// `move_walker` uses this to keep a town walker that stands on a flag-0 floor from stepping onto a
// flagged triangle.
bool on_unflagged_floor(const Walker& walker) {
    for (const field::WalkTriangle& t : walker.floors) {
        if (t.flag != 0 || !triangle_contains(t, walker.x, walker.z)) continue;
        if (std::fabs(plane_height(t, walker.x, walker.z) - walker.y) <= 0.2f) return true;
    }
    return false;
}

// A walker already inside a wall triangle is never stopped by that wall.
bool wall_blocks(const Walker& walker, float nx, float nz) {
    for (const field::WalkTriangle& t : walker.walls) {
        if (!triangle_contains(t, nx, nz)) continue;
        if (!(std::fabs(plane_height(t, nx, nz) - walker.y) <= 2.0f)) continue;
        if (!triangle_contains(t, walker.x, walker.z)) return true;
    }
    return false;
}

// The point nearest the walker just inside an edge of a town floor, within 1
// unit and 0.5 of height; false when there is none.
bool nearest_edge_point(const Walker& walker, float& qx, float& qz) {
    float best = 1.0f;
    bool found = false;
    for (const field::WalkTriangle& t : walker.floors) {
        const std::array<float, 3> xs{t.x0, t.x1, t.x2};
        const std::array<float, 3> zs{t.z0, t.z1, t.z2};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t next = (i + 1) % 3;
            const std::size_t third = (i + 2) % 3;
            const float ex = xs[next] - xs[i];
            const float ez = zs[next] - zs[i];
            const float length2 = ex * ex + ez * ez;
            if (length2 < 1e-8f) continue;
            // Projects the walker onto the edge; the clamp keeps the point off both corners.
            // Example: edge (0,0) to (10,0) and walker (3,-0.5) give s 0.3 and point (3,0), about
            // 0.25 squared from the walker once nudged inward, so within reach if the height fits.
            float s = ((walker.x - xs[i]) * ex + (walker.z - zs[i]) * ez) / length2;
            s = std::clamp(s, 0.001f, 0.999f);
            const float px = xs[i] + s * ex;
            const float pz = zs[i] + s * ez;
            // A thousandth of the way toward the opposite vertex, so the point lies inside this
            // triangle and not only on the edge it may share.
            const float cx = 0.999f * px + 0.001f * xs[third];
            const float cz = 0.999f * pz + 0.001f * zs[third];
            if (!(std::fabs(plane_height(t, cx, cz) - walker.y) < 0.5f)) continue;
            const float d = squared(cx - walker.x) + squared(cz - walker.z);
            if (d < best) {
                best = d;
                qx = cx;
                qz = cz;
                found = true;
            }
        }
    }
    return found;
}

}  // namespace

Walker::Walker(const field::Room& room)
    : x(room.arrival.x),
      y(room.arrival.y),
      z(room.arrival.z),
      camera_yaw(-room.arrival_yaw),
      heading(room.arrival_yaw),
      floors(room.floor),
      walls(room.walls),
      room_id(static_cast<std::int32_t>(room.room_id)) {
    cylinders.reserve(room.placements.size());
    for (const field::InteractionPoint& point : room.placements)
        cylinders.push_back({point.position.x, point.position.y, point.position.z, point.radius, point.id});
    // The zero move settles with the loose 2-unit tolerance and sets y and floor_id.
    if (move_walker(*this, 0, 0)) return;
    float qx = 0;
    float qz = 0;
    // The snap move must itself succeed, else the constructor raises.
    if (in_town(*this) && nearest_edge_point(*this, qx, qz) && move_walker(*this, qx - x, qz - z)) return;
    throw std::runtime_error("Starting marker is outside the room floor");
}

bool move_walker(Walker& walker, float dx, float dz) {
    const float nx = walker.x + dx;
    const float nz = walker.z + dz;
    if (cylinder_blocks(walker, nx, nz)) return false;

    const bool zero = is_zero_move(dx, dz);
    const bool town = in_town(walker);
    // Zero moves and moves outside towns reach floors within 2 of the walker's height; a town step
    // only within 0.2.
    const float tolerance = town && !zero ? 0.2f : 2.0f;
    const bool unflagged_only = town && !zero && on_unflagged_floor(walker);

    const field::WalkTriangle* chosen = nullptr;
    float best = -1000000.0f;
    // The highest fitting floor wins. Example: a walker at 0 in a town over floors at 0.1, 0.15
    // and 0.3 takes 0.15.
    for (const field::WalkTriangle& t : walker.floors) {
        if (unflagged_only && t.flag != 0) continue;
        if (!triangle_contains(t, nx, nz)) continue;
        const float h = plane_height(t, nx, nz);
        if (!(std::fabs(h - walker.y) <= tolerance) || !(h > best)) continue;
        best = h;
        chosen = &t;
    }
    if (chosen == nullptr) return false;
    // Skipped when settling, so a zero move inside a wall still succeeds.
    if (!zero && wall_blocks(walker, nx, nz)) return false;

    walker.x = nx;
    walker.z = nz;
    walker.y = best;
    walker.floor_id = static_cast<std::int32_t>(chosen->region);
    return true;
}

// Opposite keys cancel to no direction; a diagonal is normalised so it is no faster than a
// straight move.
float movement_direction(const Walker& walker, std::array<float, 4>& out) {
    float dx = 0;
    float dz = 0;
    if ((walker.pad & pad::left) != 0) dx -= 1;
    if ((walker.pad & pad::right) != 0) dx += 1;
    if ((walker.pad & pad::up) != 0) dz -= 1;
    if ((walker.pad & pad::down) != 0) dz += 1;
    if (dx == 0 && dz == 0) return 0;
    const float length = std::hypot(dx, dz);
    dx /= length;
    dz /= length;
    const float speed = (walker.pad & pad::run) != 0 ? run_speed : walk_speed;
    out = {dx * speed, 0, dz * speed, 1};
    return speed;
}

float walk_step(Walker& walker, std::uint16_t pad_bits, float dt) {
    walker.pad = pad_bits;
    std::array<float, 4> direction{};
    // With no direction held `direction` stays zero and nothing moves.
    movement_direction(walker, direction);

    const float a = walker.camera_yaw - pi;
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    float mx = (direction[0] * ca - direction[2] * sa) * dt * 30.0f;
    float mz = (direction[0] * sa + direction[2] * ca) * dt * 30.0f;
    const bool town = in_town(walker);
    if (town) {
        mx *= 0.2f;
        mz *= 0.2f;
    }
    // Example: a run outside towns at dt 1/30 is about 1.48 long, ceil(4.94) = 5 sub-steps of 0.3;
    // a town walk of about 0.029 takes one.
    const float sub_step = town ? 0.05f : 0.3f;

    // Counted in floating point and bounded before it becomes an integer: a
    // non-finite length takes one sub-step, whose move then fails.
    const float wanted = std::ceil(std::hypot(mx, mz) / sub_step);
    const int count = std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 1.0f, max_sub_steps)) : 1;
    const float sx = mx / static_cast<float>(count);
    const float sz = mz / static_cast<float>(count);

    const float x0 = walker.x;
    const float z0 = walker.z;
    // A zero step would be a settle with the loose tolerance and could lift a standing walker onto
    // a floor up to 2 above.
    if (!is_zero_move(sx, sz)) {
        for (int n = 0; n < count; ++n) {
            // A refused sub-step is retried along each axis alone, so the walker slides along what
            // blocked it.
            if (move_walker(walker, sx, sz)) continue;
            if (sx != 0) move_walker(walker, sx, 0);
            if (sz != 0) move_walker(walker, 0, sz);
        }
    }

    const float ddx = walker.x - x0;
    const float ddz = walker.z - z0;
    walker.moved = std::hypot(ddx, ddz);
    // From the distance actually covered, so pushing into a wall counts as standing.
    const std::int32_t gait = walker.moved < 0.0001f ? 0 : (pad_bits & pad::run) != 0 ? 2 : 1;
    // The new gait's clip starts from its beginning.
    if (gait != walker.gait) walker.cycle = 0;
    walker.gait = gait;
    if (gait != 0) {
        walker.heading = std::atan2(ddx, ddz);
        // The factor 5 offsets the towns' fifth speed. Example: a walk covering 0.146 outside
        // towns adds about 0.0215.
        walker.cycle += walker.moved * (town ? 5.0f : 1.0f) / (gait == 1 ? 6.8f : 22.0f);
    } else {
        walker.cycle += dt;
    }
    return walker.cycle;
}

std::int32_t floor_region_at(const Walker& walker) {
    std::int32_t region = 1;
    float best = -999999.0f;
    for (const field::WalkTriangle& t : walker.floors) {
        // Region-0 triangles never count; of the rest under the walker the highest in reach wins.
        if (t.region == 0 || !triangle_contains(t, walker.x, walker.z)) continue;
        const float h = plane_height(t, walker.x, walker.z);
        // A floor far below still counts; one more than 2 above does not.
        if (!(h <= walker.y + 2.0f) || !(h > best)) continue;
        best = h;
        region = static_cast<std::int32_t>(t.region);
    }
    return region;
}

namespace {

bool circle_holds(const field::TriggerCircle& c, const Walker& walker) {
    return std::fabs(c.y - walker.y) <= 5.0f &&
           c.radius * c.radius >= squared(c.x - walker.x) + squared(c.z - walker.z);
}

}  // namespace

// The first match wins, not the nearest: trigger circles in list order, then the event circle when
// its id is not 0, then trigger triangles within 2 of the walker's height.
std::int32_t find_trigger(const Walker& walker, const field::Room& room) {
    for (const field::TriggerCircle& c : room.trigger_circles)
        if (circle_holds(c, walker)) return static_cast<std::int32_t>(c.id);
    if (room.event_circle.id != 0 && circle_holds(room.event_circle, walker))
        return static_cast<std::int32_t>(room.event_circle.id);
    for (const field::TriggerTriangle& t : room.trigger_triangles) {
        if (!triangle_contains(t, walker.x, walker.z)) continue;
        if (std::fabs(plane_height(t, walker.x, walker.z) - walker.y) <= 2.0f)
            return static_cast<std::int32_t>(t.id);
    }
    return 0;
}

bool restore_walker(Walker& walker, const ResumeRecord& record) {
    if (record.map_id != walker.room_id) return false;
    const float x = walker.x;
    const float y = walker.y;
    const float z = walker.z;
    const std::int32_t floor_id = walker.floor_id;
    walker.x = record.x;
    walker.y = record.y;
    walker.z = record.z;
    // The settle can land on a floor up to 2 away, so the landed height must also match the record
    // within 0.01.
    if (!move_walker(walker, 0, 0) || !(std::fabs(walker.y - record.y) <= 0.01f)) {
        // The floor id goes back too: a refused position leaves no trace.
        walker.x = x;
        walker.y = y;
        walker.z = z;
        walker.floor_id = floor_id;
        return false;
    }
    walker.camera_pitch = record.camera_pitch;
    walker.camera_distance = record.camera_distance;
    walker.camera_yaw = record.camera_yaw;
    walker.heading = record.heading;
    return true;
}

const field::InteractionPoint* nearest_interaction(const Walker& walker, const field::Room& room) {
    const field::InteractionPoint* nearest = nullptr;
    float best = 1000000.0f;
    const float ch = std::cos(walker.heading);
    const float sh = std::sin(walker.heading);
    for (const field::InteractionPoint& point : room.placements) {
        const field::Point& at = point.interaction_point;
        if (!(std::fabs(at.y - walker.y) <= 5.0f)) continue;
        const float dx = at.x - walker.x;
        const float dz = at.z - walker.z;
        const float d = dx * dx + dz * dz;
        // Reach is measured from each actor's interaction point; a tie keeps the earlier actor.
        if (d > point.interaction_radius * point.interaction_radius || !(d < best)) continue;
        // Dot product of the offset with the heading direction (sin, cos), matching the atan2(dx,
        // dz) that set it; only a negative value, behind, is skipped.
        if (ch * dz + sh * dx < 0) continue;
        best = d;
        nearest = &point;
    }
    return nearest;
}

std::int32_t footstep_sound(bool town, std::int32_t gait, std::int32_t leader_part, float previous,
                            float cycle, float duration) {
    // A clock that did not advance, as after a gait change reset it, sounds nothing; refusing a
    // non-positive duration also keeps the divisions below off zero.
    if (gait == 0 || previous >= cycle || duration <= 0) return 0;
    // A step time sounds in every loop of the clip the clock passes it in.
    const auto passes = [&](float step) {
        // Example: duration 1.2 and step 0.4 put the step at 0.333 of a loop; from 0.3 to 0.35 the
        // floors go from -1 to 0, so it sounds.
        return std::floor(cycle - step / duration) > std::floor(previous - step / duration);
    };
    if (town) return passes(0.4f) || passes(gait == 1 ? 0.9f : 0.1f) ? 262 : 0;
    if (gait == 2) {
        // Only a running leader outside towns is looked up by part; these parts get 269 with no
        // step test.
        switch (leader_part) {
            case 49:
            case 55:
            case 61:
            case 62:
            case 63:
                return 269;
            default:
                return passes(0.3333333f) || passes(0.8f) ? 268 : 0;
        }
    }
    if (gait == 1) return passes(0.9f) || passes(1.9f) ? 268 : 0;
    return 0;
}

bool is_off_floor(std::span<const field::WalkTriangle> floors, const field::Point& position) {
    for (const field::WalkTriangle& t : floors) {
        if (!triangle_contains(t, position.x, position.z)) continue;
        // Flags and regions are ignored, and the height test is tighter than any used in moving.
        if (std::fabs(plane_height(t, position.x, position.z) - position.y) <= 0.01f) return false;
    }
    return true;
}
