/*
 * Builds in-memory arena rooms and battle scenes for battle-view tests. arena_shots builds four
 * camera shots through camera_shot and gives each a focal length, near and far value derived from
 * its index. build copies the builder's shots, clips, anchors, bones, tints and camera settings
 * into a field::Room. playback_scene sets up a BattleScene in phase 3 at a chosen action and
 * clock.
 */
#include "support/arena_builder.hpp"

namespace test_support {

namespace {

constexpr std::array<float, 4> no_rotation = {0, 0, 0, 1};

field::Key key(float time, const std::array<float, 4>& rotation, const std::array<float, 3>& translation) {
    return field::Key{time, rotation, translation};
}

}  // namespace

field::BattleShot camera_shot(const std::array<float, 3>& position, const std::array<float, 4>& rotation,
                              float frames, const field::Key& first, const field::Key& last) {
    field::BattleShot shot;
    // The clip's duration is the time of the last key, so the clip ends exactly on that key.
    shot.clip.duration = last.time;
    shot.clip.tracks = {{first, last}};
    shot.position = position;
    shot.rotation = rotation;
    shot.duration = frames;
    return shot;
}

std::array<field::BattleShot, 4> ArenaBuilder::arena_shots() {
    std::array<field::BattleShot, 4> shots = {
        camera_shot({1, 2, 3}, {0, 0.6f, 0, 0.8f}, 30, key(0, no_rotation, {0, 0, 10}),
                    key(2, {0.6f, 0, 0, 0.8f}, {4, 0, 10})),
        camera_shot({-2, 7, 0.5f}, {0.6f, 0, 0, 0.8f}, 24, key(0, no_rotation, {0, 0, 5}),
                    key(1.5f, {0, 0.6f, 0, 0.8f}, {0, 3, 5})),
        camera_shot({0.5f, 3, -1}, {0, 0, 1, 0}, 30, key(0, no_rotation, {2, -1, 8}),
                    key(1, no_rotation, {4, -1, 8})),
        camera_shot({0, 5, 0}, {0, 0, 0.6f, 0.8f}, 20, key(0, no_rotation, {0, 0, 6}),
                    key(0.8f, {0, 0.6f, 0, 0.8f}, {0, -20, 6})),
    };
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const float n = static_cast<float>(i);
        // For example, shot 2 gets focal length 320, near 3 and far 3000.
        shots[i].focal = 300 + 10 * n;
        shots[i].near = 1 + n;
        shots[i].far = 1000 * (n + 1);
    }
    return shots;
}

field::Room ArenaBuilder::build() const {
    field::Room room;
    room.battle_shots = shots;
    // Clips are indexed across room_clips and then extra_clips. Once i passes the end of
    // room_clips, clip i goes to extra_clips[i - room_clips.size()].
    for (std::size_t i = 0; i < clip_durations.size(); ++i) {
        const float n = static_cast<float>(i);
        field::Clip clip;
        clip.duration = clip_durations[i];
        clip.tracks = {{key(0, no_rotation, {n, 0, 0}), key(clip_durations[i], no_rotation, {n, 1, 0})}};
        if (i < room.room_clips.size()) {
            room.room_clips[i] = std::move(clip);
        } else {
            room.extra_clips[i - room.room_clips.size()] = std::move(clip);
        }
    }
    // The leader and foe anchors become party_position_1 and arena_focus; the other two party
    // anchors fill positions 2 and 3.
    room.party_position_1 = leader_anchor;
    room.arena_focus = foe_anchor;
    room.party_position_2 = member2_anchor;
    room.party_position_3 = guest_anchor;
    room.enemy_positions = enemy_anchors;
    room.party_node_2 = member2_bone;
    room.party_node_3 = guest_bone;
    room.first_enemy_node = foe_bone;
    room.enemy_nodes = enemy_bones;
    room.backdrop_colors = tints;
    room.camera_position = camera_position;
    room.camera_yaw = camera_yaw;
    room.camera_pitch = camera_pitch;
    room.camera_near = camera_near;
    room.fov = fov;
    return room;
}

BattleScene playback_scene(std::vector<BattleAction> actions, std::uint64_t index, float clock,
                           std::int32_t mode) {
    BattleScene scene;
    // Phase 3 is the turn-playback phase that the tests exercise.
    scene.phase = 3;
    scene.setup.mode = mode;
    scene.turn_result.actions = std::move(actions);
    scene.action_index = index;
    scene.clock = clock;
    return scene;
}

}  // namespace test_support
