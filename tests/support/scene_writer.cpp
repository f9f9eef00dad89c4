/*
 * Builds synthetic disc entries for story-scene tests: scene members packed into MRG containers,
 * entry-2 tables patched at fixed offsets, clip and actor model files wrapped as one-member
 * containers, opacity and overlay timelines, a face animation entry and scene audio.
 * SceneMember::bytes first works out every section offset from the record counts, then writes the
 * header, camera block and records in that same order, so the stored offsets match the layout. The
 * entry-2 setters only patch the Entry2Writer they are given; its bytes are taken afterwards.
 * scene_disc_entries and staged_scene_entries combine these writers into archive maps keyed by
 * entry number.
 */
#include "support/scene_writer.hpp"

#include "support/adx_writer.hpp"
#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/texture_writer.hpp"

namespace test_support {

namespace {

// A 28-byte transform: translation x, y, z, then quaternion x, y, z, w.
void transform_record(ByteWriter& w, const std::array<float, 3>& t, const std::array<float, 4>& q) {
    for (float c : t) w.f32(c);
    for (float c : q) w.f32(c);
}

}  // namespace

Bytes SceneMember::bytes() const {
    // The 76-byte header comes first, and each offset is the previous one plus that section's
    // size. For example, with one actor, one light and nothing else: actors 120, lights 152,
    // captions, effects and sounds 200, length 212.
    const std::uint32_t camera_at = 76;
    const auto actors_at = static_cast<std::uint32_t>(camera_at + 44);
    const auto lights_at = static_cast<std::uint32_t>(actors_at + 32 * actors.size());
    const auto captions_at = static_cast<std::uint32_t>(lights_at + 48 * lights.size());
    const auto effects_at = static_cast<std::uint32_t>(captions_at + 8 * captions.size());
    const auto sounds_at = static_cast<std::uint32_t>(effects_at + 8 * effects.size());
    // The sound table holds record 0 (the ADX pair) plus one record per music entry, 12 bytes
    // each.
    const auto length = static_cast<std::uint32_t>(sounds_at + 12 * (1 + music.size()));

    ByteWriter w;
    w.u32(scene).u32(length).u16(frames).u16(static_cast<std::uint16_t>(actors.size()));
    // An override changes only the stored count; the records written still follow the vectors, so
    // a test can make the header disagree with the body.
    w.u16(light_count.value_or(static_cast<std::uint16_t>(lights.size()))).zeros(4);
    w.u16(static_cast<std::uint16_t>(captions.size()))
        .zeros(2)
        .u16(static_cast<std::uint16_t>(effects.size()));
    // Bytes 24 and 25 stay zero; the sound count goes at 26.
    w.zeros(2).u16(sound_count.value_or(static_cast<std::uint16_t>(1 + music.size()))).zeros(4);
    // Puts the camera offset at 32, actors at 40, lights at 44, captions at 56, effects at 64 and,
    // through the next line, sounds at 72, ending at byte 76.
    w.u32(camera_at)
        .zeros(4)
        .u32(actors_at)
        .u32(lights_at)
        .zeros(8)
        .u32(captions_at)
        .zeros(4)
        .u32(effects_at);
    w.zeros(4).u32(sounds_at);

    transform_record(w, camera_translation, camera_rotation);
    // 28 + 4 + 4 + 4 + 2 + 2 = 44 bytes, matching the 44 added to camera_at above.
    w.f32(near).zeros(4).f32(fov).u16(camera_clip).zeros(2);
    for (const ActorRecord& a : actors) {
        // The clip is cast from i16, so -1 (no clip) is stored as 0xFFFF.
        w.u16(a.kind).u16(static_cast<std::uint16_t>(a.clip));
        transform_record(w, a.translation, a.rotation);
    }
    for (const LightRecord& l : lights) {
        // Kind at 2 and marker at 4 fill bytes 0 to 7; the colour takes 8 to 10 and the zeros run
        // to 24, where the quaternion starts; the value sits at 40 and the padding ends at 48.
        w.zeros(2).u16(l.kind).u16(static_cast<std::uint16_t>(l.marker)).zeros(2);
        w.u8(l.color[0]).u8(l.color[1]).u8(l.color[2]).zeros(13);
        for (float c : l.rotation) w.f32(c);
        w.f32(l.value).zeros(4);
    }
    for (const CaptionRecord& c : captions) w.u16(c.message).u16(c.first).u16(c.end).zeros(2);
    for (const EffectRecord& e : effects)
        w.u16(e.first).u16(e.end).u16(static_cast<std::uint16_t>(e.kind)).zeros(2);
    // Record 0 of the sound table: the ADX number, the second u16 and eight zero bytes, making 12.
    w.u16(adx).u16(adx_second).zeros(8);
    for (const MusicRecord& m : music) {
        // Each music record's six u16 values fill its 12 bytes.
        for (std::uint16_t v : m) w.u16(v);
    }
    return w.take();
}

Bytes scene_container(const std::vector<SceneMember>& members) {
    MrgContainer mrg;
    for (const SceneMember& m : members) mrg.members.push_back(m.bytes());
    return mrg.bytes();
}

void set_clip_entry(Entry2Writer& entry2, std::uint32_t clip_id, std::uint16_t entry) {
    // Widening to 64 bits keeps the offset from wrapping; clip 7 writes at 536278.
    entry2.u16(536264 + 2 * std::uint64_t{clip_id}, entry);
}

void set_fade(Entry2Writer& entry2, std::uint32_t kind, std::array<std::uint8_t, 4> colour) {
    // Fade kind 0 fills bytes 541552 to 541555.
    for (std::size_t i = 0; i < 4; ++i) entry2.u8(541552 + 4 * std::uint64_t{kind} + i, colour[i]);
}

void set_gradient(Entry2Writer& entry2, std::uint32_t kind, const std::array<std::uint8_t, 16>& colours,
                  std::uint32_t additive) {
    // Kind 31 starts at 541116 and kind 32 at 541136.
    const std::uint64_t at = 541116 + 20 * std::uint64_t{kind - 31};
    for (std::size_t i = 0; i < 16; ++i) entry2.u8(at + i, colours[i]);
    entry2.u32(at + 16, additive);
}

void set_character_entry(Entry2Writer& entry2, std::uint32_t kind, std::uint16_t entry) {
    // Kinds from 10000 on use a 4-byte stride in a separate table, so kind 21107 lands at 546160;
    // kind 5 lands at 544904.
    if (kind >= 10000) {
        entry2.u16(461732 + 4 * std::uint64_t{kind}, entry);
    } else {
        entry2.u16(544894 + 2 * std::uint64_t{kind}, entry);
    }
}

void set_shot_placement(Entry2Writer& entry2, std::uint32_t index, std::array<float, 3> position,
                        std::array<float, 4> rotation) {
    // Placement 16 starts at 522992; the rotation starts 16 bytes in, after four bytes left
    // untouched.
    const std::uint64_t at = 522480 + 32 * std::uint64_t{index};
    for (std::size_t i = 0; i < 3; ++i) entry2.f32(at + 4 * i, position[i]);
    for (std::size_t i = 0; i < 4; ++i) entry2.f32(at + 16 + 4 * i, rotation[i]);
}

Bytes single_member(const Bytes& member) {
    MrgContainer mrg;
    ByteWriter own;
    // Stores the member's own length at 12 of the copy; the caller's bytes are left unchanged.
    own.bytes(member).patch_u32(12, static_cast<std::uint32_t>(member.size()));
    mrg.members = {own.take()};
    return mrg.bytes();
}

Bytes clip_file(std::uint16_t number, const Bytes& animation_chunk) {
    ModelFile file;
    file.number = number;
    file.animation = animation_chunk;
    return single_member(file.bytes());
}

Bytes alpha_track_file(const std::vector<AlphaEntry>& entries,
                       const std::vector<std::pair<std::uint16_t, std::uint16_t>>& keys) {
    ByteWriter w;
    // The header is 24 bytes and each entry 6, so two entries put the keys at 36.
    const auto keys_at = static_cast<std::uint32_t>(24 + 6 * entries.size());
    // Twelve zero bytes, then the entry count at 12, the entries offset (24) at 16 and the keys
    // offset at 20.
    w.zeros(12).u32(static_cast<std::uint32_t>(entries.size())).u32(24).u32(keys_at);
    for (const AlphaEntry& e : entries) w.u16(e.node_id).u16(e.first).u16(e.count);
    for (const auto& [frame, alpha] : keys) w.u16(frame).u16(alpha);
    return w.take();
}

Bytes OverlayTimeline::bytes() const {
    ByteWriter w;
    // The header offset (20) goes at 12 and the keys offset (40) at 16; the next line fills bytes
    // 20 to 39.
    w.zeros(8).u32(version).u32(20).u32(40);
    w.zeros(4).i32(x).i32(y).u32(width).u32(height);
    for (const auto& [frame, alpha] : keys)
        w.u16(static_cast<std::uint16_t>(frame)).zeros(7).u8(alpha).zeros(2);
    // Frame 0xFFFF, read as i16, is the -1 key that ends the list, padded to 12 bytes.
    w.u16(0xFFFF).zeros(10);
    return w.take();
}

namespace {

// A three-vertex batch shifted by `x` along the first axis.
Bytes one_triangle(float x) {
    return PacketWriter()
        .batch({StripVertex{x, 0, 0, 0, 0, 200, 200, 200, 0x80},
                StripVertex{x + 1, 0, 0, 1, 0, 200, 200, 200, 0x80},
                StripVertex{x, 1, 0, 0, 1, 200, 200, 200, 0x80}})
        .bytes();
}

Bytes dictionary_of(const std::string& name) {
    // One 2×1 RGBA texture of eight bytes set to 100, in a dictionary wrapped as chunk type 0x16.
    return rw_chunk(0x16, texture_dictionary({rgba_texture_native(name, 2, 1, Bytes(8, 100))}));
}

}  // namespace

Bytes set_model() {
    const Bytes materials = material_list_chunk({textured_material_chunk("set")});
    const Bytes world = world_chunk(materials, atomic_section_chunk({SectorMesh{0, one_triangle(0)}}));
    return single_member(model_file(dictionary_of("set"), world));
}

namespace {

// An actor's frames as `actor_model` describes them, with `geometries` on
// frame 0.
Bytes actor_frames_model(std::uint32_t frames, std::uint16_t kind, std::uint32_t first_node, float scale,
                         const std::vector<Bytes>& geometries, const Bytes& dictionary) {
    // Frame k has parent k - 1, so frame 0 gets -1 and is the root.
    std::vector<ClumpFrame> list(frames);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hierarchy;
    for (std::uint32_t k = 0; k < frames; ++k) hierarchy.emplace_back(first_node + k, k);
    for (std::uint32_t k = 0; k < frames; ++k) {
        list[k].parent = static_cast<std::int32_t>(k) - 1;
        list[k].position = {0, 1, 0};
        if (k > 0) list[k].rotation = {scale, 0, 0, 0, scale, 0, 0, 0, scale};
        // Only frame 0 carries the full node-to-index hierarchy; the other frames get an empty
        // list.
        list[k].extension = {hanim_plg(first_node + k, k == 0 ? hierarchy : decltype(hierarchy){})};
    }
    std::vector<Bytes> atomics;
    // Adds an atomic only when there is geometry to attach.
    if (!geometries.empty()) atomics.push_back(atomic_chunk(0, 0));
    ModelFile file;
    file.kind = kind;
    file.textures = dictionary;
    file.clump = clump_chunk(frame_list_chunk(list), geometries, atomics);
    return single_member(file.bytes());
}

}  // namespace

Bytes actor_model(std::uint32_t frames, std::uint16_t kind, bool triangle, std::uint32_t first_node,
                  float scale) {
    std::vector<Bytes> geometries;
    if (triangle) {
        geometries.push_back(native_geometry_chunk({SectorMesh{0, one_triangle(0)}},
                                                   material_list_chunk({textured_material_chunk("skin")})));
    }
    return actor_frames_model(frames, kind, first_node, scale, geometries, dictionary_of("skin"));
}

Bytes actor_model(std::uint32_t frames, const Bytes& geometry, const Bytes& dictionary) {
    // Kind 0, first node 1 and scale 1 give rigid frames.
    return actor_frames_model(frames, 0, 1, 1, {geometry}, dictionary);
}

void scene_disc_tables(Entry2Writer& entry2) {
    // These match scene_disc_entries: clips 1 and 7 go to entries 20001 and 20002, and kind 5 to
    // model 20010.
    set_clip_entry(entry2, 1, 20001);
    set_clip_entry(entry2, 7, 20002);
    set_character_entry(entry2, 5, 20010);
    set_fade(entry2, 0, {4, 0, 0, 0});
    set_shot_placement(entry2, 16, {0, 1.5f, 3}, {0, 0.2f, 0, 0.98f});
}

namespace {

// Twenty tracks of three keys over two seconds, each turning a little more.
std::vector<std::vector<AnimKey>> scene_tracks() {
    std::vector<std::vector<AnimKey>> tracks(20);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // Track 0 stays at the identity (a = 0); each later track turns 0.1 more at keys 1 and 2.
        const float a = 0.1f * static_cast<float>(t);
        tracks[t] = {
            {0, {0, 0, 0, 1}, {0, 1, 0}}, {1, {0, a, 0, 1}, {0, 1, a}}, {2, {a, 0, 0, 1}, {0, 1, 0}}};
    }
    return tracks;
}

}  // namespace

