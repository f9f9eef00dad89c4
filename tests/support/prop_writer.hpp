#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/clump_writer.hpp"

namespace test_support {

// The payload of a particle chunk (0x130). Its fields start at a base b that
// follows a part of varying length (zeros here); offsets from b: i32 particle
// count at 0, f32 scatter extent x, y, z at 28, f32 launch interval (seconds)
// at 40, u32 group size at 48, f32 base speed at 56, f32 speed scatter at 60,
// f32 lifetime (seconds) at 64, f32 launch direction x, y, z at 72, f32 quad
// width at 96 and height at 100, colour bytes red, green, blue, alpha at 104,
// u32 6 at 148 and u32 2 at 176 (the markers a reader finds b by), u32 room
// for the texture name at 152, u32 texture name length at 180, the name at
// 188 (its bytes and a zero, the zero counted in the length), f32 texture
// scale at 264, u32 value count at 316 and value i as {f32 threshold at 320 +
// 40 i; f32 value at 328 + 40 i}. Other bytes are zero.
struct EmitterBlock {
    std::uint32_t base = 148;
    std::int32_t count = 1;
    std::array<float, 3> extent{};
    float interval = 0.5f;
    std::uint32_t group = 1;
    float speed = 0;
    float speed_scatter = 0;
    float lifetime = 1;
    std::array<float, 3> direction{};
    float width = 1;
    float height = 1;
    std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
    std::string texture = "spark";
    std::optional<std::uint32_t> name_room;    // the name length when unset
    std::optional<std::uint32_t> name_length;  // the real length when unset
    bool markers = true;
    float texture_scale = 0;
    std::vector<std::pair<float, float>> values;  // {threshold, value}
    std::optional<std::uint32_t> value_count;     // the real count when unset
    // The payload's length; by default it ends after the last field written
    // (after the texture scale when there are no values).
    std::optional<std::uint32_t> size;

    Bytes bytes() const;
};

// An Atomic chunk (0x14) of a prop: a Struct {u32 frame index; u32 geometry
// index 0; u32 flags; u32 unused} and an Extension holding one particle chunk
// (0x130) with `block` as its payload.
Bytes emitter_atomic(std::uint32_t frame, const Bytes& block);

// A prop's Clump chunk: the frames, an empty Geometry List and the atomics.
Bytes prop_clump(const std::vector<ClumpFrame>& frames, const std::vector<Bytes>& atomics);

// Three frames in a chain (frame k under k - 1, each moved by (0, 1, 0) from
// its parent; frame k carries HAnim node id k + 1 and frame 0 the hierarchy
// list node id k + 1 -> k); frame 2 also carries the user data "Alpha" = 1.
std::vector<ClumpFrame> emitter_frames();

// A switch file: u32 entry count at 0, u32 offset of the entries at 4 (12),
// u32 offset of the key array at 8; entries of 6 bytes {u16 HAnim node id;
// u16 first key index; u16 key count}; keys of 4 bytes {u16 frame; u16 on}.
// The keys of the entries lie in entry order.
struct SwitchEntry {
    std::uint16_t node_id = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;  // {frame, on}
};
Bytes switch_file(const std::vector<SwitchEntry>& entries);

// A prop model file in an MRG container: the header's section sizes at 120
// (animation, 0), 124 and 128, the texture section (a chunk stream with the
// dictionary) at 132 and the clump section right after it.
Bytes prop_model_file(const Bytes& dictionary, const Bytes& clump);

// A Texture Dictionary chunk of 2 x 1 textures with these names.
Bytes prop_dictionary(const std::vector<std::string>& names);

// The entries of `scene_disc_entries` and a story scene of props: cinema 4
// (container 17312, set 19047) with three records: kind 10063 (entries 228 to
// 231: textures, clump, clip, switch file with node 3 switched on at frame 5),
// kind 10033 (textures 133, clump 132, switch file 134) whose texture
// "e1002000" carries the 31-value curve, and kind 30448 (model file 19303)
// playing clip 7. Each clump is `emitter_frames` with one emitter on frame 2.
std::map<std::int64_t, Bytes> prop_scene_entries();

}  // namespace test_support
