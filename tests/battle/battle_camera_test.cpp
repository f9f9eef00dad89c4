/*
 * Tests the battle camera and posing functions on arenas from ArenaBuilder and actions from
 * ActionBuilder. battle_clip maps one index over the room's clips and then the extra clips.
 * pose_battle_side picks a clip and a time within it for one side at a given elapsed time, or
 * leaves the caller's preset. blend_battle_pose turns an action and a time, or frames of a given
 * shot, into a FieldCamera. Each test builds an arena, sometimes alters its clips or shots, and
 * checks results row by row, with expect_camera as the shared camera comparison and raises
 * checking both exception type and message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "battle/battle_camera.hpp"
#include "support/arena_builder.hpp"
#include "support/expect_error.hpp"

namespace {

using test_support::ActionBuilder;
using test_support::ArenaBuilder;
using test_support::raises;

// The leader (0) against the single foe (8); the builder's clips last
// 0: 2.0, 3: 1.3, 4: 1.1, 5: 0.5, 6: 0.7, 7: 0.3, 8: 1.5, 9: 0.9, 10: 0.8 s.
ActionBuilder melee() {
    // Most melee rows start from this, so changing its item changes all of them; the rows about
    // items 550 and 609 chain a further item() call on the result.
    return ActionBuilder().melee().item(100);
}

// Positions and angles worked out by hand to six figures; the shot's lens
// exactly.
void expect_camera(const FieldCamera& actual, const FieldCamera& expected, const char* what) {
    // Eye and angles are allowed 1e-5, which is what six hand-worked figures can promise.
    EXPECT_NEAR(actual.eye.x, expected.eye.x, 1e-5f) << what;
    EXPECT_NEAR(actual.eye.y, expected.eye.y, 1e-5f) << what;
    EXPECT_NEAR(actual.eye.z, expected.eye.z, 1e-5f) << what;
    EXPECT_NEAR(actual.yaw, expected.yaw, 1e-5f) << what;
    EXPECT_NEAR(actual.pitch, expected.pitch, 1e-5f) << what;
    EXPECT_EQ(actual.focal, expected.focal) << what;
    EXPECT_EQ(actual.near, expected.near) << what;
    EXPECT_EQ(actual.far, expected.far) << what;
}

TEST(BattleClip, ElevenClipsOfTheRoomThenTheArena) {
    field::Room arena = ArenaBuilder().build();
    // Clip 2 of the room and extra clip 0 get lengths no builder clip has, so the rows below show
    // which list each index reads.
    arena.room_clips[2].duration = 7;
    arena.extra_clips[0].duration = 8;
    struct Case {
        std::int32_t index;
        float duration;
    };
    // Index 2 reads 7 and index 3 reads 8, so indices 0 to 2 come from room_clips and 3 to 10 from
    // extra_clips; indices 0, 5 and 10 keep the builder's 2.0, 0.5 and 0.8 s.
    for (const Case c : {Case{0, 2.0f}, Case{2, 7}, Case{3, 8}, Case{5, 0.5f}, Case{10, 0.8f}})
        EXPECT_EQ(battle_clip(arena, c.index).duration, c.duration) << c.index;
    // Both neighbours of the valid range and the largest int raise std::out_of_range, and raises
    // compares the message text as well.
    for (const std::int32_t index : {-1, 11, 0x7fffffff}) {
        EXPECT_TRUE(
            raises<std::out_of_range>([&] { battle_clip(arena, index); }, "invalid array<T, N> subscript"))
            << index;
    }
    // An arena loaded without battle clips has empty ones.
    EXPECT_EQ(battle_clip(field::Room{}, 9), field::Clip{});
}

TEST(PoseBattleSide, ChoosesTheClipOfEachSide) {
    const field::Room arena = ArenaBuilder().build();
    constexpr std::int32_t kept = -1;  // the caller's preset stays
    struct Case {
        const char* what;
        BattleAction action;
        float move;
        bool multi;
        float elapsed;
        std::int32_t side;
        std::int32_t clip;
        float time;
    };
    // Once elapsed time runs past a clip, its time is held at the clip's length: 550 at 1.6 s
    // holds clip 8 at 1.5, and going down at 3.0 s holds clip 9 at 0.9. The foe's hit starts clip
    // 5 at 1.0 s, so 1.49 s gives 0.49, and from 1.5 s, clip 5's full 0.5 s, the preset is kept. A
    // destroying blow holds the attacker's clip 3 at 1.3 only up to 1.59 s; a sparing one still
    // holds it at 1.6 s.
    const Case cases[] = {
        {"returning attacker", melee().build(), 0.5f, false, 2.0f, 0, 10, 0.4f},
        {"a counter moves the target's side", ActionBuilder().counter().build(), 0.25f, false, 0.5f, 1, 10,
         0.2f},
        {"the side not moving attacks", ActionBuilder().counter().build(), 0.25f, false, 0.5f, 0, 3, 0.5f},
        {"without close combat the party moves", ActionBuilder().by(8).at(0).build(), 0.5f, false, 0.5f, 0,
         10, 0.4f},
        {"counter with 550", ActionBuilder().counter().item(550).build(), -1, false, 0.5f, 0, 4, 0.5f},
        {"counter with 550 held at its end", ActionBuilder().counter().item(550).build(), -1, false, 1.2f, 0,
         4, 1.1f},
        {"550 not as a counter", melee().item(550).build(), -1, false, 0.82f, 0, 8, 0.8f},
        {"550 held at its end", melee().item(550).build(), -1, false, 1.6f, 0, 8, 1.5f},
        {"609 with several enemies", melee().item(609).build(), -1, true, 0.41f, 0, 3, 0.4f},
        {"another item against the single foe", melee().build(), -1, false, 0.41f, 0, 3, 0.4f},
        {"another item with several enemies", melee().build(), -1, true, 0.41f, 0, kept, 0},
        {"its target flinches", melee().build(), -1, true, 1.04f, 1, 5, 0.2f},
        {"and goes down", melee().destroys().build(), -1, true, 1.35f, 1, 9, 0.5f},
        {"down held at its end", melee().destroys().build(), -1, true, 3.0f, 1, 9, 0.9f},
        {"before the blow that destroys", melee().destroys().build(), -1, false, 1.59f, 0, 3, 1.3f},
        {"after the blow that destroys", melee().destroys().build(), -1, false, 1.6f, 0, kept, 0},
        {"a blow that spares goes on", melee().build(), -1, false, 1.6f, 0, 3, 1.3f},
        {"wind-up of 478", ActionBuilder().item(478).build(), -1, true, 0.5f, 0, 6, 0.3333333f},
        {"wind-up from its start", ActionBuilder().item(478).build(), -1, true, 0.1f, 0, 6, 0},
        {"wind-up loop", ActionBuilder().item(478).build(), -1, true, 1.0f, 0, 7, 0.0333333f},
        {"wind-up over", ActionBuilder().item(478).build(), -1, true, 1.45f, 0, kept, 0},
        {"the single foe winds up", ActionBuilder().by(8).at(0).build(), -1, false, 0.5f, 1, 6, 0.3333333f},
        {"an enemy of several does not", ActionBuilder().by(8).at(0).build(), -1, true, 0.5f, 1, kept, 0},
        {"before the hit", ActionBuilder().by(8).at(0).build(), -1, false, 0.99f, 0, kept, 0},
        {"flinch from the hit", ActionBuilder().by(8).at(0).build(), -1, false, 1.0f, 0, 5, 0},
        {"flinch to its end", ActionBuilder().by(8).at(0).build(), -1, false, 1.49f, 0, 5, 0.49f},
        {"flinch over", ActionBuilder().by(8).at(0).build(), -1, false, 1.5f, 0, kept, 0},
        {"a miss does not flinch", ActionBuilder().by(8).at(0).amount(0).build(), -1, false, 1.2f, 0, kept,
         0},
    };
    for (const Case& c : cases) {
        std::int32_t clip = kept;
        float time = 0;
        // The flag passed after time is the action's counter or close_combat, so rows differ in it
        // only through their actions.
        pose_battle_side(c.action, c.move, arena, clip, time, c.action.counter || c.action.close_combat,
                         c.multi, c.elapsed, c.side);
        EXPECT_EQ(clip, c.clip) << c.what;
        // The 1e-6 tolerance lets the one-third times, written to seven figures, match.
        EXPECT_NEAR(time, c.time, 1e-6f) << c.what;
    }
}

TEST(PoseBattleSide, WindUpLoopOfNoLengthStaysAtItsStart) {
    ArenaBuilder builder;
    // The same action and elapsed time that give clip 7 at 0.0333 in the table above give time 0
    // here, and both the caller's clip 0 and its time 0.25 are overwritten.
    builder.clip_durations[7] = 0;
    std::int32_t clip = 0;
    float time = 0.25f;
    pose_battle_side(ActionBuilder().item(478).build(), -1, builder.build(), clip, time, false, true, 1.0f,
                     0);
    EXPECT_EQ(clip, 7);
    EXPECT_EQ(time, 0.0f);
}

TEST(BlendBattlePose, FilmsTheActionWithTheArenasShots) {
    const field::Room arena = ArenaBuilder().build();
    struct Case {
        const char* what;
        BattleAction action;
        float time;
        FieldCamera camera;
    };
    const Case cases[] = {
        // Shot 2 at its middle key, turned half round, at the leader's anchor.
        {"the leader shoots",
         ActionBuilder().build(),
         0.5f,
         {{-7.5f, 4.5f, 13}, -8.74227766e-8f, 0, 320, 3, 3000}},
        // Shot 1 at its end, at the foe's anchor.
        {"the shot lands on the foe",
         ActionBuilder().build(),
         1.0f,
         {{28, 4.54f, -35.22f}, 1.652282f, -0.272147f, 310, 2, 2000}},
        // Shot 3 at its end; the eye, at -0.6, is held at 1.
        {"the foe strikes",
         ActionBuilder().by(8).at(0).melee().build(),
         1.0f,
         {{19.2f, 1, 6}, 2.3766f, 1.172183f, 330, 4, 4000}},
        // Shot 0 halfway: the key turned by half its quarter of a turn.
        {"the leader strikes",
         melee().build(),
         0.5f,
         {{11.16f, 2, 3.88f}, 1.85459f, -0.6435011f, 300, 1, 1000}},
        // A counter moves its target, the leader: shot 0, at its end from
        // the start.
        {"a counter on the leader",
         ActionBuilder().by(8).at(0).counter().build(),
         0.1f,
         {{11.72f, 2, 1.96f}, 1.85459f, -1.287002f, 300, 1, 1000}},
    };
    // Each row goes through expect_camera, so the eye, both angles and the lens must all match the
    // hand-worked shot.
    for (const Case& c : cases) expect_camera(blend_battle_pose(arena, c.action, c.time), c.camera, c.what);
    // The half turn is a rotation by the single-precision pi, not a negation:
    // the forward axis keeps that angle's sine as its x.
    EXPECT_EQ(blend_battle_pose(arena, ActionBuilder().build(), 0.5f).yaw, -8.74227766e-8f);
}

TEST(BlendBattlePose, GivenShotRunsInFramesAndKeepsTheActor) {
    // Every shot of the arena is shot 0, so only the given one films shot 3.
    ArenaBuilder builder;
    // The given shot is copied from shot 3 before every shot is overwritten with shot 0.
    const field::BattleShot given = builder.shots[3];
    builder.shots.fill(builder.shots[0]);
    const field::Room arena = builder.build();
    const BattleAction melee_test = ActionBuilder().by(8).at(0).melee().build();
    const BattleAction ranged_test = ActionBuilder().by(8).at(0).build();
    struct Case {
        const char* what;
        const BattleAction& action;
        float frames;
        FieldCamera camera;
    };
    const Case cases[] = {
        {"clamped before the start", melee_test, -5, {{0, 5, 6}, 3.1415927f, 0, 330, 4, 4000}},
        {"halfway", melee_test, 10, {{9.6f, 2.2f, 6}, 2.9346f, 0.6138269f, 330, 4, 4000}},
        {"clamped after the end", melee_test, 1000, {{19.2f, 1, 6}, 2.3766f, 1.172183f, 330, 4, 4000}},
        // Ranged: still filming the actor at the foe's anchor after 0.98.
        {"ranged at the foe's anchor",
         ranged_test,
         10,
         {{39.6f, 3.7f, -34}, 2.9346f, 0.6138269f, 330, 4, 4000}},
    };
    // The given shot spans 20 frames: eye x goes from 0 at the clamped start to 9.6 at frame 10
    // and 19.2 at the clamped end, the same camera as the foe's strike on the unaltered arena. The
    // ranged row keeps the halfway angles and lens with its eye moved by (30, 1.5, -40).
    for (const Case& c : cases)
        expect_camera(blend_battle_pose(arena, c.action, c.frames, &given), c.camera, c.what);
}

TEST(BlendBattlePose, ShotWithoutTrackOrKeys) {
    field::Room arena = ArenaBuilder().build();
    const BattleAction shoots = ActionBuilder().build();  // films shot 2
    // With no tracks left, looking up the shot's track raises std::out_of_range.
    arena.battle_shots[2].clip.tracks.clear();
    EXPECT_TRUE(raises<std::out_of_range>([&] { blend_battle_pose(arena, shoots, 0.5f); },
                                          "invalid vector subscript"));

    // One default track has no keys, so the failure moves to key interpolation and arrives as
    // std::runtime_error naming interpolate_key.
    arena.battle_shots[2].clip.tracks.emplace_back();
    try {
        blend_battle_pose(arena, shoots, 0.5f);
        // The catch only checks the text, so a call that returns normally has to be failed here.
        ADD_FAILURE() << "a track without keys raised nothing";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Invalid Khoros 01 room data in ") &&
                    text.find("interpolate_key") != std::string::npos)
            << text;
    }
}

}  // namespace
