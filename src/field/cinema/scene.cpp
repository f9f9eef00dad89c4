/*
 * Builds a Cinema from archive entries. A cinema number first maps to a scene number. Staged
 * numbers go to staged_shot. Every other number looks up its SceneRow and opens the scene member
 * inside that row's container. Header words of the member locate its tables of sounds, music cues,
 * screen effects, captions, camera, lights and actor records, which are read in that order. The
 * set model fills room.world, and then each actor record is passed to scene_actor. SceneBuild
 * carries the entry reader and entry 2's bytes, which are loaded once and used by every stage.
 */
#include "field/cinema/scene.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "field/cinema/matrices.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/textures.hpp"
#include "field/field_scene/world.hpp"

namespace field {

namespace {

using detail::ByteSpan;
using detail::half;
using detail::real;
using detail::verify;
using detail::word;

// Byte offsets into entry 2: a table of 16-bit entry numbers indexed by clip id, 4-byte fade
// colours indexed by effect kind, and 20-byte gradient rows.
constexpr std::uint64_t clip_table = 536264;
constexpr std::uint64_t fade_table = 541552;
constexpr std::uint64_t gradient_table = 541116;
// Added to a row's ADX number to give Cinema::voice.
constexpr std::int32_t voice_base = 16976;
// room_id is this base plus the scene number.
constexpr std::uint32_t scene_room_base = 0x20000;

// Scene 34 takes its textures from this model file before its own set.
constexpr std::uint32_t borrowed_textures = 19413;

// The scene number a cinema number names (first match wins).
std::int32_t scene_number(std::int32_t n) {
    // The tests run in order, so overlapping ranges resolve by position. For example, 45 gives 29,
    // 27 gives 20, and 46 or 16 stays as it is.
    if (n >= 41 && n <= 56 && n != 46) return n - 16;
    if (n == 38) return 24;
    if (n == 34) return 23;
    if (n == 32) return 22;
    if (n == 27 || n == 28) return n - 7;
    if (n == 26) return 19;
    if (n >= 22 && n <= 25) return n - 7;
    if (n >= 17 && n <= 20) return n - 6;
    if (n >= 13 && n <= 15) return n - 5;
    return n;
}

// Numbers that keep their value from 8 on are staged shots, except the three
// story scenes that map onto themselves.
bool staged(std::int32_t n) {
    // For example, 8 maps to itself and is staged, while 13 maps to 8 and is not.
    return scene_number(n) == n && n >= 8 && n != 32 && n != 34 && n != 38;
}

const detail::SceneRow* scene_row(std::int32_t scene) {
    const auto row = std::find_if(detail::scene_rows.begin(), detail::scene_rows.end(),
                                  [scene](const detail::SceneRow& r) { return r.scene == scene; });
    // Returns null when no row carries the scene, and the caller verifies against that.
    return row == detail::scene_rows.end() ? nullptr : &*row;
}

std::int16_t signed_half(ByteSpan bytes, std::uint64_t offset) {
    // Reads the 16-bit field as signed, so 0xFFFF becomes -1.
    return static_cast<std::int16_t>(half(bytes, offset));
}

}  // namespace

namespace detail {

ByteSpan load_bytes(SceneBuild& build, std::int64_t entry) {
    return entry_bytes(build.entries, entry);
}

Clip clip_by_id(SceneBuild& build, std::uint32_t id) {
    // Three clips are filed one place off in the table.
    std::uint32_t t = id;
    // The remap runs on id and not on t: 10813 reads slot 10816, and 10814..10816 read
    // 10813..10815. The check on the member still compares against the requested id.
    if (id == 10813) t = 10816;
    if (id >= 10814 && id <= 10816) t = id - 1;
    // The slot holds an entry number. The clip is member 0 of that entry, and its 16-bit field at
    // 22 must equal the id.
    const ByteSpan member = member0(load_bytes(build, half(build.entry2, clip_table + 2 * std::uint64_t{t})));
    verify(half(member, 22) == id);
    return animation(member, true);
}

}  // namespace detail

// Builds an EntryReader over the archive and mods paths, then delegates to the constructor below.
Cinema::Cinema(const std::filesystem::path& archive, const std::filesystem::path& mods, int cinema_number,
               int shot_index, int shot_clip)
    : Cinema(detail::EntryReader{archive, mods, {}}, cinema_number, shot_index, shot_clip) {}

// The default constructor runs first. Because of the unsigned cast, a negative number fails the
// check instead of passing as a value under 57.
Cinema::Cinema(detail::EntryReader&& entries, int cinema_number, int shot_index, int shot_clip) : Cinema() {
    verify(static_cast<std::uint32_t>(cinema_number) < 57 || cinema_number == 1007 || cinema_number == 1042);
    detail::SceneBuild build{entries, {}, scene_number(cinema_number), cinema_number};
    if (staged(cinema_number)) {
        // Staged shots need only entry 2 and skip all of the scene member parsing below.
        build.entry2 = detail::load_bytes(build, 2);
        detail::staged_shot(*this, build, shot_index, shot_clip);
        return;
    }
    const detail::SceneRow* row = scene_row(build.scene);
    verify(row != nullptr);

    const ByteSpan container = detail::load_bytes(build, row->container);
    verify(word(container, 0) == detail::mrg_magic);
    // The container header lists member offsets from byte 12 on, 4 bytes each. The word at offset
    // + 4 inside the member gives the member's length.
    const std::uint64_t at = word(container, 12 + 4 * std::uint64_t{row->member});
    const ByteSpan member = detail::slice(container, at, word(container, at + 4));
    verify(word(member, 0) == static_cast<std::uint32_t>(build.scene));
    frame_count = half(member, 8);

    const std::uint64_t sounds = word(member, 72);
    // The first sound record must name the row's ADX number, followed by a zero half.
    verify(half(member, sounds) == row->adx && half(member, sounds + 2) == 0);
    voice = voice_base + static_cast<std::int32_t>(row->adx);

    build.entry2 = detail::load_bytes(build, 2);

    // Counts are read again on every pass.
    for (std::uint64_t i = 0; i < half(member, 26); ++i) {
        // Music cues are 12-byte records starting at the sound table. Record 0 is the one verified
        // above, so it is read but not kept.
        const MusicCue cue = detail::read_at<MusicCue>(member, sounds + 12 * i);
        if (i > 0) music.push_back(cue);
    }

    const std::uint64_t effect_table = word(member, 64);
    // Effect records are 8 bytes: first frame, end frame and a signed kind. Kinds 0..19 take 4
    // fade bytes, 31..50 take 16 gradient bytes plus an additive flag, and 20..22 take no colours.
    // Any other non-negative kind fails the check.
    for (std::uint64_t i = 0; i < half(member, 22); ++i) {
        const std::uint64_t e = effect_table + 8 * i;
        const std::int16_t kind = signed_half(member, e + 4);
        if (kind < 0) continue;
        ScreenEffect effect;
        effect.kind = kind;
        effect.first = half(member, e);
        effect.end = half(member, e + 2);
        // One fade of scene 12 is stored without its end.
        if (build.scene == 12 && kind == 9 && effect.end == 0) effect.end = effect.first + 1;
        verify(effect.first <= effect.end && effect.end <= frame_count);
        if (kind <= 19) {
            const ByteSpan fade = detail::slice(build.entry2, fade_table + 4 * std::uint64_t(kind), 4);
            std::copy(fade.begin(), fade.end(), effect.colors.begin());
        } else if (kind >= 31 && kind <= 50) {
            // For example, kind 33 reads its colours at gradient_table + 40 and its additive word
            // at gradient_table + 56.
            const std::uint64_t g = gradient_table + 20 * std::uint64_t(kind - 31);
            const ByteSpan colors = detail::slice(build.entry2, g, 16);
            std::copy(colors.begin(), colors.end(), effect.colors.begin());
            effect.additive = word(build.entry2, g + 16) != 0 ? 1 : 0;
        } else {
            verify(kind >= 20 && kind <= 22);
        }
        effects.push_back(effect);
    }

    const std::uint64_t caption_table = word(member, 56);
    for (std::uint64_t i = 0; i < half(member, 18); ++i) {
        const std::uint64_t c = caption_table + 8 * i;
        // Caption records are 8 bytes, of which the first three 16-bit fields are kept.
        cues.push_back({half(member, c), half(member, c + 2), half(member, c + 4)});
    }

    // The camera block holds the placement transform at its start, near at +28, the field of view
    // at +36 and a clip id at +40.
    const std::uint64_t camera_block = word(member, 32);
    data->placement = detail::transform(member, camera_block);
    near = real(member, camera_block + 28);
    room.fov = real(member, camera_block + 36);
    data->camera_clip = detail::clip_by_id(build, half(member, camera_block + 40));

    const std::uint64_t light_count = half(member, 12);
    // Light records are 48 bytes. One to four may be declared, but only the first three are read.
    verify(light_count >= 1 && light_count <= 4);
    const std::uint64_t light_table = word(member, 44);
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(light_count, 3); ++i) {
        const std::uint64_t l = light_table + 48 * i;
        if (build.scene == 38 && i == 2) {
            // This scene's third light is switched off by a marker record.
            verify(half(member, l + 2) == 2 && signed_half(member, l + 4) == 497 &&
                   real(member, l + 40) == 20.0f);
            room.lights[2].color = {0, 0, 0};
            continue;
        }
        // The first light must be of type 0 and the rest of type 1, each with -1 in the signed
        // field at +4.
        verify(half(member, l + 2) == (i == 0 ? 0 : 1) && signed_half(member, l + 4) == -1);
        const ByteSpan rgb = detail::slice(member, l + 8, 3);
        room.lights[i].color = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
        // Only lights 1 and 2 get a direction: the normalized quaternion at +24..+36 rotates -Z.
        if (i >= 1) {
            platform::Quaternion q;
            q.x = real(member, l + 24);
            q.y = real(member, l + 28);
            q.z = real(member, l + 32);
            q.w = real(member, l + 36);
            const platform::Vector3 d = platform::rotate_vector({0, 0, -1}, platform::normalize(q));
            data->light_directions[i] = {d.x, d.y, d.z};
        }
    }

