/*
 * Checks how battle_view turns an arena room and a BattleScene into the acting member, the
 * positions of P and E, the approach and return progress, and the current action. It then checks
 * what each consumer makes of that view: place_battle_units poses and hides units and writes REF
 * lines, apply_battle_camera picks presets and shots, shown_leader_status and draw_battle_party
 * fill the HUD, and draw_battle_tint shades the frame. Scenes come from playback_scene with an
 * action list, the index of the playing action and a clock in seconds. The arena comes from
 * ArenaBuilder, whose anchors and clip timings the worked numbers rely on.
 */
#include "render/battle_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>

#include "battle/battle_camera.hpp"
#include "battle/battle_playback.hpp"
#include "platform/canvas.hpp"
#include "render/frame_renderer.hpp"
#include "support/arena_builder.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"
#include "support/gl_required.hpp"
#include "support/renderer_agreement.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

using test_support::ActionBuilder;
using test_support::ArenaBuilder;
using test_support::playback_scene;
using test_support::Rgb;
using test_support::Rgba;

// Each channel within `tolerance` of the wanted colour.
void expect_near(const Rgb& got, const Rgb& want, int tolerance, const char* what) {
    // Each of the three channels is checked and reported on its own, so a failure names the
    // channel index, 0 to 2.
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(int{got[c]} - int{want[c]}), tolerance)
            << what << ": channel " << c << " is " << int{got[c]} << ", wanted " << int{want[c]};
}

// Distance on the ground plane only, ignoring y, so a hop on the way back does not change the gap
// being measured.
float flat_distance(const platform::Vector3& a, const platform::Vector3& b) {
    return std::hypot(b.x - a.x, b.z - a.z);
}

// Lets positions taken from the arena compare directly with the view's platform::Vector3
// positions.
platform::Vector3 vec(const field::Point& p) {
    return {p.x, p.y, p.z};
}

// Where a unit's world matrix puts its origin, and the yaw it turns it by
// (rotation_y has (cos, 0, -sin) in its first row).
platform::Vector3 origin_of(const BattleUnitPose& pose) {
    // The translation is read from row 3, the layout this world matrix uses.
    return {pose.world.m[3][0], pose.world.m[3][1], pose.world.m[3][2]};
}
float yaw_of(const BattleUnitPose& pose) {
    // atan2(sin, cos) from that first row; an unrotated matrix has m[0][0] = 1 and m[0][2] = 0 and
    // gives yaw 0.
    return std::atan2(-pose.world.m[0][2], pose.world.m[0][0]);
}

// Finds a pose by its first bone with a linear search. Bone 0 is the leader.
const BattleUnitPose& unit_at(const std::vector<BattleUnitPose>& units, std::uint64_t bone) {
    for (const BattleUnitPose& u : units)
        if (u.first_bone == bone) return u;
    // A missing bone records a failure but still returns a pose, so the test carries on with its
    // other checks.
    ADD_FAILURE() << "no unit at bone " << bone;
    return units.front();
}

// An arena battle (mode 3) with the enemy slots 0 to 2 filled at 100 HP.
BattleScene arena_scene(std::vector<BattleAction> actions, std::uint64_t index, float clock) {
    // The last argument sets the battle mode. Arena scenes fill three enemy slots, where
    // playback_scene alone does not.
    BattleScene scene = playback_scene(std::move(actions), index, clock, 3);
    for (std::size_t s = 0; s < 3; ++s) {
        // Slot s gets id 40 + s, so slots 0 to 2 hold ids 40, 41 and 42.
        scene.setup.enemy_units[s] = {.id = static_cast<std::uint16_t>(40 + s), .tp = 0, .hp = 100};
        scene.setup.enemies[s].models = {1, 2, 3, 4, 5, 0xFFFF};
    }
    return scene;
}

TEST(BattleViewRun, CloseCombatRunsToFifteenShortAndBack) {
    const field::Room arena = ArenaBuilder{}.build();
    const platform::Vector3 leader = vec(arena.party_position_1);
    const platform::Vector3 foe = vec(arena.arena_focus);
    // d is the starting ground gap between the leader's marker and the foe. Every case is measured
    // against it.
    const float d = flat_distance(leader, foe);
    struct Case {
        const char* what;
        BattleAction action;
        float clock;
        float distance;  // between P and E afterwards
        bool party_moves;
    };
    const BattleAction leader_melee = ActionBuilder{}.melee().build();
    const BattleAction foe_melee = ActionBuilder{}.by(8).at(0).melee().build();
    // The clocks are frames at 30 per second. The leader's approach starts at frame 10 and takes
    // 16 frames, ending 15 short of the foe. At 18/30 it is 8 frames in, so for d = 35 the gap is
    // 35 - 0.5 * 20 = 25. An enemy starts at frame 5 instead, so it arrives at frame 21.
    const Case cases[] = {
        {"the leader waits until frame 10", leader_melee, 10.0f / 30, d, true},
        {"halfway after 8 of 16 frames", leader_melee, 18.0f / 30, d - 0.5f * (d - 15), true},
        {"arrives 15 short after 16 frames", leader_melee, 26.0f / 30, 15, true},
        {"stays there until the way back", leader_melee, 1.2f, 15, true},
        {"back on its marker", leader_melee, 1.6f, d, true},
        {"an enemy starts at frame 5", foe_melee, 5.0f / 30, d, false},
        {"an enemy arrives after 16 frames", foe_melee, 21.0f / 30, 15, false},
    };
    for (const Case& c : cases) {
        // Index 0 plays the single action at the case's clock.
        const BattleScene scene = playback_scene({c.action}, 0, c.clock);
        const BattleView view = battle_view(arena, &scene);
        EXPECT_NEAR(flat_distance(view.party, view.enemy), c.distance, 1e-3f) << c.what;
        // Only one side moves. The other must stay exactly on its marker, not merely near it.
        const platform::Vector3& still = c.party_moves ? view.enemy : view.party;
        EXPECT_EQ(still, c.party_moves ? foe : leader) << c.what;
    }
}

