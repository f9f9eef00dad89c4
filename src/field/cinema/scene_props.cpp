/*
 * Turns prop records into particle emitters. scene_prop finds the prop's texture, clump and switch
 * bytes from the kind table, prop_files or prop_models, and builds every frame's world matrix with
 * root frames placed by the record. When the prop moves, it also appends an actor whose nodes the
 * emitters follow through palette_base. emitter then turns each atomic's particle block into
 * Emitter records, one identity skin entry per particle, and two camera-facing triangles per
 * particle in a new effect group. Prop carries the state that one prop's emitters share, and
 * particle_scatter gives fixed pseudo-random spreads.
 */
#include "field/cinema/scene_props.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "field/cinema/actor_models.hpp"
#include "field/cinema/matrices.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/cinema/scene.hpp"
#include "field/encounter_model/field_model.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/textures.hpp"
#include "platform/errors.hpp"
#include "platform/math.hpp"

namespace field::detail {

namespace {

// Archive entries of the props below 30000 that are not in the kind table.
struct PropFiles {
    std::uint32_t kind, textures, clump, switches;
};
constexpr std::array<PropFiles, 22> prop_files = {{
    {10025, 104, 103, 105}, {10026, 107, 106, 108}, {10031, 118, 117, 119}, {10032, 130, 129, 131},
    {10033, 133, 132, 134}, {10034, 122, 121, 120}, {10035, 125, 124, 123}, {10036, 127, 126, 128},
    {10037, 136, 135, 138}, {10038, 140, 139, 142}, {10039, 144, 143, 145}, {10040, 147, 146, 148},
    {10044, 164, 163, 162}, {10045, 168, 167, 166}, {10050, 185, 186, 188}, {10053, 196, 197, 198},
    {10054, 199, 200, 201}, {10078, 285, 284, 283}, {10082, 298, 297, 296}, {10083, 302, 301, 300},
    {10085, 307, 308, 309}, {10091, 333, 332, 331},
}};

// Props from 30000 on: one model file each, with no switch file.
struct PropModel {
    std::uint32_t kind, entry;
};
constexpr std::array<PropModel, 31> prop_models = {{
    {30327, 19025}, {30344, 19066}, {30350, 19083}, {30355, 19099}, {30356, 19100}, {30357, 19101},
    {30358, 19102}, {30373, 19134}, {30380, 19158}, {30386, 19175}, {30389, 19186}, {30399, 19206},
    {30404, 19218}, {30405, 19219}, {30406, 19220}, {30410, 19232}, {30413, 19241}, {30415, 19247},
    {30426, 19270}, {30448, 19303}, {30450, 19320}, {30454, 19333}, {30458, 19337}, {30480, 19388},
    {30484, 19399}, {30487, 19408}, {30488, 19414}, {30490, 19419}, {30494, 19423}, {30499, 19443},
    {30500, 19444},
}};

// Model-file props whose frames move, and so carry their emitters along.
constexpr std::array<std::uint32_t, 9> animated_models = {30448, 30454, 30458, 30484, 30487,
                                                          30490, 30494, 30499, 30500};
// Every prop of this cinema moves.
constexpr std::int32_t animated_cinema = 32;

constexpr std::uint32_t first_model_kind = 30000;
// The one emitter that cycles through a value curve, and its kind.
constexpr std::uint32_t curve_kind = 10033;
constexpr const char* curve_texture = "e1002000";
constexpr float curve_scale = 0.03125f;
constexpr std::uint32_t curve_values = 31;

// Frame-list records are 56 bytes after a 4-byte count: a 12-float matrix, then a parent index at
// record offset 48. Emitter fields start at 148 unless a block of 336 bytes or more is searched
// for the two marker words.
constexpr std::uint64_t frame_size = 56;
constexpr std::uint64_t first_base = 148;
constexpr std::uint64_t searched_block = 336;
constexpr std::uint32_t first_marker = 6;
constexpr std::uint32_t second_marker = 2;
constexpr std::uint32_t first_emitter_frame = 2;
// Per-emitter limits: at most 32 particles and groups of 1..8. The skin palette must stay under
// 1024 entries.
constexpr std::int64_t max_particles = 32;
constexpr std::uint32_t max_group = 8;
constexpr std::size_t max_palette = 1024;
constexpr float frames_per_second = 30.0f;

// The hashes behind r1..r4: particle, kind and frame factors, then the offset.
constexpr std::array<std::array<std::uint32_t, 4>, 4> scatter_hashes = {{
    {760687925u, 218052775u, 1659531425u, 1013904223u},
    {1939696049u, 3788991099u, 1853939245u, 1196435762u},
    {3915637757u, 2992663103u, 2809542217u, 3519870697u},
    {3936248281u, 3647045427u, 3888306101u, 2868466484u},
}};

template <typename Table>
auto find_kind(const Table& table, std::uint32_t kind) {
    return std::find_if(table.begin(), table.end(), [kind](const auto& row) { return row.kind == kind; });
}

struct PropSource {
    ByteSpan textures;
    ByteSpan clump;
    ByteSpan switches;  // empty: the prop has none
};

PropSource prop_source(SceneBuild& build, std::uint32_t kind) {
    // Kind-table props keep their textures at base and the clump at base + 1, and their switches
    // at the entry just before the next kind's base. For example, 10055 uses 202, 203 and 205.
    if (const std::uint32_t base = kind_base(kind); base != 0)
        return {load_bytes(build, base), load_bytes(build, base + 1),
                load_bytes(build, next_kind_base(kind) - 1)};
    if (kind < first_model_kind) {
        const PropFiles& files = *find_kind(prop_files, kind);
        return {load_bytes(build, files.textures), load_bytes(build, files.clump),
                load_bytes(build, files.switches)};
    }
    // The texture section sits right after the header whatever animation
    // size the header states.
    const ByteSpan file = member0(load_bytes(build, find_kind(prop_models, kind)->entry));
    // The texture section is taken from 132 with the size at word 124, and the clump follows it
    // with the size at word 128.
    const std::uint64_t textures_size = word(file, 124);
    const ByteSpan textures = slice(file, 132, textures_size);
    return {textures, slice(file, 132 + textures_size, word(file, 128)), {}};
}

// A kind-table prop that leaves room for a clip before its switch file.
bool clip_in_kind_table(std::uint32_t kind) {
    const std::uint32_t base = kind_base(kind);
    // Only kinds with exactly four entries qualify: textures, clump, a clip at base + 2 and
    // switches. 10055 (202 to 206) qualifies, and 10057 (210 to 213) does not.
    return base != 0 && next_kind_base(kind) == base + 4;
}

bool animated(std::uint32_t kind, std::int32_t cinema_number) {
    // Kinds 10082 and 10085, four-entry kind-table props, listed model kinds, and every prop of
    // cinema 32 count as moving.
    return kind == 10082 || kind == 10085 || clip_in_kind_table(kind) || cinema_number == animated_cinema ||
           std::find(animated_models.begin(), animated_models.end(), kind) != animated_models.end();
}

Clip prop_clip(SceneBuild& build, std::uint32_t kind, ByteSpan member, std::uint64_t record) {
    // Fixed entries come first. Any other animated prop takes the clip id at record + 2 through
    // clip_by_id.
    if (kind == 10085) return animation(load_bytes(build, 310), true);
    if (kind == 10082) return animation(load_bytes(build, 299), true);
    if (clip_in_kind_table(kind)) return animation(load_bytes(build, kind_base(kind) + 2), true);
    if (kind == 10050) return animation(load_bytes(build, 187), true);
    return clip_by_id(build, half(member, record + 2));
}

// World matrix of every frame: a root stands on the record's placement.
std::vector<platform::Matrix4> frame_worlds(ByteSpan frames, ByteSpan member, std::uint64_t record) {
    std::vector<platform::Matrix4> worlds;
    std::optional<platform::Matrix4> placement;
    for (std::uint64_t i = 0; i < word(frames, 0); ++i) {
        // The first word counts the frames, and each frame's matrix starts 4 bytes into its
        // record.
        const platform::Matrix4 local = matrix(frames, 4 + frame_size * i, 12);
        const auto parent = static_cast<std::int32_t>(word(frames, 52 + frame_size * i));
        if (parent >= 0) {
            // A child's world is its local matrix times the parent's world. The parent must come
            // earlier in the list, because worlds holds only frames already seen.
            const platform::Matrix4 world =
                local * platform::checked_at(worlds, static_cast<std::size_t>(parent));
            worlds.push_back(world);
        } else {
            // The record's transform is read once, on the first root.
            if (!placement) placement = transform(member, record + 4);
            worlds.push_back(local * *placement);
        }
    }
    return worlds;
}

// On/off keys of the switch entry of a node id, in file order.
std::vector<EmitterSwitch> emitter_switches(ByteSpan file, std::uint32_t node_id) {
    std::vector<EmitterSwitch> out;
    // The switch file holds 6-byte entries (node id, first key, key count) at word 4, counted by
    // word 0, and 4-byte keys (frame, flag) at word 8. Only the first matching entry is used, and
    // no match gives an empty list.
    for (std::uint64_t i = 0; i < word(file, 0); ++i) {
        const std::uint64_t e = word(file, 4) + 6 * i;
        if (half(file, e) != node_id) continue;
        for (std::uint64_t k = 0; k < half(file, e + 4); ++k) {
            const std::uint64_t key = word(file, 8) + 4 * (std::uint64_t{half(file, e + 2)} + k);
            out.push_back({half(file, key), static_cast<std::uint8_t>(half(file, key + 2) != 0 ? 1 : 0)});
        }
        break;
    }
    return out;
}

// Seconds as whole frames, halves away from zero.
std::int32_t whole_frames(float seconds) {
    // For example, 0.05 seconds is 1.5 frames and becomes 2.
    return static_cast<std::int32_t>(std::round(frames_per_second * seconds));
}

// What every emitter of one prop shares.
struct Prop {
    std::uint32_t kind = 0;
    std::int32_t scene = 0;
    TextureMap names;
    std::vector<platform::Matrix4> worlds;
    std::vector<ByteSpan> extensions;  // one per frame
    ByteSpan switches;
    std::uint64_t palette_base = 0;  // the prop actor's first palette entry, 0 without one
};

std::int64_t scene_cap(std::int32_t scene, std::int64_t count) {
    // Scene 27 is tested first because it also lies in 25..40: it allows one particle per emitter,
    // and the listed ranges allow two.
    if (scene == 27) return std::min<std::int64_t>(count, 1);
    if ((scene >= 25 && scene <= 40) || (scene >= 11 && scene <= 14)) return std::min<std::int64_t>(count, 2);
    return count;
}

void emitter(Cinema& cinema, const Prop& prop, ByteSpan atomic) {
    // The atomic's frame index picks its world matrix and extension. It must be at least 2.
    const std::uint32_t frame = word(chunk(atomic, chunk_id::struct_data), 0);
    const ByteSpan block = chunk(chunk(atomic, chunk_id::extension), chunk_id::particles);

    // The fields sit after a part of varying length; two markers find them.
    std::uint64_t b = first_base;
    // Blocks shorter than searched_block use 148 directly. Longer blocks step 4 bytes until both
    // markers match, and a failed search leaves b too large for the check below.
    if (block.size() >= searched_block) {
        while (b + 188 <= block.size() &&
               !(word(block, b + 148) == first_marker && word(block, b + 176) == second_marker))
            b += 4;
    }
    verify(b + 188 <= block.size() && frame >= first_emitter_frame);

    const std::uint64_t name_length = word(block, b + 180);
    // The name is at b + 188 with its length at b + 180. The word at b + 152 must be at least that
    // length. A name missing from the prop's textures goes to platform::throw_map_key.
    verify(name_length != 0 && word(block, b + 152) >= name_length);
    const std::string texture_name = name(slice(block, b + 188, name_length));
    const auto texture = prop.names.find(texture_name);
    if (texture == prop.names.end()) platform::throw_map_key();

    Emitter e;
    // Frame plus palette_base names the moving actor's node. A value of 0 marks a prop without
    // one.
    e.parent_slot = prop.palette_base != 0 ? frame + prop.palette_base : 0;
    const platform::Matrix4& world = platform::checked_at(prop.worlds, frame);
    e.origin = {world.m[3][0], world.m[3][1], world.m[3][2]};
    if (!prop.switches.empty()) {
        const ByteSpan hanim = chunk(platform::checked_at(prop.extensions, frame), chunk_id::hanim);
        // The hanim chunk's word at 4 is the node id looked up in the switch file.
        e.switches = emitter_switches(prop.switches, word(hanim, 4));
    }

    float texture_scale = 1;
    // Only this kind and texture carry a curve. It holds 31 40-byte entries from b + 320, each a
    // threshold and, at +8, a value.
    if (prop.kind == curve_kind && texture_name == curve_texture) {
        texture_scale = real(block, b + 264);
        verify(texture_scale == curve_scale && word(block, b + 316) == curve_values);
        for (std::uint64_t i = 0; i < curve_values; ++i) {
            const float threshold = real(block, b + 320 + 40 * i);
            // The value is kept as its bits, but it is a float all the same.
            (void)real(block, b + 328 + 40 * i);
            e.values.push_back({threshold, word(block, b + 328 + 40 * i)});
        }
    }

    // Length (b + 64) and interval (b + 40) are seconds turned into frames, with a minimum of 1.
    // group comes from b + 48, and the asked count from b.
    const std::int32_t length = std::max(1, whole_frames(real(block, b + 64)));
    const std::int32_t interval = std::max(1, whole_frames(real(block, b + 40)));
    const std::uint32_t group = std::clamp<std::uint32_t>(word(block, b + 48), 1, max_group);
    const auto asked = static_cast<std::int32_t>(word(block, b));
    // cycles rounds up: 60 frames at an interval of 15 gives 4. With a group of 3 and 20 asked,
    // count is min(20, 12, 32) = 12, and in scene 12 the cap cuts it to 2.
    const std::int64_t cycles = (std::int64_t{length} + interval - 1) / interval;
    const std::int64_t count =
        scene_cap(prop.scene, std::min({std::int64_t{asked}, std::int64_t{group} * cycles, max_particles}));
    // A negative asked count ends below 1 here and fails, as does a count that would fill the
    // 1024-entry palette.
    verify(count >= 1 && cinema.skin.size() + static_cast<std::uint64_t>(count) < max_palette);

    cinema.room.effect_groups.push_back(
        TriangleGroup{0, {}, field_pass(platform::checked_at(prop.extensions, frame))});
    std::vector<Triangle>& quads = cinema.room.effect_groups.back().triangles;

    // A single particle without a curve stands still at the frame's origin.
    const bool moving = static_cast<std::uint32_t>(asked) >= 2 || !e.values.empty();
    std::array<float, 3> extent{}, direction{};
    float speed = 0, speed_scatter = 0;
    if (moving) {
        extent = {real(block, b + 28), real(block, b + 32), real(block, b + 36)};
        speed = real(block, b + 56);
        speed_scatter = real(block, b + 60);
        direction = {real(block, b + 72), real(block, b + 76), real(block, b + 80)};
    }
    const float width = real(block, b + 96);
    const float height = real(block, b + 100);
    const ByteSpan colour = slice(block, b + 104, 4);
    const auto& row = world.m;

    // Periods and starts are i32 fields; products past their range wrap.
    const auto wrapped = [](std::uint64_t v) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    };
    // waves rounds up. With 12 particles in groups of 3 there are 4 waves, the period is max(60, 4
    // × 15) = 60, and particle 7 starts at 2 × 15 = 30.
    const std::uint64_t waves = (static_cast<std::uint64_t>(count) + group - 1) / group;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        // e is reused across particles, so only the fields set here change. Each particle's slot
        // is the skin entry pushed below.
        e.slot = cinema.skin.size();
        if (moving) {
            e.length = length;
            e.period = std::max(length, wrapped(waves * static_cast<std::uint32_t>(interval)));
            e.start = wrapped(std::uint64_t{i / group} * static_cast<std::uint32_t>(interval));
            const std::array<float, 4> r = particle_scatter(i, prop.kind, frame);
            // The offset spreads the extents along the world rows, pairing r[2] with row 0 and
            // r[0] with row 2. The velocity is the direction turned by those rows and scaled by
            // speed plus r[3] times the scatter.
            const float along = speed + speed_scatter * r[3];
            for (std::size_t c = 0; c < 3; ++c) {
                e.offset[c] = extent[0] * r[2] * row[0][c] + extent[1] * r[1] * row[1][c] +
                              extent[2] * r[0] * row[2][c];
                e.velocity[c] =
                    along * (direction[0] * row[0][c] + direction[1] * row[1][c] + direction[2] * row[2][c]);
            }
        }
        cinema.data->emitters.push_back(e);
        cinema.skin.push_back(platform::identity_matrix());

