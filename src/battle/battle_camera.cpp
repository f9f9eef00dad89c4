#include "battle/battle_camera.hpp"

#include <algorithm>
#include <cmath>

#include "battle/battle_context.hpp"
#include "battle/battle_playback.hpp"
#include "field/cinema.hpp"
#include "platform/errors.hpp"
#include "platform/math.hpp"

namespace {

constexpr std::int32_t idle_clips = 3;  // the room's own clips; the rest are the arena's extras

// Positions 0..5 stand on the party's side (0), the enemies' from 6 on (1).
std::int32_t side_of(std::uint8_t position) {
    return position >= first_enemy_position ? 1 : 0;
}

void set_clip(std::int32_t& clip, float& clip_time, std::int32_t index, float time) {
    clip = index;
    clip_time = time;
}

// A row vector times the rotation part of `m`. Written out rather than taken
// from a 4 x 4 product, whose added zero translation would turn a -0 into +0
// and so flip the yaw of a camera looking straight down -z.
platform::Vector3 rotated(const platform::Vector3& v, const platform::Matrix4& m) {
    const auto& r = m.m;
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
}

platform::Vector3 plus(const platform::Vector3& a, const field::Point& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

platform::Quaternion quaternion(const std::array<float, 4>& q) {
    return {q[0], q[1], q[2], q[3]};
}

}  // namespace

const field::Clip& battle_clip(const field::Room& arena, std::int32_t index) {
    if (index < 0 || index >= idle_clips + static_cast<std::int32_t>(arena.extra_clips.size()))
        platform::throw_array_subscript();
    if (index < idle_clips) return arena.room_clips[static_cast<std::size_t>(index)];
    return arena.extra_clips[static_cast<std::size_t>(index - idle_clips)];
}

void pose_battle_side(const BattleAction& action, float move, const field::Room& arena, std::int32_t& clip,
                      float& clip_time, bool close, bool multi, float elapsed, std::int32_t side) {
    const float t = elapsed;
    const bool counter = action.counter != 0;

    // The unit on its way back runs the move clip; only close combat moves
    // anybody, so otherwise the party's side takes it.
    if (move >= 0) {
        const std::int32_t moving_side = close ? side_of(counter ? action.target : action.actor) : 0;
        if (side == moving_side) {
            set_clip(clip, clip_time, 10, battle_clip(arena, 10).duration * move);
            return;
        }
    }

    if (side == side_of(action.actor)) {
        if (close && (!multi || action.item == 609 || action.item == 550)) {
            // A blow that destroys its target ends the attack at 1.6 s.
            if (!(t < 1.6f || action.target_hp != 0)) return;
            const std::int32_t index = action.item == 550 ? (counter ? 4 : 8) : 3;
            const float played = counter ? t : t * 40.0f / 41.0f;
            set_clip(clip, clip_time, index, std::min(battle_clip(arena, index).duration, played));
        } else if (action.item == 478 || (!multi && action.actor == 8)) {
            if (!(t < 1.45f)) return;
            const float d = t - 0.6666667f;
            if (d < 0) {
                set_clip(clip, clip_time, 6, std::max(d + 0.5f, 0.0f));
            } else {
                // A loop of no length stays at its start rather than at NaN.
                const float loop = battle_clip(arena, 7).duration;
                set_clip(clip, clip_time, 7, loop == 0.0f ? 0.0f : std::fmod(d, loop));
            }
        }
        return;
    }

    const float hit = action_hit_time(action);
    if (action.target_hp == 0 && t >= hit) {
        set_clip(clip, clip_time, 9, std::min((t - hit) * 50.0f / 51.0f, battle_clip(arena, 9).duration));
    } else if (action.amount < 0 && hit <= t && t < hit + battle_clip(arena, 5).duration) {
        set_clip(clip, clip_time, 5, t - hit);
    }
}

FieldCamera blend_battle_pose(const field::Room& arena, const BattleAction& action, float time,
                              const field::BattleShot* shot) {
    const bool close = is_close_combat(action);
    const bool counter = action.counter != 0;
    // Ranged actions film the attacker until the shot lands, then the target.
    const std::uint8_t subject = shot == nullptr && time >= 0.98f ? action.target : action.actor;

    float u = 0;
    if (shot != nullptr) {
        u = std::clamp(time / shot->duration, 0.0f, 1.0f);
    } else {
        std::size_t index = 0;
        if (close) {
            index = side_of(counter ? action.target : action.actor) == 1 ? 3 : 0;
        } else {
            index = subject == 0 ? 2 : 1;
        }
        shot = &arena.battle_shots[index];
        u = counter || (!close && time >= 0.98f) ? 1.0f : std::min(time * 30.0f / shot->duration, 1.0f);
    }

    const field::Key key =
        field::interpolate_key(platform::checked_at(shot->clip.tracks, 0), u * shot->clip.duration);
    const platform::Matrix4 placement = platform::quaternion_matrix(quaternion(shot->rotation));
    const platform::Matrix4 key_axes = platform::quaternion_matrix(quaternion(key.rotation));
    platform::Vector3 forward = rotated({key_axes.m[2][0], key_axes.m[2][1], key_axes.m[2][2]}, placement);
    const platform::Vector3 offset =
        rotated({key.translation[0], key.translation[1], key.translation[2]}, placement);
    platform::Vector3 eye{shot->position[0] + offset.x, shot->position[1] + offset.y,
                          shot->position[2] + offset.z};

    // A ranged shot frames the foe's side; filming the leader it is turned
    // half round about the leader's anchor. The turn is a real rotation by
    // the single-precision pi, whose sine is not 0: a plain negation would
    // differ in the last bits.
    if (!close) {
        if (subject == 0) {
            const platform::Matrix4 half_turn = platform::rotation_y(3.1415927f);
            forward = rotated(forward, half_turn);
            eye = plus(rotated(eye, half_turn), arena.party_position_1);
        } else {
            eye = plus(eye, arena.arena_focus);
        }
    }

    FieldCamera camera;
    camera.eye = {eye.x, std::max(eye.y, 1.0f), eye.z};
    camera.yaw = std::atan2(forward.x, -forward.z);
    camera.pitch = std::atan2(forward.y, std::hypot(forward.x, forward.z));
    camera.focal = shot->focal;
    camera.near = shot->near;
    camera.far = shot->far;
    return camera;
}