TEST(BattleViewRun, CountersAndTheWayBack) {
    const field::Room arena = ArenaBuilder{}.build();
    const float d = flat_distance(vec(arena.party_position_1), vec(arena.arena_focus));
    const BattleAction melee = ActionBuilder{}.melee().build();
    const BattleAction counter = ActionBuilder{}.by(8).at(0).melee().counter().build();
    const BattleAction fatal_counter = ActionBuilder{}.by(8).at(0).melee().counter().destroys().build();

    // Countered: the leader stays in front of the foe, far past its way back.
    BattleScene scene = playback_scene({melee, counter}, 0, 2.5f);
    BattleView view = battle_view(arena, &scene);
    EXPECT_NEAR(flat_distance(view.party, view.enemy), 15, 1e-3f);
    // -1 is what the view reports when no way back is under way.
    EXPECT_EQ(view.return_progress, -1);

    // A counter that leaves its target standing sends its mover (the target,
    // the leader) back over the last 0.6 s: at length - 0.3, g = 0.5.
    scene = playback_scene({melee, counter}, 1, action_length(counter) - 0.3f);
    view = battle_view(arena, &scene);
    // The progress g is mapped onto the part of the return between 0.16 and 0.82. So g = 0.5 gives
    // (0.5 - 0.16) / 0.66 ≈ 0.515 of the way home, and approach ≈ 0.485 of the way still out.
    const float back = 1 - (0.5f - 0.16f) / 0.66f;
    EXPECT_NEAR(view.return_progress, 0.5f, 1e-5f);
    EXPECT_NEAR(view.approach, back, 1e-5f);
    EXPECT_NEAR(flat_distance(view.party, view.enemy), d - back * (d - 15), 1e-3f);
    // The leader is the mover here, so the foe's marker is untouched.
    EXPECT_EQ(view.enemy, vec(arena.arena_focus));

    // A counter that destroys the leader leaves it where it fell.
    scene = playback_scene({melee, fatal_counter}, 1, 2.5f);
    view = battle_view(arena, &scene);
    EXPECT_EQ(view.approach, 1);
    EXPECT_NEAR(flat_distance(view.party, view.enemy), 15, 1e-3f);

    // Half-way home the mover is at the top of its hop: 4 h (1 - h) = 1 at
    // h = 0.5, under a height of min((d - 15) 0.22, 6) = 6.
    const float length = action_length(melee);
    // g = 0.49 gives h = (0.49 - 0.16) / 0.66 = 0.5, the top of the hop.
    const float g = 0.16f + 0.5f * 0.66f;
    // A plain blow's way back covers its last 0.4 s, so the clock is length - 0.51 * 0.4 = length
    // - 0.204. The expected height of 6 holds only if the builder's d is at least about 42.3,
    // where (d - 15) * 0.22 reaches the cap of 6.
    scene = playback_scene({melee}, 0, length + (g - 1) * 0.4f);
    view = battle_view(arena, &scene);
    EXPECT_NEAR(view.return_progress, g, 1e-5f);
    EXPECT_NEAR(view.party.y, arena.party_position_1.y + 6, 1e-4f);
}

TEST(BattleViewRun, ATargetTenAwayIsNotApproached) {
    ArenaBuilder builder;
    // Offsets of 6 and 8 put the foe exactly 10 away on the ground, which is less than the
    // 15-short stopping distance. So nobody runs in, even during a blow.
    builder.foe_anchor = {builder.leader_anchor.x + 6, 3, builder.leader_anchor.z + 8};
    const field::Room arena = builder.build();
    const BattleScene scene = playback_scene({ActionBuilder{}.melee().build()}, 0, 1.0f);
    const BattleView view = battle_view(arena, &scene);
    EXPECT_EQ(view.party, vec(arena.party_position_1));
    EXPECT_EQ(view.enemy, vec(arena.arena_focus));
}

