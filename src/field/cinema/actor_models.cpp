/*
 * Turns an actor's model file into skeleton frames, palette slots and triangles of a Cinema.
 * load_actor cuts the texture dictionary and clump out of the file and passes them to load_clump.
 * load_clump loads the textures, then runs load_nodes, which records the frames and their
 * hierarchy links and reserves one palette entry per frame. It then sends each atomic's geometry
 * to plain_geometry or, when the geometry carries native data, to native_geometry. The actor's
 * palette block is node_base plus its frames, then one entry per distinct weight set, so
 * load_nodes must run before any geometry, whose bones are derived from node_base and the frame
 * count.
 */
#include "field/cinema/actor_models.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "field/cinema/matrices.hpp"
#include "field/encounter_model/field_model.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/strips.hpp"
#include "field/field_scene/textures.hpp"
#include "platform/errors.hpp"

namespace field::detail {

namespace {

// Size of one frame record in the frame list Struct; records start after a 4-byte count, with the
// rotation and position matrix at +0 and the parent index at +48.
constexpr std::uint64_t frame_size = 56;
constexpr std::uint32_t prelit_flag = 0x08;
// Larger hierarchy indexes are rejected, which caps bone_frames at 512 entries.
constexpr std::uint32_t max_hierarchy_index = 511;
// Palette size above which load_clump raises "Town pose size", except in the rooms listed below.
constexpr std::size_t max_palette = 1024;
// Native vertices of actors are drawn in this grey, whatever the packet says.
constexpr std::uint8_t actor_grey = 235;
// A rigid mesh with this texture takes its frame's pass even without frame
// passes: the one see-through part of otherwise opaque actors.
constexpr const char* pass_texture = "vk070";

// Rooms whose town casts may exceed the renderer's palette: their cast
// palette is compacted after loading.
bool large_palette_room(std::uint32_t id) {
    return id == 17793 || id == 17823 || id == 18855;
}

// Palette entry b - 1 serves bone b, so frame f maps to entry node_base + f: with node_base 10,
// frame 2 gets bone 13 and entry 12.
std::uint16_t frame_bone(const Actor& actor, std::uint32_t frame) {
    return static_cast<std::uint16_t>(actor.node_base + frame + 1);
}

// Overwrites the bone of every triangle from `first` to the end, so callers pass the list size
// taken before appending.
void set_bones(std::vector<Triangle>& triangles, std::size_t first, std::uint16_t bone) {
    for (std::size_t t = first; t < triangles.size(); ++t) {
        for (Vertex& v : triangles[t].v) v.bone = bone;
    }
}

// The "eyescale" entry of a User Data PLG: scale x, y, z, or nothing.
bool eye_scale(ByteSpan data, std::array<float, 3>& scale) {
    static constexpr std::array<std::uint8_t, 9> label = {'e', 'y', 'e', 's', 'c', 'a', 'l', 'e', 0};
    // Needs 37 bytes: a label length of 9 at +4, the label at +8, then three floats at +25, +29
    // and +33. On a mismatch `scale` is left as it was, so the frame keeps 1, 1, 1.
    if (data.size() < 37 || word(data, 4) != 9 || !std::equal(label.begin(), label.end(), data.begin() + 8))
        return false;
    scale = {real(data, 25), real(data, 29), real(data, 33)};
    return true;
}

struct ClumpParts {
    ByteSpan clump;
    std::vector<ByteSpan> geometries;
    std::vector<ByteSpan> atomics;
    // The frame list's Extensions, read only when a pass is asked for.
    std::vector<ByteSpan> extensions;
    bool extensions_read = false;
};

// Reads the frame list's extensions on the first request only; checked_at raises when the frame
// has no extension.
MaterialPass frame_pass(ClumpParts& parts, std::uint32_t frame) {
    if (!parts.extensions_read) {
        parts.extensions = chunks(chunk(parts.clump, chunk_id::frame_list), chunk_id::extension);
        parts.extensions_read = true;
    }
    return field_pass(platform::checked_at(parts.extensions, frame));
}

void plain_geometry(Cinema& cinema, const Actor& actor, ClumpParts& parts, ByteSpan geometry,
                    std::uint32_t frame, const std::vector<std::uint32_t>& mats, bool frame_passes) {
    Room& room = cinema.room;
    const ByteSpan header = chunk(geometry, chunk_id::struct_data);
    const std::uint32_t flags = word(header, 0);
    const std::uint64_t triangles = word(header, 4);
    const std::uint64_t count = word(header, 8);
    const bool prelit = (flags & prelit_flag) != 0;
    // Prelit geometry stores 4 colour bytes per vertex after the 16-byte header. For example,
    // prelit with 3 vertices and 1 triangle gives uv_at 28, triangles_at 52 and positions_at 84,
    // so the Struct must be exactly 120 bytes.
    const std::uint64_t p = prelit ? 4 * count : 0;
    const std::uint64_t uv_at = 16 + p;
    const std::uint64_t triangles_at = uv_at + 8 * count;
    const std::uint64_t positions_at = 40 + p + 8 * count + 8 * triangles;
    // Positions end the Struct: geometry with normals or further morph targets
    // is not an actor's.
    verify((flags == 0x10007 || flags == 0x1000F || flags == 0x1004F) && word(header, 12) == 1 &&
           header.size() == positions_at + 12 * count && word(header, positions_at - 8) == 1 &&
           frame < actor.frames.size());

    const MaterialPass pass = frame_passes ? frame_pass(parts, frame) : MaterialPass{};
    std::vector<Triangle>* target = &room.world;
    // A frame pass with non-zero alpha sends the triangles to a new effect group instead of the
    // world list.
    if (pass.alpha != 0) {
        room.effect_groups.push_back(TriangleGroup{0, {}, pass});
        target = &room.effect_groups.back().triangles;
    }
    const std::vector<ByteSpan> materials =
        chunks(chunk(geometry, chunk_id::material_list), chunk_id::material);
    const std::uint16_t bone = frame_bone(actor, frame);

    const auto vertex = [&](std::uint64_t i, std::uint32_t material_alpha) {
        Vertex v;
        v.x = real(header, positions_at + 12 * i);
        v.y = real(header, positions_at + 12 * i + 4);
        v.z = real(header, positions_at + 12 * i + 8);
        v.u = real(header, uv_at + 8 * i);
        v.v = real(header, uv_at + 8 * i + 4);
        std::uint32_t c = 255;
        v.r = v.g = v.b = 255;
        if (prelit) {
            const ByteSpan colour = slice(header, 16 + 4 * i, 4);
            v.r = colour[0];
            v.g = colour[1];
            v.b = colour[2];
            c = colour[3];
        }
        v.bone = bone;
        // Scales the material alpha by the vertex alpha with rounding: 128 and 255 give 128, and
        // 128 and 128 give 64. Vertices that are not prelit use 255.
        v.alpha = static_cast<std::uint8_t>((material_alpha * c + 127) / 255);
        return v;
    };
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const std::uint64_t o = triangles_at + 8 * t;
        const std::uint16_t m = half(header, o + 4);
        std::uint32_t material_alpha = 255;
        // The material alpha is byte 7 of the material's Struct and is read only when a pass is
        // active; otherwise it stays opaque.
        if (pass.alpha != 0)
            material_alpha = slice(chunk(platform::checked_at(materials, m), chunk_id::struct_data), 7, 1)[0];
        // Indices are checked here rather than in the vertex maker, so that a
        // fault names this function.
        const std::array<std::uint64_t, 3> corners = {half(header, o + 2), half(header, o),
                                                      half(header, o + 6)};
        Triangle triangle;
        for (std::size_t c = 0; c < 3; ++c) {
            verify(corners[c] < count);
            triangle.v[c] = vertex(corners[c], material_alpha);
        }
        triangle.texture = platform::checked_at(mats, m);
        target->push_back(triangle);
    }
}

// Every distinct 16-byte weight record becomes one palette entry after the
// actor's frames; vertices name it through their bone.
using WeightBones = std::map<WeightSet, std::uint16_t>;

// Walks the packet in 16-byte units. A tag's top 4 bits give its kind and its low 16 bits the
// count of records, or of quadwords that follow it.
void skinned_mesh(Cinema& cinema, Actor& actor, WeightBones& weights, ByteSpan packet,
                  std::uint32_t texture) {
    std::vector<std::uint16_t> bones;
    std::vector<std::uint8_t> block;
    const std::uint64_t frames = actor.frames.size();
    std::uint64_t s = 0;
    while (s < packet.size()) {
        const std::uint32_t tag = word(packet, s);
        const std::uint32_t id = tag >> 28;
        const std::uint64_t q = tag & 0xFFFFu;
        if (id == 3) {
            // A reference tag names the weight records of the data after it.
            bones.clear();
            const std::uint64_t records = 16 * std::uint64_t{word(packet, s + 4)};
            for (std::uint64_t j = 0; j < q; ++j) {
                const WeightSet record = read_at<WeightSet>(packet, records + 16 * j);
                auto found = weights.find(record);
                if (found == weights.end()) {
                    // Computed before the insert, so the first new set of an actor with 40 frames
                    // at node_base 0 gets bone 41, the entry right after the frames. Because
                    // `weights` lives for the whole clump, a repeated record reuses its bone.
                    const auto bone =
                        static_cast<std::uint16_t>(actor.node_base + frames + weights.size() + 1);
                    found = weights.emplace(record, bone).first;
                    actor.weight_sets.push_back(record);
                }
                bones.push_back(found->second);
            }
            // The reference tag takes one unit; its second word, times 16, is the offset of the
            // records it names.
            s += 16;
            continue;
        }
        verify(id == 1 || id == 6);
        if (q != 0) {
            // Kinds 1 and 6 are data of q + 1 units, tag included. strips reads a private copy
            // with byte 3 rewritten, leaving the packet untouched; kind 6 ends the mesh.
            const ByteSpan data = slice(packet, s, (q + 1) * 16);
            block.assign(data.begin(), data.end());
            block[3] = 0x60;
            strips(cinema.room.world, block, texture, bones, true);
        }
        if (id == 6) break;
        s += (q + 1) * 16;
    }
}

void native_geometry(Cinema& cinema, Actor& actor, ClumpParts& parts, WeightBones& weights, ByteSpan geometry,
                     std::uint32_t frame, const std::vector<std::uint32_t>& mats, const TextureMap& names,
                     bool frame_passes) {
    Room& room = cinema.room;
    const ByteSpan extension = chunk(geometry, chunk_id::extension);
    const std::vector<ByteSpan> skins = chunks(extension, chunk_id::skin);

    // Inverse binds come from the first skinned geometry of the actor only.
    if (!skins.empty() && actor.inverse_binds.empty()) {
        const ByteSpan skin = chunk(skins.front(), chunk_id::struct_data);
        verify(skin.size() >= 8 && skin[4] == actor.bone_frames.size());
        const std::uint64_t list = skin[5];
        for (std::uint64_t b = 0; b < skin[4]; ++b)
            actor.inverse_binds.push_back(matrix(skin, 8 + list + 64 * b, 16));
    }

    const auto pass_named = names.find(pass_texture);
    each_native_mesh(geometry, [&](const NativeMesh& mesh) {
        const std::uint32_t texture = platform::checked_at(mats, mesh_material(mesh));
        const std::size_t first = room.world.size();
        if (skins.empty()) {
            // A rigid mesh asks for its frame's pass when frame passes are on or when its texture
            // is the one named by pass_texture.
            const bool candidate =
                frame_passes || (pass_named != names.end() && pass_named->second == texture);
            const MaterialPass pass = candidate ? frame_pass(parts, frame) : MaterialPass{};
            if (pass.alpha != 0) {
                verify(frame < actor.frames.size());
                room.effect_groups.push_back(TriangleGroup{0, {}, pass});
                std::vector<Triangle>& group = room.effect_groups.back().triangles;
                strips(group, mesh_packet(mesh), texture, {}, true);
                // The group is new, so every triangle in it gets the frame's bone.
                set_bones(group, 0, frame_bone(actor, frame));
                return;
            }
            strips(room.world, mesh_packet(mesh), texture, {}, true);
            verify(frame < actor.frames.size());
            set_bones(room.world, first, frame_bone(actor, frame));
        } else {
            skinned_mesh(cinema, actor, weights, mesh_packet(mesh), texture);
        }
        // Only triangles appended to the world list are greyed. Meshes that went into an effect
        // group returned above and keep the packet's colours.
        for (std::size_t t = first; t < room.world.size(); ++t) {
            for (Vertex& v : room.world[t].v) v.r = v.g = v.b = actor_grey;
        }
    });
}

}  // namespace

