/*
 * Turns each 32-byte actor record of a scene member into its part of a Cinema. scene_actor reads
 * the record's kind and tries the branches in order: fixed-file actors from the kind table, pose
 * actors from pose_actors, two kinds with fixed entries, props handed to scene_prop, screen
 * overlays, and characters whose model entry comes from entry 2's tables. Kinds matching none of
 * these are ignored. Actor branches append through add_actor, which places the actor by the
 * transform at record + 4. alpha_tracks and the face check read the frames and clip that loading
 * has already filled in.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "data/pictures.hpp"
#include "field/cinema/actor_models.hpp"
#include "field/cinema/matrices.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/cinema/scene.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "platform/errors.hpp"

namespace field::detail {

namespace {

constexpr std::uint32_t first_table_kind = 10055;
// Kind 10055 + i has its first archive entry at index i. The gap to the next base is the entry
// count, so 10055 owns 202..205 and 10057 owns 210..212.
constexpr std::array<std::uint32_t, 20> kind_table = {202, 206, 210, 213, 216, 219, 222, 225, 228, 232,
                                                      235, 239, 243, 246, 249, 252, 256, 260, 264, 268};

// Archive entries of the pose actors; 0 = none.
struct PoseFiles {
    std::uint32_t kind, textures, clump, clip, alpha;
};
constexpr std::array<PoseFiles, 12> pose_actors = {{{10077, 280, 281, 0, 0},
                                                    {10079, 286, 287, 0, 0},
                                                    {10080, 289, 290, 0, 291},
                                                    {10081, 292, 293, 294, 295},
                                                    {10084, 303, 304, 306, 305},
                                                    {10086, 311, 312, 314, 313},
                                                    {10087, 315, 316, 318, 317},
                                                    {10088, 319, 320, 321, 0},
                                                    {10089, 323, 324, 325, 0},
                                                    {10090, 330, 329, 327, 328},
                                                    {10092, 337, 336, 334, 335},
                                                    {10093, 341, 340, 338, 339}}};

// Overlay kind 40027 + k uses entry 109 + 2k as its timeline and 110 + 2k as its picture, so kind
// 40029 reads entries 113 and 114.
constexpr std::uint32_t first_overlay = 40027;
constexpr std::uint32_t last_overlay = 40030;
// Byte offsets into entry 2. The character table holds one 16-bit entry per kind. The late table
// is read at a 4-byte stride indexed by the full kind.
constexpr std::uint64_t character_table = 544894;
constexpr std::uint64_t late_character_table = 461732;
// The two late characters' files carry their kind less this.
constexpr std::uint32_t late_character_offset = 19960;

Actor& add_actor(Cinema& cinema, ByteSpan member, std::uint64_t record) {
    // The returned reference points into data->actors, so a later append to that vector can
    // invalidate it.
    Actor& actor = cinema.data->actors.emplace_back();
    actor.placement = transform(member, record + 4);
    return actor;
}

// Opacity tracks of a pose actor's atomics: each atomic takes the entry of
// the nearest frame up its chain whose node id the file names.
void alpha_tracks(Cinema& cinema, const Actor& actor, ByteSpan file, ByteSpan clump) {
    std::map<std::uint32_t, std::uint64_t> entries;  // node id -> entry offset, the first one kept
    // The file lists 6-byte entries (node id, first key, key count), with the count at word 12 and
    // the table at word 16. It also lists 4-byte keys (frame, alpha) at word 20.
    for (std::uint64_t i = 0; i < word(file, 12); ++i) {
        const std::uint64_t e = word(file, 16) + 6 * i;
        entries.emplace(half(file, e), e);
    }
    for (const ByteSpan atomic : chunks(clump, chunk_id::atomic)) {
        const auto frame = static_cast<std::int32_t>(word(chunk(atomic, chunk_id::struct_data), 0));
        if (frame < 0) continue;
        auto found = entries.end();
        // Walks up the parent chain until a frame's node id is listed. For example, an atomic on
        // frame 5 with no id, whose parent frame 2 carries listed id 7, uses the entry for 7. A
        // negative parent ends the walk.
        for (std::int32_t g = frame; g >= 0 && found == entries.end();) {
            const ActorFrame& f = platform::checked_at(actor.frames, static_cast<std::size_t>(g));
            if (f.node_id >= 0) found = entries.find(static_cast<std::uint32_t>(f.node_id));
            g = f.parent;
        }
        if (found == entries.end()) continue;
        AlphaTrack track;
        // Offset by node_base so the index addresses this actor's nodes among everyone's.
        track.index = static_cast<std::uint64_t>(frame) + actor.node_base;
        const std::uint64_t e = found->second;
        for (std::uint64_t i = 0; i < half(file, e + 4); ++i) {
            const std::uint64_t k = word(file, 20) + 4 * (std::uint64_t{half(file, e + 2)} + i);
            const std::uint32_t key_frame = half(file, k);
            const std::uint32_t alpha = half(file, k + 2);
            // Alpha runs 0..255 and maps to 0..1, and key frames must never decrease.
            verify(alpha < 256 && (track.keys.empty() || key_frame >= track.keys.back().frame));
            track.keys.push_back({key_frame, static_cast<float>(alpha) / 255.0f});
        }
        // An entry without keys is kept: it leaves the opacity alone.
        cinema.data->alpha_tracks.push_back(std::move(track));
    }
}

void overlay(Cinema& cinema, SceneBuild& build, std::uint32_t kind) {
    const std::uint32_t k = kind - first_overlay;
    const ByteSpan timeline = load_bytes(build, 109 + 2 * k);
    // The timeline's word at 8 must be 2. Its header, at word 12, holds x and y at +4 and +8, and
    // the picture's width and height at +12 and +16.
    verify(word(timeline, 8) == 2);
    Overlay o;
    const std::uint64_t h = word(timeline, 12);
    o.x = static_cast<std::int32_t>(word(timeline, h + 4));
    o.y = static_cast<std::int32_t>(word(timeline, h + 8));
    const ByteSpan picture_bytes = load_bytes(build, 110 + 2 * k);
    o.picture = portrait_image(Asset{{picture_bytes.begin(), picture_bytes.end()}, false}, false);
    verify(word(timeline, h + 12) == o.picture.width && word(timeline, h + 16) == o.picture.height);
    // A negative frame ends the key list.
    for (std::uint64_t at = word(timeline, 16);; at += 12) {
        const auto frame = static_cast<std::int16_t>(half(timeline, at));
        if (frame < 0) break;
        verify(o.keys.empty() || frame > o.keys.back().frame);
        o.keys.push_back({frame, slice(timeline, at + 9, 1)[0]});
    }
    verify(!o.keys.empty());
    cinema.overlays.push_back(std::move(o));
}

void character(Cinema& cinema, SceneBuild& build, ByteSpan record_member, std::uint64_t record,
               std::uint32_t kind) {
    Actor& actor = add_actor(cinema, record_member, record);
    // A negative clip id leaves the actor without a clip.
    const auto clip_id = static_cast<std::int16_t>(half(record_member, record + 2));
    if (clip_id >= 0) actor.clip = clip_by_id(build, static_cast<std::uint32_t>(clip_id));

    const bool late = kind >= 10000;
    // Late kinds (21107 and 21108 reach here) store their frame field minus 19960, so 21107 must
    // read 1147.
    const std::uint64_t entry = late ? half(build.entry2, late_character_table + 4 * std::uint64_t{kind})
                                     : half(build.entry2, character_table + 2 * std::uint64_t{kind});
    const ByteSpan file = member0(load_bytes(build, entry));
    verify(half(file, 32) == (late ? kind - late_character_offset : kind));

    // These files have no animation section to skip: their texture section
    // starts right after the header.
    const std::uint64_t textures_size = word(file, 124);
    // Kinds 449 and 497 with an empty texture section load only nodes, and their clump must hold
    // no atomics. Kind 453 loads the texture section and then the clump. All other kinds go
    // through load_actor.
    if ((kind == 449 || kind == 497) && textures_size == 0) {
        const ByteSpan clump = chunk(slice(file, 132, word(file, 128)), chunk_id::clump);
        verify(chunks(clump, chunk_id::atomic).empty());
        load_nodes(cinema, actor, clump);
    } else if (kind == 453) {
        const ByteSpan textures = slice(file, 132, textures_size);
        const ByteSpan clump = chunk(slice(file, 132 + textures_size, word(file, 128)), chunk_id::clump);
        load_clump(cinema, actor, textures, clump, true);
    } else {
        load_actor(cinema, actor, file);
    }

    // The speaking characters of the first scenes must carry a whole face.
    if (build.scene < 1 || build.scene > 3 || (kind != 1 && kind != 3)) return;
    std::size_t count = 0;
    for (const ActorFrame& frame : actor.frames) {
        // Counts frames whose node ids fall in 6..25 and that have a track. The count must be
        // exactly 20, the size of that range. Each track must start at 0 and reach the last frame
        // at 30 per second: with 301 frames, the last key needs time 10.
        if (frame.node_id < 6 || frame.node_id > 25 || frame.track < 0) continue;
        ++count;
        const std::vector<Key>& track =
            platform::checked_at(actor.clip.tracks, static_cast<std::size_t>(frame.track));
        verify(track.size() >= 3 && track.front().time == 0.0f &&
               track.back().time * 30.0f >= static_cast<float>(cinema.frame_count - 1));
    }
    verify(count == 20 &&
           std::fabs(actor.clip.duration * 30.0f - static_cast<float>(cinema.frame_count)) < 0.01f);
    fmt::print("Face tracks {} {} {}\n", build.scene, kind, count);
    std::fflush(stdout);
}

}  // namespace

std::uint32_t kind_base(std::uint32_t kind) {
    // Kinds outside 10055..10074 give 0. The first test keeps the unsigned subtraction from
    // wrapping. For example, 10060 gives 219.
    return kind >= first_table_kind && kind - first_table_kind < kind_table.size()
               ? kind_table[kind - first_table_kind]
               : 0;
}

std::uint32_t next_kind_base(std::uint32_t kind) {
    // The base of the following row. Subtracting 1 from it gives a kind's last entry.
    return platform::checked_at(kind_table, kind - first_table_kind + 1);
}

void scene_actor(Cinema& cinema, SceneBuild& build, ByteSpan member, std::uint64_t record) {
    const std::uint32_t kind = half(member, record);
    const std::uint32_t base = kind_base(kind);

    // Kind 10056 and kinds 10071..10074 are kind-table kinds, and they are caught here before the
    // prop test. Their textures are at base, their clump at base + 1 and their clip at base + 2.
    // Only 10074 passes true to load_clump.
    if (kind == 10056 || (kind >= 10071 && kind <= 10074)) {
        Actor& actor = add_actor(cinema, member, record);
        actor.clip = animation(load_bytes(build, base + 2), true);
        const ByteSpan clump = chunk(load_bytes(build, base + 1), chunk_id::clump);
        load_clump(cinema, actor, load_bytes(build, base), clump, kind == 10074);
        return;
    }
    const auto pose = std::find_if(pose_actors.begin(), pose_actors.end(),
                                   [kind](const PoseFiles& p) { return p.kind == kind; });
    if (pose != pose_actors.end()) {
        Actor& actor = add_actor(cinema, member, record);
        if (pose->clip != 0) actor.clip = animation(load_bytes(build, pose->clip), true);
        const ByteSpan clump = chunk(load_bytes(build, pose->clump), chunk_id::clump);
        load_clump(cinema, actor, load_bytes(build, pose->textures), clump, true);
        // Runs after load_clump, since alpha_tracks reads the loaded actor's frames and node_base.
        if (pose->alpha != 0) alpha_tracks(cinema, actor, load_bytes(build, pose->alpha), clump);
        return;
    }
    // Kind 10051 uses entries 189..191 with a clip, and 10052 uses 193 and 194 without one.
    if (kind == 10051 || kind == 10052) {
        Actor& actor = add_actor(cinema, member, record);
        if (kind == 10051) actor.clip = animation(load_bytes(build, 191), true);
        const ByteSpan clump = chunk(load_bytes(build, kind == 10051 ? 189 : 194), chunk_id::clump);
        load_clump(cinema, actor, load_bytes(build, kind == 10051 ? 190 : 193), clump, kind == 10052);
        return;
    }
    // Any kind-table kind not taken above is a prop, so this test must come after the actor
    // branches.
    if (base != 0 || is_prop(kind)) {
        scene_prop(cinema, build, member, record);
        return;
    }
    if (kind >= first_overlay && kind <= last_overlay) {
        overlay(cinema, build, kind);
        return;
    }
    // Only kinds under 10000, plus 21107 and 21108, become characters.
    if (kind < 10000 || kind == 21107 || kind == 21108) character(cinema, build, member, record, kind);
}

}  // namespace field::detail
