// A walking room made from the fuzz bytes: floors, walls, trigger circles and
// triangles, the single circle and placed actors, every corner, plane
// coefficient, radius and position as raw float bits (NaN, infinities, b = 0,
// empty lists), in a town, on the world map or in a plain field room. The
// walker is built at the arrival point (the one error allowed is the
// starting-marker one); when that fails, a walker is put together by hand
// from the same lists, so that walking and every query still run, with any pad
// bits and frame time, on any state.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "world/session_records.hpp"
#include "world/walker.hpp"

namespace {

using fuzz_input::Input;

constexpr std::array<std::uint32_t, 4> room_ids{101, 5, 4, 17529};

template <typename Triangle>
void read_triangle(Input& in, Triangle& t) {
    t.region = in.take<std::uint8_t>();
    t.flag = in.take<std::uint8_t>();
    t.x0 = in.take<float>();
    t.z0 = in.take<float>();
    t.x1 = in.take<float>();
    t.z1 = in.take<float>();
    t.x2 = in.take<float>();
    t.z2 = in.take<float>();
    t.a = in.take<float>();
    t.b = in.take<float>();
    t.c = in.take<float>();
    t.d = in.take<float>();
}

field::TriggerCircle read_circle(Input& in) {
    field::TriggerCircle c;
    c.x = in.take<float>();
    c.y = in.take<float>();
    c.z = in.take<float>();
    c.radius = in.take<float>();
    c.id = in.take<std::uint8_t>();
    return c;
}

field::Point read_point(Input& in) {
    return {in.take<float>(), in.take<float>(), in.take<float>()};
}

// Counts: floors (low nibble of the first byte), walls, circles, trigger
// triangles and placements (two bits each of the second byte), and the room.
field::Room read_room(Input& in) {
    const std::uint8_t floors = in.take<std::uint8_t>();
    const std::uint8_t lists = in.take<std::uint8_t>();
    field::Room room;
    room.room_id = room_ids[(floors >> 4) & 3];
    room.arrival = read_point(in);
    room.arrival_yaw = in.take<float>();
    room.floor.resize(floors & 15);
    for (field::WalkTriangle& t : room.floor) read_triangle(in, t);
    room.walls.resize(lists & 3);
    for (field::WalkTriangle& t : room.walls) read_triangle(in, t);
    room.trigger_circles.resize((lists >> 2) & 3);
    for (field::TriggerCircle& c : room.trigger_circles) c = read_circle(in);
    room.event_circle = read_circle(in);
    room.trigger_triangles.resize((lists >> 4) & 3);
    for (field::TriggerTriangle& t : room.trigger_triangles) {
        read_triangle(in, t);
        t.id = in.take<std::uint8_t>();
    }
    room.placements.resize((lists >> 6) & 3);
    for (field::InteractionPoint& p : room.placements) {
        p.id = in.take<std::uint8_t>();
        p.position = read_point(in);
        p.radius = in.take<float>();
        p.interaction_point = read_point(in);
        p.interaction_radius = in.take<float>();
    }
    return room;
}

Walker build_walker(const field::Room& room) {
    try {
        return Walker(room);
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Starting marker is outside the room floor") std::abort();
    }
    Walker walker;
    walker.x = room.arrival.x;
    walker.y = room.arrival.y;
    walker.z = room.arrival.z;
    walker.floors = room.floor;
    walker.walls = room.walls;
    for (const field::InteractionPoint& p : room.placements)
        walker.cylinders.push_back({p.position.x, p.position.y, p.position.z, p.radius, p.id});
    walker.room_id = static_cast<std::int32_t>(room.room_id);
    return walker;
}

// A level square floor from (x0, z0) to (x1, z1) at height h, wound the way
// the inside test accepts.
void square(test_support::ByteWriter& w, float x0, float z0, float x1, float z1, float h) {
    w.u8(1).u8(0).f32(x0).f32(z0).f32(x0).f32(z1).f32(x1).f32(z1).f32(0).f32(1).f32(0).f32(-h);
    w.u8(1).u8(0).f32(x0).f32(z0).f32(x1).f32(z1).f32(x1).f32(z0).f32(0).f32(1).f32(0).f32(-h);
}

std::vector<std::uint8_t> seed(std::uint8_t room, field::Point arrival, std::uint8_t pad, float dt) {
    test_support::ByteWriter w;
    // Two floors; one wall, one circle, one trigger triangle, one placement.
    w.u8(static_cast<std::uint8_t>(2 | (room << 4))).u8(0x55);
    w.f32(arrival.x).f32(arrival.y).f32(arrival.z).f32(0.5f);
    square(w, 0, 0, 10, 10, 1);
    w.u8(0).u8(0).f32(4).f32(4).f32(4).f32(6).f32(6).f32(6).f32(0).f32(1).f32(0).f32(-1);  // wall
    w.f32(8).f32(1).f32(8).f32(1).u8(7);                                                   // circle
    w.f32(2).f32(1).f32(8).f32(1).u8(9);                                                   // single circle
    w.u8(1).u8(0).f32(0).f32(0).f32(0).f32(3).f32(3).f32(3).f32(0).f32(1).f32(0).f32(-1).u8(11);
    w.u8(12).f32(7).f32(1).f32(3).f32(0.5f).f32(7).f32(1).f32(3.5f).f32(2);  // placement
    for (int step = 0; step < 8; ++step)
        w.u16(static_cast<std::uint16_t>(pad << 8 | 0x80)).f32(dt).f32(0.25f).f32(0);  // pad, dt, a move
    w.u8(0).f32(5).f32(1).f32(5);                                                      // a resume position
    return w.take();
}

// Bit for bit, so that a NaN position still equals itself.
bool same_place(const Walker& a, const Walker& b) {
    const std::array<float, 3> pa{a.x, a.y, a.z};
    const std::array<float, 3> pb{b.x, b.y, b.z};
    return std::memcmp(pa.data(), pb.data(), sizeof pa) == 0 && a.floor_id == b.floor_id;
}

fuzz_seeds::Seeds seeds() {
    return {
        // Walking up in a field room.
        seed(0, {5, 1, 5}, 0x10, 0.1f),
        // A town start just beside the floor, running left.
        seed(1, {10.4f, 1, 5}, 0x80, 0.05f),
        // On the world map, on the wall, down and right.
        seed(2, {5, 1, 5}, 0x60, 1.0f / 60),
    };
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const field::Room room = read_room(in);
    Walker walker = build_walker(room);

    for (int step = 0; step < 8 && in.size > 0; ++step) {
        const std::uint16_t pad = in.take<std::uint16_t>();
        const float dt = in.take<float>();
        const float previous = walker.cycle;
        const float cycle = walk_step(walker, pad, dt);
        std::array<float, 4> direction{};
        movement_direction(walker, direction);
        footstep_sound(step % 2 == 0, walker.gait, 49 + step, previous, cycle, dt);
        floor_region_at(walker);
        find_trigger(walker, room);
        const field::InteractionPoint* nearest = nearest_interaction(walker, room);
        if (nearest != nullptr &&
            (nearest < room.placements.data() || nearest >= room.placements.data() + room.placements.size()))
            std::abort();
        is_off_floor(walker.floors, {walker.x, walker.y, walker.z});
        move_walker(walker, in.take<float>(), in.take<float>());
    }

    ResumeRecord record;
    record.map_id = in.take<std::uint8_t>() % 2 == 0 ? walker.room_id : 4;
    record.x = in.take<float>();
    record.y = in.take<float>();
    record.z = in.take<float>();
    const Walker before = walker;
    if (!restore_walker(walker, record) && !same_place(walker, before)) std::abort();
    return 0;
}
