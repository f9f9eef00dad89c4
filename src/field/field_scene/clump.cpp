#include "field/field_scene/clump.hpp"

#include <vector>

#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"
#include "platform/errors.hpp"

namespace field::detail {

namespace {

constexpr std::uint32_t native_flag = 0x0100'0000;
constexpr std::uint64_t frame_size = 56;

void to_room_space(std::vector<Triangle>& world, std::size_t first, const platform::Matrix4& m) {
    for (std::size_t t = first; t < world.size(); ++t) {
        for (Vertex& v : world[t].v) {
            const platform::Vector3 p = platform::transform_point({v.x, v.y, v.z}, m);
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
        }
    }
}

// One mesh of a native geometry. A packet flagged whole is decoded as it is;
// otherwise its DMA chain is walked tag by tag and every data block decoded as
// a closing packet of its own; references are not followed. A named function,
// not a lambda, so that its room-data errors name it under every compiler.
void native_geometry_mesh(Room& room, const NativeMesh& mesh, const std::vector<std::uint32_t>& materials,
                          const platform::Matrix4& m, std::vector<std::uint8_t>& block) {
    const std::size_t first = room.world.size();
    const ByteSpan packet = mesh_packet(mesh);
    const std::uint32_t texture = platform::checked_at(materials, mesh_material(mesh));
    // A one-pixel texture is a flat colour: no coordinates to read.
    const bool uv = platform::checked_at(room.textures, texture).pixels.size() != 4;
    if (mesh_flag(mesh) != 0) {
        strips(room.world, packet, texture, {}, uv);
    } else {
        std::uint64_t s = 0;
        while (s < packet.size()) {
            const std::uint32_t tag = word(packet, s);
            const std::uint32_t id = tag >> 28;
            if (id == 3) {
                s += 16;
                continue;
            }
            verify(id == 1 || id == 6);
            const std::uint64_t size = (std::uint64_t{tag & 0xFFFFu} + 1) * 16;
            const ByteSpan data = slice(packet, s, size);
            if (size > 16) {
                block.assign(data.begin(), data.end());
                block[3] = 0x60;
                strips(room.world, block, texture, {}, uv);
            }
            s += size;
            if (id == 6) break;
        }
    }
    to_room_space(room.world, first, m);
}

// The meshes of a native geometry, each read as the walk reaches it.
void native_geometry(Room& room, ByteSpan geometry, const std::vector<std::uint32_t>& materials,
                     const platform::Matrix4& m) {
    std::vector<std::uint8_t> block;
    each_native_mesh(geometry,
                     [&](const NativeMesh& mesh) { native_geometry_mesh(room, mesh, materials, m, block); });
}

void plain_geometry(Room& room, ByteSpan header, const std::vector<std::uint32_t>& materials,
                    const platform::Matrix4& m) {
    const std::uint32_t flags = word(header, 0);
    verify((flags == 0x1000F || flags == 0x1003F || flags == 0x1004F) && word(header, 12) == 1);
    const std::uint64_t triangles = word(header, 4);
    const std::uint64_t count = word(header, 8);
    const std::uint64_t uv_at = 16 + 4 * count;
    const std::uint64_t triangles_at = 16 + 12 * count;
    const std::uint64_t positions_at = triangles_at + 8 * triangles + 24;

    std::vector<Vertex> vertices;
    for (std::uint64_t k = 0; k < count; ++k) {
        const float z = real(header, positions_at + 12 * k + 8);
        const float y = real(header, positions_at + 12 * k + 4);
        const float x = real(header, positions_at + 12 * k);
        const platform::Vector3 p = platform::transform_point({x, y, z}, m);
        const ByteSpan colour = slice(header, 16 + 4 * k, 4);
        Vertex v;
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.u = real(header, uv_at + 8 * k);
        v.v = real(header, uv_at + 8 * k + 4);
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.alpha = 255;
        vertices.push_back(v);
    }
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const std::uint64_t at = triangles_at + 8 * t;
        const Vertex& first = platform::checked_at(vertices, half(header, at + 2));
        const Vertex& second = platform::checked_at(vertices, half(header, at));
        const Vertex& third = platform::checked_at(vertices, half(header, at + 6));
        const std::uint32_t texture = platform::checked_at(materials, half(header, at + 4));
        room.world.push_back(Triangle{{first, second, third}, texture});
    }
}

}  // namespace