        // A camera-facing quad on the particle's own palette entry.
        const auto bone = static_cast<std::uint16_t>(cinema.skin.size());
        const auto corner = [&](float u, float v) {
            Vertex vertex;
            // The quad is centred on the particle and spans width by height. v = 0 gives the top
            // edge at +height/2, and u is stretched by texture_scale.
            vertex.x = (u - 0.5f) * width;
            vertex.y = (0.5f - v) * height;
            vertex.z = 0;
            vertex.u = texture_scale * u;
            vertex.v = v;
            vertex.r = colour[0];
            vertex.g = colour[1];
            vertex.b = colour[2];
            vertex.alpha = colour[3];
            vertex.bone = bone;
            return vertex;
        };
        const Vertex first = corner(0, 0), second = corner(1, 0), third = corner(0, 1), fourth = corner(1, 1);
        // The two triangles share the second and third corners to cover the quad.
        quads.push_back(Triangle{{first, second, third}, texture->second});
        quads.push_back(Triangle{{second, fourth, third}, texture->second});
    }
}

}  // namespace

std::array<float, 4> particle_scatter(std::uint32_t particle, std::uint32_t kind, std::uint32_t frame) {
    std::array<float, 4> out;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const auto& h = scatter_hashes[n];
        // Unsigned arithmetic wraps. The top 24 bits scaled by 2^-23 minus 1 give a value in [-1,
        // 1): v = 0 gives -1.
        const std::uint32_t v = particle * h[0] + kind * h[1] + frame * h[2] + h[3];
        out[n] = static_cast<float>(v >> 8) * 0x1p-23f - 1.0f;
    }
    return out;
}

