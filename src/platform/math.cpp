/*
 * Provides 4x4 matrix and quaternion arithmetic with points as row vectors: a point multiplies a
 * matrix from the left, translation sits in row 3, and in a product the left factor acts first.
 * quaternion_matrix turns a quaternion into that same row form.
 */
#include "platform/math.hpp"

#include <cmath>
#include <limits>

namespace platform {

Matrix4 identity_matrix() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

// transform_point adds m[3][j] to each column, so (1, 2, 3) moved by (10, 0, 0) becomes (11, 2,
// 3).
Matrix4 translation_matrix(float x, float y, float z) {
    Matrix4 r = identity_matrix();
    r.m[3] = {x, y, z, 1.0f};
    return r;
}

// Entry (i, j) is row i of a against column j of b, which is the product a b; for a row point p, p
// (a b) applies a and then b.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        const auto& row = a.m[i];
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = row[0] * b.m[0][j] + row[1] * b.m[1][j] + row[2] * b.m[2][j] + row[3] * b.m[3][j];
        }
    }
    return r;
}

// At a quarter turn, (0, 1, 0) picks row 1 and becomes (0, 0, 1).
Matrix4 rotation_x(float angle) {
    float s, c;
    sin_cos(angle, s, c);
    Matrix4 r = identity_matrix();
    r.m[1] = {0.0f, c, s, 0.0f};
    r.m[2] = {0.0f, -s, c, 0.0f};
    return r;
}

// At a quarter turn, (1, 0, 0) picks row 0 and becomes (0, 0, -1).
Matrix4 rotation_y(float angle) {
    float s, c;
    sin_cos(angle, s, c);
    Matrix4 r = identity_matrix();
    r.m[0] = {c, 0.0f, -s, 0.0f};
    r.m[2] = {s, 0.0f, c, 0.0f};
    return r;
}

Matrix4 rotation_z(float angle) {
    float s, c;
    sin_cos(angle, s, c);
    Matrix4 r = identity_matrix();
    r.m[0] = {c, s, 0.0f, 0.0f};
    r.m[1] = {-s, c, 0.0f, 0.0f};
    return r;
}

// The factor order is not the parameter order: roll's matrix is leftmost and yaw's is rightmost.
Matrix4 rotation_roll_pitch_yaw(float pitch, float yaw, float roll) {
    return rotation_z(roll) * rotation_x(pitch) * rotation_y(yaw);
}

// Expects a unit quaternion. For a turn t about z, q = (0, 0, sin(t/2), cos(t/2)) gives row 0 =
// (cos t, sin t, 0, 0), which is rotation_z(t).
Matrix4 quaternion_matrix(const Quaternion& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    Matrix4 r;
    r.m[0] = {1.0f - 2.0f * yy - 2.0f * zz, 2.0f * xy + 2.0f * zw, 2.0f * xz - 2.0f * yw, 0.0f};
    r.m[1] = {2.0f * xy - 2.0f * zw, 1.0f - 2.0f * xx - 2.0f * zz, 2.0f * yz + 2.0f * xw, 0.0f};
    r.m[2] = {2.0f * xz + 2.0f * yw, 2.0f * yz - 2.0f * xw, 1.0f - 2.0f * xx - 2.0f * yy, 0.0f};
    r.m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return r;
}

float dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quaternion normalize(const Quaternion& q) {
    const float length_squared = dot(q, q);
    // A zero quaternion has no direction, so it returns zeros rather than the NaNs that 0/0 would
    // give.
    if (length_squared == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    // When large components overflow to an infinite squared length, dividing by it would give
    // zeros; all NaN is returned instead.
    if (std::isinf(length_squared)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    const float length = std::sqrt(length_squared);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion interpolate_rotation(const Quaternion& from, const Quaternion& to, float f) {
    Quaternion q = to;
    float d = dot(from, to);
    // q and -q are the same rotation; making the dot product non-negative takes the shorter arc.
    if (d < 0.0f) {
        q = {-q.x, -q.y, -q.z, -q.w};
        d = -d;
    }
    // Near-parallel inputs make the sine below tend to zero, so a plain linear blend is used
    // instead, and it is not renormalised.
    if (d >= 0.999f) {
        return {from.x + f * (q.x - from.x), from.y + f * (q.y - from.y), from.z + f * (q.z - from.z),
                from.w + f * (q.w - from.w)};
    }
    // From (0, 0, 0, 1) to (0, 0, 0.7071, 0.7071) at f = 0.5: omega = pi/4 and a = b = 0.5412,
    // giving (0, 0, 0.3827, 0.9239), an eighth turn about z.
    const float omega = std::acos(d);
    const float sine = std::sin(omega);
    const float a = std::sin((1.0f - f) * omega) / sine;
    const float b = std::sin(f * omega) / sine;
    return {from.x * a + q.x * b, from.y * a + q.y * b, from.z * a + q.z * b, from.w * a + q.w * b};
}

namespace {

// Hamilton's product a b.
Quaternion hamilton(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

// Computes q v q* with v as a pure quaternion; a non-unit q also scales v by its squared length.
Vector3 rotate_vector(const Vector3& v, const Quaternion& q) {
    const Quaternion conjugate{-q.x, -q.y, -q.z, q.w};
    const Quaternion r = hamilton(hamilton(q, {v.x, v.y, v.z, 0.0f}), conjugate);
    return {r.x, r.y, r.z};
}

Vector3 transform_point(const Vector3& p, const Matrix4& m) {
    float out[4];
    for (int j = 0; j < 4; ++j) out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
    // The point is taken with w = 1 and divided by the computed w, so projection matrices work; a
    // w of 0 gives infinities or NaNs.
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

Matrix4 inverse(const Matrix4& a) {
    const auto& m = a.m;
    // 2x2 minors of the lower two rows and of the upper two rows.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // For a singular matrix det is 0, so k is infinite and the entries come back infinite or NaN.
    const float k = 1.0f / det;
    Matrix4 r;
    r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * k;
    r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * k;
    r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * k;
    r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * k;
    r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * k;
    r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * k;
    r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * k;
    r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * k;
    r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * k;
    r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * k;
    r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * k;
    r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * k;
    r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * k;
    r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * k;
    r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * k;
    r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * k;
    return r;
}

void sin_cos(float angle, float& sine, float& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

}  // namespace platform
