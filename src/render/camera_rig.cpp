/*
 * Builds the room camera from a room's camera block. make_camera_rig copies the block into a fresh
 * rig, and orient_camera_rig turns the two limit quaternions into the wedge's edge directions.
 * update_camera_rig then places the eye and look-at point; for a fixed camera it clamps the look
 * into the wedge, narrows the view by zoom and shifts the look height. room_camera runs these
 * three in that order and turns the rig into a FieldCamera, the rig being the only state they
 * share. ps2_sincos reproduces the console's sine series.
 */
#include "render/camera_rig.hpp"

#include <cmath>
#include <numbers>

namespace {

using platform::Vector3;

constexpr float pi = std::numbers::pi_v<float>;

// Unit (x, z) of a vector; a zero vector stays zero.
std::array<float, 2> unit_xz(float x, float z) {
    const float length = std::sqrt(x * x + z * z);
    // A zero length returns (0, 0) rather than dividing by zero; project_onto then puts the look
    // point's x and z on the eye's.
    if (length == 0) return {0, 0};
    return {x / length, z / length};
}

std::array<float, 2> limit_direction(const CameraRig& rig, const std::array<float, 4>& orientation) {
    // The limit quaternion turns the forward axis (0, 0, 1); only the horizontal part is kept and
    // normalised, so a limit's tilt changes nothing but its heading.
    const std::array<float, 4> turned = rotate_by_quaternion(orientation, rig.forward_axis);
    return unit_xz(turned[0], turned[2]);
}

// Moves the look-at point onto the line from the eye along direction n.
void project_onto(const std::array<float, 2>& direction, Vector3& look, const Vector3& eye, float dx,
                  float dz) {
    const std::array<float, 2> n = unit_xz(direction[0], direction[1]);
    // k is the signed length of the eye-to-look offset along n, so the look point lands at its
    // foot on the line through the eye; its height is untouched, and a negative k puts it on the
    // far side of the eye from n.
    const float k = n[0] * dx + n[1] * dz;
    look.x = eye.x + n[0] * k;
    look.z = eye.z + n[1] * k;
}

void apply_zoom(CameraRig& rig) {
    // A zoom distance of 0 keeps the plain half-angle tangent, and the kind defaults below are
    // then never applied.
    if (rig.zoom_distance == 0) {
        rig.tangent = std::tan(rig.fov * pi / 180.0f * 0.5f);
        return;
    }
    if (rig.kind >= 0 && rig.kind <= 2) {
        // -1 picks the kind's defaults: distance 10 for kind 1, 100 for kinds 0 and 2, and 50 per
        // cent.
        if (rig.zoom_distance == -1) rig.zoom_distance = rig.kind == 1 ? 10.0f : 100.0f;
        if (rig.zoom_percentage == -1) rig.zoom_percentage = 50.0f;
    }
    const float d = rig.zoom_distance;
    const float t = std::tan(rig.fov * pi / 180.0f * 0.5f);
    const float dx = rig.eye.x - rig.look.x;
    const float dy = rig.eye.y - rig.look.y;
    const float dz = rig.eye.z - rig.look.z;
    const float dist_squared = dx * dx + dy * dy + dz * dz;
    // A look point closer than the zoom distance gets no zoom.
    if (d * d > dist_squared) {
        rig.tangent = t;
        return;
    }
    // The growth beyond the zoom distance is single precision; the rest of
    // the denominator double, rounded once before the division.
    const float growth = std::sqrt(dist_squared) - d;
    const auto denominator = static_cast<float>(
        static_cast<double>(d) +
        static_cast<double>(growth) * (100.0 - static_cast<double>(rig.zoom_percentage)) / 100.0);
    // Beyond it the view narrows: fov 60 (t about 0.577), d 10, a look point 30 away and 50 per
    // cent give denominator 10 + 20 * 0.5 = 20 and tangent about 0.289. At 100 per cent the
    // denominator stays d and nothing zooms; at 0 the tangent falls as d over the distance.
    rig.tangent = d * t / denominator;
}

// The look height follows the horizontal distance from the eye in bands that
// join without steps.
double height_band_change(std::int32_t kind, float h_squared) {
    const double h2 = h_squared;
    if (kind == 1) {
        // Kind 1 by horizontal distance h: from h 1 to 3 the change falls linearly from 0 to -0.7,
        // holds -0.7 to h 10, then climbs to +0.15 at h 15, each band meeting the next at its
        // edge; an h of exactly 0 takes the far value.
        if (h2 == 0 || h2 >= 225) return 0.15;
        if (h2 < 1) return 0;
        if (h2 < 9) return -(std::sqrt(h2) - 1) * 0.7 * 0.5;
        if (h2 < 100) return -0.7;
        return -((15 - std::sqrt(h2)) * 0.85 / 5 - 0.15);
    }
    if (kind == 2) {
        // Kind 2 stays 0 up to h 5, then falls linearly to -4.5 at h 15 and holds there.
        if (h2 == 0 || h2 >= 225) return -4.5;
        if (h2 < 25) return 0;
        return -(std::sqrt(h2) - 5) * 4.5 / 10;
    }
    return 0;
}

void apply_height_bands(CameraRig& rig) {
    const double dx = static_cast<double>(rig.eye.x) - rig.look.x;
    const double dz = static_cast<double>(rig.eye.z) - rig.look.z;
    // The squared horizontal distance is summed in double and rounded once to single before the
    // bands compare it.
    const auto h_squared = static_cast<float>(dx * dx + dz * dz);
    const double change = height_band_change(rig.kind, h_squared);
    // A zero change leaves the height untouched rather than sending it through a round trip in
    // double.
    if (change != 0) rig.look.y = static_cast<float>(rig.look.y + change);
}

}  // namespace

