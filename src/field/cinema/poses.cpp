#include <algorithm>
#include <array>
#include <cmath>

#include "field/cinema.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/entries.hpp"
#include "platform/errors.hpp"

namespace field {

namespace {

using detail::ByteSpan;
using detail::half;
using detail::slice;
using detail::verify;
using detail::word;

constexpr std::int32_t first_pose = 5968;
constexpr std::int32_t last_pose = 5998;
constexpr std::int64_t pose_entry_base = 14918;
constexpr std::int64_t face_entry = 18412;
constexpr std::int32_t first_face = 4900;
constexpr std::int32_t last_face = 4917;
constexpr std::uint32_t fac_magic = 0x0043'4146;  // "FAC" and a zero byte
constexpr std::size_t face_nodes = 20;
constexpr std::int32_t first_face_node = 6;
// A new face is reached after 16 frames at 60 frames a second.
constexpr float face_blend_step = 0.0625f;

using FaceSet = std::array<NodePose, face_nodes>;

bool within(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v >= low && v <= high;
}

// Rooms and variants where the walker's figure plays its clip once and holds
// the last key instead of looping with the walk.
bool plays_once(std::uint32_t room, std::int32_t v) {
    const auto r = static_cast<std::int64_t>(room);
    return (r % 2 == 1 && r >= 17771 && r <= 17793 && within(v, 1307, 1342)) || within(v, 945, 1185) ||
           (r == 17611 && within(v, 941, 944)) || r == 18855 || (r == 17613 && within(v, 927, 930)) ||
           (r == 17673 && within(v, 701, 709)) || (r == 17701 && within(v, 679, 699)) ||
           (r == 17671 && within(v, 671, 678)) ||
           (r == 17607 && (within(v, 361, 372) || within(v, 523, 544))) ||
           (r == 17535 && within(v, 428, 444));
}

// The face block of `face` read into a target set (the rest pose where an
// entry gives no value). Read whole before anything of the actor changes.
FaceSet face_targets(const Actor& actor, ByteSpan entry, std::int32_t face) {
    ByteSpan member;
    const std::uint64_t members = word(entry, 8);
    for (std::uint64_t i = 0; i < members; ++i) {
        const std::uint64_t o = word(entry, 12 + 4 * i);
        if (word(entry, o) == fac_magic) {
            member = slice(entry, o, word(entry, o + 4));
            break;
        }
    }
    const std::uint64_t e = word(member, 12 + 4 * static_cast<std::uint64_t>(face - first_face));
    const ByteSpan block = slice(member, e, word(member, e + 8));
    static constexpr std::array<std::uint8_t, 8> label = {'F', 'A', 'C', 'E', 'A', 'N', 'I', 'M'};
    const ByteSpan head = slice(block, 0, 8);
    verify(std::equal(label.begin(), label.end(), head.begin()) && half(block, 12) == 21);

    FaceSet target{};
    for (std::size_t i = 0; i < face_nodes; ++i) {
        const std::uint64_t at = 16 + 8 * i;
        verify(half(block, at) == i + first_face_node);
        const std::uint64_t d = half(block, at + 4);
        const std::uint8_t kind = slice(block, at + 6, 1)[0];
        const std::uint8_t key = slice(block, at + 7, 1)[0];
        const auto value = [&](std::uint64_t n) {
            return static_cast<float>(
                       static_cast<std::int16_t>(half(block, d + 2 * std::uint64_t{key} + 2 * n))) /
                   16384.0f;
        };
        if (kind != 0) {
            std::array<float, 3> t = {value(1), value(2), value(3)};
            // Eyes (nodes 12 to 19) moved back are scaled by their frames'
            // eye scale.
            if (i >= 6 && i <= 13 && t[0] < 0) {
                for (const ActorFrame& frame : actor.frames) {
                    if (frame.node_id != static_cast<std::int32_t>(i) + first_face_node) continue;
                    for (std::size_t c = 0; c < 3; ++c) t[c] = t[c] * frame.eye_scale[c];
                }
            }
            target[i].translation = t;
        } else {
            target[i].rotation = {value(1), value(2), value(3), value(4)};
        }
    }
    return target;
}

}  // namespace

void Cinema::stageActor(const std::filesystem::path& archive, const std::filesystem::path& mods,
                        std::int32_t pose, float dt, std::vector<platform::Matrix4>& out) {
    detail::EntryReader entries{archive, mods, {}};
    stageActor(entries, pose, dt, out);
}

void Cinema::stageActor(detail::EntryReader& entries, std::int32_t pose, float dt,
                        std::vector<platform::Matrix4>& out) {
    Actor& actor = platform::checked_at(data->actors, 0);
    if (pose != data->pose_clip) {
        verify(within(pose, first_pose, last_pose));
        const ByteSpan file = detail::member0(detail::entry_bytes(entries, pose + pose_entry_base));
        // The file's own number is in the low 15 bits.
        verify((half(file, 22) & 0x7FFF) == pose);
        // The actor keeps its clip until the new one is read whole.
        actor.clip = animation(file, true);
        data->pose_clip = pose;
        data->pose_time = 0;
    }
    out.resize(skin.size());
    // The time reached before this call's step: a new pose shows its start.
    actor.sample(data->pose_time, out);
    data->pose_time += dt;
}

void Cinema::expression(const std::filesystem::path& archive, const std::filesystem::path& mods,
                        std::int32_t face, float dt) {
    detail::EntryReader entries{archive, mods, {}};
    expression(entries, face, dt);
}

void Cinema::expression(detail::EntryReader& entries, std::int32_t face, float dt) {
    if (face == 0) return;
    Actor& actor = platform::checked_at(data->actors, data->actors.size() - 1);
    if (face != actor.face_id) {
        verify(within(face, first_face, last_face));
        const FaceSet target = face_targets(actor, detail::entry_bytes(entries, face_entry), face);
        // A new face blends from whatever the face shows now.
        std::copy_n(actor.poses.begin(), face_nodes, actor.poses.begin() + face_nodes);
        std::copy(target.begin(), target.end(), actor.poses.begin() + 2 * face_nodes);
        actor.face_id = face;
        actor.face_blend = 0;
    }
    actor.face_blend = std::min(1.0f, actor.face_blend + dt * 60.0f * face_blend_step);
    const float b = actor.face_blend;
    for (std::size_t j = 0; j < face_nodes; ++j) {
        const NodePose& s = actor.poses[face_nodes + j];
        const NodePose& g = actor.poses[2 * face_nodes + j];
        NodePose& current = actor.poses[j];
        for (std::size_t c = 0; c < 3; ++c)
            current.translation[c] = s.translation[c] + b * (g.translation[c] - s.translation[c]);
        const platform::Quaternion r =
            platform::interpolate_rotation({s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]},
                                           {g.rotation[0], g.rotation[1], g.rotation[2], g.rotation[3]}, b);
        current.rotation = {r.x, r.y, r.z, r.w};
    }
}

