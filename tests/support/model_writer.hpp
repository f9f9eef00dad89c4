#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/chunk_writer.hpp"

namespace test_support {

// A model file: a 132-byte header whose u32 at 124 is the length T of the
// texture dictionary section and whose u32 at 128 is the length W of the world
// section (other header fields are zero), then the dictionary section at 132
// and the world section at 132 + T. Each section is a chunk stream.
Bytes model_file(const Bytes& dictionary_section, const Bytes& world_section);

// The whole header of a model file: the bytes "MDL" and a zero byte at 0, the
// file's own number (u16) at 22, a u16 kind at 32, position x, y, z (f32) at 48, 52, 56, pitch, yaw and roll
// (f32, radians, about x, y and z) at 60, 64, 68, and the three section
// lengths A, S, C at 120, 124, 128; the animation section at 132, the texture
// section at 132 + A and the clump section at 132 + A + S. Other header bytes
// are zero.
struct ModelFile {
    std::array<std::uint8_t, 4> magic{'M', 'D', 'L', 0};
    std::uint16_t number = 0;
    std::uint16_t kind = 0;
    std::array<float, 3> position{};
    float pitch = 0;
    float yaw = 0;
    float roll = 0;
    Bytes animation;  // a chunk stream with one Anim Animation, or empty
    Bytes textures;   // a chunk stream with one Texture Dictionary, or empty
    Bytes clump;      // a chunk stream with one Clump (or a World)

    Bytes bytes() const;
};

// A Material chunk (0x07): its Struct (flags at 0, colour R, G, B, A at 4..7,
// then the lighting terms), and for a textured material one Texture chunk
// (0x06) whose first String is the texture's name; a textured material's
// colour is white with the given alpha.
Bytes plain_material_chunk(std::array<std::uint8_t, 4> colour);
Bytes textured_material_chunk(const std::string& texture_name, std::uint8_t alpha = 255);

// A Material List chunk (0x08): a Struct with the count and one -1 (no reuse)
// per material, then the Material chunks in index order.
Bytes material_list_chunk(const std::vector<Bytes>& materials);

// One mesh of an Atomic Section: its material index and its geometry packet.
struct SectorMesh {
    std::uint32_t material = 0;
    Bytes packet;
    // Non-zero: the packet is decoded whole; zero: its DMA chain is walked tag
    // by tag (static clumps only).
    std::uint32_t packet_flag = 1;
};

// The Bin Mesh chunk (0x50E) payload: u32 flags (1 = triangle strips), u32 mesh
// count, u32 total index count, then per mesh {u32 index count; u32 material}.
Bytes bin_mesh_payload(const std::vector<SectorMesh>& meshes, std::uint32_t flags = 1);

// The Native Data chunk (0x510) payload: a Struct chunk header, u32 platform
// (4) at 12, then per mesh {u32 length L; u32 packet flag; L bytes of packet}.
Bytes native_data_payload(const std::vector<SectorMesh>& meshes, std::uint32_t platform = 4);

// An Atomic Section chunk (0x09): a Struct, then an Extension holding the Bin
// Mesh and the Native Data chunks.
Bytes atomic_section_chunk(const std::vector<SectorMesh>& meshes);

// A Plane Section chunk (0x0A): a Struct (split plane), then its two children.
Bytes plane_section_chunk(const Bytes& left, const Bytes& right);

// A World chunk (0x0B): a Struct, the Material List, the root sector and an
// empty Extension.
Bytes world_chunk(const Bytes& material_list, const Bytes& root_sector);

}  // namespace test_support