CameraRig make_camera_rig(const field::Room& room, const Vector3& target) {
    CameraRig rig;
    rig.kind = static_cast<std::int32_t>(room.camera_kind);
    rig.mode = static_cast<std::int32_t>(room.camera_mode);
    rig.position = {room.camera_position.x, room.camera_position.y, room.camera_position.z};
    rig.fov = room.fov;
    // The block's four parameters are near, far, zoom distance and zoom percentage; its eight
    // limit values are two quaternions, first then second.
    rig.near = room.camera_params[0];
    rig.far = room.camera_params[1];
    rig.zoom_distance = room.camera_params[2];
    rig.zoom_percentage = room.camera_params[3];
    for (int i = 0; i < 4; ++i) {
        rig.first_limit[i] = room.camera_limits[i];
        rig.second_limit[i] = room.camera_limits[4 + i];
    }
    rig.target = target;
    return rig;
}

std::array<float, 4> rotate_by_quaternion(const std::array<float, 4>& q, const std::array<float, 4>& v) {
    const float a = q[0], b = q[1], c = q[2], d = q[3];
    const float vx = v[0], vy = v[1], vz = v[2];
    return {
        (a * a + b * b - c * c - d * d) * vx + 2 * (a * d + b * c) * vy + 2 * (b * d - a * c) * vz,
        2 * (b * c - a * d) * vx + (a * a - b * b + c * c - d * d) * vy + 2 * (a * b + c * d) * vz,
        2 * (a * c + b * d) * vx + 2 * (c * d - a * b) * vy + (a * a - b * b - c * c + d * d) * vz,
        v[3],
    };
}

void orient_camera_rig(CameraRig& rig) {
    // A first limit whose last component is exactly 3 marks a room without limits; the directions
    // and split then stay zero.
    if (rig.first_limit[3] == 3.0f) {
        rig.limit_sense = 3;
        return;
    }
    const auto a = rig.first_direction = limit_direction(rig, rig.first_limit);
    const auto b = rig.second_direction = limit_direction(rig, rig.second_limit);
    // split is perpendicular to the difference of the two directions; a cross product of zero or
    // below marks the wide wedge (1), otherwise the narrow one (0).
    rig.split = unit_xz(a[1] - b[1], b[0] - a[0]);
    rig.limit_sense = a[0] * b[1] - a[1] * b[0] <= 0 ? 1 : 0;
}

std::int32_t clamp_to_camera_limits(const CameraRig& rig, Vector3& look, const Vector3& eye) {
    if (rig.limit_sense == 3) return 0;
    const float dx = look.x - eye.x;
    const float dz = look.z - eye.z;
    const auto& a = rig.first_direction;
    const auto& b = rig.second_direction;
    // Each test is the sign of a cross product of a limit direction with the eye-to-look offset,
    // true when the look point lies on the outer side of that edge.
    const bool outside_first = a[0] * dz - a[1] * dx < 0;
    const bool outside_second = b[1] * dx - b[0] * dz < 0;
    if (!outside_first && !outside_second) return 0;
    const bool both = outside_first && outside_second;
    // A narrow wedge is the overlap of both sides, so a point outside one edge is projected onto
    // it; a wide wedge is their union, so only a point outside both edges is moved, and a narrow
    // wedge's point outside both also goes on below.
    if (rig.limit_sense == 0 && !both) {
        project_onto(outside_first ? a : b, look, eye, dx, dz);
        return 1;
    }
    if (!both || (rig.limit_sense != 0 && rig.limit_sense != 1)) return 0;
    // Outside both edges, the side of the split line picks which edge to project onto.
    const bool nearer_first = dx * rig.split[1] - dz * rig.split[0] < 0;
    project_onto(nearer_first ? a : b, look, eye, dx, dz);
    return 1;
}