void Cinema::town_pose(const Point& position, float yaw, std::int32_t clip_index, float phase, float dt,
                       std::vector<platform::Matrix4>& out) {
    Actor& actor = platform::checked_at(data->actors, 0);
    actor.placement = platform::rotation_y(yaw);
    actor.placement.m[3] = {position.x, position.y, position.z, 1.0f};
    if (clip_index != data->pose_clip) {
        if (static_cast<std::uint32_t>(clip_index) >= room.room_clips.size())
            platform::throw_array_subscript();
        actor.clip = room.room_clips[static_cast<std::size_t>(clip_index)];
        // The time played goes on: a change of room clip does not restart it.
        data->pose_clip = clip_index;
    }
    out.resize(skin.size());
    const float time = plays_once(room.room_id, room.variant) ? std::min(data->pose_time, actor.clip.duration)
                                                              : std::fmod(phase, 1.0f) * actor.clip.duration;
    actor.sample(time, out);
    data->pose_time += dt;
    // The town's people loop their own clips on the time since the first pose.
    for (std::size_t a = 1; a < data->actors.size(); ++a) {
        const Actor& person = data->actors[a];
        person.sample(std::fmod(data->pose_time, person.clip.duration), out);
    }
    // The cast palette packs the used entries to the front; it ascends, so
    // every copy reads an entry not yet overwritten.
    const std::vector<std::uint64_t>& palette = data->palette;
    if (palette.empty()) return;
    for (std::size_t j = 0; j < palette.size(); ++j) out[j] = platform::checked_at(out, palette[j]);
    out.resize(palette.size());
}

}  // namespace field
