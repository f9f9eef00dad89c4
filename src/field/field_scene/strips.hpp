#pragma once

// Console geometry packets: the triangle strips of one packet.

#include <cstdint>
#include <span>
#include <vector>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// Appends the triangle strips of one console geometry packet.
void strips(std::vector<Triangle>& out, ByteSpan packet, std::uint32_t texture,
            std::span<const std::uint16_t> bones, bool read_uv);

}  // namespace field::detail
