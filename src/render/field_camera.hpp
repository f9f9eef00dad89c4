#pragma once

#include <cmath>

#include "platform/math.hpp"

// The camera of one field frame and the one viewing convention that the CPU
// rasteriser, the overlay outlines and the graphics-card path all share: yaw 0
// and pitch 0 look along -z with +x to the right and +y up.
struct FieldCamera {
    platform::Vector3 eye;
    float yaw = 0;    // radians
    float pitch = 0;  // radians, positive looks up
    float focal = 0;  // in 1/384 of the view height
    float near = 0;
    float far = 0;

    bool operator==(const FieldCamera&) const = default;
};

// Sines and cosines of a camera's yaw and pitch, taken once per frame.
struct ViewAngles {
    float cos_yaw = 1;
    float sin_yaw = 0;
    float cos_pitch = 1;
    float sin_pitch = 0;
};

inline ViewAngles view_angles(const FieldCamera& camera) {
    return {std::cos(camera.yaw), std::sin(camera.yaw), std::cos(camera.pitch), std::sin(camera.pitch)};
}

// A point in view space: to the right, up, and depth along the view direction.
struct ViewPoint {
    float right = 0;
    float up = 0;
    float depth = 0;
};

inline ViewPoint view_point(const ViewAngles& angles, const platform::Vector3& eye,
                            const platform::Vector3& p) {
    const float dx = p.x - eye.x;
    const float dy = p.y - eye.y;
    const float dz = p.z - eye.z;
    const float right = angles.cos_yaw * dx + angles.sin_yaw * dz;
    const float forward = angles.sin_yaw * dx - angles.cos_yaw * dz;
    return {right, angles.cos_pitch * dy - angles.sin_pitch * forward,
            angles.sin_pitch * dy + angles.cos_pitch * forward};
}
