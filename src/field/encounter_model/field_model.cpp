/*
 * Turns one model's chunk data into Room entries. field_model loads the texture dictionary,
 * appends one FieldNode per frame with its parent and animation track, records a FieldModel
 * spanning those nodes with its clip, then appends one TriangleGroup per atomic. Each group is
 * filled by the native packet decoder or by plain_geometry. Node ids are offset by the Room's node
 * count on entry, so parent and group ids stay valid when several models share a Room. field_pass
 * turns a frame extension's user data into the MaterialPass given to groups whose placement is not
 * in the plain range.
 */
#include "field/encounter_model/field_model.hpp"

#include <map>
#include <vector>

#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"
#include "field/field_scene/textures.hpp"
#include "platform/errors.hpp"

namespace field::detail {

namespace {

// Compared whole against a geometry header's first word to pick the packet decoder over
// plain_geometry.
constexpr std::uint32_t native_flags = 0x0101'004F;
constexpr std::uint32_t prelit_flag = 0x08;
constexpr std::uint32_t textured_flag = 0x04;
// Flat-coloured geometry without coordinates: drawn in one fixed colour.
constexpr std::uint32_t flat_flags = 0x4B;

// Placements in this id range are item boxes and similar: drawn without the
// frame's pass and without the pulse.
bool plain_placement(std::uint32_t id) {
    // Inclusive range, the same one field_object uses to send a record down its item box path.
    return id >= 2000 && id <= 2689;
}

// Header layout: flags at 0, triangle count at 4, vertex count at 8, a word that must be 1 at 12,
// then optional 4-byte colours, optional 8-byte coordinates, 8-byte triangle records, 24 unread
// bytes and 12-byte positions.
void plain_geometry(TriangleGroup& group, ByteSpan header, const std::vector<std::uint32_t>& materials) {
    const std::uint32_t flags = word(header, 0);
    verify((flags == flat_flags || flags == 0x1000F || flags == 0x10037 || flags == 0x1004F) &&
           word(header, 12) == 1);
    const std::uint64_t triangles = word(header, 4);
    const std::uint64_t count = word(header, 8);
    const bool prelit = (flags & prelit_flag) != 0;
    const bool textured = (flags & textured_flag) != 0;
    // Each optional block shifts the ones after it. With flags 0x10037 (textured, not prelit), 10
    // vertices and 5 triangles: uv_at 16, triangles_at 96, positions_at 96 + 40 + 24 = 160.
    const std::uint64_t uv_at = 16 + (prelit ? 4 * count : 0);
    const std::uint64_t triangles_at = uv_at + (textured ? 8 * count : 0);
    const std::uint64_t positions_at = triangles_at + 8 * triangles + 24;

    const auto vertex = [&](std::uint64_t k) {
        // Indices from triangle records are checked against the vertex count; an offset past the
        // header still fails in the read.
        verify(k < count);
        Vertex v;
        // Unlit vertices get an opaque 225 grey; prelit data overwrites it below.
        v.r = v.g = v.b = 225;
        v.alpha = 255;
        if (prelit) {
            const ByteSpan colour = slice(header, 16 + 4 * k, 4);
            v.r = colour[0];
            v.g = colour[1];
            v.b = colour[2];
            v.alpha = colour[3];
        }
        v.x = real(header, positions_at + 12 * k);
        v.y = real(header, positions_at + 12 * k + 4);
        v.z = real(header, positions_at + 12 * k + 8);
        // Flat geometry has the prelit bit but no coordinates, so its fixed colour replaces the
        // stored one and u and v sit at the texture's middle.
        if (flags == flat_flags) {
            v.u = v.v = 0.5f;
            v.r = 31;
            v.g = 36;
            v.b = 253;
        } else {
            v.u = real(header, uv_at + 8 * k);
            v.v = real(header, uv_at + 8 * k + 4);
        }
        return v;
    };
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const std::uint64_t at = triangles_at + 8 * t;
        Triangle triangle;
        // A record holds halves for vertex a at +0, vertex b at +2, the material at +4 and vertex
        // c at +6; emitting b, a, c reverses the stored winding.
        triangle.v[0] = vertex(half(header, at + 2));
        triangle.v[1] = vertex(half(header, at));
        triangle.v[2] = vertex(half(header, at + 6));
        // The material index is bounds-checked against the list material_list built.
        triangle.texture = platform::checked_at(materials, half(header, at + 4));
        group.triangles.push_back(triangle);
    }
}

}  // namespace

