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

// One mesh of a model geometry's native data: the material index from the Bin
// Mesh PLG, and the packet with its flag from the Native Data PLG.
struct NativeMesh {
    std::uint32_t material = 0;
    ByteSpan packet;
    std::uint32_t flag = 0;  // non-zero: decoded whole; zero: a DMA chain
};

// The meshes of a Geometry payload whose Extension holds exactly one Bin Mesh
// and one Native Data PLG.
std::vector<NativeMesh> native_meshes(ByteSpan geometry);

}  // namespace field::detail
