/*
 * Tests dialogue_camera_shot, which picks the camera for a dialogue frame from the room, the
 * walker, an optional event record and a follow flag. The possible cameras are a shot row chosen
 * by room id and message, a shot from behind the speaker's arrival marker, the room's own camera,
 * or an orbit around the walker that pulls in before walls. Helpers build a room whose one arrival
 * marker stands at `speaker`, placed actors, a walker and a record carrying presentation words 9
 * to 13. The orbit distance lives in a float passed by reference, so each call reads and may
 * update it; the renderer overload keeps it in the renderer's camera_distance instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "render/camera_rig.hpp"
#include "render/dialogue_shot.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"

namespace {

using platform::Vector3;

// A float pi, so that yaw comparisons wrap by the same 2 pi the camera works in.
constexpr float pi = std::numbers::pi_v<float>;

// The speaker stands at (1, 1.5, 3); the player at (0.5, 2, -1).
constexpr Vector3 speaker{1.0f, 1.5f, 3.0f};

// Builds a room with one arrival marker, numbered `marker_id`, at the speaker's position and
// facing `marker_yaw`. The cases pass word 10 of the record as that number, so the record names a
// marker the room has.
field::Room shot_room(std::uint32_t id, std::uint32_t marker_id,
                      std::vector<field::InteractionPoint> placed = {}, float marker_yaw = 0) {
    field::Room room;
    room.room_id = id;
    // Marker fields in order: id, x, y, z, yaw.
    room.arrival_markers.push_back({marker_id, speaker.x, speaker.y, speaker.z, marker_yaw});
    room.placements = std::move(placed);
    // A room camera that stays put, so that a fall-through to it is plain.
    room.camera_kind = 0;
    room.camera_mode = 1;
    room.camera_position = {10, 20, 30};
    room.fov = 60;
    room.camera_params = {0.5f, 900.0f, 0.0f, -1.0f};
    room.camera_limits = {1, 0, 0, 3, 1, 0, 0, 3};
    return room;
}

// The first argument is stored as the point's id, and several points may share one, as the two of
// kind 9 in `three` do.
field::InteractionPoint placed_at(std::uint32_t kind, float x, float y, float z) {
    field::InteractionPoint p;
    p.id = kind;
    p.position = {x, y, z};
    return p;
}

// Sets position only; the orbit tests set camera_yaw, camera_pitch and camera_distance themselves.
Walker walker_at(float x, float y, float z) {
    Walker w;
    w.x = x;
    w.y = y;
    w.z = z;
    return w;
}

// Fills the message id and presentation words 9 to 13; every other word keeps EventRecord's
// default.
EventRecord dialogue(std::int32_t message, std::int32_t w9, std::int32_t w10, std::int32_t w11,
                     std::int32_t w12 = 0, std::int32_t w13 = 0) {
    EventRecord r;
    r.message_id = message;
    r.presentation[9] = w9;
    r.presentation[10] = w10;
    r.presentation[11] = w11;
    r.presentation[12] = w12;
    r.presentation[13] = w13;
    return r;
}

// Focal is compared relative to its size, e.g. 370 allows 3.7e-4. Every shot checked here must
// give far = 1e7 and exactly the expected near.
void expect_camera(const FieldCamera& got, Vector3 eye, float yaw, float pitch, float focal, float near,
                   float tolerance = 1e-5f) {
    EXPECT_NEAR(got.eye.x, eye.x, tolerance);
    EXPECT_NEAR(got.eye.y, eye.y, tolerance);
    EXPECT_NEAR(got.eye.z, eye.z, tolerance);
    // std::remainder folds the difference into [-pi, pi], so yaws of pi and -pi compare as equal,
    // as the marker case expecting -pi needs.
    EXPECT_NEAR(std::remainder(got.yaw - yaw, 2 * pi), 0, tolerance) << got.yaw << " against " << yaw;
    EXPECT_NEAR(got.pitch, pitch, tolerance);
    EXPECT_NEAR(got.focal, focal, focal * 1e-6f);
    EXPECT_FLOAT_EQ(got.near, near);
    EXPECT_FLOAT_EQ(got.far, 1e7f);
}

// Eyes, looks and angles worked out by hand from the shot rows (the angles
// in double precision), one row per room family.
TEST(DialogueCameraShot, RoomShotsFrameTheSpeakerByRoomAndMessage) {
    // Kind 4 at (4, 0, 4) and two of kind 9; the pair shot and the word 11 = 73 case both read
    // from this list.
    const std::vector<field::InteractionPoint> three = {placed_at(4, 4, 0, 4), placed_at(9, 3, 0.5f, -2),
                                                        placed_at(9, 8, 0, 8)};
    struct Case {
        const char* name;
        std::uint32_t room;
        EventRecord record;
        std::vector<field::InteractionPoint> placed;
        Vector3 eye;
        float yaw;
        float pitch;
        float focal;
    };
    // The three cases whose eye is the speaker share one yaw and pitch (-0.124355, 0.334265),
    // while focal still varies by room and by word 11.
    const Case cases[] = {
        {"last actor close-up",
         17823,
         dialogue(1820, 1, 7, 71),
         {placed_at(1, 1, 0, 2)},
         {1.56f, 1.5f, 3.65f},
         -0.327195f,
         -0.102938f,
         370},
        {"outside the scene's messages",
         17823,
         dialogue(1700, 1, 7, 71),
         {},
         speaker,
         -0.124355f,
         0.334265f,
         370},
        {"marker row",
         17767,
         dialogue(1000, 1, 49, 0),
         {},
         {0.65f, 1.85f, 0.25f},
         -0.318702f,
         0.048168f,
         345},
        {"raised marker", 17733, dialogue(1400, 1, 4763, 0), {}, {1, 2.05f, 6.2f}, 0.053065f, 0.218644f, 345},
        {"market rest of the block",
         17775,
         dialogue(1300, 1, 7, 0),
         {},
         {-29, 2.4f, 40.5f},
         0.644691f,
         0.011899f,
         365},
        {"marker height only",
         17939,
         dialogue(1020, 1, 7, 0),
         {},
         {-1.65f, 1.5f, 6.6f},
         -0.547284f,
         -0.124771f,
         440},
        {"dock actor",
         17535,
         dialogue(400, 1, 7, 0),
         {placed_at(5, 9, 9, 9), placed_at(2, 2, 0, 1)},
         {3.08f, 1.46f, -0.08f},
         -2.356194f,
         -0.117310f,
         355},
        {"pair of speakers",
         17941,
         dialogue(1000, 1, 4756, 0, 0, 3),
         three,
         {-0.05f, 3.45f, -1},
         1.253972f,
         -0.487074f,
         330},
        {"first actor, word 11 = 73",
         17607,
         dialogue(1000, 1, 7, 73),
         three,
         {-0.82f, 1.12f, -0.78f},
         2.352028f,
         -0.055920f,
         345},
        {"moved marker",
         17571,
         dialogue(1680, 1, 4763, 0),
         {},
         {-0.95f, 1.5f, 3.6f},
         -0.966144f,
         0.164135f,
         700},
        {"town without rows", 5, dialogue(1000, 1, 7, 0), {}, speaker, -0.124355f, 0.334265f, 700},
        {"focal from word 11", 18855, dialogue(1000, 1, 7, 512), {}, speaker, -0.124355f, 0.334265f, 512},
        {"between player and last actor",
         17671,
         dialogue(1000, 1, 4758, 0),
         {placed_at(1, 2, 0, 2)},
         {1, 1.74f, 1.45f},
         0.257324f,
         -0.591591f,
         287},
    };
    // Starting `smoothed` at 44 with a nonzero dt means any change a shot made to the orbit
    // distance would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const field::Room room =
            shot_room(c.room, static_cast<std::uint32_t>(c.record.presentation[10]), c.placed);
        float smoothed = 44;
        const FieldCamera got =
            dialogue_camera_shot(smoothed, false, room, walker_at(0.5f, 2, -1), &c.record, 1.0f / 30);
        expect_camera(got, c.eye, c.yaw, c.pitch, c.focal, 0.1f);
        EXPECT_EQ(smoothed, 44) << "a shot leaves the orbit distance";
    }
}

// A missing dock actor raises its own message. The other rooms index past the placed list and
// raise the standard library's out-of-range message.
TEST(DialogueCameraShot, ShotsNamingMissingActorsFail) {
    struct Case {
        std::uint32_t room;
        EventRecord record;
        std::vector<field::InteractionPoint> placed;
        std::string error;
    };
    const Case cases[] = {
        {17535, dialogue(500, 1, 7, 228), {placed_at(5, 0, 0, 0)}, "Missing dock actor"},
        {17823, dialogue(1820, 1, 7, 71), {}, "invalid vector subscript"},
        {17607, dialogue(1000, 1, 7, 0), {}, "invalid vector subscript"},
        {17515, dialogue(1000, 1, 7, 0), {}, "invalid vector subscript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const field::Room room = shot_room(c.room, 7, c.placed);
        float smoothed = 44;
        // Matched by message text, so both the shot's own error and a library one are accepted.
        EXPECT_TRUE(test_support::raises_by_message(
            [&] { dialogue_camera_shot(smoothed, false, room, walker_at(0, 0, 0), &c.record, 0); }, c.error));
    }
}

// The pair shot needs two placed actors; with one the room's other row
// applies and nothing fails.
TEST(DialogueCameraShot, PairShotWithOneActorTakesTheRoomsOtherRow) {
    const field::Room room = shot_room(17941, 4756, {placed_at(1, 5, 0, 5)});
    const EventRecord record = dialogue(1000, 1, 4756, 0, 0, 3);
    float smoothed = 44;
    const FieldCamera got = dialogue_camera_shot(smoothed, false, room, walker_at(0.5f, 2, -1), &record, 0);
    EXPECT_EQ(got.eye, speaker);
    EXPECT_FLOAT_EQ(got.focal, 365);
}

// The eye is moved back from the marker along its yaw. At yaw 0 only z changes (3 to 1.2637) and
// the camera yaw is -pi. At pi/2 only x and y change, and the camera yaw is pi/2. The far case's
// focal is one hundredth of the near case's.
TEST(DialogueCameraShot, MarkerShotLooksFromBehindTheSpeakerMarker) {
    struct Case {
        const char* name;
        float marker_yaw;
        EventRecord record;
        Vector3 eye;
        float yaw;
        float pitch;
        float focal;
    };
    const Case cases[] = {
        {"near",
         0,
         dialogue(1000, 1, 7, 20, 100, 50),
         {1, 1.5650482f, 1.2637f},
         -pi,
         -0.1317663f,
         711.10627f},
        {"far, zoom below 1",
         pi / 2,
         dialogue(1000, 1, 7, 284, 0, 50),
         {-1.46903f, 0.4111f, 3},
         pi / 2,
         0.2178727f,
         7.1110627f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const field::Room room = shot_room(101, 7, {}, c.marker_yaw);
        float smoothed = 44;
        // The walker is at the origin; the marker alone fixes the eye here.
        const FieldCamera got = dialogue_camera_shot(smoothed, false, room, walker_at(0, 0, 0), &c.record, 0);
        // The console's sine series is good to about 4e-4 near 0 and pi.
        expect_camera(got, c.eye, c.yaw, c.pitch, c.focal, 0.3f, 2e-3f);
    }
}

// Which camera a frame gets, from the record and the follow flag.
TEST(DialogueCameraShot, FallsThroughToTheRoomCameraOrTheOrbit) {
    const Walker walker = walker_at(0.5f, 2, -1);
    // Worked out once, since the room camera does not depend on the room id in these rooms.
    const FieldCamera room_view = room_camera(shot_room(101, 7), {walker.x, walker.y, walker.z});
    // An orbit is recognised by its focal of 280, a marker shot by near 0.3 with any other focal.
    enum Expect { room_camera_view, orbit_view, marker_view };
    struct Case {
        const char* name;
        std::uint32_t room;
        std::optional<EventRecord> record;
        bool follow;
        Expect expect;
    };
    const Case cases[] = {
        {"town, speaker not among the markers", 17823, dialogue(1820, 1, 99, 20), true, room_camera_view},
        {"town, speaker missing, no follow", 17823, dialogue(1820, 1, 99, 20), false, orbit_view},
        {"town, no shot asked, marker variant ignored", 17823, dialogue(1820, 0, 7, 20), true,
         room_camera_view},
        {"field room, word 11 = 20", 101, dialogue(1000, 1, 7, 20), false, marker_view},
        {"field room, word 11 = 284", 101, dialogue(1000, 1, 7, 284), false, marker_view},
        {"field room, other variant", 101, dialogue(1000, 1, 7, 21), true, room_camera_view},
        {"field room, no shot asked", 101, dialogue(1000, 0, 7, 20), false, orbit_view},
        {"no record", 17823, std::nullopt, false, orbit_view},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::Room room = shot_room(c.room, 7);
        float smoothed = 44;
        const FieldCamera got =
            dialogue_camera_shot(smoothed, c.follow, room, walker, c.record ? &*c.record : nullptr, 0);
        switch (c.expect) {
            case room_camera_view:
                EXPECT_EQ(got, room_view);
                break;
            case orbit_view:
                EXPECT_FLOAT_EQ(got.focal, 280);
                break;
            case marker_view:
                EXPECT_FLOAT_EQ(got.near, 0.3f);
                EXPECT_NE(got.focal, 280);
                break;
        }
    }
}

// A wall square across the view ray at depth `depth` in front of the orbit
// origin (0, 4.5, 0) looking along +z, wound either way.
field::Triangle wall_at(float depth, bool reversed) {
    // A triangle in the plane z = depth; at y = 4.5 it spans x from about -5.2 to 5.2, so it
    // crosses the ray through x = 0. Swapping two corners reverses the winding, so both faces are
    // tried.
    field::Triangle t;
    t.v[0] = {-10, -10, depth};
    t.v[1] = {10, -10, depth};
    t.v[2] = {0, 20, depth};
    if (reversed) std::swap(t.v[1], t.v[2]);
    return t;
}

TEST(DialogueCameraShot, OrbitCameraPullsInBeforeWallsButNotCloserThan13) {
    struct Case {
        const char* name;
        std::vector<field::Triangle> world;
        float smoothed;
        float dt;
        float expect_smoothed;
        float expect_near;
    };
    // Share of the gap to the wanted 44 closed in dt = 1 at a rate of 7 per second: from 10 the
    // gap is 34, giving 10 + 34 f.
    const float f = 1.0f - std::exp(-7.0f);
    // A wall sets the distance at once, even with dt = 0, to 1 before the wall (5 gives 4) but no
    // less than 0.05. Walls behind the origin or nearer than 0.05 are ignored.
    const Case cases[] = {
        {"wall 5 ahead", {wall_at(5, false)}, 44, 1.0f / 30, 4, 9},
        {"wall 5 ahead, wound the other way", {wall_at(5, true)}, 44, 1.0f / 30, 4, 9},
        {"nearest of two walls", {wall_at(30, false), wall_at(5, true)}, 44, 1.0f / 30, 4, 9},
        {"wall at 0.5 keeps 0.05", {wall_at(0.5f, false)}, 44, 0, 0.05f, 12.95f},
        {"wall behind the origin", {wall_at(-5, false)}, 20, 0, 20, 0.3f},
        {"wall closer than 0.05", {wall_at(0.04f, false)}, 20, 0, 20, 0.3f},
        {"dt = 0 holds the distance", {}, 20, 0, 20, 0.3f},
        {"eases out toward the wanted distance", {}, 10, 1, 10 + f * 34, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::Room room = shot_room(101, 7);
        room.world = c.world;
        Walker walker = walker_at(0, 0, 0);
        // Walker yaw pi looks along +z; the camera that looks back at the origin from there has
        // yaw 0.
        walker.camera_yaw = pi;  // looks along +z
        walker.camera_pitch = 0;
        walker.camera_distance = 44;
        float smoothed = c.smoothed;
        const FieldCamera got = dialogue_camera_shot(smoothed, false, room, walker, nullptr, c.dt);
        EXPECT_NEAR(smoothed, c.expect_smoothed, 1e-4f);
        // The eye stays at least 13 out, and near grows by the difference: eye at 13 with near 9
        // puts the near plane at z = 4, the pulled-in distance, in front of the wall at 5.
        const float used = std::max(c.expect_smoothed, 13.0f);
        EXPECT_NEAR(got.eye.z, used, 1e-4f);
        EXPECT_NEAR(got.eye.y, 4.5f, 1e-5f);
        EXPECT_NEAR(got.near, c.expect_near, 1e-4f);
        EXPECT_FLOAT_EQ(got.focal, 280);
        EXPECT_NEAR(got.yaw, 0, 1e-6f);
    }
}

// On the renderer: its follow flag chooses the room camera, and the orbit
// keeps its smoothed distance there.
TEST(DialogueCameraShot, RunsOnTheRenderersCameraState) {
    test_support::FrameFixture f;
    FrameRenderer& r = *f.renderer;
    field::Room room = shot_room(101, 7);
    room.world = {wall_at(5, false)};
    Walker walker = walker_at(0, 0, 0);
    walker.camera_yaw = pi;
    walker.camera_pitch = 0;
    walker.camera_distance = 44;
    // With follow set, the room camera is used and the stored distance stays 44.
    r.camera_follow = 1;
    EXPECT_EQ(dialogue_camera_shot(r, room, walker, nullptr, 0), room_camera(room, {0, 0, 0}));
    EXPECT_EQ(r.camera_distance, 44);
    // Without follow the orbit runs and the wall pulls the renderer's distance to 4 with near 9,
    // even at dt = 0.
    r.camera_follow = 0;
    EXPECT_FLOAT_EQ(dialogue_camera_shot(r, room, walker, nullptr, 0).near, 9);
    EXPECT_EQ(r.camera_distance, 4);
}

}  // namespace
