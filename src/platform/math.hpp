#pragma once

#include <array>

// The small vector-math layer of the field code.
//
// Convention (row vectors): a point p = (x, y, z, 1) maps to p x M; rows 0 to 2
// of a matrix are its axes and row 3 its translation; the product A x B applies
// A first. Quaternions are (x, y, z, w). Everything is single precision, with
// the operations written out so that the compiler's contraction setting alone
// decides rounding (the build keeps contraction off).
namespace platform {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    bool operator==(const Vector3&) const = default;
};

struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    bool operator==(const Quaternion&) const = default;
};

struct Matrix4 {
    std::array<std::array<float, 4>, 4> m{};

    bool operator==(const Matrix4&) const = default;
};

Matrix4 identity_matrix();
Matrix4 translation_matrix(float x, float y, float z);

// A x B: A's mapping first, then B's.
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    return multiply(a, b);
}

// Rotations by an angle in radians about one axis, in the row-vector form:
// rotation_y has rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos).
Matrix4 rotation_x(float angle);
Matrix4 rotation_y(float angle);
Matrix4 rotation_z(float angle);

// Roll about z first, then pitch about x, then yaw about y.
Matrix4 rotation_roll_pitch_yaw(float pitch, float yaw, float roll);

// The rotation of a quaternion taken as it is (no normalisation), rows 0 to 2
// with a fourth component of 0 and row 3 = (0, 0, 0, 1).
Matrix4 quaternion_matrix(const Quaternion& q);

float dot(const Quaternion& a, const Quaternion& b);

// Scales to unit length as a 4-vector; a zero quaternion stays zero and an
// infinite length gives NaN components.
Quaternion normalize(const Quaternion& q);

// Interpolates from `from` towards `to` by f, over the shorter arc: when the
// dot product is negative `to` is negated first; at a dot product of 0.999 or
// more the components are blended linearly (not normalised), otherwise the
// spherical interpolation is used.
Quaternion interpolate_rotation(const Quaternion& from, const Quaternion& to, float f);

// A direction turned by a quaternion, as its rotation matrix turns a row
// vector: the product conj(q) (x, y, z, 0) q in the vector library's order of
// multiplication (which is q (x, y, z, 0) conj(q) in Hamilton's).
Vector3 rotate_vector(const Vector3& v, const Quaternion& q);

// (x, y, z, 1) x M, divided by the resulting w.
Vector3 transform_point(const Vector3& p, const Matrix4& m);

// The general inverse through cofactors and the determinant. A singular matrix
// gives non-finite entries, as a division by a zero determinant does.
Matrix4 inverse(const Matrix4& m);

// Scalar sine and cosine in single precision. These stand in for the vector
// library's own polynomial approximation, whose last bits may differ.
void sin_cos(float angle, float& sine, float& cosine);

}  // namespace platform