bool is_prop(std::uint32_t kind) {
    // The same three sources that prop_source reads.
    return kind_base(kind) != 0 || find_kind(prop_files, kind) != prop_files.end() ||
           find_kind(prop_models, kind) != prop_models.end();
}

void scene_prop(Cinema& cinema, SceneBuild& build, ByteSpan member, std::uint64_t record) {
    Prop prop;
    prop.kind = half(member, record);
    prop.scene = build.scene;
    const PropSource source = prop_source(build, prop.kind);
    prop.switches = source.switches;
    // Textures go into the room first, because emitters look up their names in prop.names.
    prop.names = load_textures(cinema.room, chunk(source.textures, chunk_id::texture_dictionary));
    const ByteSpan clump = chunk(source.clump, chunk_id::clump);
    const ByteSpan frame_list = chunk(clump, chunk_id::frame_list);
    prop.worlds = frame_worlds(chunk(frame_list, chunk_id::struct_data), member, record);

    // The actor is appended before the emitters run, so palette_base can take its node_base, and
    // its placement is frame 0's world.
    if (animated(prop.kind, build.cinema_number)) {
        Actor& actor = cinema.data->actors.emplace_back();
        actor.placement = platform::checked_at(prop.worlds, 0);
        actor.clip = prop_clip(build, prop.kind, member, record);
        load_nodes(cinema, actor, clump);
        prop.palette_base = actor.node_base;
    }

    prop.extensions = chunks(frame_list, chunk_id::extension);
    for (const ByteSpan atomic : chunks(clump, chunk_id::atomic)) emitter(cinema, prop, atomic);
}

}  // namespace field::detail