void load_actor(Cinema& cinema, Actor& actor, ByteSpan model_file) {
    // Three sizes sit at +120, and the animation, textures and clump follow from +132 in that
    // order. With sizes 100, 200 and 300, the textures span 232..431 and the clump 432..731.
    const std::uint64_t animation_size = word(model_file, 120);
    const std::uint64_t textures_size = word(model_file, 124);
    const std::uint64_t clump_size = word(model_file, 128);
    const ByteSpan clump =
        chunk(slice(model_file, 132 + animation_size + textures_size, clump_size), chunk_id::clump);
    const ByteSpan textures = slice(model_file, 132 + animation_size, textures_size);
    load_clump(cinema, actor, textures, clump, false);
}

void load_nodes(Cinema& cinema, Actor& actor, ByteSpan clump) {
    // Each actor's block starts where the previous actor's block ended.
    actor.node_base = cinema.skin.size();
    const ByteSpan frame_list = chunk(clump, chunk_id::frame_list);
    const ByteSpan frames = chunk(frame_list, chunk_id::struct_data);
    const std::vector<ByteSpan> extensions = chunks(frame_list, chunk_id::extension);

    // Node id -> hierarchy index, for the whole call: a frame resolves once the
    // hierarchy list has been met on it or on an earlier frame.
    std::map<std::uint32_t, std::uint32_t> hierarchy;
    for (std::size_t e = 0; e < extensions.size(); ++e) {
        // One frame per frame-list extension, read at 4 + 56 * e.
        const std::uint64_t at = 4 + frame_size * e;
        ActorFrame frame;
        frame.parent = static_cast<std::int32_t>(word(frames, at + 48));
        // A parent must come before its child, so walking the frames in order always meets parents
        // first.
        verify(frame.parent >= -1 && frame.parent < static_cast<std::int64_t>(e));
        for (const ByteSpan data : chunks(extensions[e], chunk_id::user_data))
            eye_scale(data, frame.eye_scale);
        for (const ByteSpan hanim : chunks(extensions[e], chunk_id::hanim)) {
            frame.node_id = static_cast<std::int32_t>(word(hanim, 4));
            const std::uint64_t count = word(hanim, 8);
            for (std::uint64_t i = 0; i < count; ++i)
                hierarchy[word(hanim, 20 + 12 * i)] = word(hanim, 24 + 12 * i);
            const auto found = hierarchy.find(word(hanim, 4));
            if (found == hierarchy.end()) continue;
            verify(found->second <= max_hierarchy_index);
            frame.track = static_cast<std::int32_t>(found->second);
            // bone_frames grows as needed, with -1 filling the unmapped hierarchy indexes.
            if (actor.bone_frames.size() <= found->second) actor.bone_frames.resize(found->second + 1, -1);
            actor.bone_frames[found->second] = static_cast<std::int32_t>(e);
        }
        frame.rest = matrix(frames, at, 12);
        actor.frames.push_back(frame);
    }
    // Reserves the frame entries before any geometry appends weight bones after them.
    cinema.skin.resize(actor.node_base + actor.frames.size());
}