    room.room_id = scene_room_base + static_cast<std::uint32_t>(build.scene);

    detail::TextureMap names;
    // For scene 34, the borrowed file's texture dictionary, at 132 with the size from its word at
    // 124, seeds the names handed to world. Every other scene starts with an empty map.
    if (build.scene == 34) {
        const ByteSpan file = detail::member0(detail::load_bytes(build, borrowed_textures));
        names = detail::load_textures(room, detail::chunk(detail::slice(file, 132, word(file, 124)),
                                                          detail::chunk_id::texture_dictionary));
    }
    detail::world(room, detail::member0(detail::load_bytes(build, row->set)), std::move(names));

    // Entry 0 is the set's own, placed by the camera change alone.
    skin.assign(1, platform::Matrix4{});
    // Bone numbers are one past the palette index, as the quads in scene_props show, so bone 1
    // ties every set triangle to skin[0].
    for (Triangle& t : room.world) {
        for (Vertex& v : t.v) v.bone = 1;
    }

    const std::uint64_t actor_table = word(member, 40);
    // Actor records are 32 bytes. Each one may append actors, overlays, emitters, effect groups or
    // skin entries.
    for (std::uint64_t i = 0; i < half(member, 10); ++i)
        detail::scene_actor(*this, build, member, actor_table + 32 * i);

    fmt::print("Scene {} frames {} cues {} matrices {}\n", build.scene, frame_count, cues.size(),
               skin.size());
    std::fflush(stdout);
}

}  // namespace field
