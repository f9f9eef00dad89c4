/*
 * Builds the disc entries for the prop tests: emitter blocks written at fixed offsets, wrapped
 * into Atomic chunks on a three-frame clump, with texture dictionaries, animations and switch
 * files. prop_scene_entries starts from scene_disc_entries and adds a scene member, a spark
 * emitter and a curve emitter under fixed entry ids.
 */
#include "support/prop_writer.hpp"

#include <algorithm>
#include <cstring>

#include "support/anim_writer.hpp"
#include "support/chunk_writer.hpp"
#include "support/model_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/texture_writer.hpp"

namespace test_support {

Bytes EmitterBlock::bytes() const {
    const std::uint32_t b = base;
    const auto stored_values = static_cast<std::uint32_t>(values.size());
    // Values start at 320, 40 bytes apart, 12 bytes used each; 31 values end at b + 320 + 40 * 30
    // + 12 = b + 1532, which is b + 292 + 40 * 31. Without values, a value_count needs room up to
    // 320; otherwise 268 covers texture_scale at 264.
    const std::uint32_t end = !values.empty() ? b + 292 + 40 * stored_values
                              : value_count   ? b + 320
                                              : b + 268;
    // Here size can only enlarge the buffer; a smaller size truncates it at the end.
    Bytes out(std::max(end, size.value_or(0)), 0);
    const auto u32 = [&out](std::uint32_t at, std::uint32_t v) {
        // Little-endian, byte by byte, at any offset.
        for (std::uint32_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto f32 = [&u32](std::uint32_t at, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(at, bits);
    };
    u32(b, static_cast<std::uint32_t>(count));
    for (std::uint32_t c = 0; c < 3; ++c) {
        f32(b + 28 + 4 * c, extent[c]);
        f32(b + 72 + 4 * c, direction[c]);
    }
    f32(b + 40, interval);
    u32(b + 48, group);
    f32(b + 56, speed);
    f32(b + 60, speed_scatter);
    f32(b + 64, lifetime);
    f32(b + 96, width);
    f32(b + 100, height);
    std::copy(colour.begin(), colour.end(), out.begin() + b + 104);
    if (markers) {
        u32(b + 148, 6);
        u32(b + 176, 2);
    }
    // Counts the NUL; the buffer is zero-filled, so the byte after the copied name is already
    // zero.
    const auto stored_name = static_cast<std::uint32_t>(texture.size() + 1);
    u32(b + 152, name_room.value_or(stored_name));
    u32(b + 180, name_length.value_or(stored_name));
    std::copy(texture.begin(), texture.end(), out.begin() + b + 188);
    f32(b + 264, texture_scale);
    // The count at 316 is written whenever values or value_count exist, and value_count overrides
    // the stored count.
    if (!values.empty() || value_count) u32(b + 316, value_count.value_or(stored_values));
    for (std::uint32_t i = 0; i < stored_values; ++i) {
        f32(b + 320 + 40 * i, values[i].first);
        f32(b + 328 + 40 * i, values[i].second);
    }
    if (size) out.resize(*size);
    return out;
}

Bytes emitter_atomic(std::uint32_t frame, const Bytes& block) {
    ByteWriter s;
    s.u32(frame).u32(0).u32(5).u32(0);
    return rw_chunk(0x14, {rw_chunk(0x01, s.data()), rw_chunk(0x03, {rw_chunk(0x130, block)})});
}

Bytes prop_clump(const std::vector<ClumpFrame>& frames, const std::vector<Bytes>& atomics) {
    return clump_chunk(frame_list_chunk(frames), {}, atomics);
}

std::vector<ClumpFrame> emitter_frames() {
    std::vector<ClumpFrame> frames(3);
    for (std::uint32_t k = 0; k < 3; ++k) {
        // Parents -1, 0 and 1 chain the frames: frame 0 is the root and frame 2 the leaf.
        frames[k].parent = static_cast<std::int32_t>(k) - 1;
        frames[k].position = {0, 1, 0};
        // Frame 0 gets hanim_plg with first argument 1 and the pairs {1,0}, {2,1}, {3,2}; frames 1
        // and 2 get 2 and 3 alone.
        frames[k].extension = {k == 0 ? hanim_plg(1, {{1, 0}, {2, 1}, {3, 2}}) : hanim_plg(k + 1)};
    }
    UserDataEntry alpha;
    alpha.name = "Alpha";
    alpha.values = {1};
    frames[2].extension.push_back(user_data_plg({alpha}));
    return frames;
}

Bytes switch_file(const std::vector<SwitchEntry>& entries) {
    ByteWriter w;
    const auto count = static_cast<std::uint32_t>(entries.size());
    // The entry table starts at 12 and the keys at 12 + 6n, each entry being three u16; one entry
    // puts the keys at 18.
    w.u32(count).u32(12).u32(12 + 6 * count);
    std::uint16_t first = 0;
    for (const SwitchEntry& e : entries) {
        w.u16(e.node_id).u16(first).u16(static_cast<std::uint16_t>(e.keys.size()));
        // first is the entry's start in the shared key list, the running total of earlier keys.
        first = static_cast<std::uint16_t>(first + e.keys.size());
    }
    for (const SwitchEntry& e : entries) {
        for (const auto& [frame, on] : e.keys) w.u16(frame).u16(on);
    }
    return w.take();
}

Bytes prop_model_file(const Bytes& dictionary, const Bytes& clump) {
    ModelFile file;
    file.textures = dictionary;
    file.clump = clump;
    return single_member(file.bytes());
}

Bytes prop_dictionary(const std::vector<std::string>& names) {
    std::vector<Bytes> natives;
    // Each texture is 2 by 1 with 8 bytes of 200.
    for (const std::string& n : names) natives.push_back(rgba_texture_native(n, 2, 1, Bytes(8, 200)));
    return rw_chunk(0x16, texture_dictionary(natives));
}

std::map<std::int64_t, Bytes> prop_scene_entries() {
    std::map<std::int64_t, Bytes> entries = scene_disc_entries();

    SceneMember member;
    member.scene = 4;
    member.adx = 77;
    member.frames = 60;
    member.actors = {{10063, -1, {0, 0, 2}}, {10033, -1, {1, 0, 0}}, {30448, 7, {-1, 0, 0}}};
    entries[17312] = scene_container({member});
    entries[19047] = set_model();

    EmitterBlock sparks;
    sparks.count = 8;
    sparks.group = 2;
    sparks.lifetime = 1;
    sparks.interval = 0.25f;
    sparks.extent = {0.5f, 0.25f, 0.5f};
    sparks.speed = 2;
    sparks.speed_scatter = 0.5f;
    sparks.direction = {0, 1, 0};
    // The emitter atomic hangs on frame 2, the leaf that carries the user data "Alpha".
    const Bytes spark_clump = prop_clump(emitter_frames(), {emitter_atomic(2, sparks.bytes())});
    entries[228] = prop_dictionary({"spark"});
    entries[229] = spark_clump;
    entries[230] = animation_chunk(simple_tracks(3, 2), 2);
    entries[231] = switch_file({{3, {{5, 1}, {40, 0}}}});

    EmitterBlock curve;
    curve.texture = "e1002000";
    curve.texture_scale = 0.03125f;
    // 31 pairs (i / 31, i): the first runs from 0 to 30/31, the second from 0 to 30.
    for (int i = 0; i < 31; ++i) curve.values.emplace_back(static_cast<float>(i) / 31, static_cast<float>(i));
    entries[133] = prop_dictionary({"e1002000"});
    entries[132] = prop_clump(emitter_frames(), {emitter_atomic(2, curve.bytes())});
    entries[134] = switch_file({{9, {{0, 1}}}});

    // The same spark clump also goes into the model file at 19303.
    entries[19303] = prop_model_file(prop_dictionary({"spark"}), spark_clump);
    return entries;
}

}  // namespace test_support