TEST(BattleViewRun, ArenaActingMemberAndFocusedSlot) {
    const field::Room arena = ArenaBuilder{}.build();
    // The guest (position 2) is hit by slot 1: the guest acts, slot 1 is E.
    BattleScene scene = arena_scene({ActionBuilder{}.by(7).at(2).build()}, 0, 0.5f);
    BattleView view = battle_view(arena, &scene);
    EXPECT_EQ(view.member, 2);
    EXPECT_EQ(view.party, vec(arena.party_position_3));
    EXPECT_EQ(view.enemy, vec(arena.enemy_positions[1]));

    // Between actions: the pilot choosing, and the target cursor's slot.
    scene.phase = 0;
    scene.pilot = 1;
    scene.target_cursor = 2;
    view = battle_view(arena, &scene);
    EXPECT_EQ(view.member, 1);
    EXPECT_EQ(view.party, vec(arena.party_position_2));
    EXPECT_EQ(view.enemy, vec(arena.enemy_positions[2]));

    // Slot indices are checked. A cursor past the enemy positions and an action index past the
    // one-action list must each raise a subscript error rather than read out of range.
    scene.target_cursor = 5;
    EXPECT_TRUE(test_support::raises_by_message([&] { battle_view(arena, &scene); },
                                                "invalid array<T, N> subscript"));
    scene.phase = 3;
    scene.action_index = 1;
    EXPECT_TRUE(
        test_support::raises_by_message([&] { battle_view(arena, &scene); }, "invalid vector subscript"));
}

TEST(BattleViewUnits, DestroyedEnemiesLeaveTheView) {
    ArenaBuilder builder;
    // A zero bone marks an empty slot. Such slots produce no unit pose, which is why the count
    // below is four.
    builder.enemy_bones[3] = 0;  // slots without an enemy have no model
    builder.enemy_bones[4] = 0;
    const field::Room arena = builder.build();
    // The leader destroys slot 1; slot 2 fell in an earlier turn.
    BattleScene scene = arena_scene({ActionBuilder{}.at(7).destroys().build()}, 0, 2.5f);
    // Slot 2 is down from an earlier turn through HP alone, with no action of its own this turn.
    scene.setup.enemy_units[2].hp = 0;
    const BattleView view = battle_view(arena, &scene);
    // The 0.25 passed here is the clip time every resting unit is expected to carry, as slot 0
    // shows below.
    const std::vector<BattleUnitPose> units = place_battle_units(arena, view, 0.25f, nullptr);

    // A pure translation 1000 down with no rotation, so a hidden unit is also unturned.
    const platform::Matrix4 out_of_view = platform::translation_matrix(0, -1000, 0);
    EXPECT_EQ(unit_at(units, arena.enemy_nodes[2]).world, out_of_view) << "no turn either";
    EXPECT_EQ(origin_of(unit_at(units, arena.enemy_nodes[1])), view.enemy) << "falls where it stands";
    // Clip 9 is the down clip the falling slot keeps once destroyed.
    EXPECT_EQ(unit_at(units, arena.enemy_nodes[1]).clip, 9);
    // Slot 0 turns to face P.
    const BattleUnitPose& slot0 = unit_at(units, arena.enemy_nodes[0]);
    const platform::Vector3 at = origin_of(slot0);
    // A unit facing P has its yaw equal to atan2 of the x and z offsets toward P.
    EXPECT_NEAR(yaw_of(slot0), std::atan2(view.party.x - at.x, view.party.z - at.z), 1e-5f);
    EXPECT_EQ(slot0.clip, 0);
    EXPECT_EQ(slot0.time, 0.25f);
    // Slots 3 and 4 hold no enemy: their bones are below the first enemy bone.
    EXPECT_EQ(units.size(), 3u + 1u);
}

TEST(BattleViewUnits, HiddenMembersAndTheFallingOne) {
    const field::Room arena = ArenaBuilder{}.build();
    BattleScene scene = arena_scene({ActionBuilder{}.by(6).at(1).destroys().build()}, 0, 2.0f);
    // Drusk has 50 HP but is the one destroyed by slot 0's action (actor 6, target 1). It is drawn
    // falling at P's position, not hidden.
    scene.setup.member2 = {.id = 1, .tp = 0, .hp = 50};
    scene.setup.guest = {.id = 3, .tp = 0, .hp = 0};
    scene.setup.leader.hp = 100;
    const BattleView view = battle_view(arena, &scene);
    const std::vector<BattleUnitPose> units = place_battle_units(arena, view, 0, nullptr);
    // The hidden guest keeps its marker's x and only drops in y.
    EXPECT_EQ(origin_of(unit_at(units, arena.party_node_3)).y, -1000) << "the guest is down";
    EXPECT_EQ(origin_of(unit_at(units, arena.party_node_3)).x, arena.party_position_3.x);
    EXPECT_EQ(origin_of(unit_at(units, arena.party_node_2)), view.party) << "Drusk falls in view";
    EXPECT_EQ(origin_of(unit_at(units, 0)), vec(arena.party_position_1));

    // Without Drusk or a guest nobody is hidden, even a leader at 0.
    BattleScene alone = arena_scene({ActionBuilder{}.by(6).at(0).build()}, 0, 2.0f);
    alone.setup.leader.hp = 0;
    const std::vector<BattleUnitPose> solo =
        place_battle_units(arena, battle_view(arena, &alone), 0, nullptr);
    EXPECT_EQ(origin_of(unit_at(solo, 0)), vec(arena.party_position_1));
}

