/*
 * Serializes the chunks of a clump model for tests: frame lists, plain and native geometry,
 * atomics, clump containers, and the HAnim, User Data and Skin plugins. Each payload is built
 * field by field with ByteWriter and wrapped by rw_chunk. Callers build inner chunks first and
 * pass their bytes upward: geometries and atomics into clump_chunk, weight words into weight
 * records, and entries into user_data_plg. The helpers share no state, and each returns new bytes.
 */
#include "support/clump_writer.hpp"

#include <cstring>

namespace test_support {

// Each record is 9 rotation floats and 3 position floats (48 bytes), the parent and a zero flags
// word, 56 bytes in all. The Extensions follow in frame order, and each one concatenates that
// frame's own chunks.
Bytes frame_list_chunk(const std::vector<ClumpFrame>& frames, bool extensions) {
    ByteWriter s;
    s.u32(static_cast<std::uint32_t>(frames.size()));
    for (const ClumpFrame& f : frames) {
        for (float c : f.rotation) s.f32(c);
        for (float c : f.position) s.f32(c);
        s.i32(f.parent).u32(0);
    }
    std::vector<Bytes> parts = {rw_chunk(0x01, s.data())};
    if (extensions) {
        for (const ClumpFrame& f : frames) parts.push_back(rw_chunk(0x03, concat(f.extension)));
    }
    return rw_chunk(0x0E, concat(parts));
}

// With no bones the payload ends after the count, 12 bytes. Two bones add the flags and key size
// (8 bytes) and two 12-byte records, 44 bytes in all.
Bytes hanim_plg(std::uint32_t node_id, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& bones) {
    ByteWriter w;
    w.u32(0x100).u32(node_id).u32(static_cast<std::uint32_t>(bones.size()));
    if (!bones.empty()) {
        w.u32(0).u32(36);
        for (const auto& [id, index] : bones) w.u32(id).u32(index).u32(0);
    }
    return rw_chunk(0x11E, w.data());
}

Bytes user_data_plg(const std::vector<UserDataEntry>& entries) {
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(entries.size()));
    for (const UserDataEntry& e : entries) {
        // When name_field is set, its bytes are written unchanged and the name is ignored.
        // Otherwise the field is the name plus one zero, so "eyescale" gives a length of 9.
        Bytes field = e.name_field.value_or(Bytes{});
        if (!e.name_field) {
            field = text_bytes(e.name);
            field.push_back(0);
        }
        // The stored count defaults to the number of elements actually written. A set `count`
        // writes that number while the elements still follow from `strings` or `values`.
        const std::size_t elements = e.type == 3 ? e.strings.size() : e.values.size();
        w.u32(static_cast<std::uint32_t>(field.size()))
            .bytes(field)
            .u32(e.type)
            .u32(e.count.value_or(static_cast<std::uint32_t>(elements)));
        if (e.type == 3) {
            // Strings carry no terminator: only a u32 length and then the raw bytes.
            for (const std::string& text : e.strings)
                w.u32(static_cast<std::uint32_t>(text.size())).text(text);
        } else {
            for (std::uint32_t v : e.values) w.u32(v);
        }
    }
    return rw_chunk(0x11F, w.data());
}

Bytes plain_geometry_chunk(const PlainGeometry& g, const Bytes& material_list) {
    ByteWriter s;
    s.u32(g.flags)
        .u32(static_cast<std::uint32_t>(g.triangles.size()))
        .u32(static_cast<std::uint32_t>(g.positions.size()))
        .u32(g.morph_targets);
    // The default flags 0x1000F include both 0x08 and 0x04, so by default colours and texture
    // coordinates are both written. Their vector sizes are not checked against the vertex count.
    if ((g.flags & 0x08) != 0) {
        for (const auto& c : g.colours) s.bytes(c);
    }
    if ((g.flags & 0x04) != 0) {
        for (const auto& t : g.uvs) s.f32(t[0]).f32(t[1]);
    }
    // The stored order is second, first, material, third, matching the layout given for
    // PlainTriangle.
    for (const PlainTriangle& t : g.triangles) s.u16(t.second).u16(t.first).u16(t.material).u16(t.third);
    // The 16 zero bytes are the bounding sphere, then 1 marks that positions follow and 0 marks
    // that there are no normals.
    s.zeros(16).u32(1).u32(0);
    for (const auto& p : g.positions) s.f32(p[0]).f32(p[1]).f32(p[2]);
    return rw_chunk(0x0F, {rw_chunk(0x01, s.data()), material_list, rw_chunk(0x03, Bytes{})});
}

