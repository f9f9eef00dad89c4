/*
 * Decodes one geometry packet's command stream into triangles. Unpack commands record where each
 * vertex attribute stream lies, and each microprogram-start command turns the streams seen since
 * the last start into one triangle strip. The native-mesh helpers walk a geometry's bin-mesh and
 * native-data chunks, so that each mesh's packet and material index reach strips.
 */
#include "field/field_scene/strips.hpp"

#include "field/field_scene/chunks.hpp"
#include "platform/bytes.hpp"

namespace field::detail {

namespace {

// Unpack payloads are padded to whole words: 15 bytes advance 16.
std::uint64_t round_up_4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

}  // namespace

void strips(std::vector<Triangle>& out, ByteSpan packet, std::uint32_t texture,
            std::span<const std::uint16_t> bones, bool read_uv) {
    const std::uint32_t tag = word(packet, 0);
    // The top nibble of the tag must be 6. The low 16 bits count 16-byte units after a 16-byte
    // head, so 3 gives a 64-byte packet.
    verify((tag >> 28) == 6);
    packet = slice(packet, 0, 16 + 16 * std::uint64_t{tag & 0xFFFFu});
    if (packet.size() <= 8) return;

    ByteSpan positions, uvs, colours, normals;
    std::uint64_t bone_cursor = 0;
    std::vector<Vertex> batch;

    // A texture coordinate that is not a usable number repeats the previous
    // vertex's.
    const auto coordinate = [&uvs](std::uint32_t k, float fallback) {
        // k indexes floats in the uv stream: 2i for u and 2i+1 for v.
        const float value = platform::load_f32le(slice(uvs, 4 * std::uint64_t{k}, 4).data());
        return acceptable_real(value) ? value : fallback;
    };

    std::uint64_t o = 8;
    while (o < packet.size()) {
        const ByteSpan code = slice(packet, o, 4);
        const std::uint8_t command = code[3];
        // A count byte of 0 stands for 256 elements.
        const std::uint64_t count = code[2] == 0 ? 256 : code[2];
        ByteSpan* stream = nullptr;
        std::uint64_t element = 0;
        switch (command) {
            case 0x68:
                stream = &positions, element = 12;
                break;  // V3-32
            case 0x64:
                stream = &uvs, element = 8;
                break;  // V2-32
            case 0x6E:
                stream = &colours, element = 4;
                break;  // V4-8
            case 0x6A:
                stream = &normals, element = 3;
                break;  // V3-8
            case 0x14:  // MSCAL
            case 0x15:  // MSCALF
            case 0x17:  // MSCNT
                break;
            case 0x00:  // NOP
            case 0x01:  // STCYCL
            case 0x04:  // ITOP
            case 0x05:  // STMOD
            case 0x11:  // FLUSH
                o += 4;
                continue;
            default:
                // Any command outside those handled here stops the load with the room-data error.
                verify(false);
        }
        if (stream != nullptr) {
            // A second unpack of a kind before the flush replaces the first.
            *stream = slice(packet, o + 4, count * element);
            o += 4 + round_up_4(count * element);
            continue;
        }

        // A microprogram start draws what was unpacked since the last one. The
        // checks stay in this function so that faults name it.
        const std::uint64_t n = positions.size() / 12;
        // Colours and uvs must match the vertex count even when read_uv is false, and a draw needs
        // at least three vertices.
        verify(n >= 3 && uvs.size() == 8 * n && colours.size() == 4 * n);
        batch.clear();
        for (std::uint64_t i = 0; i < n; ++i) {
            Vertex vertex;
            vertex.x = real(positions, 12 * i);
            vertex.y = real(positions, 12 * i + 4);
            vertex.z = real(positions, 12 * i + 8);
            if (read_uv) {
                const bool first = i == 0;
                vertex.u = coordinate(static_cast<std::uint32_t>(2 * i), first ? 0.0f : batch.back().u);
                vertex.v = coordinate(static_cast<std::uint32_t>(2 * i + 1), first ? 0.0f : batch.back().v);
            }
            const std::uint8_t* colour = colours.data() + 4 * i;
            vertex.r = colour[0];
            vertex.g = colour[1];
            vertex.b = colour[2];
            vertex.alpha = colour[3];
            if (!normals.empty()) {
                verify(normals.size() == 3 * n);
                for (std::uint64_t c = 0; c < 3; ++c)
                    vertex.normal[c] = static_cast<std::int8_t>(normals[3 * i + c]);
            }
            // Bones are drawn one per vertex across all draws of the packet, so the cursor is
            // never reset per batch.
            if (!bones.empty()) {
                verify(bone_cursor < bones.size());
                vertex.bone = bones[bone_cursor++];
            }
            batch.push_back(vertex);
        }
        // Plain strip order: the winding is never flipped on odd triangles.
        for (std::size_t i = 2; i < batch.size(); ++i) {
            out.push_back(Triangle{{batch[i - 2], batch[i - 1], batch[i]}, texture});
        }
        // Cleared streams mean the next draw fails its checks unless it has fresh positions, uvs
        // and colours.
        positions = uvs = colours = normals = ByteSpan{};
        o += 4;
    }
}

std::uint32_t mesh_material(const NativeMesh& mesh) {
    // Per mesh, the bin-mesh chunk holds two words from byte 16, and the first of them is the
    // material.
    return word(mesh.meshes, 16 + 8 * mesh.index);
}

ByteSpan mesh_packet(const NativeMesh& mesh) {
    // The packet follows the mesh's size and flag words.
    return slice(mesh.native, mesh.at + 8, mesh.size);
}

std::uint32_t mesh_flag(const NativeMesh& mesh) {
    return word(mesh.native, mesh.at + 4);
}

void each_native_mesh(ByteSpan geometry, const std::function<void(const NativeMesh&)>& visit) {
    const ByteSpan extension = chunk(geometry, chunk_id::extension);
    const ByteSpan meshes = chunk(extension, chunk_id::bin_mesh);
    const ByteSpan native = chunk(extension, chunk_id::native_data);
    // Native meshes start at byte 16. Each mesh is its size word, a flag word and then size bytes,
    // so the next mesh begins size + 8 further on. The mesh count is the word at byte 4 of the
    // bin-mesh chunk.
    std::uint64_t at = 16;
    for (std::uint64_t i = 0; i < word(meshes, 4); ++i) {
        const NativeMesh mesh{meshes, native, i, at, word(native, at)};
        visit(mesh);
        at += mesh.size + 8;
    }
}

}  // namespace field::detail
