/*
 * Tests compute_field_palette, which fills one matrix per room node and advances the PosingClocks
 * passed with it. It draws on the walker, the room's clips, its placements and gate, inventory
 * flags and optional battle units. The helpers build small rooms: object_room puts an untracked
 * player at node 0 and a model owning node 1, and ramp_clip's translation reveals the time it was
 * sampled at. pose runs the computation on a copy of the clocks and returns both the palette and
 * the advanced clocks, so tests can check each. The last test runs the overload that takes its
 * clocks from a FrameRenderer and writes them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "render/field_posing.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"

namespace {

using platform::Matrix4;

constexpr float pi_f = std::numbers::pi_v<float>;

// The key is built in the order time, rotation, translation. The default rotation (0, 0, 0, 1) is
// the identity quaternion, with w last.
field::Key key_at(float time, std::array<float, 3> translation,
                  std::array<float, 4> rotation = {0, 0, 0, 1}) {
    return {time, rotation, translation};
}

// One track moving from the origin to `end` over `duration` seconds, so that
// a sampled translation tells the time it was sampled at.
field::Clip ramp_clip(float duration, std::array<float, 3> end = {0, 1, 0}) {
    // Two keys, at 0 and at duration. Sampling ramp_clip(2, {2, 0, 0}) at 0.5 s gives 0.5 along x,
    // as the player test expects.
    field::Clip clip;
    clip.duration = duration;
    clip.tracks = {{key_at(0, {0, 0, 0}), key_at(duration, end)}};
    return clip;
}

field::Clip clip_without_duration() {
    // The keys of a one-second ramp with the duration zeroed; the looping case expects such a clip
    // to stay at its first key.
    field::Clip clip = ramp_clip(1);
    clip.duration = 0;
    return clip;
}

// A parent of -1 makes a root node and a track of -1 leaves it without a track; pulse defaults to
// 0.
field::FieldNode node(std::int32_t parent, std::int32_t track, std::uint8_t pulse = 0) {
    field::FieldNode n;
    n.parent = parent;
    n.track = track;
    n.pulse = pulse;
    return n;
}

// A room whose node 0 is the player's (no track), followed by one animated
// object at node 1.
field::Room object_room(field::FieldModel model, std::int32_t object_track = 0) {
    field::Room room;
    // Node 0 is the untracked player root and node 1 the object's root. first_node 1 and end_node
    // 2 give the model node 1 alone.
    room.nodes = {node(-1, -1), node(-1, object_track)};
    model.first_node = 1;
    model.end_node = 2;
    room.models = {model};
    return room;
}

field::FieldModel object(field::Clip clip, std::int32_t phase = -1, std::int32_t placement = -1,
                         std::uint32_t open_id = 0) {
    field::FieldModel m;
    // Every object test expects its translation to start from (10, 20, 30).
    m.position = {10, 20, 30};
    m.clip = std::move(clip);
    m.phase = phase;
    m.placement = placement;
    m.open_id = open_id;
    return m;
}

// The matrix a hidden object gets: rows 0 to 2 left as Matrix4's default, row 3 set to (0, 0, 0,
// 1).
Matrix4 hidden() {
    Matrix4 m;
    m.m[3] = {0, 0, 0, 1};
    return m;
}

void expect_matrix_near(const Matrix4& got, const Matrix4& want, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << "row " << r << ", column " << c;
}

struct Posed {
    std::vector<Matrix4> palette;
    PosingClocks clocks;
};

// The clocks are copied into the result and handed over by reference, so p.clocks holds what
// compute_field_palette advanced or reset.
Posed pose(const field::Room& room, PosingClocks clocks, const Walker& walker = {}, float dt = 0,
           const InventoryBlock& inventory = {}, const std::vector<BattleUnitPose>* units = nullptr) {
    Posed p;
    p.clocks = clocks;
    compute_field_palette(p.palette, p.clocks, inventory, room, walker, dt, units);
    return p;
}

PosingClocks at_frame(std::int32_t counter) {
    PosingClocks c;
    c.frame_counter = counter;
    return c;
}

TEST(FieldPosing, PlayerFollowsTheWalkerAndItsGaitClip) {
    field::Room room;
    room.nodes = {node(-1, 0)};
    room.room_clips[1] = ramp_clip(2, {2, 0, 0});
    Walker walker;
    walker.x = 10;
    walker.z = 20;
    walker.heading = pi_f / 2;
    walker.gait = 1;
    walker.cycle = 1.25f;  // a quarter into the clip: 0.5 s, half a unit along x
    PosingClocks clocks;
    // Set nonzero so the test can see a field frame reset the battle clip time.
    clocks.battle_clip_time = 3;
    const Posed p = pose(room, clocks, walker);
    ASSERT_EQ(p.palette.size(), 1u);
    // Turned a quarter about y, x goes to -z: (0.5, 0, 0) lands at (10, 0, 19.5).
    Matrix4 want;
    want.m[0] = {0, 0, -1, 0};
    want.m[1] = {0, 1, 0, 0};
    want.m[2] = {1, 0, 0, 0};
    want.m[3] = {10, 0, 19.5f, 1};
    expect_matrix_near(p.palette[0], want);
    EXPECT_EQ(p.clocks.battle_clip_time, 0) << "a field frame starts the idle clip over";
}

TEST(FieldPosing, BlinkingObjectsShowFor18FramesFromTheirPhase) {
    struct Case {
        std::int32_t phase;
        std::int32_t counter;
        bool visible;
    };
    // The cycle is 60 frames: counters 0 and 60 show while 18 and 59 do not. With phase 20 the
    // window is counters 20 to 37.
    const Case cases[] = {{0, 0, true},    {0, 17, true},  {0, 18, false}, {0, 59, false}, {0, 60, true},
                          {20, 19, false}, {20, 20, true}, {20, 37, true}, {20, 38, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << ", counter " << c.counter);
        // The object is given no track (-1), so a visible object's matrix is exactly its position.
        const Posed p = pose(object_room(object(ramp_clip(1), c.phase), -1), at_frame(c.counter));
        if (c.visible)
            expect_matrix_near(p.palette[1], platform::translation_matrix(10, 20, 30));
        else
            EXPECT_EQ(p.palette[1], hidden());
    }
}

// The object's clip rises one unit a second (two for the other objects), so
// the height above its position is the time it shows.
TEST(FieldPosing, ObjectsTakeTheirTimeFromChestFlagsGatesAndTheFrameCounter) {
    InventoryBlock opened;
    opened.flags[0] = 0x01;  // chest 2000 opened
    struct Case {
        const char* name;
        field::FieldModel model;
        std::uint32_t placed_id;
        std::int32_t counter;
        std::int32_t anim_id;
        float anim_time;
        float dt;
        bool chest_open;
        float height;
    };
    // For the looping object, counter 75 is 2.5 s at 30 frames a second, and the loop lasts its
    // duration plus a frame, 1 + 1/30 s. Two whole loops leave 2.5 - 2.0667 = 0.4333 units of
    // rise. The chest cases show the clock advancing before it is sampled: 0 + dt 0.5 rises 0.5,
    // and 0.9 + 0.5 = 1.4 clamps at the clip's end, 1.
    const Case cases[] = {
        {"closed chest", object(ramp_clip(1), -1, 0), 2000, 75, 0, 0, 0.5f, false, 0},
        {"opened chest rests at its end", object(ramp_clip(1), -1, 0), 2000, 75, 0, 0, 0.5f, true, 1},
        {"chest being opened, half a second in", object(ramp_clip(1), -1, 0), 2000, 75, 2000, 0, 0.5f, true,
         0.5f},
        {"chest being opened past its clip", object(ramp_clip(1), -1, 0), 2000, 75, 2000, 0.9f, 0.5f, true,
         1},
        {"another chest opening elsewhere", object(ramp_clip(1), -1, 0), 2000, 75, 2001, 0.2f, 0.5f, false,
         0},
        {"other placed object", object(ramp_clip(4, {0, 4, 0}), -1, 0), 50, 75, 0, 0, 0, false, 0.5f},
        {"looping object", object(ramp_clip(1)), 0, 75, 0, 0, 0, false, 2.5f - 2 * (1 + 1.0f / 30)},
        // Looped over its duration plus a frame it would show 1/30 s.
        {"clip of duration 0 stays at its start", object(clip_without_duration()), 0, 75, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::Room room = object_room(c.model);
        field::InteractionPoint placed;
        placed.id = c.placed_id;
        room.placements = {placed};
        PosingClocks clocks = at_frame(c.counter);
        clocks.object_anim_id = c.anim_id;
        clocks.object_anim_time = c.anim_time;
        const Posed p = pose(room, clocks, {}, c.dt, c.chest_open ? opened : InventoryBlock{});
        expect_matrix_near(p.palette[1], platform::translation_matrix(10, 20 + c.height, 30));
        // Only a running object animation is checked; its clock must have advanced by exactly dt.
        if (c.anim_id != 0) {
            EXPECT_FLOAT_EQ(p.clocks.object_anim_time, c.anim_time + c.dt);
        }
    }
}

TEST(FieldPosing, ChestTurnsByItsAngleAndTheOpeningClockStopsAt10) {
    field::Room room = object_room(object(ramp_clip(1, {1, 0, 0}), -1, 0));
    field::InteractionPoint chest;
    // 9.9 + dt 0.5 would reach 10.4; the clock is held at 10, far past the one-second clip, so the
    // chest shows fully open.
    chest.id = 2689;
    chest.yaw = pi_f;
    room.placements = {chest};
    PosingClocks clocks;
    clocks.object_anim_id = 2689;
    clocks.object_anim_time = 9.9f;
    const Posed p = pose(room, clocks, {}, 0.5f);
    EXPECT_EQ(p.clocks.object_anim_time, 10);
    // Fully open: one unit along x, turned half round to -x.
    expect_matrix_near(p.palette[1], platform::rotation_y(pi_f) * platform::translation_matrix(9, 20, 30));
}

TEST(FieldPosing, GateLiesFlatAndOpensAtTheGateTime) {
    struct Case {
        std::uint32_t opening;
        float depth;
    };
    // Only a room whose opening_object equals the model's open_id (7) samples the clip at
    // opening_amount, 0.25. That rise of 0.25 lands on -z once the gate is laid flat; id 8 leaves
    // the gate at its start.
    for (const Case& c : {Case{7, -0.25f}, Case{8, 0}}) {
        field::Room room = object_room(object(ramp_clip(1), -1, -1, 7));
        room.opening_object = c.opening;
        room.opening_amount = 0.25f;
        const Posed p = pose(room, at_frame(0));
        // Laid down a quarter turn about x, the clip's rise points along -z.
        Matrix4 want = platform::translation_matrix(10, 20, 30 + c.depth);
        want.m[1] = {0, 0, -1, 0};
        want.m[2] = {0, 1, 0, 0};
        expect_matrix_near(p.palette[1], want);
    }
}

// A child without a track follows its parent with only its own scales.
TEST(FieldPosing, PulseAndFrameScalesComeBeforeTheParent) {
    struct Case {
        std::int32_t counter;
        float pulse_xy;
        float pulse_z;
    };
    // The pulse grows to 1.05 in x and y and 1.2 in z at frame 30, is halfway at frames 15 and 45,
    // and is 1 at frame 0.
    for (const Case& c :
         {Case{0, 1, 1}, Case{15, 1.025f, 1.1f}, Case{30, 1.05f, 1.2f}, Case{45, 1.025f, 1.1f}}) {
        SCOPED_TRACE(c.counter);
        field::Room room;
        room.nodes = {node(-1, -1), node(0, -1, 1)};
        // The first three components of a frame key are per-axis scales. Only the key at the
        // current counter differs from identity, so any scale seen comes from that frame.
        room.nodes[1].frame_keys.assign(60, {1, 1, 1, 1});
        room.nodes[1].frame_keys[static_cast<std::size_t>(c.counter)] = {2, 3, 4, 1};
        Walker walker;
        // Node 1's parent is the player node, which has no track, so the child sits at the
        // walker's (5, 0, 0).
        walker.x = 5;
        const Posed p = pose(room, at_frame(c.counter), walker);
        Matrix4 want = platform::translation_matrix(5, 0, 0);
        want.m[0][0] = 2 * c.pulse_xy;
        want.m[1][1] = 3 * c.pulse_xy;
        want.m[2][2] = 4 * c.pulse_z;
        expect_matrix_near(p.palette[1], want);
    }
}

// Scales act in the node's own frame: a quarter turn about y after a scale
// of (2, 3, 4) puts the doubled x axis on -z.
TEST(FieldPosing, ScalesApplyBeforeTheNodesOwnTurn) {
    field::Room room;
    // With h = sqrt(0.5), the quaternion (0, h, 0, h) is a quarter turn about y.
    const float h = std::sqrt(0.5f);
    room.nodes = {node(-1, 0)};
    room.nodes[0].frame_keys.assign(60, {2, 3, 4, 1});
    room.room_clips[0].duration = 1;
    room.room_clips[0].tracks = {{key_at(0, {0, 0, 0}, {0, h, 0, h})}};
    const Posed p = pose(room, at_frame(0));
    Matrix4 want;
    want.m[0] = {0, 0, -2, 0};
    want.m[1] = {0, 3, 0, 0};
    want.m[2] = {4, 0, 0, 0};
    want.m[3] = {0, 0, 0, 1};
    expect_matrix_near(p.palette[0], want);
}

TEST(FieldPosing, IndexFaultsRaiseTheOutOfRangeTexts) {
    struct Case {
        const char* name;
        field::Room room;
        std::int32_t gait;
        std::string error;
    };
    field::Room parent_after = object_room(object(ramp_clip(1)));
    // Each room breaks one index: a parent later than its node, a node that is its own parent,
    // placement 2 with no placements, track 1 of a one-track clip, and 30 frame keys read at
    // counter 45.
    parent_after.nodes[0].parent = 1;
    field::Room own_parent = object_room(object(ramp_clip(1)));
    own_parent.nodes[1].parent = 1;
    field::Room no_placement = object_room(object(ramp_clip(1), -1, 2));
    field::Room no_track = object_room(object(ramp_clip(1)), 1);
    field::Room short_frames = object_room(object(ramp_clip(1)));
    short_frames.nodes[1].frame_keys.assign(30, {1, 1, 1, 1});
    // Clip numbers run through room_clips and then extra_clips: extra_clips[0] is clip 3 and
    // extra_clips[7] is clip 10. Gait 11 therefore lies past every clip.
    const Case cases[] = {
        {"parent after its node", parent_after, 0, "invalid vector subscript"},
        {"its own parent", own_parent, 0, "invalid vector subscript"},
        {"placement past the list", no_placement, 0, "invalid vector subscript"},
        {"track past the clip", no_track, 0, "invalid vector subscript"},
        {"frame keys short of the counter", short_frames, 0, "invalid vector subscript"},
        {"gait past the clips", object_room(object(ramp_clip(1))), 11, "invalid array<T, N> subscript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker walker;
        walker.gait = c.gait;
        std::vector<Matrix4> palette;
        // Counter 45 is what sends the short_frames case past its 30 keys.
        PosingClocks clocks = at_frame(45);
        EXPECT_TRUE(test_support::raises_by_message(
            [&] { compute_field_palette(palette, clocks, {}, c.room, walker, 0, nullptr); }, c.error));
    }
}

// The battle unit's attack clip holds it two units along x, unturned; the
// idle pose is a quarter turn about y in place.
TEST(FieldPosing, BattleUnitsBlendTowardTheIdleClip) {
    field::Room room;
    room.nodes = {node(-1, -1), node(-1, 0)};
    const float h = std::sqrt(0.5f);
    room.room_clips[0].duration = 1;
    room.room_clips[0].tracks = {{key_at(0, {0, 0, 0}, {0, h, 0, h})}};
    room.extra_clips[0].duration = 2;  // clip 3
    room.extra_clips[0].tracks = {{key_at(0, {2, 0, 0})}};
    struct Case {
        float weight;
        float angle;
        float x;
    };
    // The weight moves the pose from the attack clip toward the idle clip. At 0.5 the unit stands
    // halfway: one unit along x and an eighth turn about y.
    for (const Case& c : {Case{0, 0, 2}, Case{0.5f, pi_f / 4, 1}, Case{1, pi_f / 2, 0}}) {
        SCOPED_TRACE(c.weight);
        // The first field is the bone (node 1), then the unit's matrix, clip 3, its time 0.5 s,
        // and the blend weight.
        const std::vector<BattleUnitPose> units = {
            {1, platform::translation_matrix(0, 0, 5), 3, 0.5f, c.weight}};
        PosingClocks clocks;
        // 0.95 + dt 0.1 = 1.05, which wraps by the one-second idle clip to 0.05.
        clocks.battle_clip_time = 0.95f;
        const Posed p = pose(room, clocks, {}, 0.1f, {}, &units);
        EXPECT_NEAR(p.clocks.battle_clip_time, 0.05f, 1e-5f) << "advanced modulo the idle clip";
        expect_matrix_near(p.palette[1],
                           platform::rotation_y(c.angle) * platform::translation_matrix(c.x, 0, 5));
    }
}

// The leader at bone 0 takes the walker's place; a bad clip index is the
// fixed table's fault.
TEST(FieldPosing, BattleUnitsReplaceThePlayerAtTheirFirstBone) {
    field::Room room;
    room.nodes = {node(-1, 0)};
    room.room_clips[0] = ramp_clip(1, {0, 0, 0});
    room.extra_clips[7] = ramp_clip(4, {0, 4, 0});  // clip 10
    Walker walker;
    walker.x = 100;
    // Clip 10 sampled at 1.5 s rises 1.5, placed by the unit's matrix: (1, 2 + 1.5, 3). The
    // walker's x of 100 plays no part.
    std::vector<BattleUnitPose> units = {{0, platform::translation_matrix(1, 2, 3), 10, 1.5f, 0}};
    const Posed p = pose(room, {}, walker, 0, {}, &units);
    expect_matrix_near(p.palette[0], platform::translation_matrix(1, 3.5f, 3));
    units[0].clip = 11;
    std::vector<Matrix4> palette;
    PosingClocks clocks;
    EXPECT_TRUE(test_support::raises_by_message(
        [&] { compute_field_palette(palette, clocks, {}, room, walker, 0, &units); },
        "invalid array<T, N> subscript"));
}

// On the renderer: the frame counter is its animation clock truncated, and
// the clocks it advances are written back.
TEST(FieldPosing, RunsOnTheRenderersClocks) {
    test_support::FrameFixture f;
    FrameRenderer& r = *f.renderer;
    // Truncated, this gives counter 15, which sets the pulse node's z scale to 1.1, as in the
    // pulse test. The object clock goes 0.2 + 0.5 = 0.7, and with no battle units the battle clock
    // is reset to 0.
    r.animation_clock = 15.9;
    r.object_anim_id = 2000;
    r.object_anim_time = 0.2f;
    r.battle_clip_time = 0.7f;
    field::Room room;
    room.nodes = {node(-1, -1, 1)};
    std::vector<Matrix4> palette;
    compute_field_palette(palette, r, room, Walker{}, 0.5f, nullptr);
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_FLOAT_EQ(palette[0].m[2][2], 1.1f);
    EXPECT_FLOAT_EQ(r.object_anim_time, 0.7f);
    EXPECT_EQ(r.battle_clip_time, 0);
}

}  // namespace
