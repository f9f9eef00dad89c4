#pragma once

// Console geometry packets: the triangle strips of one packet.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// Appends the triangle strips of one console geometry packet.
void strips(std::vector<Triangle>& out, ByteSpan packet, std::uint32_t texture,
            std::span<const std::uint16_t> bones, bool read_uv);

// One mesh of a model geometry's native data: its place in the Bin Mesh and
// Native Data PLGs and its packet size. The material index, the packet and
// its flag are read only when asked for, so each reader meets the faults of a
// mesh in its own order.
struct NativeMesh {
    ByteSpan meshes;  // the Bin Mesh PLG
    ByteSpan native;  // the Native Data PLG
    std::uint64_t index = 0;
    std::uint64_t at = 0;    // offset of the packet size in `native`
    std::uint64_t size = 0;  // packet size
};

// The material index of a mesh, from the Bin Mesh PLG.
std::uint32_t mesh_material(const NativeMesh& mesh);

// The packet bytes of a mesh.
ByteSpan mesh_packet(const NativeMesh& mesh);

// Non-zero: the packet is decoded whole; zero: it is a DMA chain.
std::uint32_t mesh_flag(const NativeMesh& mesh);

// Calls `visit` with each mesh of a Geometry payload whose Extension holds
// exactly one Bin Mesh and one Native Data PLG, in order. A mesh is read when
// its turn comes, so the faults of an earlier mesh are met first.
void each_native_mesh(ByteSpan geometry, const std::function<void(const NativeMesh&)>& visit);

}  // namespace field::detail