void field_model(Room& room, ByteSpan model, ByteSpan animation_span, ByteSpan textures, Point position,
                 std::int32_t phase, std::int32_t placement) {
    const TextureMap names = load_textures(room, chunk(textures, chunk_id::texture_dictionary));

    const ByteSpan clump = chunk(model, chunk_id::clump);
    const ByteSpan frame_list = chunk(clump, chunk_id::frame_list);
    const ByteSpan frames = chunk(frame_list, chunk_id::struct_data);
    const std::vector<ByteSpan> extensions = chunks(frame_list, chunk_id::extension);
    const std::vector<ByteSpan> geometries =
        chunks(chunk(clump, chunk_id::geometry_list), chunk_id::geometry);

    // Index of this model's first node; parents and group node ids are offset by it.
    const std::size_t base = room.nodes.size();
    // Built before the frames so each track found can be checked against the clip's track count.
    Clip clip = animation(animation_span, true);

    // Node id -> track. A table given on one frame serves the frames after it,
    // and of several HAnim PLGs on a frame the last decides its track.
    std::map<std::uint32_t, std::uint32_t> bones;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // Frame records are 56 bytes with the parent at byte 52; a parent must be -1 or an earlier
        // frame, so parents always precede children. With base 10, frame 3 whose parent is 1 gets
        // node parent 11.
        const auto parent = static_cast<std::int32_t>(word(frames, 56 * std::uint64_t{i} + 52));
        verify(parent >= -1 && parent < static_cast<std::int64_t>(i));
        std::int32_t track = -1;
        // A frame without HAnim chunks keeps track -1; with one, its own node id (word 4) must
        // already be in the table, or the lookup throws.
        for (const ByteSpan hanim : chunks(extensions[i], chunk_id::hanim)) {
            for (std::uint64_t j = 0; j < word(hanim, 8); ++j) {
                // The entry's node id is read before its track: an assignment
                // would read its right side first.
                const std::uint32_t entry_id = word(hanim, 20 + 12 * j);
                bones[entry_id] = word(hanim, 24 + 12 * j);
            }
            const auto found = bones.find(word(hanim, 4));
            if (found == bones.end()) platform::throw_map_key();
            verify(found->second < clip.tracks.size());
            track = static_cast<std::int32_t>(found->second);
        }
        FieldNode node;
        node.parent = parent < 0 ? -1 : static_cast<std::int32_t>(base) + parent;
        node.track = track;
        room.nodes.push_back(node);
    }

    FieldModel record;
    // The record spans nodes [base, end), the ones just appended.
    record.first_node = base;
    record.end_node = room.nodes.size();
    record.position = position;
    record.clip = std::move(clip);
    record.phase = phase;
    record.placement = placement;
    room.models.push_back(std::move(record));

    for (const ByteSpan atomic : chunks(clump, chunk_id::atomic)) {
        const ByteSpan atomic_header = chunk(atomic, chunk_id::struct_data);
        // The atomic header gives the frame index at word 0 and the geometry index at word 4.
        const ByteSpan geometry = platform::checked_at(geometries, word(atomic_header, 4));
        const ByteSpan header = chunk(geometry, chunk_id::struct_data);
        const std::uint32_t frame = word(atomic_header, 0);
        verify(frame < extensions.size());

        // The group joins the Room before it is filled: a fault in its
        // geometry leaves it there, as it leaves the nodes and textures.
        room.part_groups.push_back(TriangleGroup{static_cast<std::uint32_t>(base + frame), {}, {}});
        // The reference stays valid: nothing else is appended to part_groups until this group is
        // filled.
        TriangleGroup& group = room.part_groups.back();
        // Models placed on a plain placement keep the default pass and no pulse; unplaced models
        // get the pass but never a pulse.
        if (placement < 0 || !plain_placement(platform::checked_at(room.placements, placement).id)) {
            group.pass = field_pass(extensions[frame]);
            if (placement >= 0) {
                // chunk requires exactly one HAnim chunk on the frame here, so a placed model's
                // atomic frame without one fails.
                const std::uint32_t id = word(chunk(extensions[frame], chunk_id::hanim), 4);
                room.nodes[base + frame].pulse = id == 2 || id == 3;
            }
        }
        const std::vector<std::uint32_t> materials = material_list(room, geometry, names);
        if (word(header, 0) == native_flags) {
            // Every packet is decoded whole, whatever its flag says.
            each_native_mesh(geometry, [&](const NativeMesh& mesh) {
                const std::uint32_t texture = platform::checked_at(materials, mesh_material(mesh));
                strips(group.triangles, mesh_packet(mesh), texture, {}, true);
            });
        } else {
            plain_geometry(group, header, materials);
        }
    }
}

// Starts from vertex colours on and walks every user data chunk. Each entry holds a
// length-prefixed name, a type, a count and values; a later entry with the same name overrides an
// earlier one.
MaterialPass field_pass(ByteSpan extension) {
    MaterialPass pass;
    pass.vertex_colors = 1;
    for (const ByteSpan data : chunks(extension, chunk_id::user_data)) {
        std::uint64_t b = 4;
        for (std::uint64_t k = 0; k < word(data, 0); ++k) {
            const std::uint64_t length = word(data, b);
            const std::string entry = name(slice(data, b + 4, length));
            const std::uint32_t type = word(data, b + 4 + length);
            const std::uint64_t count = word(data, b + 8 + length);
            // The cursor now points at the values. A 6-byte name at b = 4 puts its type at 14 and
            // its count at 18, and b becomes 22.
            b += 12 + length;
            if (type == 1 || type == 2) {
                // The reads just above keep b within data, so the subtraction does not wrap, and a
                // huge count fails before it moves b.
                verify((data.size() - b) / 4 >= count);
                // Only the first value of a type 1 entry is read; Blend is additive only at 3.
                if (type == 1 && count >= 1) {
                    const std::uint32_t v = word(data, b);
                    if (entry == "Alpha") pass.alpha = v != 0;
                    if (entry == "Blend") pass.additive = v == 3;
                    if (entry == "zmask") pass.no_depth_write = v != 0;
                }
                b += 4 * count;
            } else if (type == 3) {
                // Each string is a 4-byte length then its bytes; the slice fails one that runs
                // past the data.
                for (std::uint64_t s = 0; s < count; ++s) b += 4 + slice(data, b + 4, word(data, b)).size();
            } else {
                // Any other type stops the walk with an error, since its size is unknown.
                verify(false);
            }
        }
    }
    return pass;
}

}  // namespace field::detail
