#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/chunk_writer.hpp"

namespace test_support {

// One keyframe in plain terms: time in seconds, rotation quaternion x, y, z, w,
// translation x, y, z.
struct AnimKey {
    float time = 0;
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> translation{};
};

// A keyframe as stored: 36 bytes, the key's eight floats and then the byte
// offset (36 times the index) of the previous keyframe of its track.
struct AnimKeyframe {
    AnimKey key;
    std::uint32_t previous = 0;
};

// An Anim Animation chunk (0x1B) payload: u32 version at 0, u32 keyframe type
// at 4, u32 keyframe count N at 8, u32 flags at 12, f32 duration at 16, then
// N keyframes of 36 bytes from 20.
struct AnimAnimation {
    std::uint32_t version = 0x100;
    std::uint32_t keyframe_type = 1;
    float duration = 1;
    std::vector<AnimKeyframe> keyframes;
    std::optional<std::uint32_t> count;  // the real count when unset
    Bytes trailing;                      // bytes after the last keyframe

    Bytes payload() const;
    Bytes chunk() const;  // the payload in its chunk header
};

// Keyframes of whole tracks as the disc lays them out: the first key of every
// track, in track order, then the later keys round by round (the second key of
// every track that has one, then the third, ...), each naming the previous
// key of its own track.
std::vector<AnimKeyframe> chained_keyframes(const std::vector<std::vector<AnimKey>>& tracks);

// A clip chunk of the given tracks and duration, laid out as above.
Bytes animation_chunk(const std::vector<std::vector<AnimKey>>& tracks, float duration = 1);

// `count` tracks of two keys each, at 0 and at `duration`, with small
// distinct rotations and translations.
std::vector<std::vector<AnimKey>> simple_tracks(std::size_t count, float duration = 1);

}  // namespace test_support