TEST(BattleViewUnits, SingleFoeFacings) {
    const field::Room arena = ArenaBuilder{}.build();
    constexpr float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* what;
        std::vector<BattleAction> actions;
        float leader_yaw_offset;  // from facing along D
        float foe_yaw_offset;     // from facing against D
        bool close;
    };
    // along is the yaw from the leader's marker toward the foe. The foe resting on the line faces
    // along + pi.
    const float along = std::atan2(arena.arena_focus.x - arena.party_position_1.x,
                                   arena.arena_focus.z - arena.party_position_1.z);
    const Case cases[] = {
        {"a blow: the leader moves and turns a further -1/30",
         {ActionBuilder{}.melee().build()},
         -1.0f / 30,
         0,
         true},
        {"a counter: its target moves",
         {ActionBuilder{}.melee().build(), ActionBuilder{}.by(8).at(0).melee().counter().build()},
         -1.0f / 30,
         0,
         true},
        {"the foe's blow", {ActionBuilder{}.by(8).at(0).melee().build()}, 0, -1.0f / 30, true},
        {"a shot keeps the rest facings", {ActionBuilder{}.build()}, 0, 0, false},
        {"a kit turns nobody", {ActionBuilder{}.item(852).melee().build()}, 0, 0, false},
        {"Defend turns nobody", {ActionBuilder{}.item(0xFFFF).melee().build()}, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<BattleAction> actions = c.actions;
        // Defend is set up by giving the action kind 4 as well as item 0xFFFF. It is matched by
        // case name because the builder sets no kind.
        if (std::string(c.what) == "Defend turns nobody") actions[0].kind = 4;
        // The last action is played, so the counter case poses the counter and not the blow before
        // it.
        const BattleScene scene = playback_scene(actions, actions.size() - 1, 0.2f);
        const std::vector<BattleUnitPose> units =
            place_battle_units(arena, battle_view(arena, &scene), 0, nullptr);
        const float leader = yaw_of(unit_at(units, 0));
        const float foe = yaw_of(unit_at(units, arena.first_enemy_node));
        if (c.close) {
            // std::remainder wraps the difference into [-pi, pi], so yaws equal up to a full turn
            // compare as equal.
            EXPECT_NEAR(std::remainder(leader - along - c.leader_yaw_offset, 2 * pi), 0, 1e-5f) << c.what;
            EXPECT_NEAR(std::remainder(foe - along - pi - c.foe_yaw_offset, 2 * pi), 0, 1e-5f) << c.what;
        } else {
            // Outside close combat the leader rests facing pi and the foe faces 0, whatever the
            // line between them.
            EXPECT_NEAR(std::remainder(leader - pi, 2 * pi), 0, 1e-5f) << c.what;
            EXPECT_NEAR(foe, 0, 1e-6f) << c.what;
        }
    }
}

TEST(BattleViewUnits, ClipsSettleBackToRest) {
    const field::Room arena = ArenaBuilder{}.build();  // flinch (clip 5) lasts 0.5 s
    struct Case {
        const char* what;
        BattleAction action;
        float clock;
        std::uint64_t bone;
        std::int32_t clip;
        float weight;
    };
    const BattleAction shot = ActionBuilder{}.build();  // hits at 1.0
    const BattleAction melee = ActionBuilder{}.melee().build();
    // The flinch ends at 1.0 + 0.5 = 1.5 s. The weight back to rest rises over the last 0.1 s, so
    // at 1.45 s it is (1.5 - 1.45) / 0.1 = 0.5. Bone 12 is the foe's unit in this arena.
    const Case cases[] = {
        {"flinch, ends at 0.5 + 1.0", shot, 1.45f, 12, 5, 0.5f},
        {"a blow that leaves the foe standing ends with the action", melee, 0.75f, 0, 3, 0},
        {"on the way back the move clip", melee, 1.3f, 0, 10, 0},
        {"a destroyed foe stays down", ActionBuilder{}.melee().destroys().build(), 2.5f, 12, 9, 0},
    };
    for (const Case& c : cases) {
        const BattleScene scene = playback_scene({c.action}, 0, c.clock);
        const std::vector<BattleUnitPose> units =
            place_battle_units(arena, battle_view(arena, &scene), 0, nullptr);
        const BattleUnitPose& unit = unit_at(units, c.bone);
        EXPECT_EQ(unit.clip, c.clip) << c.what;
        EXPECT_NEAR(unit.idle_weight, c.weight, 1e-5f) << c.what;
    }
    // A close blow that destroys ends at 1.6 s: 0.1 s before, the weight starts.
    BattleScene scene = playback_scene({ActionBuilder{}.melee().destroys().build()}, 0, 1.55f);
    const BattleView view = battle_view(arena, &scene);
    std::int32_t clip = 0;
    float time = 0;
    // Checks first that the leader is still on the blow clip 3 at 1.55 s. This way the weight
    // checked next is the ramp at the end of that clip, not a different clip's.
    pose_battle_side(*view.action, view.return_progress, arena, clip, time, true, false, 1.55f, 0);
    ASSERT_EQ(clip, 3);
    // 0.05 s before the 1.6 s end gives 0.05 / 0.1 = 0.5, the same ramp as the flinch.
    EXPECT_NEAR(unit_at(place_battle_units(arena, view, 0, nullptr), 0).idle_weight, 0.5f, 1e-5f);
}

