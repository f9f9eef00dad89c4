#pragma once

#include <cstdint>

#include "field/field_scene/span_readers.hpp"
#include "platform/math.hpp"

namespace field::detail {

// Four rows of x, y, z at offset + r * stride; w is 0 for rows 0 to 2 and 1 for
// row 3.
platform::Matrix4 matrix(ByteSpan bytes, std::uint64_t offset, std::uint64_t stride);

// A 28-byte translation and quaternion record as a rotation followed by the
// translation.
platform::Matrix4 transform(ByteSpan bytes, std::uint64_t offset);

}  // namespace field::detail