void update_camera_rig(CameraRig& rig) {
    // The look point restarts at the target each update, so the height offsets below never pile
    // up.
    rig.look = rig.target;
    if (rig.mode == 0) {
        rig.eye = {rig.target.x + rig.position.x, rig.target.y + rig.position.y,
                   rig.target.z + rig.position.z};
        // A following camera sits at the target plus the offset and skips limits, zoom and bands;
        // its tangent is set afterwards by room_camera.
        rig.look.y += rig.kind == 1 ? 1.5f : 7.0f;
    } else {
        rig.eye = rig.position;
        if (rig.kind == 1) rig.look.y += 1.4f;
        if (rig.kind == 2) rig.look.y += 7.0f;
        // Order matters: the zoom measures the clamped look point, and the height bands move it
        // only after the zoom is fixed; kind 0 gets no raise here.
        clamp_to_camera_limits(rig, rig.look, rig.eye);
        apply_zoom(rig);
        apply_height_bands(rig);
    }
    // near is capped at 1; far passes through.
    rig.near_out = rig.near > 1.0f ? 1.0f : rig.near;
    rig.far_out = rig.far;
}

FieldCamera room_camera(const field::Room& room, const Vector3& target) {
    CameraRig rig = make_camera_rig(room, target);
    orient_camera_rig(rig);
    update_camera_rig(rig);
    // fov * pi / 360 is half the field of view in radians. The focal length is 256 over the
    // tangent: a 90-degree view gives tangent 1 and focal 256.
    if (rig.mode == 0) rig.tangent = std::tan(rig.fov * pi / 360.0f);
    return camera_looking_at(rig.eye, rig.look, 256.0f / rig.tangent, rig.near_out, rig.far_out);
}

FieldCamera camera_looking_at(const Vector3& eye, const Vector3& look, float focal, float near, float far) {
    const float dx = look.x - eye.x;
    const float dz = eye.z - look.z;
    FieldCamera camera;
    camera.eye = eye;
    // Yaw 0 looks toward -z and grows toward +x; pitch is positive looking up, and an eye at the
    // look point gives 0 for both.
    camera.yaw = std::atan2(dx, dz);
    camera.pitch = std::atan2(look.y - eye.y, std::hypot(dx, dz));
    camera.focal = focal;
    camera.near = near;
    camera.far = far;
    return camera;
}

float camera_yaw_for(const field::Room& room, const Vector3& target) {
    return room_camera(room, target).yaw;
}

std::pair<float, float> ps2_sincos(float x) {
    constexpr float coefficients[4] = {-0.16666657f, 0.0083330255f, -0.00019807414f, 2.601887e-6f};
    // cos x is found as sin(pi/2 - |x|) by its odd series; over the valid range a runs from -pi/2
    // to pi/2.
    const float a = 1.5707964f - std::abs(x);
    const float b = a * a;
    float sum = a;
    for (int i = 1; i <= 4; ++i) {
        // Each term is coefficient times a to the power 2i + 1, added lowest order first.
        float term = a * coefficients[i - 1];
        for (int j = 0; j < i; ++j) term *= b;
        // The console adds in double and truncates the result to single.
        const double exact = static_cast<double>(term) + static_cast<double>(sum);
        float rounded = static_cast<float>(exact);
        // A round-to-nearest result that landed farther from zero is stepped one float toward
        // zero, which gives truncation.
        if (std::abs(static_cast<double>(rounded)) > std::abs(exact)) rounded = std::nextafter(rounded, 0.0f);
        sum = rounded;
    }
    // The sine is sqrt(1 - cos²) with x's sign; the absolute value keeps a sum just above 1 from
    // giving NaN.
    const float sine = std::sqrt(std::abs(1.0f - sum * sum));
    return {std::copysign(sine, x), sum};
}