Bytes native_geometry_chunk(const std::vector<SectorMesh>& meshes, const Bytes& material_list,
                            std::uint32_t flags, std::uint32_t triangles, std::uint32_t vertices,
                            const std::vector<Bytes>& extra) {
    ByteWriter s;
    // The morph target count is always 1 here, and T and V are taken as given rather than counted
    // from the meshes.
    s.u32(flags).u32(triangles).u32(vertices).u32(1);
    // The Extension order is fixed: Bin Mesh (0x50E), then Native Data (0x510), then the `extra`
    // chunks in their given order.
    std::vector<Bytes> plugins = {rw_chunk(0x50E, bin_mesh_payload(meshes)),
                                  rw_chunk(0x510, native_data_payload(meshes))};
    plugins.insert(plugins.end(), extra.begin(), extra.end());
    const Bytes extension = rw_chunk(0x03, concat(plugins));
    return rw_chunk(0x0F, {rw_chunk(0x01, s.data()), material_list, extension});
}

Bytes atomic_chunk(std::uint32_t frame, std::uint32_t geometry) {
    ByteWriter s;
    s.u32(frame).u32(geometry).u32(5).u32(0);
    return rw_chunk(0x14, {rw_chunk(0x01, s.data()), rw_chunk(0x03, Bytes{})});
}

Bytes clump_chunk(const Bytes& frame_list, const std::vector<Bytes>& geometries,
                  const std::vector<Bytes>& atomics) {
    ByteWriter s;
    // The Struct holds the atomic count and two zero words. The Geometry List Struct below counts
    // the geometries separately.
    s.u32(static_cast<std::uint32_t>(atomics.size())).u32(0).u32(0);
    ByteWriter list_header;
    list_header.u32(static_cast<std::uint32_t>(geometries.size()));
    std::vector<Bytes> list = {rw_chunk(0x01, list_header.data())};
    list.insert(list.end(), geometries.begin(), geometries.end());
    std::vector<Bytes> parts = {rw_chunk(0x01, s.data()), frame_list, rw_chunk(0x1A, concat(list))};
    parts.insert(parts.end(), atomics.begin(), atomics.end());
    parts.push_back(rw_chunk(0x03, Bytes{}));
    return rw_chunk(0x10, concat(parts));
}

Bytes dma_reference_tag() {
    ByteWriter w;
    w.u32(0x3000'0000u).zeros(12);
    return w.take();
}

Bytes dma_reference_tag(std::uint16_t count, std::uint32_t address) {
    ByteWriter w;
    // The count is ORed into the low 16 bits, so count 2 gives the tag word 0x30000002, followed
    // by the address and 8 zero bytes.
    w.u32(0x3000'0000u | count).u32(address).zeros(8);
    return w.take();
}

std::uint32_t weight_word(std::uint32_t bone, float weight) {
    std::uint32_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    // The weight's low 8 mantissa bits are dropped. For example, weight 1.0f (0x3F800000) on bone
    // 0 gives 0x3F800004, and the +1 keeps the low byte non-zero even for bone 0.
    return (bits & 0xFFFF'FF00u) | ((bone + 1) << 2);
}

Bytes weight_record(const std::array<std::uint32_t, 4>& words) {
    ByteWriter w;
    for (std::uint32_t word : words) w.u32(word);
    return w.take();
}

Bytes skin_plg(const std::vector<std::array<float, 12>>& inverse_binds, const Bytes& byte_list,
               std::optional<std::uint8_t> bone_count) {
    ByteWriter s;
    s.u32(0)
        .u8(bone_count.value_or(static_cast<std::uint8_t>(inverse_binds.size())))
        .u8(static_cast<std::uint8_t>(byte_list.size()))
        .u16(0)
        .bytes(byte_list);
    // Each matrix stores four rows of three floats, row r at m[3r..3r+2]. Every row gets a fourth
    // float, 0 for rows 0 to 2 and 1 for row 3, so each bone takes 64 bytes.
    for (const auto& m : inverse_binds) {
        for (std::size_t r = 0; r < 4; ++r)
            s.f32(m[3 * r]).f32(m[3 * r + 1]).f32(m[3 * r + 2]).f32(r == 3 ? 1 : 0);
    }
    return rw_chunk(0x116, {rw_chunk(0x01, s.data())});
}

Bytes eye_scale_plg(float x, float y, float z) {
    UserDataEntry entry;
    entry.name = "eyescale";
    entry.type = 2;
    // The floats are stored as their bit patterns in a type-2 entry. The first lands at 4 (count)
    // + 4 (name length) + 9 (name) + 4 (type) + 4 (element count) = 25.
    for (float v : {x, y, z}) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        entry.values.push_back(bits);
    }
    return user_data_plg({entry});
}

}  // namespace test_support