void add_clump(Room& room, ByteSpan clump, const TextureMap& names, const platform::Matrix4& placement,
               bool root_takes_transform) {
    // Frame matrices in room space; the count is read again every round.
    const ByteSpan frames = chunk(chunk(clump, chunk_id::frame_list), chunk_id::struct_data);
    std::vector<platform::Matrix4> matrices;
    for (std::uint64_t i = 0; i < word(frames, 0); ++i) {
        // Rows 0, 1 and 2, then the position, each x before y before z: of
        // several faults in a frame the first in that order is reported.
        platform::Matrix4 local;
        for (std::uint64_t r = 0; r < 4; ++r) {
            for (std::uint64_t c = 0; c < 3; ++c)
                local.m[r][c] = real(frames, 4 + frame_size * i + 12 * r + 4 * c);
            local.m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
        const auto parent = static_cast<std::int32_t>(word(frames, frame_size * i + 52));
        verify(parent >= -1 && parent < static_cast<std::int64_t>(i));
        if (parent >= 0) {
            matrices.push_back(local * matrices[static_cast<std::size_t>(parent)]);
        } else {
            matrices.push_back(root_takes_transform ? placement : local * placement);
        }
    }
    const std::vector<ByteSpan> geometries =
        chunks(chunk(clump, chunk_id::geometry_list), chunk_id::geometry);

    for (const ByteSpan atomic : chunks(clump, chunk_id::atomic)) {
        const ByteSpan atomic_header = chunk(atomic, chunk_id::struct_data);
        const ByteSpan geometry = platform::checked_at(geometries, word(atomic_header, 4));
        const ByteSpan header = chunk(geometry, chunk_id::struct_data);
        const platform::Matrix4& m = platform::checked_at(matrices, word(atomic_header, 0));
        // Materials resolve even for a geometry that turns out empty, so a
        // missing texture is reported there too.
        const std::vector<std::uint32_t> materials = material_list(room, geometry, names);
        const std::uint32_t flags = word(header, 0);
        if (word(header, 8) == 0 && word(header, 4) == 0 && flags == 0) continue;
        if ((flags & native_flag) != 0) {
            native_geometry(room, geometry, materials, m);
        } else {
            plain_geometry(room, header, materials, m);
        }
    }
}

void add_door(Room& room, ByteSpan model_file, const TextureMap* names) {
    const std::uint64_t animation_size = word(model_file, 120);
    const std::uint64_t textures_size = word(model_file, 124);
    verify(textures_size != 0 || names != nullptr);
    TextureMap own;
    if (textures_size != 0) {
        own = load_textures(room, chunk(slice(model_file, 132 + animation_size, textures_size),
                                        chunk_id::texture_dictionary));
        names = &own;
    }
    const std::uint64_t clump_size = word(model_file, 128);
    const ByteSpan clump =
        chunk(slice(model_file, 132 + animation_size + textures_size, clump_size), chunk_id::clump);

    const float roll = real(model_file, 68);
    const float yaw = real(model_file, 64);
    const float pitch = real(model_file, 60);
    const float z = real(model_file, 56);
    const float y = real(model_file, 52);
    const float x = real(model_file, 48);
    const platform::Matrix4 placement =
        platform::rotation_roll_pitch_yaw(pitch, yaw, roll) * platform::translation_matrix(x, y, z);
    // The world map's models sit at the header's placement alone.
    add_clump(room, clump, *names, placement, room.room_id == 4);
}

}  // namespace field::detail
