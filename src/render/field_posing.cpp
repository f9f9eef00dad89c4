/*
 * Builds the per-node matrix palette of a room's scene for one frame. Nodes are walked in order,
 * and each uses the current unit: the walker at first, then each room model or battle unit once
 * its first node is reached. A node samples that unit's clip, optionally blended toward the idle
 * clip, adds pulse and per-frame scaling, and chains onto its parent's finished matrix.
 * PosingClocks are read and advanced here, and the renderer overload copies them in and writes the
 * advanced ones back.
 */
#include "render/field_posing.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

#include "battle/battle_camera.hpp"
#include "field/cinema.hpp"
#include "platform/errors.hpp"
#include "render/frame_renderer.hpp"

namespace {

using platform::Matrix4;

// Placements whose id lies in this inclusive range are turned by their yaw and posed from the
// object animation or an inventory flag instead of looping.
constexpr std::uint32_t first_chest_id = 2000;
constexpr std::uint32_t last_chest_id = 2689;

// The model that the current run of nodes belongs to.
struct Unit {
    Matrix4 world;
    const field::Clip* clip = nullptr;
    float time = 0;
    float idle_weight = 0;
};

Matrix4 scaling(float x, float y, float z) {
    Matrix4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

// A hidden model collapses to its origin.
Matrix4 hidden_matrix() {
    Matrix4 r;
    r.m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return r;
}

// Translation sits in row 3, matching the palette's m * parent order, in which a node's local
// matrix acts before its parent's.
Matrix4 key_matrix(const platform::Quaternion& rotation, const std::array<float, 3>& translation) {
    Matrix4 m = platform::quaternion_matrix(rotation);
    m.m[3] = {translation[0], translation[1], translation[2], 1.0f};
    return m;
}

platform::Quaternion quaternion_of(const field::Key& key) {
    return {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
}

// The node's animated transform: its track of the unit's clip, blended
// toward the idle clip's same track when the unit is returning to idle. A
// clip without a positive duration is sampled at its start: its looped times
// would be NaN.
Matrix4 local_transform(const field::FieldNode& node, const Unit& unit, const field::Clip& idle,
                        float idle_time) {
    if (node.track < 0) return platform::identity_matrix();
    const auto track_index = static_cast<std::size_t>(node.track);
    const float time = unit.clip->duration > 0 ? unit.time : 0.0f;
    const field::Key key = field::interpolate_key(platform::checked_at(unit.clip->tracks, track_index), time);
    // A weight of zero, below zero or NaN keeps the clip's own pose. Otherwise, w = 0.25 with
    // translations 0 and 4 gives 1: a quarter of the way to the idle key.
    if (!(unit.idle_weight > 0)) return key_matrix(quaternion_of(key), key.translation);
    const float w = unit.idle_weight;
    const float rest_time = idle.duration > 0 ? idle_time : 0.0f;
    const field::Key rest = field::interpolate_key(platform::checked_at(idle.tracks, track_index), rest_time);
    const platform::Quaternion rotation =
        platform::interpolate_rotation(quaternion_of(key), quaternion_of(rest), w);
    std::array<float, 3> translation{};
    for (std::size_t c = 0; c < 3; ++c)
        translation[c] = std::lerp(key.translation[c], rest.translation[c], w);
    return key_matrix(rotation, translation);
}

// Starts an animated object of the room at its first node.
Unit object_unit(const field::FieldModel& model, const field::Room& room, const PosingClocks& clocks,
                 const InventoryBlock& inventory, float base_time) {
    Unit unit;
    unit.world = platform::translation_matrix(model.position.x, model.position.y, model.position.z);
    unit.clip = &model.clip;
    const float duration = model.clip.duration;
    // The loop is one frame (1/30) longer than the clip, so the last key is held; duration 1 and
    // base_time 2.5 give 2.5 mod 1.0333 = 0.433.
    unit.time = std::fmod(base_time, duration + 1.0f / 30.0f);
    // Each block below may overwrite the time set above, so a phase wins over a placement, and a
    // placement wins over opening.
    if (model.open_id != 0) {
        unit.world = platform::rotation_x(-std::numbers::pi_v<float> / 2.0f) * unit.world;
        unit.time = room.opening_object == model.open_id ? room.opening_amount : 0.0f;
    }
    if (model.placement >= 0) {
        const field::InteractionPoint& placed =
            platform::checked_at(room.placements, static_cast<std::size_t>(model.placement));
        if (placed.id >= first_chest_id && placed.id <= last_chest_id) {
            unit.world = platform::rotation_y(placed.yaw) * unit.world;
            // The object being animated plays up to the clip's end; others show the end pose once
            // their inventory flag is set, and the start otherwise.
            if (static_cast<std::int64_t>(placed.id) == clocks.object_anim_id)
                unit.time = std::min(clocks.object_anim_time, duration);
            else if (has_flag(inventory, placed.id))
                unit.time = duration;
            else
                unit.time = 0.0f;
        } else {
            unit.time = std::fmod(base_time, 2.0f);
        }
    }
    if (model.phase >= 0) {
        const std::int64_t counter = clocks.frame_counter % 60;
        // Shifts the 60-frame cycle by phase: counter 70 and phase 5 give c 5 and time 0.167; from
        // c 18 (time 0.6) through 59 the model is hidden.
        const std::int64_t c = (counter + 60 - model.phase) % 60;
        unit.time = static_cast<float>(c) / 30.0f;
        if (unit.time >= 0.6f) unit.world = hidden_matrix();
    }
    return unit;
}

}  // namespace

float advance_battle_clip_time(const field::Room& arena, float time, float dt) {
    const field::Clip& idle = battle_clip(arena, 0);
    // Wraps within the idle clip: time 0.9 plus dt 0.2 over duration 1 gives 0.1. A clip without a
    // positive duration pins the time to 0.
    return idle.duration > 0 ? std::fmod(time + dt, idle.duration) : 0.0f;
}

void compute_field_palette(std::vector<platform::Matrix4>& palette, PosingClocks& clocks,
                           const InventoryBlock& inventory, const field::Room& room, const Walker& walker,
                           float dt, const std::vector<BattleUnitPose>* battle_units) {
    palette.resize(room.nodes.size());
    // Object animation time runs only while an id is set, and stops at 10 seconds.
    if (clocks.object_anim_id != 0) clocks.object_anim_time = std::min(clocks.object_anim_time + dt, 10.0f);

    const field::Clip& idle = battle_clip(room, 0);
    Unit unit;
    unit.world =
        platform::rotation_y(walker.heading) * platform::translation_matrix(walker.x, walker.y, walker.z);
    if (battle_units == nullptr) {
        unit.clip = &battle_clip(room, walker.gait);
        unit.time = std::fmod(walker.cycle, 1.0f) * unit.clip->duration;
        // Reset, so a later battle starts its idle clip from the beginning; in the field, idle
        // blends sample that clip at 0.
        clocks.battle_clip_time = 0.0f;
    } else {
        unit.clip = &idle;
        clocks.battle_clip_time = advance_battle_clip_time(room, clocks.battle_clip_time, dt);
        unit.time = clocks.battle_clip_time;
    }

    const std::int32_t counter = clocks.frame_counter;
    const float base_time = static_cast<float>(counter % 120) / 30.0f;
    // Models are matched in list order, so their first nodes must rise. A model whose first node
    // is passed without a match is never started, and neither is any model after it.
    std::size_t next_model = 0;
    for (std::size_t i = 0; i < room.nodes.size(); ++i) {
        if (next_model < room.models.size() && room.models[next_model].first_node == i)
            unit = object_unit(room.models[next_model++], room, clocks, inventory, base_time);
        if (battle_units != nullptr) {
            // The first pose starting at this node wins, replacing any model started here.
            for (const BattleUnitPose& pose : *battle_units) {
                if (pose.first_bone != i) continue;
                unit = {pose.world, &battle_clip(room, pose.clip), pose.time, pose.idle_weight};
                break;
            }
        }

        const field::FieldNode& node = room.nodes[i];
        Matrix4 m = local_transform(node, unit, idle, clocks.battle_clip_time);
        if (node.pulse != 0) {
            const std::int32_t beat = counter % 60;
            // q rises from 0 at beat 0 to 1 at beat 30 and falls back. Beat 15 gives q 0.5 and
            // scale 1.025, 1.025, 1.1, so z stretches four times as much.
            const float q = static_cast<float>(std::min(beat, 60 - beat)) / 30.0f;
            m = scaling(1.0f + 0.05f * q, 1.0f + 0.05f * q, 1.0f + 0.2f * q) * m;
        }
        if (!node.frame_keys.empty()) {
            // Indexed by counter mod 60, so a node with keys needs all 60; a negative counter
            // becomes a huge index and is rejected.
            const field::FrameKey& key = platform::checked_at(
                node.frame_keys, static_cast<std::size_t>(static_cast<std::uint32_t>(counter % 60)));
            m = scaling(key.x, key.y, key.z) * m;
        }
        if (node.parent < 0) {
            palette[i] = m * unit.world;
        } else {
            // Only an earlier node has its matrix yet.
            if (static_cast<std::size_t>(node.parent) >= i) platform::throw_vector_subscript();
            palette[i] = m * palette[static_cast<std::size_t>(node.parent)];
        }
    }
}

void compute_field_palette(std::vector<platform::Matrix4>& palette, FrameRenderer& renderer,
                           const field::Room& room, const Walker& walker, float dt,
                           const std::vector<BattleUnitPose>* battle_units) {
    PosingClocks clocks;
    // The animation clock is converted to int32. The id and the counter are not written back,
    // because this pass leaves them unchanged.
    clocks.frame_counter = static_cast<std::int32_t>(renderer.animation_clock);
    clocks.object_anim_id = renderer.object_anim_id;
    clocks.object_anim_time = renderer.object_anim_time;
    clocks.battle_clip_time = renderer.battle_clip_time;
    // The clocks are written back also when a node fails, as the frame's own
    // advance has happened by then.
    struct WriteBack {
        FrameRenderer& r;
        PosingClocks& c;
        ~WriteBack() {
            r.object_anim_time = c.object_anim_time;
            r.battle_clip_time = c.battle_clip_time;
        }
    } write_back{renderer, clocks};
    compute_field_palette(palette, clocks, renderer.inventory, room, walker, dt, battle_units);
}
