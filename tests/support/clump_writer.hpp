#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/chunk_writer.hpp"
#include "support/model_writer.hpp"

namespace test_support {

// One frame of a Frame List: rotation rows 0, 1, 2 (three f32 each), position
// (three f32), parent index (i32, -1 for a root), and the chunks of the
// frame's Extension.
struct ClumpFrame {
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> position{};
    std::int32_t parent = -1;
    std::vector<Bytes> extension;
};

// A Frame List chunk (0x0E): a Struct with u32 frame count F and F records of
// 56 bytes (rotation at +0, position at +36, parent at +48, u32 flags at +52),
// then one Extension chunk (0x03) per frame. `extensions` false leaves the
// Extension chunks out.
Bytes frame_list_chunk(const std::vector<ClumpFrame>& frames, bool extensions = true);

// An HAnim PLG chunk (0x11E): u32 version 0x100 at 0, u32 node id at 4, u32
// bone count n at 8; with n > 0, u32 flags at 12, u32 key size (36) at 16 and
// n bone records of 12 bytes from 20: {u32 node id; u32 node index; u32 flags}.
Bytes hanim_plg(std::uint32_t node_id,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& bones = {});

// One entry of a User Data PLG: name length m and m bytes of name (the name
// and a terminating zero unless `name_field` gives the bytes), u32 type, u32
// element count, then the elements: 4 bytes each for types 1 and 2 (the
// `values`), {u32 length; bytes} for type 3 (the `strings`).
struct UserDataEntry {
    std::string name;
    std::uint32_t type = 1;
    std::vector<std::uint32_t> values;
    std::vector<std::string> strings;
    std::optional<Bytes> name_field;
    std::optional<std::uint32_t> count;  // the real element count when unset
};

// A User Data PLG chunk (0x11F): u32 entry count, then the entries.
Bytes user_data_plg(const std::vector<UserDataEntry>& entries);

// One triangle of plain geometry: vertex indices in drawing order and the
// material index. Stored as {u16 second; u16 first; u16 material; u16 third}.
struct PlainTriangle {
    std::uint16_t first = 0, second = 0, third = 0, material = 0;
};

// Plain (non-native) geometry. The Geometry Struct holds u32 format flags, u32
// triangle count T, u32 vertex count V, u32 morph target count; then prelit
// colours (R, G, B, A per vertex) when flag 0x08 is set, texture coordinates
// (two f32 per vertex) when flag 0x04 is set, the triangles (8 bytes each), a
// 24-byte morph target head (a 16-byte bounding sphere, u32 1: positions
// follow, u32 0: no normals) and the positions (three f32 per vertex).
struct PlainGeometry {
    std::uint32_t flags = 0x1000F;
    std::uint32_t morph_targets = 1;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<std::uint8_t, 4>> colours;  // written only with flag 0x08
    std::vector<std::array<float, 2>> uvs;             // written only with flag 0x04
    std::vector<PlainTriangle> triangles;
};

// A Geometry chunk (0x0F) of plain geometry: its Struct, the Material List
// and an empty Extension.
Bytes plain_geometry_chunk(const PlainGeometry& geometry, const Bytes& material_list);

// A Geometry chunk of native geometry: a Struct with the format flags (bit
// 24 set for native data), T, V and the morph count, the Material List, then an
// Extension holding the Bin Mesh and Native Data PLGs of the meshes and then
// the `extra` chunks (a Skin PLG, say).
Bytes native_geometry_chunk(const std::vector<SectorMesh>& meshes, const Bytes& material_list,
                            std::uint32_t flags = 0x0101'004F, std::uint32_t triangles = 1,
                            std::uint32_t vertices = 3, const std::vector<Bytes>& extra = {});

// An Atomic chunk (0x14): a Struct {u32 frame index; u32 geometry index; u32
// flags; u32 unused} and an empty Extension.
Bytes atomic_chunk(std::uint32_t frame, std::uint32_t geometry);

// A Clump chunk (0x10): a Struct with the atomic count, the Frame List, a
// Geometry List (0x1A: a Struct with the count, then the Geometry chunks),
// the Atomic chunks and an empty Extension.
Bytes clump_chunk(const Bytes& frame_list, const std::vector<Bytes>& geometries,
                  const std::vector<Bytes>& atomics);

// A DMA reference tag: 16 bytes whose u32 tag has id 3 in bits 28..31.
Bytes dma_reference_tag();

// A reference tag that names `count` 16-byte weight records (the quadword
// count in bits 0..15) lying `address` quadwords from the start of its packet
// (the u32 at 4).
Bytes dma_reference_tag(std::uint16_t count, std::uint32_t address);

// A skin weight word: the weight's f32 bits with the low byte replaced by
// (bone + 1) << 2, so bits 2..7 hold the bone + 1 and the low byte is not 0.
std::uint32_t weight_word(std::uint32_t bone, float weight);

// A weight record: four weight words (0 = an unused slot).
Bytes weight_record(const std::array<std::uint32_t, 4>& words);

// A Skin PLG chunk (0x116) holding one Struct: bytes 0..3 zero, the bone
// count B at 4, the length L of a byte list at 5 (the list written from 8),
// bytes 6 and 7 zero, then one inverse bind matrix per bone at 8 + L + 64 b:
// four rows of 16 bytes, x, y, z of the row and a fourth f32 (written as 0 for
// rows 0..2, 1 for row 3). `bone_count` overrides the stored count.
Bytes skin_plg(const std::vector<std::array<float, 12>>& inverse_binds, const Bytes& byte_list = {},
               std::optional<std::uint8_t> bone_count = std::nullopt);

// A User Data PLG with the single entry "eyescale": three floats x, y, z, which
// land at 25, 29 and 33 of the payload.
Bytes eye_scale_plg(float x, float y, float z);

}  // namespace test_support
