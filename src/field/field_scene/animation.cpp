/*
 * Decodes one animation clip into keyframe lists grouped by track. It finds the single Anim
 * Animation chunk and checks its payload header against the keyframe count. It then reads each
 * 36-byte keyframe in order and files it under a track: a new track for a keyframe at time 0,
 * otherwise the track of the keyframe it names as its predecessor.
 */
#include <cmath>

#include "field/field_scene.hpp"
#include "field/field_scene/chunks.hpp"

namespace field {

namespace {

constexpr std::uint32_t model_file_tag = 27;  // an Anim Animation chunk id opens a bare stream
constexpr std::uint64_t keyframe_size = 36;
constexpr std::uint64_t payload_head = 20;
constexpr std::size_t vectorframe_tracks = 43;

}  // namespace

Clip animation(std::span<const std::uint8_t> bytes, bool any_track_count) {
    using namespace detail;
    // A model file carries its animation section at offset 132, with the section's length in the
    // word at 120; add_door reads the same layout.
    const ByteSpan stream = word(bytes, 0) == model_file_tag ? bytes : slice(bytes, 132, word(bytes, 120));
    const ByteSpan payload = chunk(stream, chunk_id::anim_animation);

    const std::uint64_t count = word(payload, 8);
    // The size ties the payload to its count, so every keyframe read below stays in bounds. With 3
    // keyframes the payload must be 20 + 36 * 3 = 128 bytes.
    verify(word(payload, 0) == 0x100 && word(payload, 4) == 1 &&
           payload.size() == payload_head + keyframe_size * count);
    Clip clip;
    clip.duration = real(payload, 16);
    verify(clip.duration > 0);

    // Each keyframe names its predecessor in the same track, so one pass with
    // the track of every keyframe seen so far groups them.
    std::vector<std::uint32_t> track_of(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t b = payload_head + keyframe_size * i;
        Key key;
        key.time = real(payload, b);
        for (std::uint64_t c = 0; c < 4; ++c) key.rotation[c] = real(payload, b + 4 + 4 * c);
        for (std::uint64_t c = 0; c < 3; ++c) key.translation[c] = real(payload, b + 20 + 4 * c);
        std::uint32_t track = 0;
        if (key.time == 0.0f) {
            track = static_cast<std::uint32_t>(clip.tracks.size());
            clip.tracks.emplace_back();
        } else {
            // The word at 32 is an offset into the keyframe array: 72 names keyframe 2. It must
            // point to an earlier keyframe, whose track is already known.
            const std::uint64_t previous = word(payload, b + 32);
            verify(previous % keyframe_size == 0 && previous / keyframe_size < i);
            track = track_of[previous / keyframe_size];
        }
        clip.tracks[track].push_back(key);
        track_of[i] = track;
    }
    verify(any_track_count ? !clip.tracks.empty() : clip.tracks.size() == vectorframe_tracks);
    return clip;
}

}  // namespace field