TEST(BattleViewCamera, PresetsShotsAndTheCameraTool) {
    test_support::FrameFixture fixture;
    FrameRenderer& renderer = *fixture.renderer;
    const field::Room arena = ArenaBuilder{}.build();
    const FieldCamera start = arena_camera(arena);
    // The arena's default camera sits on its camera marker with near 2 and far 10,000,000. Presets
    // below change only the focal length.
    EXPECT_NEAR(start.focal, 256, 1e-3f) << "90 degrees";
    EXPECT_EQ(start.eye, vec(arena.camera_position));
    EXPECT_EQ(start.near, 2);
    EXPECT_EQ(start.far, 10'000'000);

    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint16_t third_unit;
        float focal;
    };
    // Only mode 16 with unit 176 in the third enemy slot narrows the focal length to 396. Any
    // other mode or unit gives 420.
    const Case presets[] = {
        {"arena 16 with unit 176 third", 16, 176, 396},
        {"arena 16 with another unit", 16, 175, 420},
        {"another arena", 3, 176, 420},
    };
    for (const Case& c : presets) {
        BattleScene scene = arena_scene({ActionBuilder{}.build()}, 0, 0.5f);
        scene.setup.mode = c.mode;
        scene.setup.enemy_units[2].id = c.third_unit;
        FieldCamera camera = start;
        apply_battle_camera(camera, renderer, arena, battle_view(arena, &scene));
        EXPECT_EQ(camera.focal, c.focal) << c.what;
        EXPECT_EQ(camera.far, 10'000'000) << c.what;
    }

    // A single foe's action is filmed by the arena's shots.
    const BattleAction shot = ActionBuilder{}.build();
    BattleScene scene = playback_scene({shot}, 0, 0.5f);
    FieldCamera camera = start;
    apply_battle_camera(camera, renderer, arena, battle_view(arena, &scene));
    // The camera is fully replaced by the arena's blended shot pose at the action's clock, not
    // adjusted from start.
    EXPECT_EQ(camera, blend_battle_pose(arena, shot, 0.5f));

    // The last 0.6 s of a counter keep the camera they start from.
    const BattleAction counter = ActionBuilder{}.by(8).at(0).melee().counter().build();
    // Half a second before the counter ends lies inside its last 0.6 s, so the camera is left
    // exactly as it was passed in.
    scene = playback_scene({counter}, 0, action_length(counter) - 0.5f);
    camera = start;
    apply_battle_camera(camera, renderer, arena, battle_view(arena, &scene));
    EXPECT_EQ(camera, start);

    // The camera tool's shot wins, for a melee test action by the foe.
    renderer.camera_test_shot = arena.battle_shots[1];
    // With a shot set on the renderer, it overrides the scene: the pose is blended for a synthetic
    // melee by actor 8 on target 0 at time 12, and the playing counter is ignored.
    renderer.camera_test_time = 12;
    BattleAction test;
    test.actor = 8;
    test.target = 0;
    test.item = 0;
    test.close_combat = 1;
    camera = start;
    apply_battle_camera(camera, renderer, arena, battle_view(arena, &scene));
    EXPECT_EQ(camera, blend_battle_pose(arena, test, 12, &arena.battle_shots[1]));
}

