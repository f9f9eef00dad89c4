/*
 * Tests the field walker: building one from a room's arrival marker, collision-checked moves,
 * per-frame walking and running, and reading floors, triggers and interaction points around it.
 * Rooms come from WalkRoomBuilder, mostly square floors made of walk triangles. Many rules differ
 * between a town (room 5) and an ordinary field room (101): step height, flagged floors, speeds
 * and footstep sounds. Each refused operation (construction, move, restore) is checked to leave
 * the walker exactly as it was, by whole-struct equality. Most tests are tables of cases run under
 * SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "world/session_records.hpp"
#include "world/walker.hpp"

namespace {

using test_support::WalkRoomBuilder;

// The town and field room ids choose between the two rule sets that several tests compare.
constexpr std::uint32_t town = 5;
constexpr std::uint32_t field_room = 101;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Walker, StandsAtTheArrivalWithTheRoomsLists) {
    WalkRoomBuilder b;
    // The marker sits 0.5 above a floor at height 1.0 with floor id 7. Each placement supplies a
    // blocking cylinder (position, radius, id) and also an interaction point with a reach.
    b.room_id(field_room)
        .arrival({2, 1.5f, 3}, 0.75f)
        .square_floor(0, 0, 10, 10, 1.0f, 7)
        .wall({20, 1, 20}, {21, 1, 20}, {20, 1, 21})
        .placement(31, {4, 1, 4}, 0.8f, {4.5f, 1, 4}, 2.0f)
        .placement(32, {6, 1, 6}, 1.2f, {6, 1, 6.5f}, 2.0f);
    const Walker w(b.room());

    EXPECT_EQ(w.x, 2);
    // Construction settles y onto the floor height under the marker, while x and z stay as given.
    EXPECT_EQ(w.y, 1.0f);  // settled on the floor below the marker
    EXPECT_EQ(w.z, 3);
    EXPECT_EQ(w.floor_id, 7);
    EXPECT_EQ(w.heading, 0.75f);
    // The camera yaw starts as the negated heading (0.75 becomes -0.75). Pitch and distance start
    // at fixed values that do not come from the room.
    EXPECT_EQ(w.camera_yaw, -0.75f);
    EXPECT_EQ(w.camera_pitch, -0.34f);
    EXPECT_EQ(w.camera_distance, 25.5f);
    EXPECT_EQ(w.room_id, static_cast<std::int32_t>(field_room));
    EXPECT_EQ(w.pad, 0);
    EXPECT_EQ(w.gait, 0);
    EXPECT_EQ(w.cycle, 0);
    EXPECT_EQ(w.moved, 0);
    EXPECT_EQ(w.encounter_gauge, 0);
    EXPECT_EQ(w.floors, b.room().floor);
    EXPECT_EQ(w.walls, b.room().walls);
    // Only each placement's first point, radius and id go into the cylinder list, in placement
    // order.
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
        // Every refusal throws runtime_error with this message, whatever the reason.
        if (!c.builds) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(
                [&] { Walker w(b.room()); }, "Starting marker is outside the room floor"));
            continue;
        }
        const Walker w(b.room());
        EXPECT_NEAR(w.x, c.at.x, 1e-4f);
        // y is compared exactly, because a built walker stands at the floor height, not near it.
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
    // The extra arguments build the same corners with the opposite winding. The test points
    // include two on the edges, (2,0,0) and (2,0,2), which the first winding must still hold.
    const field::WalkTriangle other = test_support::walk_triangle(a, b, c, 1, 0, false);
    const std::vector<field::Point> points{{1, 0, 1}, {0.1f, 0, 3.8f}, {2, 0, 0}, {2, 0, 2}};
    for (const field::Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.z);
        EXPECT_TRUE(triangle_contains(wound, p.x, p.z));
        EXPECT_FALSE(triangle_contains(other, p.x, p.z));
    }
    WalkRoomBuilder builder;
    builder.room_id(field_room).arrival({1, 0, 1});
    field::Room room = builder.room();
    // The only floor is the reversed triangle, so the marker at (1,0,1) is refused even though it
    // lies inside those corners.
    room.floor.push_back(other);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { Walker w(room); },
                                                         "Starting marker is outside the room floor"));
}

// A walker in a room at a given point, its lists built by `build`.
template <typename Build>
Walker walker_in(std::uint32_t room, field::Point at, Build&& build) {
    // The builder's room id and arrival are set before build adds floors and objects. Walker then
    // settles on those floors, or throws.
    WalkRoomBuilder b;
    b.room_id(room).arrival(at);
    build(b);
    return Walker(b.room());
}

TEST(MoveWalker, CollisionRules) {
    struct Case {
        const char* name;
        std::uint32_t room;
        field::Point start;
        float dx, dz;
        void (*build)(WalkRoomBuilder&);
        bool moves;
        float y_after;  // when it moves
    };
    // One level square at height 1, the floor most cases use.
    const auto level = [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 1.0f); };
    // The right half is 0.3 higher than the left, which makes a small step at x = 5.
    const auto step_up = [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 5, 10, 1.0f).square_floor(5, 0, 10, 10, 1.3f);
    };
    // A second floor at 1.8 covers the right half of the first, so two floors overlap there.
    const auto overlap = [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 10, 10, 1.0f).square_floor(5, 0, 10, 10, 1.8f);
    };
    // The middle square carries a flag that the outer two lack.
    const auto flagged = [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 5, 10, 1.0f)
            .square_floor(5, 0, 10, 10, 1.0f, 1, 1)
            .square_floor(10, 0, 15, 10, 1.0f);
    };
    // The two wall triangles together cover the strip x = 4..6 across the whole floor.
    const auto walls = [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 10, 10, 1.0f);
        b.wall({4, 1, 0}, {6, 1, 0}, {6, 1, 10}).wall({4, 1, 0}, {6, 1, 10}, {4, 1, 10});
    };
    // A cylinder of radius 1 centred at (5, 1, 5), at the walker's height.
    const auto blocker = [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 10, 10, 1.0f).placement(9, {5, 1, 5}, 1.0f, {5, 1, 5}, 2.0f);
    };
    // The same cylinder raised to 6.1, which is 5.1 above a walker standing at 1.
    const auto high_blocker = [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 10, 10, 1.0f).placement(9, {5, 6.1f, 5}, 1.0f, {5, 1, 5}, 2.0f);
    };
    // Reading the table: towns refuse the 0.3 step up that fields allow. Overlapping floors put
    // the walker on the higher one. Only towns refuse a move from an unflagged floor onto a
    // flagged one. A move is refused when it crosses into a wall triangle it did not start in. A
    // cylinder refuses only a move that ends strictly inside it and nearer its centre. Ending
    // exactly on the rim, at distance 1, is allowed.
    const std::vector<Case> cases{
        {"level move", field_room, {2, 1, 2}, 1, 1, level, true, 1},
        {"off the floor", field_room, {9, 1, 5}, 2, 0, level, false, 0},
        {"NaN move", field_room, {2, 1, 2}, nan, 0, level, false, 0},
        {"NaN move in a town", town, {2, 1, 2}, 0, nan, level, false, 0},
        {"town step 0.3 up", town, {4.9f, 1, 5}, 0.2f, 0, step_up, false, 0},
        {"field step 0.3 up", field_room, {4.9f, 1, 5}, 0.2f, 0, step_up, true, 1.3f},
        {"highest of two overlapping floors", field_room, {4, 1, 5}, 2, 0, overlap, true, 1.8f},
        {"town: unflagged onto flagged", town, {4, 1, 5}, 2, 0, flagged, false, 0},
        {"field: unflagged onto flagged", field_room, {4, 1, 5}, 2, 0, flagged, true, 1},
        {"town: flagged within flagged", town, {6, 1, 5}, 2, 0, flagged, true, 1},
        {"town: flagged onto unflagged", town, {9, 1, 5}, 2, 0, flagged, true, 1},
        {"into a wall", field_room, {3, 1, 5}, 2, 0, walls, false, 0},
        {"within one wall triangle", field_room, {5.5f, 1, 2}, 0.2f, 0.5f, walls, true, 1},
        {"from one wall triangle into the other", field_room, {5.5f, 1, 2}, -1.3f, 0, walls, false, 0},
        {"out of a wall", field_room, {5.5f, 1, 2}, 2, 0, walls, true, 1},
        {"into a cylinder, nearer its centre", field_room, {3, 1, 5}, 1.5f, 0, blocker, false, 0},
        {"past a cylinder's rim", field_room, {3, 1, 5}, 1, 0, blocker, true, 1},
        {"inside a cylinder, outward", field_room, {5.5f, 1, 5}, 0.2f, 0, blocker, true, 1},
        {"inside a cylinder, inward", field_room, {5.5f, 1, 5}, -0.2f, 0, blocker, false, 0},
        {"a cylinder 5.1 above", field_room, {3, 1, 5}, 1.5f, 0, high_blocker, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w = walker_in(c.room, c.start, c.build);
        const Walker before = w;
        // A refused move returns false and must leave every field unchanged, including floor id
        // and y.
        EXPECT_EQ(move_walker(w, c.dx, c.dz), c.moves);
        if (!c.moves) {
            EXPECT_EQ(w, before);
            continue;
        }
        // An accepted move adds dx and dz exactly, with no sliding or clamping.
        EXPECT_EQ(w.x, c.start.x + c.dx);
        EXPECT_EQ(w.z, c.start.z + c.dz);
        EXPECT_EQ(w.y, c.y_after);
    }
}

// Of two floors at one height the first in the list is stood on.
TEST(MoveWalker, FirstOfEqualHeightsGivesTheFloorId) {
    // Two identical squares at the same height, with ids 4 then 5.
    Walker w = walker_in(field_room, {2, 1, 2}, [](WalkRoomBuilder& b) {
        b.square_floor(0, 0, 10, 10, 1.0f, 4).square_floor(0, 0, 10, 10, 1.0f, 5);
    });
    EXPECT_EQ(w.floor_id, 4);
    ASSERT_TRUE(move_walker(w, 1, 0));
    EXPECT_EQ(w.floor_id, 4);
}

// Walking straight ahead for one second in steps of 0.1 s: 4.39 units a
// second walking and 44.4 running, a fifth of that in towns.
TEST(WalkStep, SpeedsAndClock) {
    struct Case {
        const char* name;
        std::uint32_t room;
        std::uint16_t pad;
        float distance;
        std::int32_t gait;
        float cycle;  // after the second
    };
    // Each walking frame of 0.1 s covers 0.43902438, so 10 frames cover 4.39. In towns each speed
    // is a fifth, but the cycle is multiplied by 5, so it matches the field value. Example: 0.878
    // * 5 / 6.8 = 4.39 / 6.8. When standing, the cycle adds up the frame times: 10 * 0.1 = 1.0.
    // The run key alone does not move.
    const std::vector<Case> cases{
        {"walking", field_room, 0x1000, 4.3902438f, 1, 4.3902438f / 6.8f},
        {"running", field_room, 0x1080, 44.434284f, 2, 44.434284f / 22.0f},
        {"walking in a town", town, 0x1000, 0.87804876f, 1, 0.87804876f * 5 / 6.8f},
        {"running in a town", town, 0x1080, 8.8868568f, 2, 8.8868568f * 5 / 22.0f},
        {"standing", field_room, 0, 0, 0, 1.0f},
        {"run key alone", field_room, 0x80, 0, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w =
            walker_in(c.room, {0, 0, 0}, [](WalkRoomBuilder& b) { b.square_floor(-100, -100, 100, 100, 0); });
        float cycle = 0;
        for (int frame = 0; frame < 10; ++frame) cycle = walk_step(w, c.pad, 0.1f);
        // The walk is a straight line from the origin, so the distance from the origin equals the
        // distance walked.
        EXPECT_NEAR(std::hypot(w.x, w.z), c.distance, c.distance * 1e-5f);
        // moved holds only the last frame's distance, a tenth of the total.
        EXPECT_NEAR(w.moved, c.distance / 10, c.distance * 1e-5f);
        EXPECT_EQ(w.gait, c.gait);
        EXPECT_EQ(w.pad, c.pad);
        EXPECT_NEAR(cycle, c.cycle, 1e-5f);
        EXPECT_EQ(w.cycle, cycle);
    }
}

// The pad's direction turns with the camera; the heading follows the move.
TEST(WalkStep, DirectionFollowsTheCamera) {
    constexpr float pi = 3.14159265f;
    struct Case {
        std::uint16_t pad;
        float camera_yaw;
        float dx, dz;  // unit direction of the move in the world
    };
    const std::vector<Case> cases{
        {0x1000, 0, 0, 1}, {0x4000, 0, 0, -1},      {0x2000, 0, -1, 0},
        {0x8000, 0, 1, 0}, {0x1000, pi / 2, -1, 0}, {0x1000 | 0x2000, 0, -0.70710678f, 0.70710678f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pad << ", camera yaw " << c.camera_yaw);
        Walker w =
            walker_in(field_room, {0, 0, 0}, [](WalkRoomBuilder& b) { b.square_floor(-10, -10, 10, 10, 0); });
        w.camera_yaw = c.camera_yaw;
        walk_step(w, c.pad, 0.1f);
        // One walking frame: three times the walk speed that movement_direction reports, 3 *
        // 0.14634146 = 0.43902438.
        const float length = 0.14634146f * 3;
        EXPECT_NEAR(w.x, c.dx * length, 1e-5f);
        EXPECT_NEAR(w.z, c.dz * length, 1e-5f);
        // The heading is atan2(dx, dz) modulo a full turn, so moving toward +z gives heading 0.
        // std::remainder folds a difference near 2π down to near 0.
        EXPECT_NEAR(std::remainder(w.heading - std::atan2(c.dx, c.dz), 2 * pi), 0, 1e-5f);
    }
}

// A new gait restarts the clock; standing adds the frame time.
TEST(WalkStep, GaitChangeRestartsTheCycle) {
    Walker w =
        walker_in(field_room, {0, 0, 0}, [](WalkRoomBuilder& b) { b.square_floor(-100, -100, 100, 100, 0); });
    // While standing, each frame time is added: 0.5, then 0.75.
    walk_step(w, 0, 0.5f);
    EXPECT_EQ(w.cycle, 0.5f);
    walk_step(w, 0, 0.25f);
    EXPECT_EQ(w.cycle, 0.75f);
    // Changing from standing to walking restarts the clock from 0. The result is just this frame's
    // 0.43902438 / 6.8, with the earlier 0.75 dropped.
    const float walked = walk_step(w, 0x1000, 0.1f);
    EXPECT_NEAR(walked, 0.43902438f / 6.8f, 1e-6f);
    const float ran = walk_step(w, 0x1080, 0.1f);
    EXPECT_NEAR(ran, 4.4434284f / 22.0f, 1e-6f);
    // Going back to standing restarts the clock at the frame time, 0.1, and clears moved.
    EXPECT_EQ(walk_step(w, 0, 0.1f), 0.1f);
    EXPECT_EQ(w.gait, 0);
    EXPECT_EQ(w.moved, 0);
}

// A diagonal move that leaves the floor along one axis slides along the
// other; blocked along both, nothing moves.
TEST(WalkStep, SlidesAlongTheFreeAxis) {
    struct Case {
        const char* name;
        field::Point start;
        float x_after, z_after;  // ~ for the axis that moves
    };
    // Up and right with camera yaw 0 moves toward -x and +z; the floor ends at
    // x = 0 and z = 10.
    constexpr float step = 0.43902438f * 0.70710678f;
    // step is one diagonal walking frame split between the two axes, 0.43902438 * 0.70710678 ≈
    // 0.3104. From x = 0.05, moving -0.31 along x would leave the floor, so only z moves. The z
    // case mirrors this near z = 10.
    const std::vector<Case> cases{
        {"x blocked", {0.05f, 0, 5}, 0.05f, 5 + step},
        {"z blocked", {5, 0, 9.95f}, 5 - step, 9.95f},
        {"both blocked", {0.05f, 0, 9.95f}, 0.05f, 9.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w =
            walker_in(field_room, c.start, [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0); });
        walk_step(w, 0x1000 | 0x2000, 0.1f);
        EXPECT_NEAR(w.x, c.x_after, 1e-5f);
        EXPECT_NEAR(w.z, c.z_after, 1e-5f);
    }
}

// Frame times a hostile caller might pass: nothing moves and nothing hangs.
TEST(WalkStep, NonFiniteFrameTimesMoveNothing) {
    // NaN, infinity and ±1e30 frame times all leave the walker in place and standing.
    for (const float dt : {nan, std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
        SCOPED_TRACE(dt);
        Walker w =
            walker_in(field_room, {5, 0, 5}, [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0); });
        walk_step(w, 0x1080 | 0x2000, dt);
        EXPECT_EQ(w.x, 5);
        EXPECT_EQ(w.z, 5);
        EXPECT_EQ(w.gait, 0);
    }
}

TEST(MovementDirection, UnitDirectionTimesSpeed) {
    struct Case {
        std::uint16_t pad;
        float speed;
        std::array<float, 4> out;
    };
    // walk and run are the per-step speeds that movement_direction returns; r is 1/√2, for a
    // diagonal.
    constexpr float walk = 0.14634146f;
    constexpr float run = 1.4811428f;
    constexpr float r = 0.70710678f;
    const std::array<float, 4> untouched{7, 7, 7, 7};
    // With no net direction, the speed is 0 and out keeps its 7s. Otherwise out becomes {x, 0, z,
    // 1} relative to the pad. Up gives negative z here, while walk_step at camera yaw 0 moves the
    // walker toward +z.
    const std::vector<Case> cases{
        {0, 0, untouched},
        {0x80, 0, untouched},
        {0x8000 | 0x2000, 0, untouched},  // left and right cancel
        {0x40, 0, untouched},
        {0x1000, walk, {0, 0, -walk, 1}},
        {0x4000 | 0x80, run, {0, 0, run, 1}},
        {0x8000, walk, {-walk, 0, 0, 1}},
        {0x2000 | 0x4000, walk, {r * walk, 0, r * walk, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        Walker w;
        w.pad = c.pad;
        std::array<float, 4> out = untouched;
        EXPECT_EQ(movement_direction(w, out), c.speed);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6f);
    }
}

TEST(FloorRegionAt, HighestNonZeroRegionNotFarAbove) {
    struct Case {
        const char* name;
        void (*build)(WalkRoomBuilder&);
        float y;
        std::int32_t region;
    };
    // Region 1 is the fallback when no non-zero region lies under the walker. A floor far below
    // still counts, and one more than 2 above is skipped. The highest remaining floor wins, and of
    // equal heights the first listed wins.
    const std::vector<Case> cases{
        {"no floor under the walker", [](WalkRoomBuilder& b) { b.square_floor(20, 20, 30, 30, 0, 4); }, 0, 1},
        {"one floor", [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0, 4); }, 0, 4},
        {"region 0 is skipped",
         [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0, 4).square_floor(0, 0, 10, 10, 1, 0); }, 1,
         4},
        {"only region 0", [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0, 0); }, 0, 1},
        {"far below counts", [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, -50, 6); }, 0, 6},
        {"highest wins",
         [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0, 4).square_floor(0, 0, 10, 10, 1.5f, 5); },
         0, 5},
        {"more than 2 above is skipped",
         [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0, 4).square_floor(0, 0, 10, 10, 2.5f, 5); },
         0, 4},
        {"first of equal heights",
         [](WalkRoomBuilder& b) { b.square_floor(0, 0, 10, 10, 0, 4).square_floor(0, 0, 10, 10, 0, 5); }, 0,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRoomBuilder b;
        c.build(b);
        // Only the floors list and the position are set, so floor_region_at is tested on these
        // alone.
        Walker w;
        w.floors = b.room().floor;
        w.x = 5;
        w.y = c.y;
        w.z = 3;
        EXPECT_EQ(floor_region_at(w), c.region);
    }
}

TEST(FindTrigger, FirstMatchInOrder) {
    struct Case {
        const char* name;
        field::Point at;
        std::int32_t trigger;
    };
    WalkRoomBuilder b;
    // The circles 11 and 12 overlap near the origin. Circle 13 has radius 1 at x = 20. 21 is the
    // room's event circle. 31 and 32 are identical triangles, so only list order can tell them
    // apart.
    b.trigger_circle({0, 0, 0}, 2, 11)
        .trigger_circle({1, 0, 0}, 2, 12)
        .trigger_circle({20, 0, 0}, 1, 13)
        .event_circle({0, 0, 20}, 1, 21)
        .trigger_triangle({-5, 0, -10}, {5, 0, -10}, {0, 0, -20}, 31)
        .trigger_triangle({-5, 0, -10}, {5, 0, -10}, {0, 0, -20}, 32);
    // A point at exactly the radius (x = 21) counts, while 22 does not. A circle accepts heights
    // within 5 above or below, and a triangle accepts a point 2 below but not 2.1 below.
    const std::vector<Case> cases{
        {"first of two circles", {0.5f, 0, 0}, 11},
        {"second circle only", {2.5f, 0, 0}, 12},
        {"on the rim", {22, 0, 0}, 0},
        {"exactly on the rim", {21, 0, 0}, 13},
        {"5 above", {20, 5, 0}, 13},
        {"5.1 above", {20, 5.1f, 0}, 0},
        {"5.1 below", {20, -5.1f, 0}, 0},
        {"the single circle", {0, 0, 20.5f}, 21},
        {"first trigger triangle", {0, 0, -12}, 31},
        {"trigger triangle 2 below", {0, -2, -12}, 31},
        {"trigger triangle 2.1 below", {0, -2.1f, -12}, 0},
        {"nowhere", {50, 0, 50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w;
        w.x = c.at.x;
        w.y = c.at.y;
        w.z = c.at.z;
        EXPECT_EQ(find_trigger(w, b.room()), c.trigger);
    }
    // A single circle with id 0 is no trigger.
    b.event_circle({0, 0, 20}, 1, 0);
    Walker w;
    w.z = 20;
    EXPECT_EQ(find_trigger(w, b.room()), 0);
}

TEST(NearestInteraction, NearestInReachAndInFront) {
    struct Case {
        const char* name;
        float heading;
        std::uint32_t id;  // 0 = none
    };
    // Walker at the origin. Heading 0 faces +z.
    WalkRoomBuilder b;
    // The walker is at the origin. Each placement's last two arguments are the interaction point
    // and its reach. Item 3, at distance 2 with reach 1.5, is out of reach.
    b.placement(1, {}, 0.5f, {-0.2f, 0, -1}, 2)    // behind at heading 0, nearest
        .placement(2, {}, 0.5f, {-0.3f, 0, 3}, 4)  // in front
        .placement(3, {}, 0.5f, {0, 0, 2}, 1.5f)   // in front, nearer, out of reach
        .placement(4, {}, 0.5f, {3.5f, 0, 0}, 4)   // to the +x side
        .placement(5, {}, 0.5f, {0, 5.5f, 1}, 3);  // too high
    const std::vector<Case> cases{
        {"behind is skipped", 0, 2},
        {"turned around", 3.14159265f, 1},
        {"facing +x", 1.5707963f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w;
        w.heading = c.heading;
        const field::InteractionPoint* found = nearest_interaction(w, b.room());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.id);
    }
    // At x = 100 no point is within reach, and the result is a null pointer rather than an
    // exception.
    Walker far;
    far.x = 100;
    EXPECT_EQ(nearest_interaction(far, b.room()), nullptr);
}

TEST(FootstepSound, StepTimesByGaitAndPlace) {
    struct Case {
        const char* name;
        bool town;
        std::int32_t gait;
        std::int32_t part;
        float previous, cycle, duration;
        std::int32_t sound;
    };
    // No sound comes when the clock does not advance (previous ≥ cycle), when the duration is not
    // positive, or when standing. Outside towns, walking sounds 268 on crossing 0.9, and running
    // sounds 268 on crossing 1/3 or 0.8. Running over parts 49, 55 and 63 gives 269 even with no
    // step time crossed. Towns use 262: walking at 0.4 and 0.9, running only at 0.1.
    const std::vector<Case> cases{
        {"p = c", false, 1, 0, 0.5f, 0.5f, 1, 0},
        {"p > c", false, 1, 0, 0.95f, 0.85f, 1, 0},
        {"D = 0", false, 1, 0, 0.85f, 0.95f, 0, 0},
        {"D < 0", false, 2, 55, 0.1f, 0.2f, -1, 0},
        {"standing", false, 0, 55, 0.85f, 0.95f, 1, 0},
        {"walking passes 0.9", false, 1, 0, 0.85f, 0.95f, 1, 268},
        {"walking passes 1.9 of a 2 s clip", false, 1, 0, 0.9f, 0.99f, 2, 268},
        {"walking passes 0.9 + 2D", false, 1, 0, 2.85f, 2.95f, 1, 268},
        {"walking passes nothing", false, 1, 0, 0.5f, 0.8f, 1, 0},
        {"running passes 1/3", false, 2, 0, 0.3f, 0.35f, 1, 268},
        {"running passes 0.8", false, 2, 0, 0.75f, 0.85f, 1, 268},
        {"running passes nothing", false, 2, 0, 0.4f, 0.7f, 1, 0},
        {"running part 55 outside towns", false, 2, 55, 0.4f, 0.41f, 1, 269},
        {"running part 49", false, 2, 49, 0.4f, 0.41f, 1, 269},
        {"running part 63", false, 2, 63, 0.4f, 0.41f, 1, 269},
        {"walking part 55", false, 1, 55, 0.4f, 0.41f, 1, 0},
        {"town walking passes 0.4", true, 1, 0, 0.35f, 0.45f, 1, 262},
        {"town walking passes 0.9", true, 1, 0, 0.85f, 0.95f, 1, 262},
        {"town walking passes 0.1", true, 1, 0, 0.05f, 0.15f, 1, 0},
        {"town running passes 0.1", true, 2, 0, 0.05f, 0.15f, 1, 262},
        {"town running passes 0.9", true, 2, 0, 0.85f, 0.95f, 1, 0},
        {"town running part 55", true, 2, 55, 0.5f, 0.6f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(footstep_sound(c.town, c.gait, c.part, c.previous, c.cycle, c.duration), c.sound);
    }
}

// Restoring a saved position and the world map's resume check share their
// 0.01 height tolerance; a NaN position is on no floor.
TEST(RestoreWalker, AcceptsOnlyAPositionOnAFloor) {
    struct Case {
        const char* name;
        std::int32_t room;
        field::Point at;
        bool restores;
    };
    // Heights up to 0.01 above the floor restore, and 0.02 does not. A different map id, a
    // position off every floor, or a NaN coordinate is refused.
    const std::vector<Case> cases{
        {"on the floor", static_cast<std::int32_t>(field_room), {3, 0, 4}, true},
        {"on an edge", static_cast<std::int32_t>(field_room), {10, 0, 4}, true},
        {"0.01 above", static_cast<std::int32_t>(field_room), {3, 0.01f, 4}, true},
        {"0.02 above", static_cast<std::int32_t>(field_room), {3, 0.02f, 4}, false},
        {"1.5 above", static_cast<std::int32_t>(field_room), {3, 1.5f, 4}, false},
        {"off the floor", static_cast<std::int32_t>(field_room), {12, 0, 4}, false},
        {"another room", 4, {3, 0, 4}, false},
        {"NaN x", static_cast<std::int32_t>(field_room), {nan, 0, 4}, false},
        {"NaN y", static_cast<std::int32_t>(field_room), {3, nan, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w = walker_in(field_room, {5, 0, 5}, [](WalkRoomBuilder& b) {
            b.square_floor(0, 0, 10, 10, 0, 2).square_floor(20, 0, 30, 10, 0, 8);
        });
        // Placing the walker on the region 8 square sets floor_id to 8 without moving it, so a
        // refused restore must put 8 back.
        w.x = 25;  // on region 8, so that a refused restore must put the floor id back
        move_walker(w, 0, 0);
        ASSERT_EQ(w.floor_id, 8);
        const Walker before = w;
        ResumeRecord record;
        record.map_id = c.room;
        record.x = c.at.x;
        record.y = c.at.y;
        record.z = c.at.z;
        record.camera_pitch = -0.5f;
        record.camera_distance = 30;
        record.camera_yaw = 1.25f;
        record.heading = 2.5f;
        EXPECT_EQ(restore_walker(w, record), c.restores);
        if (!c.restores) {
            // A refused restore leaves the walker entirely as it was, floor id 8 included.
            EXPECT_EQ(w, before);
            continue;
        }
        EXPECT_EQ(w.x, c.at.x);
        // An accepted restore sets y to the floor height (0), even when the record held 0.01. The
        // camera and heading come straight from the record.
        EXPECT_EQ(w.y, 0);
        EXPECT_EQ(w.z, c.at.z);
        EXPECT_EQ(w.floor_id, 2);
        EXPECT_EQ(w.camera_pitch, -0.5f);
        EXPECT_EQ(w.camera_distance, 30);
        EXPECT_EQ(w.camera_yaw, 1.25f);
        EXPECT_EQ(w.heading, 2.5f);
    }
}

TEST(IsOffFloor, WithinAHundredthOfAFloor) {
    struct Case {
        const char* name;
        field::Point at;
        bool off;
    };
    WalkRoomBuilder b;
    // The triangle's height equals its z, so the floor is at 5 at z = 5 and at 0 along z = 0.
    // Points with x + z > 10 lie outside it.
    b.floor({0, 0, 0}, {10, 0, 0}, {0, 10, 10});  // rises toward +z
    const std::vector<Case> cases{
        {"on the plane", {2, 5, 5}, false},   {"on an edge at the plane's height", {5, 0, 0}, false},
        {"0.01 above", {5, 0.01f, 0}, false}, {"0.02 above", {5, 0.02f, 0}, true},
        {"0.02 below", {2, 4.98f, 5}, true},  {"beside the triangle", {9, 9, 9}, true},
        {"NaN height", {2, nan, 5}, true},    {"NaN x", {nan, 5, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_off_floor(b.room().floor, c.at), c.off);
    }
    // With an empty floor list, every point is off the floor.
    EXPECT_TRUE(is_off_floor({}, {0, 0, 0}));
}

}  // namespace
