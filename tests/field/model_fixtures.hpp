#pragma once

// Small pieces the model tests build their clumps from.

#include <string>
#include <vector>

#include "support/clump_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/model_writer.hpp"
#include "support/texture_writer.hpp"

namespace field_test {

using test_support::Bytes;

// A Texture Dictionary chunk of 2 x 1 RGBA textures with the given names, and
// a one-pixel one when `one_pixel` names it.
// A chunk's payload: its bytes after the 12-byte chunk header.
inline Bytes payload(const Bytes& chunk) {
    return Bytes(chunk.begin() + 12, chunk.end());
}

inline Bytes dictionary_chunk(const std::vector<std::string>& names, const std::string& one_pixel = "") {
    std::vector<Bytes> natives;
    for (const std::string& n : names) {
        natives.push_back(test_support::rgba_texture_native(n, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    }
    if (!one_pixel.empty())
        natives.push_back(test_support::rgba_texture_native(one_pixel, 1, 1, {9, 9, 9, 9}));
    return test_support::rw_chunk(0x16, test_support::texture_dictionary(natives));
}

inline Bytes textured_materials(const std::vector<std::string>& names) {
    std::vector<Bytes> materials;
    for (const std::string& n : names) materials.push_back(test_support::textured_material_chunk(n));
    return test_support::material_list_chunk(materials);
}

// An HAnim PLG chunk whose head announces one bone table entry that the
// payload (20 bytes) does not hold.
inline Bytes hanim_head_only(std::uint32_t node_id) {
    const Bytes whole = test_support::hanim_plg(node_id, {{node_id, 0}});
    return test_support::rw_chunk(0x11E, Bytes(whole.begin() + 12, whole.begin() + 32));
}

// A native Geometry chunk (flags 0x0101004F) whose Bin Mesh PLG announces
// `announced` meshes but lists the materials of only the first `listed` of
// `meshes`; the Native Data PLG holds all of `meshes`.
inline Bytes native_geometry_listing(const std::vector<test_support::SectorMesh>& meshes, std::size_t listed,
                                     std::uint32_t announced, const Bytes& materials) {
    test_support::ByteWriter bin;
    bin.u32(1).u32(announced).u32(0);
    for (std::size_t i = 0; i < listed; ++i) bin.u32(0).u32(meshes[i].material);
    test_support::ByteWriter head;
    head.u32(0x0101'004F).u32(1).u32(3).u32(1);
    const Bytes extension = test_support::rw_chunk(
        0x03, {test_support::rw_chunk(0x50E, bin.data()),
               test_support::rw_chunk(0x510, test_support::native_data_payload(meshes))});
    return test_support::rw_chunk(0x0F, {test_support::rw_chunk(0x01, head.data()), materials, extension});
}

// A packet of one triangle at x, x + 1 and (x, 1), with texture coordinates
// (0.25, 0.5), (0.75, 0.5), (0.25, 1).
inline Bytes triangle_packet(float x, std::uint8_t tag_id = 6) {
    return test_support::PacketWriter()
        .tag_id(tag_id)
        .batch({test_support::StripVertex{x, 0, 0, 0.25f, 0.5f, 10, 20, 30, 0x80},
                test_support::StripVertex{x + 1, 0, 0, 0.75f, 0.5f, 10, 20, 30, 0x80},
                test_support::StripVertex{x, 1, 0, 0.25f, 1, 10, 20, 30, 0x80}})
        .bytes();
}

}  // namespace field_test