void staged_scene_tables(Entry2Writer& entry2) {
    set_shot_placement(entry2, 22, {0.5f, 1.2f, 2}, {0, 0.3f, 0, 0.95f});
    set_clip_entry(entry2, 5876, 20797);
}

std::map<std::int64_t, Bytes> staged_scene_entries() {
    const std::vector<std::vector<AnimKey>> tracks = scene_tracks();
    // All six clips share the same twenty tracks and differ only in their number.
    const auto clip = [&](std::uint16_t number) { return clip_file(number, animation_chunk(tracks, 2)); };
    std::map<std::int64_t, Bytes> entries;
    // Nine model entries, each a 20-frame actor of kind 0 with one triangle.
    for (const std::int64_t model : {19762, 19764, 19766, 19770, 19786, 19788, 19794, 19797, 19822})
        entries[model] = actor_model(20);
    entries[23797] = clip(8948);
    entries[20797] = clip(5876);
    entries[20941] = clip(6024);
    entries[20786] = clip(5865);
    entries[20773] = clip(5852);
    entries[20886] = clip(5968);
    return entries;
}

std::map<std::int64_t, Bytes> scene_disc_entries(std::uint32_t characters) {
    const std::vector<std::vector<AnimKey>> tracks = scene_tracks();
    Entry2Writer entry2;
    scene_disc_tables(entry2);

    SceneMember member;
    member.frames = 60;
    member.camera_translation = {0, 2, -10};
    member.lights = {{0, -1, {60, 60, 60}}, {1, -1, {200, 200, 180}, {0.3f, 0, 0, 0.95f}}};
    member.captions = {{0, 0, 30}, {1, 30, 60}};
    member.effects = {{0, 15, 0}};
    member.music = {{1, 0, 0, 100, 100, 0}};
    for (std::uint32_t c = 0; c < characters; ++c) {
        // Actors of kind 5 playing clip 7, one unit apart along x; zero characters gives a scene
        // with no actors.
        member.actors.push_back({5, 7, {static_cast<float>(c), 0, 0}});
    }

    // Scenes 1 to 3 share the container: sets without actors, long enough
    // for the frames the opening's pictures are taken of, whose subtitle
    // cues run on through event messages 2 to 19, six to a scene.
    std::vector<SceneMember> members{member};
    for (std::uint16_t scene = 1; scene <= 3; ++scene) {
        SceneMember more = member;
        more.actors.clear();
        more.captions.clear();
        more.effects.clear();
        more.music.clear();
        more.scene = scene;
        // Scenes 1 to 3 run 620, 610 and 400 frames.
        more.frames = opening_scene_frames[scene];
        // Scenes 1 to 3 use ADX numbers 74, 75 and 76.
        more.adx = static_cast<std::uint16_t>(73 + scene);
        for (std::uint16_t k = 0; k < 6; ++k) {
            // For scene 2, k = 0 gives message 8, shown from frame 10 to 40; k = 5 gives message
            // 13, from 210 to 240.
            const auto message = static_cast<std::uint16_t>(2 + 6 * (scene - 1) + k);
            more.captions.push_back(
                {message, static_cast<std::uint16_t>(10 + 40 * k), static_cast<std::uint16_t>(40 + 40 * k)});
        }
        if (scene == 2) more.music = {{2, 100, 0, 127, 127, 0}};
        members.push_back(more);
    }

    return {{2, entry2.bytes()},
            {17311, scene_container(members)},
            {19021, set_model()},
            {20001, clip_file(1, animation_chunk({tracks[0]}, 2))},
            {20002, clip_file(7, animation_chunk(tracks, 2))},
            {20010, actor_model(20, 5)},
            {19762, actor_model(20)},
            {19786, actor_model(20)},
            {20773, clip_file(5852, animation_chunk(tracks, 2))}};
}

}  // namespace test_support

