#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "field/room.hpp"
#include "platform/math.hpp"
#include "render/field_camera.hpp"

// The room camera: a fixed camera that turns to look at the player (zooming
// with distance, changing its look height with the horizontal distance and
// keeping its view inside a wedge of allowed directions), or a camera that
// follows the player at a fixed offset. A rig is built from zero for every
// computation; nothing carries over between frames.
struct CameraRig {
    std::int32_t kind = 0;         // 0, 1 or 2
    std::int32_t mode = 0;         // 0 follow, 1 fixed position
    std::int32_t limit_sense = 0;  // 0 narrow wedge, 1 wide wedge, 3 no limits
    platform::Vector3 position;    // mode 1: the camera; mode 0: the eye's offset from the target
    float fov = 0;                 // degrees
    float near = 0;
    float far = 0;
    std::array<float, 4> first_limit{};  // quaternions, scalar part first
    std::array<float, 4> second_limit{};
    std::array<float, 2> first_direction{};  // unit (x, z)
    std::array<float, 2> second_direction{};
    std::array<float, 2> split{};  // decides which limit is nearer
    float zoom_distance = 0;       // -1 = the kind's default, 0 = no zoom
    float zoom_percentage = 0;     // -1 = the default
    platform::Vector3 target;
    platform::Vector3 eye;
    platform::Vector3 look;
    float near_out = 0;
    float far_out = 0;
    float tangent = 0;  // of half the (zoomed) field of view
    std::array<float, 4> forward_axis{0, 0, 1, 1};
};

// A fresh rig holding the room's camera block and the target.
CameraRig make_camera_rig(const field::Room& room, const platform::Vector3& target);

void orient_camera_rig(CameraRig& rig);
void update_camera_rig(CameraRig& rig);

// Keeps the look-at point inside the wedge of allowed directions seen from
// the eye; 1 when it moved the point.
std::int32_t clamp_to_camera_limits(const CameraRig& rig, platform::Vector3& look,
                                    const platform::Vector3& eye);

// Rotates (x, y, z, w) by the quaternion q = (scalar, x, y, z); w is kept.
std::array<float, 4> rotate_by_quaternion(const std::array<float, 4>& q, const std::array<float, 4>& v);

FieldCamera room_camera(const field::Room& room, const platform::Vector3& target);

// A camera at `eye` turned to face `look`.
FieldCamera camera_looking_at(const platform::Vector3& eye, const platform::Vector3& look, float focal,
                              float near, float far);
float camera_yaw_for(const field::Room& room, const platform::Vector3& target);

// The console's single-precision sine series: sine first, then cosine. Valid
// for arguments in [-pi, pi]; there is no range reduction.
std::pair<float, float> ps2_sincos(float x);