TEST(BattleViewReference, UnitLinesThenOneShotLine) {
    test_support::FrameFixture fixture;
    FrameRenderer& renderer = *fixture.renderer;
    const field::Room arena = ArenaBuilder{}.build();  // clip 3: 1.3 s, (3, 0, 0) to (3, 1, 0)
    // The leader's blow at 0.41 s plays clip 3 at 0.41 * 40 / 41 = 0.4 s.
    const BattleScene scene = playback_scene({ActionBuilder{}.melee().build()}, 0, 0.41f);
    const BattleView view = battle_view(arena, &scene);
    std::ostringstream out;
    place_battle_units(arena, view, 0, &out);
    // 0.41 * 40 / 41 = 0.4 s into a 1.3 s clip, and 0.4 / 1.3 = 0.307692 at the default six
    // significant digits.
    EXPECT_EQ(out.str(), "REF knuckle 0 0 0 1 3 0.307692 0\n");

    // The shot line of a ranged shot, P and E on their markers.
    BattleScene ranged = playback_scene({ActionBuilder{}.build()}, 0, 0.41f);
    const BattleView shot_view = battle_view(arena, &ranged);
    const FieldCamera camera{{1, 2.5f, -3}, 0, 0, 300, 1, 100};
    out.str("");
    write_shot_reference(out, renderer, camera, shot_view);
    // reference_lines gates the shot line. While it is 0 nothing is written.
    EXPECT_EQ(out.str(), "") << "only while the flag is set";

    renderer.reference_lines = 1;
    write_shot_reference(out, renderer, camera, shot_view);
    const std::string expected_tail = " 1 2.5 -3 0 0 -1 " + std::string("-10 0.5 20 30 1.5 -40") + "\n";
    EXPECT_EQ(out.str(), "REF shot0" + expected_tail) << "turn 0: the timeline index";
    // Writing the line clears the flag, so one setting yields exactly one line and the next call
    // writes nothing.
    EXPECT_EQ(renderer.reference_lines, 0);
    out.str("");
    write_shot_reference(out, renderer, camera, shot_view);
    EXPECT_EQ(out.str(), "");

    // shot_view is not rebuilt, yet the number changes from 0 to 5, so the turn is read from the
    // scene when the line is written.
    ranged.turn = 3;
    renderer.reference_lines = 1;
    write_shot_reference(out, renderer, camera, shot_view);
    EXPECT_EQ(out.str(), "REF shot5" + expected_tail) << "the turn count + 2";

    // Standard output's precision decides the digits.
    const std::streamsize saved = std::cout.precision(9);
    out.str("");
    place_battle_units(arena, view, 0, &out);
    std::cout.precision(saved);
    EXPECT_EQ(out.str(), "REF knuckle 0 0 0 1 3 0.307692289 0\n");
}

TEST(BattleViewReference, NamesByClipAndAction) {
    const field::Room arena = ArenaBuilder{}.build();
    struct Case {
        BattleAction action;
        float clock;
        const char* line_start;
    };
    // The word after REF follows the clip in play and the action: a hit foe flinching, a destroyed
    // one down, and close or ranged blows named by their item or their lack of one.
    const Case cases[] = {
        {ActionBuilder{}.by(8).at(0).build(), 1.2f, "REF flinch"},
        {ActionBuilder{}.by(8).at(0).destroys().build(), 1.5f, "REF down"},
        {ActionBuilder{}.item(550).melee().build(), 0.2f, "REF axe"},
        {ActionBuilder{}.by(8).at(0).melee().build(), 0.2f, "REF knuckle"},
        {ActionBuilder{}.by(8).at(0).item(478).build(), 0.2f, "REF ranged"},
    };
    for (const Case& c : cases) {
        const BattleScene scene = playback_scene({c.action}, 0, c.clock);
        std::ostringstream out;
        place_battle_units(arena, battle_view(arena, &scene), 0, &out);
        EXPECT_EQ(out.str().substr(0, std::string(c.line_start).size()), c.line_start) << out.str();
    }
    // A counter swinging its clip.
    const BattleScene scene = playback_scene(
        {ActionBuilder{}.melee().build(), ActionBuilder{}.by(8).at(0).melee().counter().build()}, 1, 0.2f);
    std::ostringstream out;
    place_battle_units(arena, battle_view(arena, &scene), 0, &out);
    // A counter takes its own name instead of its weapon's.
    EXPECT_EQ(out.str().substr(0, 11), "REF counter");
}

TEST(BattleViewPanels, LeaderHpCountsDownOneStepAFrame) {
    const field::Room arena = ArenaBuilder{}.build();
    const BattleAction earlier = ActionBuilder{}.by(8).at(0).amount(-20).build();
    BattleAction own = ActionBuilder{}.build();
    own.level = 7;
    BattleAction fatal = ActionBuilder{}.by(8).at(0).melee().destroys().build();
    // The numbers the HP count runs to appear at this cue. Every case clock is measured from it.
    const float cue = action_number_time(fatal);  // 1.05
    struct Case {
        const char* what;
        std::int32_t after;
        float since_cue;
        std::int32_t shown;
    };
    // Steps run at 60 per second from the cue and cover the difference in 22 steps. At 0.255 s, 15
    // steps have removed 15/22 of the 480-point drop, about 327, leaving 153. A difference of 1 is
    // covered in the single step already taken at 0.02 s.
    const Case cases[] = {
        {"before the cue", 0, -0.01f, 480},    {"15 of 22 steps", 0, 0.255f, 153},
        {"22 steps: there", 0, 22.5f / 60, 0}, {"long after", 0, 2, 0},
        {"an unchanged HP", 480, 0.2f, 480},   {"one step for a difference of 1", 479, 0.02f, 479},
    };
    for (const Case& c : cases) {
        fatal.target_hp = c.after;
        BattleScene scene = playback_scene({earlier, own, fatal}, 2, cue + c.since_cue);
        scene.turn_result.actions[0].target_hp = 480;  // the earlier hit sets the HP
        // The setup's 500 HP and level 3 are overridden. The earlier hit supplies 480 and the
        // leader's own action supplies level 7.
        scene.setup.leader = {.id = 0, .tp = 0, .hp = 500, .en = 3};
        const field::UnitStatus shown = shown_leader_status(battle_view(arena, &scene), EventRecord{});
        EXPECT_EQ(shown.hp, c.shown) << c.what;
        EXPECT_EQ(shown.en, 7) << c.what << ": the leader's own action sets the level byte";
    }
    // After the turn, the turn's result; without a battle, the event's slot.
    BattleScene over = playback_scene({earlier}, 0, 0);
    // Phase 4 is after the turn: the shown HP comes from turn_result.units[0].
    over.phase = 4;
    over.turn_result.units[0].hp = 321;
    EXPECT_EQ(shown_leader_status(battle_view(arena, &over), EventRecord{}).hp, 321);
    EventRecord page;
    page.leader_status.hp = 77;
    // With no scene at all, the event record's leader status is shown.
    EXPECT_EQ(shown_leader_status(battle_view(arena, nullptr), page).hp, 77);
}

