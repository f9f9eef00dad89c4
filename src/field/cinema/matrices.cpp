#include "field/cinema/matrices.hpp"

#include <array>

namespace field::detail {

namespace {

// Rows are read from the last up and, within a row, z before y before x, so
// that of several bad values the first in that order is the one reported.
std::array<float, 3> matrix_row(ByteSpan bytes, std::uint64_t at) {
    std::array<float, 3> row;
    row[2] = real(bytes, at + 8);
    row[1] = real(bytes, at + 4);
    row[0] = real(bytes, at);
    return row;
}

}  // namespace

platform::Matrix4 matrix(ByteSpan bytes, std::uint64_t offset, std::uint64_t stride) {
    platform::Matrix4 m;
    for (int r = 3; r >= 0; --r) {
        const auto row = matrix_row(bytes, offset + static_cast<std::uint64_t>(r) * stride);
        m.m[r] = {row[0], row[1], row[2], r == 3 ? 1.0f : 0.0f};
    }
    return m;
}

platform::Matrix4 transform(ByteSpan bytes, std::uint64_t offset) {
    platform::Quaternion q;
    q.w = real(bytes, offset + 24);
    q.z = real(bytes, offset + 20);
    q.y = real(bytes, offset + 16);
    q.x = real(bytes, offset + 12);
    const float tz = real(bytes, offset + 8);
    const float ty = real(bytes, offset + 4);
    const float tx = real(bytes, offset);
    // A zero quaternion normalises to zero, whose matrix is the identity.
    return platform::quaternion_matrix(platform::normalize(q)) * platform::translation_matrix(tx, ty, tz);
}

}  // namespace field::detail