namespace test_support {

Bytes face_animation_entry(const std::vector<std::vector<FaceEntry>>& blocks) {
    std::vector<Bytes> block_bytes;
    for (std::size_t f = 0; f < 18; ++f) {
        // Blocks past the given ones reuse block 0; an empty `blocks` makes at(0) throw
        // std::out_of_range.
        const std::vector<FaceEntry>& entries = blocks.at(f < blocks.size() ? f : 0);
        ByteWriter b;
        // The u32 at 8 is a placeholder for the block length, patched below; the count goes at 12
        // and the entries start at 16.
        b.text("FACEANIM").u32(0).u16(static_cast<std::uint16_t>(entries.size())).zeros(2);
        const auto values_at = static_cast<std::uint32_t>(16 + 8 * entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Each 8-byte entry: node id, two zeros, value offset at 4, kind at 6, key 1 at 7.
            b.u16(entries[i].node_id).zeros(2).u16(static_cast<std::uint16_t>(values_at + 12 * i));
            b.u8(entries[i].kind).u8(1);
        }
        // With key 1 the values start 4 bytes into each area: D + 2 + 2n.
        for (const FaceEntry& e : entries) {
            b.zeros(4);
            // Each value is scaled by 16384 and truncated to i16, so 0.5 becomes 8192.
            for (float v : e.values) b.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 16384)));
        }
        // The length is known only after the values are written.
        b.patch_u32(8, static_cast<std::uint32_t>(b.size()));
        block_bytes.push_back(b.take());
    }
    ByteWriter fac;
    fac.text("FAC").u8(0).u32(0).zeros(4);
    // The 12-byte header plus 18 offsets puts the first block at 84; each later block starts where
    // the previous one ends.
    std::uint32_t at = 12 + 4 * 18;
    for (const Bytes& b : block_bytes) {
        fac.u32(at);
        at += static_cast<std::uint32_t>(b.size());
    }
    for (const Bytes& b : block_bytes) fac.bytes(b);
    fac.patch_u32(4, static_cast<std::uint32_t>(fac.size()));

    // A four-byte name followed by its own length, 8.
    const Bytes other = ByteWriter().text("XYZ").u8(0).u32(8).take();
    ByteWriter entry;
    // Member count 2 at 8, then the offsets 20 and 28: the header is 20 bytes and the first member
    // 8, so "FAC" begins at 28.
    entry.zeros(8).u32(2).u32(20).u32(28).bytes(other).bytes(fac.data());
    return entry.take();
}

}  // namespace test_support

namespace test_support {

std::map<std::int64_t, Bytes> scene_voice_entries() {
    AdxWriter voice;
    voice.samples = test_tone(4800);
    const Bytes bytes = voice.bytes();
    std::map<std::int64_t, Bytes> entries;
    // The same ADX bytes are stored under all four entries.
    for (std::int64_t entry = 17049; entry <= 17052; ++entry) entries[entry] = bytes;
    return entries;
}

}  // namespace test_support