TEST(BattleViewPanels, PanelsUnlessWon) {
    const field::Room arena = ArenaBuilder{}.build();
    struct Case {
        const char* what;
        bool member2;
        bool guest;
        bool won;
        std::array<bool, 3> panels;
    };
    const Case cases[] = {
        {"the leader alone", false, false, false, {true, false, false}},
        {"with Drusk and a guest", true, true, false, {true, true, true}},
        {"with a guest", false, true, false, {true, false, true}},
        {"a won battle", true, true, true, {false, false, false}},
    };
    for (const Case& c : cases) {
        test_support::FrameFixture fixture;
        FrameRenderer& renderer = *fixture.renderer;
        renderer.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        // Phase 0 with no actions. Each case builds its own fixture and HUD textures, so no panel
        // from an earlier case survives.
        BattleScene scene = arena_scene({}, 0, 0);
        scene.phase = 0;
        scene.setup.leader = {.id = 0, .tp = 0, .hp = 10};
        if (c.member2) scene.setup.member2 = {.id = 1, .tp = 0, .hp = 10};
        if (c.guest) scene.setup.guest = {.id = 3, .tp = 0, .hp = 10};
        if (c.won) {
            scene.phase = 4;
            scene.turn_result.units[0].hp = 10;
        }
        SDL_SetRenderDrawColor(fixture.sdl(), 0, 0, 0, 255);
        SDL_RenderClear(fixture.sdl());
        EventRecord event;
        event.is_battle = true;
        draw_battle_party(renderer, fixture.sdl(), battle_view(arena, &scene), event, "Kay");
        fixture.read();
        // The panel colours are looked up by these portrait ids for the leader, member 2 and the
        // guest.
        const std::array<std::int64_t, 3> portraits{0, 1, 82};
        for (std::size_t m = 0; m < 3; ++m) {
            const Rgba colour = test_support::battle_slot_colour(portraits[m]);
            const Rgb want{colour[0], colour[1], colour[2]};
            // One sample per panel, 166 console units apart, starting at x = 30 and y = 360.
            const SDL_FPoint p = platform::console_point(166.0f * static_cast<float>(m) + 30, 360);
            const Rgb got = fixture.at(p.x, p.y);
            EXPECT_EQ(got == want, c.panels[m]) << c.what << ": panel " << m;
        }
    }
}

TEST(BattleViewTint, AddedFlatOrTopToBottom) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> top;
        std::array<std::uint8_t, 4> bottom;
        Rgb at_top;
        Rgb at_bottom;
    };
    // The tint is added to the 10, 10, 10 ground. Equal colours give a flat 50, 10, 30, and the
    // gradient runs from red at the top row to blue at the bottom.
    const Case cases[] = {
        {"equal colours fill", {40, 0, 20, 255}, {40, 0, 20, 255}, {50, 10, 30}, {50, 10, 30}},
        {"a gradient", {100, 0, 0, 255}, {0, 0, 100, 255}, {110, 10, 10}, {10, 10, 110}},
    };
    for (const Case& c : cases) {
        test_support::FrameFixture fixture;
        ArenaBuilder builder;
        builder.tints = {c.top, c.bottom};
        SDL_SetRenderDrawColor(fixture.sdl(), 10, 10, 10, 255);
        SDL_RenderClear(fixture.sdl());
        draw_battle_tint(fixture.sdl(), fixture.renderer->canvas_scratch, builder.build());
        fixture.read();
        // Samples at pixel centres of the first and last rows of the 480-row frame, so the
        // gradient ends are read without interpolation between rows.
        expect_near(fixture.at(400, 0.5f), c.at_top, 2, c.what);
        expect_near(fixture.at(400, 479.5f), c.at_bottom, 2, c.what);
        SDL_BlendMode mode{};
        SDL_GetRenderDrawBlendMode(fixture.sdl(), &mode);
        // After drawing, the renderer's draw blend mode must be BLEND.
        EXPECT_EQ(mode, SDL_BLENDMODE_BLEND) << c.what;
    }
}

