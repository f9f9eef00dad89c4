/*
 * Checks that a Walker built from a field::Room stands on the room's floor at its arrival marker
 * and carries the room's floor triangles, walls and trigger circles. It also checks that
 * construction throws runtime_error with a fixed message when no floor can be found. Rooms come
 * from WalkRoomBuilder, whose chained calls set up the room before room() hands it to the
 * constructor. The cases vary the marker's height and offset and the room id, since a town room
 * may pull a marker onto a nearby floor edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/walker.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"

namespace {

using test_support::WalkRoomBuilder;

// Room id that the construction cases treat as a town; field_room is the other id, so paired cases
// differ only in whether the edge search applies.
constexpr std::uint32_t town = 5;
constexpr std::uint32_t field_room = 101;
// Used to show that a non-finite arrival coordinate is refused instead of settling on a floor.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Walker, StandsAtTheArrivalWithTheRoomsLists) {
    WalkRoomBuilder b;
    // The marker sits 0.5 above the height-1 floor whose id is 7, and the wall lies away from that
    // floor. Each placement gives a centre, a radius, a second point and 2.0; of these only the
    // centre, the radius and the id reach the walker.
    b.room_id(field_room)
        .arrival({2, 1.5f, 3}, 0.75f)
        .square_floor(0, 0, 10, 10, 1.0f, 7)
        .wall({20, 1, 20}, {21, 1, 20}, {20, 1, 21})
        .placement(31, {4, 1, 4}, 0.8f, {4.5f, 1, 4}, 2.0f)
        .placement(32, {6, 1, 6}, 1.2f, {6, 1, 6.5f}, 2.0f);
    const Walker w(b.room());

    // x and z keep the marker's values exactly; only y moves, from 1.5 down to the floor's 1.0.
    EXPECT_EQ(w.x, 2);
    EXPECT_EQ(w.y, 1.0f);  // settled on the floor below the marker
    EXPECT_EQ(w.z, 3);
    EXPECT_EQ(w.floor_id, 7);
    EXPECT_EQ(w.heading, 0.75f);
    // Yaw is the heading negated: 0.75 gives -0.75.
    EXPECT_EQ(w.camera_yaw, -0.75f);
    EXPECT_EQ(w.camera_pitch, -0.34f);
    EXPECT_EQ(w.camera_distance, 25.5f);
    EXPECT_EQ(w.room_id, static_cast<std::int32_t>(field_room));
    EXPECT_EQ(w.pad, 0);
    EXPECT_EQ(w.gait, 0);
    EXPECT_EQ(w.cycle, 0);
    EXPECT_EQ(w.moved, 0);
    EXPECT_EQ(w.encounter_gauge, 0);
    // Whole-vector equality, so the walker holds the room's triangles unchanged and in the same
    // order.
    EXPECT_EQ(w.floors, b.room().floor);
    EXPECT_EQ(w.walls, b.room().walls);
    const std::vector<field::TriggerCircle> cylinders{{4, 1, 4, 0.8f, 31}, {6, 1, 6, 1.2f, 32}};
    EXPECT_EQ(w.cylinders, cylinders);
}

// Where a walker can be built: edges count, a zero move reaches 2 up or down,
// and only a town looks for a floor edge within 1 unit of a marker that
// misses its floor.
TEST(Walker, ConstructionFindsAFloorOrRefuses) {
    struct Case {
        const char* name;
        std::uint32_t room;
        field::Point arrival;
        bool builds;
        field::Point at;  // where it stands when built
    };
    // The floor: a level square 0..10 at height 1.
    const std::vector<Case> cases{
        {"inside", field_room, {5, 1, 5}, true, {5, 1, 5}},
        {"on an outer edge", field_room, {10, 1, 4}, true, {10, 1, 4}},
        {"on a corner", field_room, {0, 1, 0}, true, {0, 1, 0}},
        {"floor 1.5 above", field_room, {5, -0.5f, 5}, true, {5, 1, 5}},
        {"floor 1.5 below", field_room, {5, 2.5f, 5}, true, {5, 1, 5}},
        {"floor 2.5 above", field_room, {5, -1.5f, 5}, false, {}},
        {"beside the floor, outside towns", field_room, {10.5f, 1, 5}, false, {}},
        {"beside the floor in a town", town, {10.5f, 1, 5}, true, {9.99f, 1, 4.995f}},
        {"1.2 beside the floor in a town", town, {11.2f, 1, 5}, false, {}},
        {"beside the floor in a town, 0.6 lower", town, {10.5f, 0.4f, 5}, false, {}},
        {"NaN position", field_room, {nan, 1, 5}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRoomBuilder b;
        b.room_id(c.room).arrival(c.arrival).square_floor(0, 0, 10, 10, 1.0f, 3);
        if (!c.builds) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(
                [&] { Walker w(b.room()); }, "Starting marker is outside the room floor"));
            continue;
        }
        const Walker w(b.room());
        // x and z are compared within 1e-4 because the town case moves them to 9.99 and 4.995; y
        // is exact because every built case lands on the height-1 floor.
        EXPECT_NEAR(w.x, c.at.x, 1e-4f);
        EXPECT_EQ(w.y, c.at.y);
        EXPECT_NEAR(w.z, c.at.z, 1e-4f);
        EXPECT_EQ(w.floor_id, 3);
    }
}

// The builder's triangles and the same corners wound the other way: the first
// holds its interior and its edges; the second holds none of them.
TEST(Walker, TheOtherWindingHoldsNoInteriorPoint) {
    const field::Point a{0, 0, 0}, b{4, 0, 0}, c{0, 0, 4};
    const field::WalkTriangle wound = test_support::walk_triangle(a, b, c);
    const field::WalkTriangle other = test_support::walk_triangle(a, b, c, 1, 0, false);
    // (1,1) and (0.1,3.8) lie inside, since 0.1 + 3.8 = 3.9 < 4. (2,0) lies on edge a-b and (2,2)
    // on the long edge x + z = 4, so edges count only for the builder's winding.
    const std::vector<field::Point> points{{1, 0, 1}, {0.1f, 0, 3.8f}, {2, 0, 0}, {2, 0, 2}};
    for (const field::Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.z);
        EXPECT_TRUE(triangle_contains(wound, p.x, p.z));
        EXPECT_FALSE(triangle_contains(other, p.x, p.z));
    }
    // The builder adds no floor, so the reversed triangle is the room's only floor; the marker at
    // (1, 0, 1) lies within its corners, yet the walker refuses it.
    WalkRoomBuilder builder;
    builder.room_id(field_room).arrival({1, 0, 1});
    field::Room room = builder.room();
    room.floor.push_back(other);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { Walker w(room); },
                                                         "Starting marker is outside the room floor"));
}

}  // namespace
