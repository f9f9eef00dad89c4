/*
 * Serializes Anim Animation chunks. payload writes the 20-byte header and one 36-byte record per
 * keyframe, and chunk wraps the payload as chunk type 0x1B. chained_keyframes interleaves the
 * tracks round by round and links each keyframe to the previous one in its track by byte offset.
 * animation_chunk combines these steps, and simple_tracks supplies small two-key tracks.
 */
#include "support/anim_writer.hpp"

#include <cmath>

namespace test_support {

Bytes AnimAnimation::payload() const {
    ByteWriter w;
    w.u32(version)
        .u32(keyframe_type)
        .u32(count.value_or(static_cast<std::uint32_t>(keyframes.size())))
        .u32(0)
        .f32(duration);
    for (const AnimKeyframe& k : keyframes) {
        w.f32(k.key.time);
        for (float c : k.key.rotation) w.f32(c);
        for (float c : k.key.translation) w.f32(c);
        w.u32(k.previous);
    }
    w.bytes(trailing);
    return w.take();
}

Bytes AnimAnimation::chunk() const {
    return rw_chunk(0x1B, payload());
}

std::vector<AnimKeyframe> chained_keyframes(const std::vector<std::vector<AnimKey>>& tracks) {
    std::vector<AnimKeyframe> out;
    std::vector<std::uint32_t> last(tracks.size());
    for (std::size_t round = 0;; ++round) {
        bool any = false;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (round >= tracks[t].size()) continue;
            any = true;
            // For tracks A (two keys), B (one) and C (two), round 0 stores A0, B0 and C0 at
            // indices 0 to 2. Round 1 then stores A1 with previous 0 and C1 with previous 36 × 2 =
            // 72.
            out.push_back({tracks[t][round], round == 0 ? 0 : 36 * last[t]});
            last[t] = static_cast<std::uint32_t>(out.size() - 1);
        }
        // The loop ends with the first round in which no track has a key, so empty input gives no
        // keyframes.
        if (!any) return out;
    }
}

Bytes animation_chunk(const std::vector<std::vector<AnimKey>>& tracks, float duration) {
    AnimAnimation a;
    a.duration = duration;
    a.keyframes = chained_keyframes(tracks);
    return a.chunk();
}

std::vector<std::vector<AnimKey>> simple_tracks(std::size_t count, float duration) {
    std::vector<std::vector<AnimKey>> tracks;
    for (std::size_t i = 0; i < count; ++i) {
        // Each track ends on a unit quaternion about x with half-angle 0.01 × (i + 1), so the
        // rotations differ between tracks.
        const float a = 0.01f * static_cast<float>(i + 1);
        const float s = std::sin(a), c = std::cos(a);
        tracks.push_back({AnimKey{0, {0, 0, 0, 1}, {static_cast<float>(i), 0, 0}},
                          AnimKey{duration, {s, 0, 0, c}, {static_cast<float>(i), 1, 2}}});
    }
    return tracks;
}

}  // namespace test_support
