/*
 * Checks the field camera against fixed numbers: ps2_sincos bit for bit, the scalar-first
 * quaternion rotation, and how orient_camera_rig turns two limit quaternions into unit xz
 * directions, a split and a sense. It also checks how clamp_to_camera_limits pulls a look-at point
 * back between those limits. Rigs come from a field::Room through make_camera_rig and are then
 * oriented and updated, in that order, before the height band and zoom are read. room_camera is
 * checked in mode 1, where the eye stays put, and in mode 0, where the eye follows the target.
 * view_angles with view_point fix the yaw and pitch convention that its output feeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/camera_rig.hpp"

namespace {

using platform::Vector3;

// Used as a limit quaternion, this value switches the limits off: orient_camera_rig then reports
// sense 3 with zero directions, and clamp_to_camera_limits leaves every point where it is.
constexpr std::array<float, 4> no_limits = {1, 0, 0, 3.0f};

// Quaternions (scalar first) turning the forward axis (0, 0, 1) about y, so
// that the limit direction is exact: +z, -x, +x.
constexpr std::array<float, 4> facing_plus_z = {1, 0, 0, 0};
// The rotation checked below turns (0, 0, 1) by this quaternion into (-2, 0, 0), of length 2, yet
// the oriented direction is (-1, 0), so the rig's directions come out unit length.
constexpr std::array<float, 4> facing_minus_x = {1, 0, 1, 0};
// With the y part negated the same rotation gives (2, 0, 0), the exact opposite of facing_minus_x,
// which the sense test uses as a pair of opposite limits.
constexpr std::array<float, 4> facing_plus_x = {1, 0, -1, 0};

// Builds a room with both limits off and zoom off (zoom distance 0). fov is in degrees: the zoom
// and focal checks take tan(fov * pi / 360).
field::Room camera_room(std::uint32_t kind, std::uint32_t mode, Vector3 position, float fov = 60) {
    field::Room room;
    room.camera_kind = kind;
    room.camera_mode = mode;
    room.camera_position = {position.x, position.y, position.z};
    room.fov = fov;
    room.camera_params = {0.5f, 900.0f, 0.0f, -1.0f};  // near, far, zoom distance, zoom percentage
    // The chained assignment copies no_limits into both limit quaternions, elements 0 to 3 and 4
    // to 7.
    for (int i = 0; i < 4; ++i) room.camera_limits[i] = room.camera_limits[4 + i] = no_limits[i];
    return room;
}

// Sets the limits directly and orients them without a room, for the tests that read only
// directions, split, sense and clamping.
CameraRig rig_with_limits(const std::array<float, 4>& first, const std::array<float, 4>& second) {
    CameraRig rig;
    rig.first_limit = first;
    rig.second_limit = second;
    orient_camera_rig(rig);
    return rig;
}

// EXPECT_EQ rather than a tolerance, because the values must equal the console's exactly; that is
// why sine of 0 is a small non-zero number and cosine of -pi/2 is exactly 0.
TEST(Ps2Sincos, GivesTheConsoleValuesBitForBit) {
    struct Case {
        float x, sine, cosine;
    };
    for (const Case& c : {Case{0.0f, 0.00048828125f, 0.99999988f}, Case{1.0f, 0.84147102f, 0.54030222f},
                          Case{-1.5707964f, -1.0f, 0.0f}}) {
        const auto [sine, cosine] = ps2_sincos(c.x);
        EXPECT_EQ(sine, c.sine) << "x = " << c.x;
        EXPECT_EQ(cosine, c.cosine) << "x = " << c.x;
    }
}

TEST(CameraRig, RotatesByTheScalarFirstQuaternionAsWritten) {
    // An unnormalised, asymmetric quaternion shows every coefficient in its
    // place; w passes through.
    const std::array<float, 4> q = {1, 2, 3, 4};
    // The results match (w*w - |q|^2) v + 2 (q . v) q - 2 w (q x v). For v = (1, 0, 0) that is -28
    // (1, 0, 0) + 4 (2, 3, 4) - 2 (0, 4, -3) = (-20, 4, 22).
    EXPECT_EQ(rotate_by_quaternion(q, {1, 0, 0, 5}), (std::array<float, 4>{-20, 4, 22, 5}));
    EXPECT_EQ(rotate_by_quaternion(q, {0, 1, 0, 6}), (std::array<float, 4>{20, -10, 20, 6}));
    EXPECT_EQ(rotate_by_quaternion(q, {0, 0, 1, 7}), (std::array<float, 4>{10, 28, 4, 7}));
}

TEST(CameraRig, OrientsLimitDirectionsSplitAndSense) {
    const CameraRig narrow = rig_with_limits(facing_plus_z, facing_minus_x);
    // Here first.x * second.z - first.z * second.x = 0 * 0 - 1 * (-1) = 1, which gives sense 0.
    // Swapping the limits makes it -1 and gives sense 1.
    EXPECT_EQ(narrow.limit_sense, 0);
    EXPECT_EQ(narrow.first_direction, (std::array<float, 2>{0, 1}));
    EXPECT_EQ(narrow.second_direction, (std::array<float, 2>{-1, 0}));
    // For these two directions the split is -((0, 1) + (-1, 0)) / sqrt(2), the unit vector
    // opposite their bisector.
    EXPECT_FLOAT_EQ(narrow.split[0], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(narrow.split[1], -std::sqrt(0.5f));

    EXPECT_EQ(rig_with_limits(facing_minus_x, facing_plus_z).limit_sense, 1);
    // Opposite limits: the cross product is 0, which counts as wide.
    EXPECT_EQ(rig_with_limits(facing_plus_x, facing_minus_x).limit_sense, 1);

    const CameraRig none = rig_with_limits(no_limits, facing_plus_z);
    EXPECT_EQ(none.limit_sense, 3);
    EXPECT_EQ(none.first_direction, (std::array<float, 2>{0, 0}));
}

TEST(CameraRig, ClampsTheLookAtPointIntoTheWedge) {
    struct Case {
        const char* what;
        bool wide;
        float dx, dz;
        int moved;
        float x, z;
    };
    // Narrow: allowed is dx <= 0 and dz >= 0 (between +z and -x). Wide: A and
    // B swapped, so the allowed side of each limit is the other one.
    const Case cases[] = {
        {"narrow, inside", false, -1, 2, 0, -1, 2},
        {"narrow, outside the first only: onto +z", false, 1, 2, 1, 0, 2},
        {"narrow, outside the second only: onto -x", false, -2, -1, 1, -2, 0},
        {"narrow, outside both, nearer the second", false, 1, -3, 1, 1, 0},
        {"narrow, outside both, nearer the first", false, 3, -1, 1, 0, -1},
        {"wide, inside", true, 1, -1, 0, 1, -1},
        {"wide, outside the second only: stays", true, -1, -1, 0, -1, -1},
        {"wide, outside the first only: stays", true, 1, 1, 0, 1, 1},
        {"wide, outside both, nearer the second", true, -1, 2, 1, 0, 2},
        {"wide, outside both, nearer the first", true, -2, 1, 1, -2, 0},
    };
    // The eye is off the origin so that clamping has to work on offsets from the eye. look.y is 5
    // and stays 5 in every case: only x and z are clamped.
    const Vector3 eye{10, 20, 30};
    for (const Case& c : cases) {
        const CameraRig rig = c.wide ? rig_with_limits(facing_minus_x, facing_plus_z)
                                     : rig_with_limits(facing_plus_z, facing_minus_x);
        Vector3 look{eye.x + c.dx, 5, eye.z + c.dz};
        // The result is 1 when the point moved and 0 when it stayed. Each moved case zeroes
        // exactly one offset, so the point lands on one limit's line and keeps its other offset;
        // for example narrow (1, -3) becomes (1, 0).
        EXPECT_EQ(clamp_to_camera_limits(rig, look, eye), c.moved) << c.what;
        EXPECT_EQ(look, (Vector3{eye.x + c.x, 5, eye.z + c.z})) << c.what;
    }
    const CameraRig none = rig_with_limits(no_limits, facing_plus_z);
    Vector3 look{eye.x + 50, 0, eye.z - 50};
    EXPECT_EQ(clamp_to_camera_limits(none, look, eye), 0);
    EXPECT_EQ(look, (Vector3{eye.x + 50, 0, eye.z - 50}));
}

TEST(CameraRig, HeightBandsFollowTheHorizontalDistance) {
    struct Case {
        std::uint32_t kind;
        float h;       // horizontal distance from the eye
        float change;  // of look.y after the kind's raise
    };
    // The changes behave as corner values with straight lines between them. Kind 1 at distance 2
    // lies half way from 1 (0) to 3 (-0.7), giving -0.35; at 12 it is 0.4 of the way from 10
    // (-0.7) to 15 (0.15), giving -0.36. Kind 2 at 10 is half way from 5 (0) to 15 (-4.5), giving
    // -2.25.
    const Case cases[] = {
        {1, 0, 0.15f},   {1, 0.5f, 0},   {1, 1, 0},      {1, 2, -0.35f}, {1, 3, -0.7f}, {1, 10, -0.7f},
        {1, 12, -0.36f}, {1, 15, 0.15f}, {1, 20, 0.15f}, {2, 0, -4.5f},  {2, 4, 0},     {2, 5, 0},
        {2, 10, -2.25f}, {2, 15, -4.5f}, {2, 30, -4.5f}, {0, 0, 0},      {0, 12, 0},
    };
    for (const Case& c : cases) {
        const field::Room room = camera_room(c.kind, 1, {0, 10, 0});
        // With the target on the x axis, c.h is exactly the horizontal distance from the eye; mode
        // 1 keeps the eye at the room position, as checked below.
        CameraRig rig = make_camera_rig(room, {c.h, 0, 0});
        orient_camera_rig(rig);
        update_camera_rig(rig);
        const float raise = c.kind == 1 ? 1.4f : c.kind == 2 ? 7.0f : 0.0f;
        EXPECT_NEAR(rig.look.y, raise + c.change, 1e-5f) << "kind " << c.kind << ", distance " << c.h;
        EXPECT_EQ(rig.eye, (Vector3{0, 10, 0}));
    }
}

TEST(CameraRig, ZoomWidensTheViewBeyondTheZoomDistance) {
    // Tangent of half the 60-degree field of view, which is what the rig keeps when zoom has no
    // effect.
    const float t = std::tan(60.0f * std::numbers::pi_v<float> / 360.0f);
    struct Case {
        const char* what;
        std::uint32_t kind;
        float distance, percentage, eye_to_look;
        float tangent, kept_distance, kept_percentage;
    };
    // A distance or percentage of -1 picks the kind's default (10 and 50 for kind 1, 100 and 50
    // for kinds 0 and 2), and the rig stores that default back. Nearer than the zoom distance the
    // tangent stays t; at three times that distance it is t/2 with percentage 50 and t/3 with
    // percentage 0. A distance of 0 keeps t even at 300.
    const Case cases[] = {
        {"no zoom", 1, 0, -1, 300, t, 0, -1},
        {"kind 1 default, closer than 10", 1, -1, -1, 5, t, 10, 50},
        {"kind 1 default at 30", 1, -1, -1, 30, t / 2, 10, 50},
        {"kind 2 default, closer than 100", 2, -1, -1, 30, t, 100, 50},
        {"kind 2 default at 300", 2, -1, -1, 300, t / 2, 100, 50},
        {"kind 0 default at 300", 0, -1, -1, 300, t / 2, 100, 50},
        {"given distance and share", 1, 20, 0, 60, t / 3, 20, 0},
    };
    const float raise[] = {0, 1.4f, 7.0f};
    for (const Case& c : cases) {
        field::Room room = camera_room(c.kind, 1, {0, raise[c.kind], 0});
        room.camera_params[2] = c.distance;
        room.camera_params[3] = c.percentage;
        // The target sits straight ahead along -z at the chosen distance.
        CameraRig rig = make_camera_rig(room, {0, 0, -c.eye_to_look});
        orient_camera_rig(rig);
        update_camera_rig(rig);
        EXPECT_NEAR(rig.tangent, c.tangent, 1e-6f) << c.what;
        EXPECT_EQ(rig.zoom_distance, c.kept_distance) << c.what;
        EXPECT_EQ(rig.zoom_percentage, c.kept_percentage) << c.what;
    }
}

TEST(CameraRig, NearIsAtMostOneAndFarPassesThrough) {
    // camera_params[0] is near: 2.5 comes out as 1, while 0.25 passes unchanged. far is taken from
    // camera_params[1].
    for (const auto& [near, expected] : {std::pair{2.5f, 1.0f}, std::pair{0.25f, 0.25f}}) {
        field::Room room = camera_room(1, 1, {0, 10, 0});
        room.camera_params[0] = near;
        const FieldCamera camera = room_camera(room, {0, 0, -5});
        EXPECT_EQ(camera.near, expected);
        EXPECT_EQ(camera.far, 900.0f);
    }
}

TEST(CameraRig, FixedCameraLooksAtTheRaisedTarget) {
    // Kind 1, 3 units away horizontally: look.y = 1.4 - 0.7.
    const field::Room room = camera_room(1, 1, {0, 10, 0}, 90);
    const FieldCamera camera = room_camera(room, {3, 0, 0});
    EXPECT_EQ(camera.eye, (Vector3{0, 10, 0}));
    // Yaw is atan2 of the x offset and the negated z offset from eye to look-at point, here (3,
    // 0), a quarter turn. Pitch is atan2 of the height difference over the horizontal distance:
    // 0.7 - 10 over 3.
    EXPECT_FLOAT_EQ(camera.yaw, std::atan2(3.0f, 0.0f));
    EXPECT_NEAR(camera.pitch, std::atan2(0.7f - 10.0f, 3.0f), 1e-6f);
    EXPECT_NEAR(camera.focal, 256.0f, 1e-3f);  // tan(45 degrees) = 1
}

TEST(CameraRig, FollowModeOffsetsTheEyeFromTheTarget) {
    struct Case {
        std::uint32_t kind;
        float raise;
    };
    for (const Case& c : {Case{1, 1.5f}, Case{2, 7.0f}, Case{0, 7.0f}}) {
        // In mode 0 the room position is an offset from the target, so the eye is (1, 1, 1) + (6,
        // 2, 8) = (7, 3, 9).
        field::Room room = camera_room(c.kind, 0, {6, 2, 8}, 50);
        room.camera_limits = {1, 0, 0, 0, 1, 0, 1, 0};  // limits and zoom are not used when following
        room.camera_params[2] = 10;
        const Vector3 target{1, 1, 1};
        const FieldCamera camera = room_camera(room, target);
        EXPECT_EQ(camera.eye, (Vector3{7, 3, 9})) << "kind " << c.kind;
        // The offsets to the target are -6 in x and -8 in z, so yaw is atan2(-6, 8) and the
        // horizontal distance is 10.
        EXPECT_FLOAT_EQ(camera.yaw, std::atan2(-6.0f, 8.0f)) << "kind " << c.kind;
        // In follow mode the target is raised by 1.5 for kind 1 and 7 otherwise, with no height
        // band; kind 0 gets 7 here where mode 1 gives it 0.
        EXPECT_FLOAT_EQ(camera.pitch, std::atan2(1 + c.raise - 3, 10.0f)) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(camera.focal, 256.0f / std::tan(50.0f * std::numbers::pi_v<float> / 360.0f));
        // camera_yaw_for must give the same yaw that room_camera computes.
        EXPECT_EQ(camera_yaw_for(room, target), camera.yaw);
    }
}

TEST(FieldCamera, ViewingConventionLooksAlongMinusZ) {
    FieldCamera camera;
    camera.eye = {1, 2, 3};
    // The offset is (1, 2, -2): at zero yaw and pitch, right is x, up is y and depth is -z.
    const ViewPoint p = view_point(view_angles(camera), camera.eye, {2, 4, 1});
    EXPECT_EQ(p.right, 1);
    EXPECT_EQ(p.up, 2);
    EXPECT_EQ(p.depth, 2);
    // A quarter turn of yaw looks along +x; pitching up lifts the far point.
    camera.yaw = std::numbers::pi_v<float> / 2;
    camera.pitch = 0.5f;
    // After the quarter turn the point 4 along +x lies straight ahead, so right is 0. Pitch 0.5
    // splits the 4 into depth 4 cos 0.5 and up -4 sin 0.5.
    const ViewPoint q = view_point(view_angles(camera), {0, 0, 0}, {4, 0, 0});
    EXPECT_NEAR(q.right, 0, 1e-6f);
    EXPECT_NEAR(q.up, -4 * std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(q.depth, 4 * std::cos(0.5f), 1e-6f);
}

}  // namespace
