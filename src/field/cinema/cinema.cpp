/*
 * Turns a frame number into the Cinema's output for that frame: a skin palette of matrices in
 * camera space, the scene's per-entry alpha and frame values, and turned light directions.
 * Cinema::sample converts the frame to seconds at 30 a second, poses the camera from its clip and
 * builds one view matrix that every later step uses. Each actor then writes its frames and
 * weight-set blends into the palette through Actor::sample. All entries are then taken into camera
 * space, and emitters last overwrite their own entries with positions already in camera space.
 * Actor::sample reads a parent's entry before its child's, so frames must list parents first.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "field/cinema.hpp"
#include "field/field_scene/span_readers.hpp"
#include "platform/errors.hpp"

namespace field {

namespace {

// The first three rows of a matrix applied to a direction (no translation).
std::array<float, 3> turn(const std::array<float, 3>& d, const platform::Matrix4& m) {
    // Row-vector convention: component c sums d[k] times row k, column c, so the fourth row's
    // translation never enters.
    std::array<float, 3> r;
    for (std::size_t c = 0; c < 3; ++c) r[c] = d[0] * m.m[0][c] + d[1] * m.m[1][c] + d[2] * m.m[2][c];
    return r;
}

// The frame number as an integer: truncated after clamping to the i32 range,
// NaN as 0, so that no conversion is undefined.
std::int32_t whole_frame(float frame) {
    if (std::isnan(frame)) return 0;
    if (frame >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (frame <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(frame);
}

// The low byte of a weight-set word carries its flag and bone bits (see Actor::sample), so it is
// cleared and the remaining 24 bits are read as a float whose lowest mantissa bits are zero.
float weight_of(std::uint32_t word) {
    return std::bit_cast<float>(word & 0xFFFF'FF00u);
}

void add_scaled(platform::Matrix4& sum, const platform::Matrix4& m, float weight) {
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) sum.m[r][c] = sum.m[r][c] + weight * m.m[r][c];
    }
}

// Needs at least one key, sorted by frame. upper_bound finds the first key after `frame`; before
// the first key, or at or past the last, the nearest key's alpha holds. Example: keys (0, 0.0) and
// (10, 1.0) at frame 2.5 give lo at 0, span 10 and alpha 0.25.
float opacity_at(const AlphaTrack& track, float frame) {
    const auto later =
        std::upper_bound(track.keys.begin(), track.keys.end(), frame,
                         [](float f, const AlphaKey& key) { return f < static_cast<float>(key.frame); });
    const AlphaKey& lo = later == track.keys.begin() ? track.keys.front() : *(later - 1);
    if (later == track.keys.end() || later == track.keys.begin()) return lo.alpha;
    const float span = static_cast<float>(later->frame - lo.frame);
    return std::lerp(lo.alpha, later->alpha, (frame - static_cast<float>(lo.frame)) / span);
}

}  // namespace

// Writes frame i to palette[node_base + i] and weight set j to the entries right after the frames;
// every index goes through checked_at, so a palette that is too short throws.
void Actor::sample(float time, std::vector<platform::Matrix4>& palette) const {
    // Time past the clip's duration samples the clip at its duration, so the last pose holds.
    const float clip_time = std::min(clip.duration, time);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const ActorFrame& frame = frames[i];
        platform::Matrix4 local = frame.rest;
        if (frame.track >= 0 && !clip.tracks.empty())
            local = sample_track(platform::checked_at(clip.tracks, static_cast<std::size_t>(frame.track)),
                                 clip_time);
        // Node ids 6 to 25 are the 20 face nodes, and the first 20 entries of poses hold their
        // current pose, so node 6 reads poses[0].
        if (face_id != 0 && frame.node_id >= 6 && frame.node_id <= 25) {
            // The face rotation turns the frame in its own space; the face
            // translation moves it in its parent's.
            const NodePose& face = poses[static_cast<std::size_t>(frame.node_id - 6)];
            const platform::Matrix4 r = platform::quaternion_matrix(
                {face.rotation[0], face.rotation[1], face.rotation[2], face.rotation[3]});
            // Rows 0 to 2 become the face rotation times local's rows, column 3 included; row 3
            // keeps local's position until the face translation is added below.
            platform::Matrix4 turned = local;
            for (std::size_t k = 0; k < 3; ++k) {
                for (std::size_t c = 0; c < 4; ++c) {
                    turned.m[k][c] =
                        r.m[k][0] * local.m[0][c] + r.m[k][1] * local.m[1][c] + r.m[k][2] * local.m[2][c];
                }
            }
            for (std::size_t c = 0; c < 3; ++c) turned.m[3][c] = local.m[3][c] + face.translation[c];
            local = turned;
        }
        // A root takes the actor's placement exactly; its own matrix is unused.
        platform::checked_at(palette, node_base + i) =
            frame.parent < 0
                ? placement
                : local * platform::checked_at(palette, node_base + static_cast<std::uint64_t>(frame.parent));
    }
    const std::uint64_t sets_at = node_base + frames.size();
    // Each set's entry is the sum over its words of weight times the bone's inverse bind times
    // that bone's frame entry, which the loop above has already made world-space.
    for (std::size_t j = 0; j < weight_sets.size(); ++j) {
        platform::Matrix4 blended;
        for (const std::uint32_t w : weight_sets[j].words) {
            // A word with an empty low byte adds nothing. Otherwise bits 2 to 7 hold a 1-based
            // bone number: a low byte of 0x09 names bone 2, stored at index 1.
            if ((w & 0xFFu) == 0) continue;
            const std::size_t bone = ((w >> 2) & 63u) - 1;
            // A bone that no frame carries has nothing to follow.
            const std::int32_t bone_frame = platform::checked_at(bone_frames, bone);
            if (bone_frame < 0) platform::throw_vector_subscript();
            const platform::Matrix4 bind =
                platform::checked_at(inverse_binds, bone) *
                platform::checked_at(palette, node_base + static_cast<std::uint64_t>(bone_frame));
            const float weight = weight_of(w);
            // A weight that is not finite or lies outside 0 to 1 fails verification instead of
            // being blended.
            detail::verify(std::isfinite(weight) && weight >= 0.0f && weight <= 1.0f);
            add_scaled(blended, bind, weight);
        }
        platform::checked_at(palette, sets_at + j) = blended;
    }
}

Cinema::Cinema() : data(std::make_shared<Data>()) {}

// Uses skin's size as the scene entry count n and writes entry 0, so skin must hold at least one
// entry.
void Cinema::sample(float frame_number) {
    Data& d = *data;
    frame = whole_frame(frame_number);
    const std::size_t n = skin.size();

    if (!d.alpha_tracks.empty()) {
        // Opacity is rebuilt on every call: all n entries return to 1, then each keyed track sets
        // its own index.
        room.scene_alpha.assign(n, 1.0f);
        for (const AlphaTrack& track : d.alpha_tracks) {
            // A track without keys leaves its entry as it is.
            if (track.keys.empty()) continue;
            platform::checked_at(room.scene_alpha, track.index) = opacity_at(track, frame_number);
        }
    }

    // Seconds at 30 frames a second: frame 45 gives 1.5.
    const float t = frame_number / 30.0f;
    // The camera clip is not clamped at its end: past the last key it holds.
    camera_pose = d.camera_clip.tracks.empty() ? platform::identity_matrix()
                                               : sample_track(d.camera_clip.tracks.front(), t);
    camera = camera_pose * d.placement;
    // Only the diagonal is set: x and z are negated, y and w kept. The view is the inverse of the
    // camera's world matrix followed by this flip.
    platform::Matrix4 negate_xz;
    negate_xz.m[0][0] = -1.0f;
    negate_xz.m[1][1] = 1.0f;
    negate_xz.m[2][2] = -1.0f;
    negate_xz.m[3][3] = 1.0f;
    const platform::Matrix4 view = platform::inverse(camera) * negate_xz;

    // Only lights 1 and 2 are turned into view space; light 0 is left as it is.
    room.lights[1].direction = turn(d.light_directions[1], view);
    room.lights[2].direction = turn(d.light_directions[2], view);

    // Entry 0 is set to identity before the actors write theirs.
    platform::checked_at(skin, 0) = platform::identity_matrix();
    for (const Actor& actor : d.actors) actor.sample(t, skin);
    // After this every entry is in camera space, so emitters below write camera-space positions
    // directly and a parent's entry needs no further transform.
    for (platform::Matrix4& entry : skin) entry = entry * view;

    for (const Emitter& em : d.emitters) {
        // Switches are taken in stored order; each one at or before the current frame sets
        // visibility, and each on-switch among them sets `since`. Example: on at 10 and off at 20
        // show the emitter at frame 15 and hide it at 25. With no switches it starts shown.
        bool shown = em.switches.empty();
        std::int64_t since = 0;
        for (const EmitterSwitch& s : em.switches) {
            if (s.frame > frame) continue;
            shown = s.on != 0;
            if (s.on != 0) since = s.frame;
        }
        platform::Vector3 pos{em.origin[0], em.origin[1], em.origin[2]};
        if (em.length != 0) {
            // Truncating remainder: before its start the phase is negative. The
            // loaders never make a period of 0; such an emitter does not wrap.
            const std::int64_t elapsed = std::int64_t{frame} - em.start - since;
            const std::int64_t phase = em.period != 0 ? elapsed % em.period : elapsed;
            // Example: start 0, since 10, period 30, length 12. Frame 45 gives elapsed 35 and
            // phase 5, so shown; frame 55 gives phase 15, past length, so hidden.
            shown = shown && std::int64_t{frame} >= std::int64_t{em.start} + since && phase < em.length;
            if (!em.values.empty()) {
                // Both arrays are created with n entries on first need; scene_frame is not cleared
                // between calls, only this emitter's slot is rewritten.
                if (room.scene_frame.empty()) room.scene_frame.assign(n, 0);
                if (room.scene_alpha.empty()) room.scene_alpha.assign(n, 1.0f);
                std::uint32_t& value = platform::checked_at(room.scene_frame, em.slot);
                value = 0;
                // The slot takes the value of the last entry, in stored order, whose threshold the
                // fraction reaches, or 0 if none. Phase 5 of length 12 gives 0.4167.
                const float fraction = static_cast<float>(phase) / static_cast<float>(em.length);
                for (const EmitterValue& v : em.values) {
                    if (fraction >= v.threshold) value = v.value;
                }
            }
            // The emitter drifts from its origin by velocity times the seconds into its phase,
            // plus a fixed offset.
            const float seconds = static_cast<float>(phase) / 30.0f;
            pos = {em.origin[0] + em.velocity[0] * seconds + em.offset[0],
                   em.origin[1] + em.velocity[1] * seconds + em.offset[1],
                   em.origin[2] + em.velocity[2] * seconds + em.offset[2]};
        }
        platform::Vector3 q = platform::transform_point(pos, view);
        if (em.parent_slot != 0) {
            // Follows its parent, whose entry is already in camera space.
            const std::array<float, 3> moved =
                turn({pos.x - em.origin[0], pos.y - em.origin[1], pos.z - em.origin[2]}, view);
            const platform::Matrix4& parent = platform::checked_at(skin, em.parent_slot);
            q = {moved[0] + parent.m[3][0], moved[1] + parent.m[3][1], moved[2] + parent.m[3][2]};
        }
        platform::Matrix4& entry = platform::checked_at(skin, em.slot);
        entry = platform::identity_matrix();
        // A hidden emitter keeps the identity rotation but takes translation (0, 0, 1) instead of
        // its position.
        entry.m[3] =
            shown ? std::array<float, 4>{q.x, q.y, q.z, 1.0f} : std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f};
    }
}

}  // namespace field
