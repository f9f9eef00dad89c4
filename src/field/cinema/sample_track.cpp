/*
 * Samples a keyframed track at a given time. interpolate_key finds the two keys around the time
 * and blends them: rotation through platform::interpolate_rotation, and translation through
 * std::lerp on each axis. sample_track turns the blended key into a rotation matrix whose fourth
 * row carries the translation.
 */
#include <algorithm>
#include <cmath>

#include "field/cinema.hpp"
#include "field/field_scene/span_readers.hpp"

namespace field {

Key interpolate_key(std::span<const Key> track, float time) {
    detail::verify(!track.empty());
    // Upper bound: a NaN time is not less than any key, so it lands past the
    // end and takes the last key.
    const auto later = std::upper_bound(track.begin(), track.end(), time,
                                        [](float t, const Key& key) { return t < key.time; });
    // Before the first key, lo and hi are both the front key, and past the last key both are the
    // back key, so the result holds at the end value. For example, with keys at 0 and 2 and a time
    // of 0.5, later points at the key at 2, and f is 0.25.
    const Key& lo = later == track.begin() ? track.front() : *(later - 1);
    const Key& hi = later == track.end() ? track.back() : *later;
    // When the two keys share a time, whether clamped or duplicated, f is 0 and lo is returned, so
    // nothing is divided by zero.
    const float f = hi.time > lo.time ? (time - lo.time) / (hi.time - lo.time) : 0.0f;

    const platform::Quaternion r =
        platform::interpolate_rotation({lo.rotation[0], lo.rotation[1], lo.rotation[2], lo.rotation[3]},
                                       {hi.rotation[0], hi.rotation[1], hi.rotation[2], hi.rotation[3]}, f);
    Key key;
    key.time = time;
    key.rotation = {r.x, r.y, r.z, r.w};
    for (std::size_t c = 0; c < 3; ++c)
        key.translation[c] = std::lerp(lo.translation[c], hi.translation[c], f);
    return key;
}

platform::Matrix4 sample_track(std::span<const Key> track, float time) {
    const Key key = interpolate_key(track, time);
    platform::Matrix4 m =
        platform::quaternion_matrix({key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]});
    // The translation sits in the fourth row with w set to 1, where scene_props reads an emitter's
    // origin.
    m.m[3] = {key.translation[0], key.translation[1], key.translation[2], 1.0f};
    return m;
}

}  // namespace field
