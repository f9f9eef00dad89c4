/*
 * Tests the shared smoke-test steps on rooms built in memory: walking to a point, taking a gate,
 * building a wall vertex and finding an arrival marker. Each test wraps a room and walker in a
 * Field and passes its view, together with its ops, to the step. The ops hold the story
 * dispatcher, which the steps call as they go. The tests then read the Field's walker, current
 * trigger and dispatch count to see what the step did.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "self_test/shared_steps.hpp"
#include "self_test/step_engine.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "world/walker.hpp"

namespace {

using test_support::WalkRoomBuilder;

// A session's room, walker and current trigger, with a dispatcher that only
// notes the trigger under the walker (as the real one does when no scene
// belongs to it) unless a test gives it a scene.
struct Field {
    field::Room room;
    Walker walker;
    std::int32_t current_trigger = 0;
    // Counts dispatcher calls. The walk tests compare it with smoke_walk_steps to tell a walk that
    // stopped early from one that used up every step.
    std::int32_t dispatches = 0;
    SmokeOps ops;

    explicit Field(const field::Room& r) : room(r), walker(r) {
        ops.run_story_triggers = [this] {
            ++dispatches;
            current_trigger = find_trigger(walker, room);
            return false;
        };
    }
    // Copies are deleted because the dispatcher lambda captures this, so a copy's dispatcher would
    // still update the original's walker and trigger.
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
    // The tests expect steps run through this view to move f.walker and change f.current_trigger.
    SmokeField view() { return SmokeField{room, walker, current_trigger}; }
};

// A flat 20 by 20 floor with arrival at (2, 2) and one triangle of trigger 77 at (9, 15), (11,
// 15), (10, 17).
field::Room open_ground(std::uint32_t id = 17939) {
    WalkRoomBuilder b;
    b.room_id(id).arrival({2, 0, 2}).square_floor(0, 0, 20, 20, 0);
    b.trigger_triangle({9, 0, 15}, {11, 0, 15}, {10, 0, 17}, 77);
    return b.room();
}

TEST(SmokeWalkTo, ReachesTheTarget) {
    Field f(open_ground());
    smoke_walk_to(f.view(), f.ops, 12, 10, 0);
    EXPECT_LE(std::hypot(f.walker.x - 12, f.walker.z - 10), 0.6f);
    EXPECT_GT(f.dispatches, 0);
    EXPECT_LT(f.dispatches, smoke_walk_steps);
}

// The target (10, 16) lies inside trigger 77. A current_trigger still at 0 shows the walk halted
// on entering it without calling the dispatcher there.
TEST(SmokeWalkTo, StopsInTheTriggerBeforeTheDispatcherSeesIt) {
    Field f(open_ground());
    smoke_walk_to(f.view(), f.ops, 10, 16, 77);
    EXPECT_EQ(find_trigger(f.walker, f.room), 77);
    EXPECT_EQ(f.current_trigger, 0);  // still armed for the scene
}

// A trigger the dispatcher has already seen under the walker is no arrival:
// held in it, the walk runs out of steps.
TEST(SmokeWalkTo, ATriggerAlreadySeenDoesNotStopIt) {
    WalkRoomBuilder b;
    // The floor is a 0.1-wide square around the arrival point (1, 2), so every step toward z 10 is
    // blocked and the walker stays put.
    b.room_id(3).arrival({1, 0, 2}).square_floor(0.95f, 1.95f, 1.05f, 2.05f, 0);
    b.trigger_triangle({0, 0, 1}, {2, 0, 1}, {1, 0, 3}, 77);
    Field f(b.room());
    ASSERT_EQ(find_trigger(f.walker, f.room), 77);
    f.current_trigger = 77;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { smoke_walk_to(f.view(), f.ops, 1, 10, 77); },
                                                         "Blocked in area 3 at 1.000000, 2.000000"));
    // The dispatcher runs once per step, and every step was used.
    EXPECT_EQ(f.dispatches, smoke_walk_steps);
}

TEST(SmokeWalkTo, FailsWhenBlockedOrWhenASceneRuns) {
    WalkRoomBuilder b;
    b.room_id(3).arrival({1, 0, 2}).square_floor(0.95f, 1.95f, 1.05f, 2.05f, 0);
    Field blocked(b.room());
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { smoke_walk_to(blocked.view(), blocked.ops, 1, 10, 0); },
        "Blocked in area 3 at 1.000000, 2.000000"));
    EXPECT_EQ(blocked.dispatches, smoke_walk_steps);

    Field scene(open_ground());
    // A dispatcher that reports a scene before the target is reached ends the walk with an error.
    scene.ops.run_story_triggers = [] { return true; };
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { smoke_walk_to(scene.view(), scene.ops, 12, 10, 0); }, "Premature room change"));
}

TEST(SmokeTakeGate, LandsInTheRoomOrFails) {
    struct Case {
        const char* name;
        std::int32_t trigger;
        std::int32_t room;
        bool scene_runs;
        std::string error;  // empty: passes
    };
    // Each failing case breaks one condition: the scene must run, the trigger must exist in the
    // room, and the room afterwards must be the one named.
    const Case cases[] = {
        {"through", 77, 17941, true, ""},
        {"wrong room", 77, 17943, true, "Gate transfer failed 77"},
        {"no scene", 77, 17941, false, "Gate transfer failed 77"},
        {"no such trigger", 3999, 17941, true, "Gate transfer failed 3999"},
    };
    for (const Case& c : cases) {
        Field f(open_ground());
        f.current_trigger = 77;  // the gate re-arms a trigger the walker already stood in
        std::int32_t armed_as = -1;
        f.ops.run_story_triggers = [&] {
            armed_as = f.current_trigger;
            if (!c.scene_runs || find_trigger(f.walker, f.room) != 77) return false;
            f.room = open_ground(17941);
            return true;
        };
        if (c.error.empty()) {
            EXPECT_NO_THROW(smoke_take_gate(f.view(), f.ops, c.trigger, c.room)) << c.name;
            // armed_as being 0 shows the step clears current_trigger before dispatching, so the
            // trigger the walker already stood in is seen as new.
            EXPECT_EQ(armed_as, 0) << c.name;
            // The walker lands on the triangle's centroid: x (9 + 11 + 10) / 3 = 10, z (15 + 15 +
            // 17) / 3 = 15.666667.
            EXPECT_NEAR(f.walker.x, 10, 1e-5f);
            EXPECT_NEAR(f.walker.z, 15.666667f, 1e-5f);
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(
                [&] { smoke_take_gate(f.view(), f.ops, c.trigger, c.room); }, c.error))
                << c.name;
        }
    }
}

TEST(SmokeTakeGate, UsesTheFirstTriangleThatHoldsTheWalker) {
    field::Room room = open_ground();
    // Wound the other way, the first triangle of 77 holds no point.
    field::TriggerTriangle wrong = room.trigger_triangles.at(0);
    // The swap reverses the winding, and the x shift of 4 moves its centroid to x 14. The walker
    // ending at x 10 therefore shows this triangle was skipped.
    std::swap(wrong.x1, wrong.x2);
    std::swap(wrong.z1, wrong.z2);
    wrong.x0 += 4;
    wrong.x1 += 4;
    wrong.x2 += 4;
    room.trigger_triangles.insert(room.trigger_triangles.begin(), wrong);
    Field f(room);
    f.ops.run_story_triggers = [&] {
        if (find_trigger(f.walker, f.room) != 77) return false;
        f.room.room_id = 5;
        return true;
    };
    EXPECT_NO_THROW(smoke_take_gate(f.view(), f.ops, 77, 5));
    EXPECT_NEAR(f.walker.x, 10, 1e-5f);
}

TEST(SmokeWallVertex, BlackOpaqueAndSixteenDeeper) {
    // The expected values trace as x 1 + 0.5, y 2 - 1, z 3 + 16 and alpha 255, with the other
    // fields left at Vertex's defaults.
    const field::Vertex v = smoke_wall_vertex({1, 2, 3}, 0.5f, -1);
    field::Vertex expected;
    expected.x = 1.5f;
    expected.y = 1;
    expected.z = 19;
    expected.alpha = 255;
    EXPECT_EQ(v, expected);
}

// The first marker with the id counts; a room without it names the id.
TEST(SmokeFindMarker, TakesTheFirstMarkerWithTheId) {
    field::Room room = open_ground();
    // The first 4760 marker is at x 1, z 2 and the third at x 5, z 6, so the result shows which
    // one was taken.
    room.arrival_markers = {{4760, 1, 0, 2, 0}, {4759, 3, 0, 4, 0}, {4760, 5, 0, 6, 0}};
    const field::ArrivalMarker found = find_marker(room, 4760);
    EXPECT_EQ(found.x, 1);
    EXPECT_EQ(found.z, 2);
    // Erasing index 1 removes the only 4759 marker.
    room.arrival_markers.erase(room.arrival_markers.begin() + 1);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { find_marker(room, 4759); },
                                                         "Missing Scripttf marker 4759"));
}

}  // namespace
