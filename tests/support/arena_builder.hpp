#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "battle/battle_records.hpp"
#include "battle/battle_scene.hpp"
#include "field/room.hpp"

namespace test_support {

// Arena rooms built in memory for the battle view, with numbers small enough
// to follow by hand. Set the members a test cares about, then `build`.
//
// The four shots (`arena_shots`), each with a camera clip of one track of two
// keys, at 0 s and at the clip's end; a key without a rotation has (0, 0, 0, 1):
//   shot  position        rotation (x, y, z, w)  frames  clip  first key    last key: rotation, translation
//   0     (1, 2, 3)       (0, 0.6, 0, 0.8)       30      2 s   (0, 0, 10)   (0.6, 0, 0, 0.8), (4, 0, 10)
//   1     (-2, 7, 0.5)    (0.6, 0, 0, 0.8)       24      1.5 s (0, 0, 5)    (0, 0.6, 0, 0.8), (0, 3, 5)
//   2     (0.5, 3, -1)    (0, 0, 1, 0)           30      1 s   (2, -1, 8)   none, (4, -1, 8)
//   3     (0, 5, 0)       (0, 0, 0.6, 0.8)       20      0.8 s (0, 0, 6)    (0, 0.6, 0, 0.8), (0, -20, 6)
// Shot i has focal length 300 + 10 i, near 1 + i and far 1000 (i + 1).
//
// Battle clip i (0..10) lasts `clip_durations[i]` and has one track of two
// keys without rotation, at 0 s with translation (i, 0, 0) and at its end with
// (i, 1, 0).
struct ArenaBuilder {
    std::array<field::BattleShot, 4> shots = arena_shots();
    std::array<float, 11> clip_durations = {2.0f, 2.5f, 3.0f, 1.3f, 1.1f, 0.5f, 0.7f, 0.3f, 1.5f, 0.9f, 0.8f};
    field::Point leader_anchor{-10, 0.5f, 20};
    field::Point foe_anchor{30, 1.5f, -40};
    // The party's other two markers and the five enemy slots' markers.
    field::Point member2_anchor{-30, 0, 25};
    field::Point guest_anchor{10, 0, 25};
    std::array<field::Point, 5> enemy_anchors{
        {{-20, 0, -30}, {0, 2, -35}, {20, 0, -30}, {40, 0, -25}, {60, 0, -20}}};
    // First bones: the leader's model starts at bone 0, the others after it.
    std::uint64_t member2_bone = 4;
    std::uint64_t guest_bone = 8;
    std::uint64_t foe_bone = 12;  // the first enemy bone
    std::array<std::uint64_t, 5> enemy_bones{12, 16, 20, 24, 28};
    // Top and bottom tint, red first.
    std::array<std::array<std::uint8_t, 4>, 2> tints{{{0, 0, 0, 0}, {0, 0, 0, 0}}};
    // The room camera.
    field::Point camera_position{3, 4, 50};
    float camera_yaw = 0.1f;
    float camera_pitch = -0.2f;
    float camera_near = 2;
    float fov = 90;

    field::Room build() const;

    static std::array<field::BattleShot, 4> arena_shots();
};

// A battle playing its turn back (phase 3): the timeline, the action being
// shown and the seconds into it. Mode 0 is a single-foe battle.
BattleScene playback_scene(std::vector<BattleAction> actions, std::uint64_t index, float clock,
                           std::int32_t mode = 0);

// A shot whose camera clip is one track of the two keys given.
field::BattleShot camera_shot(const std::array<float, 3>& position, const std::array<float, 4>& rotation,
                              float frames, const field::Key& first, const field::Key& last);

// Battle actions, by default the leader's ranged shot (item 101) at the single
// foe (position 8) for 20 damage that leaves it at 100 HP.
struct ActionBuilder {
    BattleAction action{
        .actor = 0, .target = 8, .kind = 1, .item = 101, .amount = -20, .target_hp = 100, .label = {}};

    ActionBuilder& by(std::uint8_t actor) {
        action.actor = actor;
        return *this;
    }
    ActionBuilder& at(std::uint8_t target) {
        action.target = target;
        return *this;
    }
    ActionBuilder& item(std::uint16_t item) {
        action.item = item;
        return *this;
    }
    ActionBuilder& melee() {
        action.close_combat = 1;
        return *this;
    }
    ActionBuilder& counter() {
        action.counter = 1;
        return *this;
    }
    ActionBuilder& amount(std::int32_t amount) {
        action.amount = amount;
        return *this;
    }
    // The target is destroyed: its HP after the action is 0.
    ActionBuilder& destroys() {
        action.target_hp = 0;
        return *this;
    }
    BattleAction build() const { return action; }
};

}  // namespace test_support