// The tint lies over the whole full-HD frame every battle frame. On the
// software renderer every pixel row keeps, within 2, the shade SDL gave it
// when it drew the tint as two triangles (the figures below are those pixels,
// read from that drawing over the same ground), from edge to edge.
TEST(BattleViewTint, KeepsItsShadesAtFullHdOnTheSoftwareRenderer) {
    test_support::FrameFixture fixture(54, 1920, 1080);
    ArenaBuilder builder;
    builder.tints = {std::array<std::uint8_t, 4>{120, 40, 0, 200},
                     std::array<std::uint8_t, 4>{0, 50, 140, 255}};
    SDL_SetRenderDrawColor(fixture.sdl(), 10, 20, 30, 255);
    SDL_RenderClear(fixture.sdl());
    draw_battle_tint(fixture.sdl(), fixture.renderer->canvas_scratch, builder.build());
    fixture.read();
    // The tint is painted through the scratch tile, which must be kept on the renderer after the
    // draw.
    EXPECT_NE(fixture.renderer->canvas_scratch.shaded, nullptr) << "painted into the kept tile";
    struct Row {
        int y;  // in pixels
        Rgb shade;
    };
    const Row rows[] = {
        {0, {103, 51, 30}},   {100, {96, 52, 40}},   {270, {84, 55, 59}},   {540, {62, 60, 92}},
        {800, {39, 64, 126}}, {1078, {10, 68, 168}}, {1079, {10, 68, 168}},
    };
    for (const Row& row : rows) {
        // Three columns per row, at both edges and the middle, so any drift across the width is
        // caught.
        for (const int x : {0, 960, 1919}) {
            const std::string where = "pixel " + std::to_string(x) + ", " + std::to_string(row.y);
            expect_near(test_support::rgb_at(fixture.frame.get(), x, row.y), row.shade, 2, where.c_str());
        }
    }
}

// The tint added over a whole full-HD frame: OpenGL and the software
// renderer, each drawing the two triangles in its own way, agree within 2.
TEST(BattleViewTint, OpenGlAddsTheShadesTheSoftwareRendererAdds) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const test_support::OffscreenVideo video;
    // Without offscreen video or an OpenGL renderer the test is skipped, not failed.
    if (!video.started) OSTRANE_SKIP_WITHOUT_GL(std::string("no offscreen video: ") + SDL_GetError());
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> top, bottom;
    };
    const Case cases[] = {
        {"every channel apart, translucent at the top", {120, 40, 0, 200}, {0, 50, 140, 255}},
        {"from nothing to white", {0, 0, 0, 0}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArenaBuilder builder;
        builder.tints = {c.top, c.bottom};
        const field::Room arena = builder.build();
        const auto draw = [&arena](SDL_Renderer* sdl) {
            // A fresh scratch per draw, so each renderer starts without a tile kept from the
            // other.
            platform::CanvasScratch scratch;
            SDL_SetRenderDrawColor(sdl, 10, 20, 30, 255);
            SDL_RenderClear(sdl);
            draw_battle_tint(sdl, scratch, arena);
        };
        if (!test_support::expect_renderers_agree(draw))
            OSTRANE_SKIP_WITHOUT_GL(std::string("no OpenGL renderer: ") + SDL_GetError());
    }
}

TEST(BattleViewArena, LoadedOncePerBattle) {
    test_support::TempDir dir;
    test_support::arena_disc(42).write(dir.path());
    test_support::FrameFixture fixture;
    FrameRenderer& renderer = *fixture.renderer;
    // The arena is read from this archive path, where arena_disc(42) has written a disc.
    renderer.archive_path = dir / "AFSLIST0.AFS";

    const BattleScene single = playback_scene({}, 0, 0);
    const field::Room& first = battle_arena(renderer, &single);
    // The loaded room's id is 65536 + 42, and variant 1 is what a scene with a battle loads.
    EXPECT_EQ(first.room_id, 65536u + 42u);
    EXPECT_EQ(first.variant, 1);
    // A second call returns the same object without loading again, as the count of 1 confirms.
    EXPECT_EQ(&battle_arena(renderer, &single), &first) << "kept";
    EXPECT_EQ(renderer.arena_load_count, 1u);

    renderer.arena_room.reset();  // the battle's end releases it
    // With no scene, a reload gives variant 2.
    EXPECT_EQ(battle_arena(renderer, nullptr).variant, 2);

    // A failed load keeps no arena.
    renderer.arena_room.reset();
    renderer.archive_path = dir / "missing" / "AFSLIST0.AFS";
    EXPECT_THROW(battle_arena(renderer, &single), std::exception);
    EXPECT_EQ(renderer.arena_room, nullptr);
    // The failed attempt leaves the count at 2, the single foe load plus the scene-less one, so
    // only loads that succeed are counted.
    EXPECT_EQ(renderer.arena_load_count, 2u);
}

}  // namespace
