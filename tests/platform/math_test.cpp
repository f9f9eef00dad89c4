#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/math.hpp"

namespace {

using platform::Matrix4;
using platform::Quaternion;
using platform::Vector3;

constexpr float half_pi = std::numbers::pi_v<float> / 2;

Matrix4 rows(std::array<std::array<float, 4>, 4> m) {
    return Matrix4{m};
}

void expect_near(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-6f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
        }
    }
}

void expect_near(const Vector3& actual, const Vector3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A shear (x picks up 2x into y) with a move of 3 along x.
const Matrix4 shear = rows({{{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}}});
// A quarter turn taking x to y and y to -x, with a move of 5 along z.
const Matrix4 turn = rows({{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}});

TEST(Math, ProductAppliesTheLeftMatrixFirst) {
    EXPECT_EQ(shear * turn, rows({{{-2, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 3, 5, 1}}}));
    EXPECT_EQ(turn * shear, rows({{{0, 1, 0, 0}, {-1, -2, 0, 0}, {0, 0, 1, 0}, {3, 0, 5, 1}}}));
    // The point (1, 0, 0): sheared to (1, 2, 0), moved to (4, 2, 0), turned to
    // (-2, 4, 0) and moved to (-2, 4, 5).
    EXPECT_EQ(platform::transform_point({1, 0, 0}, shear * turn), (Vector3{-2, 4, 5}));
}

TEST(Math, AxisRotationsTurnTheWayOfTheRowVectorForm) {
    struct Case {
        const char* what;
        Matrix4 matrix;
        Vector3 from;
        Vector3 to;
    };
    const Case cases[] = {
        {"x: y to z", platform::rotation_x(half_pi), {0, 1, 0}, {0, 0, 1}},
        {"y: x to -z", platform::rotation_y(half_pi), {1, 0, 0}, {0, 0, -1}},
        {"y: z to x", platform::rotation_y(half_pi), {0, 0, 1}, {1, 0, 0}},
        {"z: x to y", platform::rotation_z(half_pi), {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_near(platform::transform_point(c.from, c.matrix), c.to);
    }
    const Matrix4 y = platform::rotation_y(0.5f);
    EXPECT_FLOAT_EQ(y.m[0][2], -std::sin(0.5f));
    EXPECT_FLOAT_EQ(y.m[2][0], std::sin(0.5f));
}

TEST(Math, RollPitchYawRollsFirstThenPitchesThenYaws) {
    // Roll a quarter turn about z, then pitch a quarter turn about x: x goes to
    // y, then to z.
    expect_near(platform::transform_point({1, 0, 0}, platform::rotation_roll_pitch_yaw(half_pi, 0, half_pi)),
                {0, 0, 1});
    // Pitch then yaw: y goes to z, then to x (the other order would leave z).
    expect_near(platform::transform_point({0, 1, 0}, platform::rotation_roll_pitch_yaw(half_pi, half_pi, 0)),
                {1, 0, 0});
    // All three at once: z rolls to z, pitches to -y, yaws to -y.
    expect_near(
        platform::transform_point({0, 0, 1}, platform::rotation_roll_pitch_yaw(half_pi, half_pi, half_pi)),
        {0, -1, 0});
}

TEST(Math, RollPitchYawWithUnequalAngles) {
    // Angles chosen for exact sines and cosines: roll (0.8, 0.6), pitch (0.28,
    // 0.96), yaw (0.6, 0.8) as (sin, cos); the product worked out by hand.
    const float roll = std::atan2(0.8f, 0.6f);
    const float pitch = std::atan2(0.28f, 0.96f);
    const float yaw = std::atan2(0.6f, 0.8f);
    expect_near(platform::rotation_roll_pitch_yaw(pitch, yaw, roll), rows({{{0.6144f, 0.768f, -0.1808f, 0},
                                                                            {-0.5392f, 0.576f, 0.6144f, 0},
                                                                            {0.576f, -0.28f, 0.768f, 0},
                                                                            {0, 0, 0, 1}}}));
}

TEST(Math, QuaternionMatrixUsesTheQuaternionAsGiven) {
    // Not of unit length: every entry shows the formula (and any transposition).
    EXPECT_EQ(platform::quaternion_matrix({1, 2, 3, 4}),
              rows({{{-25, 28, -10, 0}, {-20, -19, 20, 0}, {22, 4, -9, 0}, {0, 0, 0, 1}}}));
    // A quarter turn about z agrees with the axis rotation.
    const float s = std::sqrt(0.5f);
    expect_near(platform::quaternion_matrix({0, 0, s, s}), platform::rotation_z(half_pi));
    EXPECT_EQ(platform::quaternion_matrix({0, 0, 0, 0}), platform::identity_matrix());
}

TEST(Math, NormaliseKeepsZeroAndScalesToUnitLength) {
    EXPECT_EQ(platform::normalize({0, 0, 0, 0}), (Quaternion{0, 0, 0, 0}));
    const Quaternion q = platform::normalize({0, 3, 0, -4});
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, -0.8f);
    EXPECT_EQ(q.x, 0.0f);
    const Quaternion huge = platform::normalize({3e38f, 3e38f, 0, 1});
    EXPECT_TRUE(std::isnan(huge.x) && std::isnan(huge.y) && std::isnan(huge.z) && std::isnan(huge.w));
}

TEST(Math, InterpolationTakesTheShorterArc) {
    const Quaternion identity{0, 0, 0, 1};
    const float s = std::sqrt(0.5f);
    // Halfway to a quarter turn about z is an eighth turn.
    const Quaternion eighth{0, 0, std::sin(std::numbers::pi_v<float> / 8),
                            std::cos(std::numbers::pi_v<float> / 8)};
    for (const Quaternion& to : {Quaternion{0, 0, s, s}, Quaternion{0, 0, -s, -s}}) {
        const Quaternion r = platform::interpolate_rotation(identity, to, 0.5f);
        EXPECT_NEAR(r.x, eighth.x, 1e-6f);
        EXPECT_NEAR(r.y, eighth.y, 1e-6f);
        EXPECT_NEAR(r.z, eighth.z, 1e-6f);
        EXPECT_NEAR(r.w, eighth.w, 1e-6f);
    }
    // Between quarter turns about y and about x (60 degrees apart), a quarter of
    // the way: weights sin(45)/sin(60) and sin(15)/sin(60).
    const Quaternion r = platform::interpolate_rotation({0, s, 0, s}, {s, 0, 0, s}, 0.25f);
    EXPECT_NEAR(r.x, 0.2113249f, 1e-6f);
    EXPECT_NEAR(r.y, 0.5773503f, 1e-6f);
    EXPECT_EQ(r.z, 0.0f);
    EXPECT_NEAR(r.w, 0.7886751f, 1e-6f);
    // Opposite signs of one rotation: the negated target equals the start.
    EXPECT_EQ(platform::interpolate_rotation(identity, {0, 0, 0, -1}, 0.3f), identity);
}

TEST(Math, InterpolationBlendsLinearlyFromADotProductOf0999) {
    // The dot product is exactly 0.999: a plain component blend, not normalised.
    const Quaternion r = platform::interpolate_rotation({0, 0, 0, 1}, {0, 0.5f, 0, 0.999f}, 0.5f);
    EXPECT_EQ(r.y, 0.25f);
    EXPECT_EQ(r.w, (1.0f + 0.999f) * 0.5f);
    // Just below it the spherical form (which stays on the arc) is used.
    const Quaternion from{0, 0, 0, 1};
    const Quaternion to = platform::normalize({0, 0.05f, 0, 0.998f});
    const Quaternion mid = platform::interpolate_rotation(from, to, 0.5f);
    EXPECT_LT(platform::dot(from, to), 0.999f);
    EXPECT_NEAR(platform::dot(mid, mid), 1.0f, 1e-6f);
}

TEST(Math, TransformPointDividesByW) {
    Matrix4 m = platform::translation_matrix(2, 4, 6);
    m.m[3][3] = 2;
    EXPECT_EQ(platform::transform_point({0, 0, 0}, m), (Vector3{1, 2, 3}));
    m.m[0][3] = 2;  // w now also grows with x
    EXPECT_EQ(platform::transform_point({1, 0, 0}, m), (Vector3{0.75f, 1, 1.5f}));
}

TEST(Math, InverseUndoesAGeneralMatrix) {
    EXPECT_EQ(platform::inverse(shear), rows({{{1, -2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-3, 6, 0, 1}}}));
    const Matrix4 general = platform::rotation_roll_pitch_yaw(0.3f, -1.1f, 0.7f) * shear * turn;
    expect_near(general * platform::inverse(general), platform::identity_matrix(), 1e-5f);
    expect_near(platform::inverse(general) * general, platform::identity_matrix(), 1e-5f);
    Matrix4 perspective = platform::identity_matrix();
    perspective.m[2][3] = 1;
    perspective.m[3][3] = 0;
    perspective.m[3][2] = -2;
    expect_near(perspective * platform::inverse(perspective), platform::identity_matrix());
    const Matrix4 flat = rows({{{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    EXPECT_FALSE(std::isfinite(platform::inverse(flat).m[0][0]));
}

}  // namespace

namespace {

TEST(Math, RotateVectorTurnsAsTheQuaternionsMatrix) {
    // A quarter turn about z, then an uneven turn: the vector ends where the
    // matrix of the same quaternion takes it as a row vector.
    const float s = std::sqrt(0.5f);
    const Vector3 turned = platform::rotate_vector({1, 0, 0}, Quaternion{0, 0, s, s});
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);

    const Quaternion q = platform::normalize({0.3f, -0.5f, 0.2f, 0.8f});
    const Vector3 v{0, 0, -1};
    const Vector3 r = platform::rotate_vector(v, q);
    const Matrix4 m = platform::quaternion_matrix(q);
    EXPECT_NEAR(r.x, -m.m[2][0], 1e-6f);
    EXPECT_NEAR(r.y, -m.m[2][1], 1e-6f);
    EXPECT_NEAR(r.z, -m.m[2][2], 1e-6f);
}

}  // namespace
