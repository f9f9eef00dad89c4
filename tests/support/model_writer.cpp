/*
 * Builds model files and the RenderWare-style chunks that fill them, from single materials up to a
 * World. The chunk builders nest: materials go into a Material List, mesh lists into Atomic
 * Sections, Plane Sections pair those into a tree, and world_chunk takes the list and the root
 * sector. model_file or ModelFile then puts the sections behind a fixed 132-byte header.
 */
#include "support/model_writer.hpp"

#include "support/byte_writer.hpp"

namespace test_support {

Bytes model_file(const Bytes& dictionary_section, const Bytes& world_section) {
    ByteWriter w;
    // 124 zero bytes put the two lengths at 124 and 128, so the first section starts at 132.
    w.zeros(124)
        .u32(static_cast<std::uint32_t>(dictionary_section.size()))
        .u32(static_cast<std::uint32_t>(world_section.size()))
        .bytes(dictionary_section)
        .bytes(world_section);
    return w.take();
}

Bytes ModelFile::bytes() const {
    ByteWriter w;
    // Offsets: 4 + 18 = 22 for number, 24 + 8 = 32 for kind, 34 + 14 = 48 for position; the angles
    // end at 72, and 48 zeros reach 120 for the three lengths.
    w.bytes(magic).zeros(18).u16(number).zeros(8).u16(kind).zeros(14);
    for (float c : position) w.f32(c);
    w.f32(pitch).f32(yaw).f32(roll).zeros(48);
    w.u32(static_cast<std::uint32_t>(animation.size()))
        .u32(static_cast<std::uint32_t>(textures.size()))
        .u32(static_cast<std::uint32_t>(clump.size()))
        .bytes(animation)
        .bytes(textures)
        .bytes(clump);
    return w.take();
}

namespace {
Bytes material_struct(std::array<std::uint8_t, 4> colour, bool textured) {
    ByteWriter w;
    // Flags, the colour at 4, a zero u32, the textured flag (1 or 0) at 12, then three f32 terms
    // of 1.0: 28 bytes in all.
    w.u32(0).bytes(colour).u32(0).u32(textured ? 1 : 0).f32(1.0f).f32(1.0f).f32(1.0f);
    return rw_chunk(0x01, w.data());
}
}  // namespace

Bytes plain_material_chunk(std::array<std::uint8_t, 4> colour) {
    return rw_chunk(0x07, {material_struct(colour, false), rw_chunk(0x03, Bytes{})});
}

Bytes textured_material_chunk(const std::string& texture_name, std::uint8_t alpha) {
    ByteWriter filter;
    filter.u32(0x1106);
    // The Texture holds its filter Struct, the name, an empty second String and an empty
    // Extension.
    const Bytes texture = rw_chunk(0x06, {rw_chunk(0x01, filter.data()), rw_string(texture_name),
                                          rw_string(""), rw_chunk(0x03, Bytes{})});
    return rw_chunk(0x07, {material_struct({255, 255, 255, alpha}, true), texture, rw_chunk(0x03, Bytes{})});
}

Bytes material_list_chunk(const std::vector<Bytes>& materials) {
    ByteWriter header;
    header.u32(static_cast<std::uint32_t>(materials.size()));
    // Three materials give 16 bytes: the count and three -1 entries.
    for (std::size_t i = 0; i < materials.size(); ++i) header.i32(-1);
    std::vector<Bytes> parts = {rw_chunk(0x01, header.data())};
    parts.insert(parts.end(), materials.begin(), materials.end());
    return rw_chunk(0x08, concat(parts));
}

Bytes bin_mesh_payload(const std::vector<SectorMesh>& meshes, std::uint32_t flags) {
    ByteWriter w;
    // The total index count and each mesh's index count are written as zero.
    w.u32(flags).u32(static_cast<std::uint32_t>(meshes.size())).u32(0);
    for (const SectorMesh& mesh : meshes) w.u32(0).u32(mesh.material);
    return w.take();
}

Bytes native_data_payload(const std::vector<SectorMesh>& meshes, std::uint32_t platform) {
    ByteWriter body;
    body.u32(platform);
    for (const SectorMesh& mesh : meshes) {
        body.u32(static_cast<std::uint32_t>(mesh.packet.size())).u32(mesh.packet_flag).bytes(mesh.packet);
    }
    // The Struct header's length covers what follows it.
    ByteWriter w;
    // Written by hand as the payload's own first 12 bytes; its length counts only the body, so the
    // platform sits at byte 12.
    w.u32(0x01).u32(static_cast<std::uint32_t>(body.size())).u32(0x0001'0000).bytes(body.data());
    return w.take();
}

Bytes atomic_section_chunk(const std::vector<SectorMesh>& meshes) {
    const Bytes header(36, 0);  // material base, counts and bounds; not read
    const Bytes extension = rw_chunk(
        0x03, {rw_chunk(0x50E, bin_mesh_payload(meshes)), rw_chunk(0x510, native_data_payload(meshes))});
    return rw_chunk(0x09, {rw_chunk(0x01, header), extension});
}

Bytes plane_section_chunk(const Bytes& left, const Bytes& right) {
    ByteWriter plane;
    plane.u32(0).f32(0.0f).u32(1).u32(1).f32(0.0f).f32(0.0f);
    return rw_chunk(0x0A, {rw_chunk(0x01, plane.data()), left, right});
}

Bytes world_chunk(const Bytes& material_list, const Bytes& root_sector) {
    // Root-is-world-sector flag, the world's origin and counts; not read.
    Bytes header(28, 0);
    header[0] = 1;
    return rw_chunk(0x0B, {rw_chunk(0x01, header), material_list, root_sector, rw_chunk(0x03, Bytes{})});
}

}  // namespace test_support
