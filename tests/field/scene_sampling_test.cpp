/*
 * Exercises the sampling step on records built by hand rather than from entries. Actor::sample
 * writes an actor's frame and weighted bone matrices into a palette starting at node_base.
 * Cinema::sample turns a time into a frame number and samples the camera into the view matrix at
 * skin[0]. It also moves lights into camera space, applies opacity tracks to the room's
 * scene_alpha, and places emitter particles in the skin while filling scene_frame. Matrices take
 * row vectors, with the translation in row 3, and camera space negates x and z.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "field/cinema.hpp"
#include "field_errors.hpp"
#include "support/clump_writer.hpp"
#include "support/expect_error.hpp"

namespace {

using field::Cinema;
using platform::Matrix4;

// Builds a matrix from four rows; row 3 holds the translation.
Matrix4 matrix_rows(std::array<float, 4> r0, std::array<float, 4> r1, std::array<float, 4> r2,
                    std::array<float, 4> r3) {
    Matrix4 m;
    m.m = {r0, r1, r2, r3};
    return m;
}

// Compares all sixteen elements within a tolerance and reports row and column, because composed
// rotations leave rounding that EXPECT_EQ would reject.
void expect_matrix(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f) {
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
    }
}

// A quarter turn about y followed by a move to (1, 2, 3).
const Matrix4 quarter_turn_at_123 = matrix_rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1});
// Its inverse with x and z negated afterwards.
const Matrix4 quarter_turn_view = matrix_rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {-3, -2, 1, 1});
// With an identity camera only the negation of x and z is left.
const Matrix4 negation = matrix_rows({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1});

// With node_id and track left at -1, the tests show the frame keeps its rest matrix.
field::ActorFrame frame(std::int32_t parent, const Matrix4& rest, std::int32_t node_id = -1,
                        std::int32_t track = -1) {
    field::ActorFrame f;
    f.parent = parent;
    f.rest = rest;
    f.node_id = node_id;
    f.track = track;
    return f;
}

using test_support::weight_word;

// A root placed at a quarter turn about y and (1, 2, 3), a child 10 up the
// root's y axis, and two weight sets over them.
field::Actor two_bone_actor() {
    // With node_base 1, frames go to palette slots 1 and 2 and the two weight sets to slots 3 and
    // 4, leaving slot 0 untouched.
    field::Actor actor;
    actor.node_base = 1;
    actor.placement = quarter_turn_at_123;
    // The root's own matrix is never used.
    actor.frames = {frame(-1, matrix_rows({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {50, 50, 50, 1})),
                    frame(0, platform::translation_matrix(0, 10, 0))};
    actor.bone_frames = {0, 1};
    actor.inverse_binds = {platform::translation_matrix(-1, 0, 0), platform::identity_matrix()};
    // Weight set 0 takes a quarter of bone 0 and three quarters of bone 1.
    actor.weight_sets = {{{weight_word(0, 0.25f), weight_word(1, 0.75f), 0, 0}}, {{0x100u, 0, 0, 0}}};
    return actor;
}

// Worked: the child moves 10 along the root's y row (0,1,0), giving (1,12,3). Bind (-1,0,0)
// through the root's rows gives (0,0,1), plus (1,2,3) that is (1,2,4). So m[3][2] blends as 0.25×4
// + 0.75×3 = 3.25.
TEST(ActorSample, RootPlacementChildAndWeightedBlend) {
    const field::Actor actor = two_bone_actor();
    std::vector<Matrix4> palette(5);
    actor.sample(0.0f, palette);
    EXPECT_EQ(palette[1], quarter_turn_at_123) << "a root takes the placement exactly";
    expect_matrix(palette[2], matrix_rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 12, 3, 1}));
    // 0.25 x (bind 0 x root) + 0.75 x (bind 1 x child): the rotation whole,
    // the translations blended.
    const Matrix4 root_bound = matrix_rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 4, 1});
    Matrix4 expected;
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c)
            expected.m[r][c] = 0.25f * root_bound.m[r][c] + 0.75f * palette[2].m[r][c];
    }
    expect_matrix(palette[3], expected);
    EXPECT_FLOAT_EQ(palette[3].m[3][2], 3.25f);
    // Only unused slots: the zero matrix.
    EXPECT_EQ(palette[4], Matrix4{});
    EXPECT_EQ(palette[0], Matrix4{}) << "outside the actor's block";
}

// Weights of exactly 0 and 1 produce no error text. Weights above 1, negative or infinite are
// room-data errors from "sample". A bone index of 2, past the two bones, and a bone_frames entry
// of -1 both fail as vector subscripts.
TEST(ActorSample, WeightsMustLieWithinZeroAndOne) {
    std::vector<Matrix4> palette(5);
    for (const float weight : {0.0f, 1.0f}) {
        field::Actor actor = two_bone_actor();
        actor.weight_sets[1].words[0] = weight_word(1, weight);
        EXPECT_EQ(field_test::error_text([&] { actor.sample(0, palette); }), "");
    }
    // The smallest weight above 1 a word can carry (its low byte is cleared).
    for (const float weight : {1.0f + 1.0f / 32768, -0.5f, std::numeric_limits<float>::infinity()}) {
        field::Actor actor = two_bone_actor();
        actor.weight_sets[1].words[0] = weight_word(1, weight);
        EXPECT_TRUE(field_test::raises_room_data([&] { actor.sample(0, palette); }, "sample")) << weight;
    }
    field::Actor actor = two_bone_actor();
    actor.weight_sets[1].words[0] = weight_word(2, 0.5f);
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { actor.sample(0, palette); },
                                                        "invalid vector subscript"));
    actor = two_bone_actor();
    actor.bone_frames[1] = -1;  // a bone no frame carries
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { actor.sample(0, palette); },
                                                        "invalid vector subscript"));
}

// One track runs from x 0 at time 0 to x 4 at time 1. Time 0.5 gives x 2, time 5 holds the last
// key, and time -1 holds the first. The tracked frame's zero rest matrix is fully replaced by the
// track.
TEST(ActorSample, TracksClampedAndFaceOverride) {
    field::Actor actor;
    actor.placement = platform::identity_matrix();
    actor.clip.duration = 1;
    actor.clip.tracks = {{field::Key{0, {0, 0, 0, 1}, {0, 0, 0}}, field::Key{1, {0, 0, 0, 1}, {4, 0, 0}}}};
    // Root; a tracked child; an untracked child keeping its rest; a face node.
    const Matrix4 tilted = matrix_rows({1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 3, 0, 1});
    actor.frames = {frame(-1, Matrix4{}), frame(0, Matrix4{}, -1, 0), frame(0, tilted), frame(0, tilted, 6)};
    std::vector<Matrix4> palette(4);

    actor.sample(0.5f, palette);
    EXPECT_EQ(palette[1], platform::translation_matrix(2, 0, 0));
    EXPECT_EQ(palette[2], tilted);
    actor.sample(5.0f, palette);
    EXPECT_EQ(palette[1], platform::translation_matrix(4, 0, 0)) << "held at the clip's end";
    actor.sample(-1.0f, palette);
    EXPECT_EQ(palette[1], platform::identity_matrix());

    // No face animation: node 6 keeps its rest.
    EXPECT_EQ(palette[3], tilted);
    // A quarter turn about z in the frame's own space, then a move in the
    // parent's: new rows = R x old rows 0..2, row 3 + translation.
    const float s = std::sqrt(0.5f);
    // With face_id set, pose 0 goes onto node 6. Worked: the quarter turn sends new row 0 to old
    // row 1 (0,0,1), new row 1 to minus old row 0 (-1,0,0), and leaves row 2 at (0,-1,0). Row 3
    // becomes (0,3,0) + (1,2,3) = (1,5,3).
    actor.face_id = 4900;
    actor.poses[0].rotation = {0, 0, s, s};
    actor.poses[0].translation = {1, 2, 3};
    actor.sample(0, palette);
    expect_matrix(palette[3], matrix_rows({0, 0, 1, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {1, 5, 3, 1}));
    EXPECT_EQ(palette[2], tilted) << "only face nodes 6 to 25";
}

// A Cinema of one palette entry and no actors, its camera at `placement`.
Cinema empty_scene(const Matrix4& placement, std::size_t palette = 1) {
    // A default Cinema already owns a data record (the defaults test asserts it), so only the
    // camera placement and the palette size are set.
    Cinema cinema;
    cinema.data->placement = placement;
    cinema.skin.resize(palette);
    return cinema;
}

// skin[0] is the inverse camera with x and z negated, so the actor root placed exactly at the
// camera becomes just the negation. Worked light: (1,0,0) through the inverse rotation gives
// (0,0,1), negated to (0,0,-1). Light 0 reads zero whatever direction is set. With no opacity
// tracks and no emitters, scene_alpha stays empty.
TEST(CinemaSample, CameraNegationLightsAndActors) {
    Cinema cinema = empty_scene(quarter_turn_at_123, 4);
    cinema.data->light_directions[1] = {1, 0, 0};
    cinema.data->light_directions[2] = {0, 0, 1};
    cinema.data->light_directions[0] = {5, 5, 5};
    field::Actor actor;
    actor.node_base = 1;
    actor.placement = quarter_turn_at_123;
    actor.frames = {frame(-1, Matrix4{})};
    cinema.data->actors.push_back(actor);

    cinema.sample(0);
    EXPECT_EQ(cinema.camera_pose, platform::identity_matrix());
    EXPECT_EQ(cinema.camera, quarter_turn_at_123);
    expect_matrix(cinema.skin[0], quarter_turn_view);
    // The camera's own placement lands at the origin, unturned but negated.
    expect_matrix(cinema.skin[1], negation);
    EXPECT_EQ(cinema.skin[2], Matrix4{});
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(cinema.room.lights[1].direction[c], (std::array<float, 3>{0, 0, -1})[c], 1e-6f);
        EXPECT_NEAR(cinema.room.lights[2].direction[c], (std::array<float, 3>{1, 0, 0})[c], 1e-6f);
    }
    EXPECT_EQ(cinema.room.lights[0].direction, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(cinema.room.scene_alpha.empty());
}

// Worked: 45.9 gives frame 45. The camera time is 45.9/30 = 1.53 s, which lands on x 1.53 of the 3
// s track, past the clip's duration of 1. The view's inverse makes that -1.53, and negating x
// gives 1.53. The cases show the frame truncates toward zero, NaN becomes 0, out-of-range values
// saturate at the int32 limits, and 2147483520, which a float holds exactly, stays as it is.
TEST(CinemaSample, FrameNumberAndCameraTime) {
    Cinema cinema = empty_scene(platform::identity_matrix());
    cinema.data->camera_clip.duration = 1;  // shorter than the track: not clamped
    cinema.data->camera_clip.tracks = {
        {field::Key{0, {0, 0, 0, 1}, {0, 0, 0}}, field::Key{3, {0, 0, 0, 1}, {3, 0, 0}}}};
    cinema.sample(45.9f);
    EXPECT_EQ(cinema.frame, 45);
    EXPECT_NEAR(cinema.camera_pose.m[3][0], 1.53f, 1e-5f);
    EXPECT_NEAR(cinema.skin[0].m[3][0], 1.53f, 1e-5f) << "inverse, then x negated";

    const struct {
        float in;
        std::int32_t frame;
    } cases[] = {{-2.5f, -2},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e10f, std::numeric_limits<std::int32_t>::max()},
                 {-1e10f, std::numeric_limits<std::int32_t>::min()},
                 {2147483520.0f, 2147483520}};
    for (const auto& c : cases) {
        cinema.sample(c.in);
        EXPECT_EQ(cinema.frame, c.frame) << c.in;
    }
}

// Worked: frame 17.5 lies three quarters of the way from 10 to 20, giving 0.2 + 0.75×0.6 = 0.65.
// Frames before the first key or after the last hold that key's value. Entries with no track read
// 1. A track for entry 5, past the five-entry palette, fails as a vector subscript.
TEST(CinemaSample, OpacityTracks) {
    Cinema cinema = empty_scene(platform::identity_matrix(), 5);
    cinema.data->alpha_tracks = {{1, {{10, 0.2f}, {20, 0.8f}}}, {2, {}}, {3, {{4, 0.5f}}}};
    const struct {
        float frame;
        float entry1;
    } cases[] = {{0, 0.2f}, {10, 0.2f}, {15, 0.5f}, {17.5f, 0.65f}, {20, 0.8f}, {99, 0.8f}};
    for (const auto& c : cases) {
        // Filling with zeros first shows that sample rewrites every entry, not just the tracked
        // ones.
        cinema.room.scene_alpha.assign(5, 0.0f);  // rebuilt on every call
        cinema.sample(c.frame);
        ASSERT_EQ(cinema.room.scene_alpha.size(), 5u);
        EXPECT_NEAR(cinema.room.scene_alpha[1], c.entry1, 1e-6f) << c.frame;
        EXPECT_EQ(cinema.room.scene_alpha[0], 1.0f);
        EXPECT_EQ(cinema.room.scene_alpha[2], 1.0f) << "a track without keys is skipped";
        EXPECT_EQ(cinema.room.scene_alpha[3], 0.5f);
        EXPECT_EQ(cinema.room.scene_alpha[4], 1.0f);
    }
    cinema.data->alpha_tracks.push_back({5, {{0, 1}}});
    EXPECT_TRUE(
        test_support::raises<std::out_of_range>([&] { cinema.sample(0); }, "invalid vector subscript"));
}

// Where an emitter's palette entry puts the particle, in camera space.
std::array<float, 4> particle(const Cinema& cinema, std::size_t slot) {
    return cinema.skin[slot].m[3];
}

constexpr std::array<float, 4> parked = {0, 0, 1, 1};

// The cycling emitter shows for frames 0 to 9 and again from 30 to 39. The still, switched emitter
// shows through its whole window, from 5 to 19. The switched cycle counts from the switch at 5, so
// it shows from 5 to 14 and is gone from 20. Row 0 stays unrotated throughout.
TEST(CinemaSample, EmitterWindows) {
    Cinema cinema = empty_scene(platform::identity_matrix(), 4);
    field::Emitter cycling;
    cycling.slot = 1;
    cycling.origin = {1, 2, 3};
    cycling.velocity = {3, 0, 0};
    cycling.offset = {0, 1, 0};
    cycling.length = 10;
    cycling.period = 30;
    field::Emitter switched;
    switched.slot = 2;
    switched.origin = {4, 0, 0};
    switched.switches = {{5, 1}, {20, 0}};
    field::Emitter switched_cycle = cycling;
    switched_cycle.slot = 3;
    switched_cycle.switches = {{5, 1}, {20, 0}};
    cinema.data->emitters = {cycling, switched, switched_cycle};

    const struct {
        int frame;
        bool cycling, switched, switched_cycle;
    } cases[] = {{0, true, false, false},   {3, true, false, false},  {4, true, false, false},
                 {5, true, true, true},     {9, true, true, true},    {10, false, true, true},
                 {14, false, true, true},   {15, false, true, false}, {19, false, true, false},
                 {20, false, false, false}, {30, true, false, false}, {39, true, false, false},
                 {40, false, false, false}};
    for (const auto& c : cases) {
        cinema.sample(static_cast<float>(c.frame));
        EXPECT_EQ(particle(cinema, 1) != parked, c.cycling) << c.frame;
        EXPECT_EQ(particle(cinema, 2) != parked, c.switched) << c.frame;
        EXPECT_EQ(particle(cinema, 3) != parked, c.switched_cycle) << c.frame;
        EXPECT_EQ(cinema.skin[1].m[0], (std::array<float, 4>{1, 0, 0, 0}));
    }
    // At frame 3: origin + velocity x 0.1 + offset = (1.3, 3, 3), x and z
    // negated in camera space. The switched cycle counts from frame 5.
    cinema.sample(3);
    EXPECT_EQ(particle(cinema, 1), (std::array<float, 4>{-1.3f, 3, -3, 1}));
    cinema.sample(8);
    EXPECT_EQ(particle(cinema, 3), (std::array<float, 4>{-1.3f, 3, -3, 1}));
    EXPECT_EQ(particle(cinema, 2), (std::array<float, 4>{-4, 0, 0, 1}));
}

// With start 3, frame 5 is phase 2 of 10 (0.2), past threshold 0 and so value 0xA. Frame 8 is
// phase 0.5, which reaches threshold 0.5 and so value 0xB.
TEST(CinemaSample, EmitterValuesAndParents) {
    Cinema cinema = empty_scene(platform::identity_matrix(), 4);
    field::Emitter valued;
    valued.slot = 2;
    valued.origin = {1, 0, 0};
    valued.length = 10;
    valued.period = 10;
    valued.start = 3;
    valued.values = {{0.0f, 0xA}, {0.5f, 0xB}};
    valued.parent_slot = 1;
    field::Emitter parent;
    parent.slot = 1;
    parent.origin = {0, 7, 0};
    // The parent is written first, so its child reads this frame's place.
    cinema.data->emitters = {parent, valued};

    cinema.sample(0);  // before the start: a negative phase, hidden, below every threshold
    ASSERT_EQ(cinema.room.scene_frame.size(), 4u);
    ASSERT_EQ(cinema.room.scene_alpha.size(), 4u);
    EXPECT_EQ(cinema.room.scene_frame[2], 0u);
    EXPECT_EQ(particle(cinema, 2), parked);
    cinema.sample(5);
    EXPECT_EQ(cinema.room.scene_frame[2], 0xAu);
    EXPECT_EQ(particle(cinema, 2), (std::array<float, 4>{0, 7, 0, 1})) << "with its parent";
    cinema.sample(8);
    EXPECT_EQ(cinema.room.scene_frame[2], 0xBu);
    EXPECT_EQ(cinema.room.scene_alpha[2], 1.0f);
}

// After the first call, sample reuses the scene_alpha and scene_frame buffers, so their data
// pointers stay the same over 49 further calls.
TEST(CinemaSample, NoAllocationAfterTheFirstCall) {
    Cinema cinema = empty_scene(platform::identity_matrix(), 8);
    cinema.data->alpha_tracks = {{1, {{0, 0.5f}}}};
    field::Emitter valued;
    valued.slot = 3;
    valued.length = 4;
    valued.period = 8;
    valued.values = {{0.5f, 1}};
    cinema.data->emitters = {valued};
    cinema.sample(0);
    const float* alpha = cinema.room.scene_alpha.data();
    const std::uint32_t* frames = cinema.room.scene_frame.data();
    for (int f = 1; f < 50; ++f) cinema.sample(static_cast<float>(f));
    EXPECT_EQ(cinema.room.scene_alpha.data(), alpha);
    EXPECT_EQ(cinema.room.scene_frame.data(), frames);
}

// Index 59 is read, so an actor holds at least sixty poses, each starting as the identity
// quaternion.
TEST(CinemaRecords, Defaults) {
    const Cinema cinema;
    ASSERT_NE(cinema.data, nullptr);
    EXPECT_EQ(cinema.data->pose_clip, -1);
    EXPECT_EQ(cinema.data->placement, Matrix4{});
    EXPECT_EQ(cinema.frame_count, 0);
    EXPECT_TRUE(cinema.skin.empty());
    EXPECT_EQ(cinema.room.variant, -1);
    const field::Actor actor;
    EXPECT_EQ(actor.poses[59].rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(actor.placement, Matrix4{});
    EXPECT_EQ(actor.node_base, 0u);
}

}  // namespace