void load_clump(Cinema& cinema, Actor& actor, ByteSpan textures, ByteSpan clump, bool frame_passes) {
    Room& room = cinema.room;
    const TextureMap names = load_textures(room, chunk(textures, chunk_id::texture_dictionary));
    load_nodes(cinema, actor, clump);

    ClumpParts parts;
    parts.clump = clump;
    parts.geometries = chunks(chunk(clump, chunk_id::geometry_list), chunk_id::geometry);
    parts.atomics = chunks(clump, chunk_id::atomic);
    WeightBones weights;
    for (const ByteSpan atomic : parts.atomics) {
        const ByteSpan header = chunk(atomic, chunk_id::struct_data);
        // The atomic's Struct gives its frame as word 0 and its geometry index as word 4; a
        // geometry index outside the list raises.
        const std::uint32_t frame = word(header, 0);
        const ByteSpan geometry = platform::checked_at(parts.geometries, word(header, 4));
        const std::vector<std::uint32_t> mats = material_list(room, geometry, names);
        const ByteSpan extension = chunk(geometry, chunk_id::extension);
        if (chunks(extension, chunk_id::native_data).empty()) {
            plain_geometry(cinema, actor, parts, geometry, frame, mats, frame_passes);
        } else {
            native_geometry(cinema, actor, parts, weights, geometry, frame, mats, names, frame_passes);
        }
    }

    // The final block size: node_base 0, 40 frames and 25 weight sets give a palette of 65
    // entries.
    cinema.skin.resize(actor.node_base + actor.frames.size() + actor.weight_sets.size());
    if (cinema.skin.size() > max_palette && !large_palette_room(room.room_id))
        throw std::runtime_error(fmt::format("Town pose size {}", cinema.skin.size()));
}

}  // namespace field::detail
