#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/entries.hpp"
#include "field_errors.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"
#include "support/scene_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using field::Cinema;
using field_test::raises_room_data;
using platform::Matrix4;
using test_support::Bytes;
using Entries = std::map<std::int64_t, Bytes>;

// A clip whose duration names its entry: (entry - 20700) / 10 seconds.
Bytes named_clip(std::int64_t entry) {
    const float duration = static_cast<float>(entry - 20700) / 10.0f;
    return test_support::clip_file(
        0, test_support::animation_chunk(test_support::simple_tracks(1, duration), duration));
}

// The cast models and every idle clip the tests' rooms use.
Entries room_entries() {
    // The cast models draw nothing, so that the world holds only what a test
    // puts there.
    Entries entries = {{19786, test_support::actor_model(2, 0, false)},
                       {19788, test_support::actor_model(3, 0, false)}};
    for (const std::int64_t clip : {20718, 20735, 20743, 20748, 20752}) entries[clip] = named_clip(clip);
    return entries;
}

Cinema room_cinema(const field::Room& room, int marker, Entries entries = room_entries()) {
    return Cinema(field::detail::EntryReader{{}, {}, std::move(entries)}, room, marker);
}

float idle_clip_entry(const Cinema& cinema) {
    return std::round(cinema.room.room_clips[0].duration * 10.0f) + 20700;
}

TEST(RoomCinema, IdleClipRulesLastOneWins) {
    const struct {
        std::uint32_t room;
        std::int32_t variant;
        float clip;  // 0 = none
    } cases[] = {{18855, 1020, 20718}, {17771, 1096, 20752}, {17771, 1100, 20743}, {17771, 1097, 20718},
                 {17501, 950, 20748},  {18855, 926, 20718},  {17501, 100, 0}};
    for (const auto& c : cases) {
        field::Room room;
        room.room_id = c.room;
        room.variant = c.variant;
        const Cinema cinema = room_cinema(room, 0);
        if (c.clip == 0) {
            EXPECT_TRUE(cinema.room.room_clips[0].tracks.empty());
        } else {
            EXPECT_EQ(idle_clip_entry(cinema), c.clip) << c.room << " " << c.variant;
        }
        EXPECT_EQ(cinema.room.room_id, c.room);
        EXPECT_EQ(cinema.frame_count, 0);
        EXPECT_EQ(cinema.data->pose_clip, -1);
        EXPECT_EQ(cinema.data->actors.at(0).placement, Matrix4{}) << "unplaced until posed";
    }
}

TEST(RoomCinema, MarkersAndTheTownCast) {
    field::Room room;
    room.room_id = 18855;  // a town room, with a cast palette
    room.variant = 1020;
    room.nodes.resize(4);
    room.arrival_markers = {{3, 0, 0, 0, 0}, {7, 1, 2, 3, 0}};
    field::InteractionPoint person;
    person.model = 20900;
    person.motion = 20901;
    person.position = {5, 0, 5};
    room.placements = {person, field::InteractionPoint{}};
    Entries entries = room_entries();
    entries[20900] = test_support::actor_model(5);
    entries[20901] =
        test_support::clip_file(0, test_support::animation_chunk(test_support::simple_tracks(2, 3), 3));

    const Cinema marked = room_cinema(room, 7, entries);
    EXPECT_EQ(marked.room.room_id, 262151u);
    EXPECT_EQ(marked.data->actors.size(), 1u) << "no town cast with a marker";
    EXPECT_TRUE(marked.room.room_clips[0].tracks.empty()) << "no idle clip with a marker";
    EXPECT_EQ(marked.data->actors[0].placement, platform::translation_matrix(1, 2, 3));
    EXPECT_EQ(marked.data->actors[0].frames.size(), 3u) << "model 19788";
    EXPECT_EQ(marked.data->actors[0].node_base, 4u) << "after one zero matrix per room node";
    EXPECT_TRUE(raises_room_data([&] { (void)room_cinema(room, 8, entries); }, "Cinema"));

    const Cinema town = room_cinema(room, 0, entries);
    ASSERT_EQ(town.data->actors.size(), 2u) << "the placement without a model is not cast";
    EXPECT_EQ(town.data->actors[1].placement, platform::translation_matrix(5, 0, 5));
    EXPECT_EQ(town.data->actors[1].clip.duration, 3.0f);
    EXPECT_EQ(town.skin.size(), 4u + 2u + 5u);

    // The model is loaded before the clip's container is opened: with both
    // broken, the model's fault is the one raised.
    entries[20900] = test_support::single_member(Bytes(200, 0));
    entries[20901] = Bytes(16, 0);
    EXPECT_TRUE(raises_room_data([&] { (void)room_cinema(room, 0, entries); }, "load_actor"));
    // Both entries are read first: a missing clip entry fails before the model.
    entries.erase(20901);
    EXPECT_EQ(field_test::error_text([&] { (void)room_cinema(room, 0, entries); }),
              "Cannot open AFSLIST0.AFS in the selected data folder");
}

TEST(RoomCinema, CastPalette) {
    // A world that names palette entries 3 and 7 (bones 4 and 8).
    field::Room room;
    room.room_id = 17803;
    room.nodes.resize(9);
    field::Triangle t;
    t.v[0].bone = 4;
    t.v[1].bone = 8;
    t.v[2].bone = 0;
    room.world = {t, t};
    const Cinema cinema = room_cinema(room, 0);
    EXPECT_EQ(cinema.data->palette, (std::vector<std::uint64_t>{3, 7}));
    EXPECT_EQ(cinema.room.world[1].v[0].bone, 1);
    EXPECT_EQ(cinema.room.world[1].v[1].bone, 2);
    EXPECT_EQ(cinema.room.world[1].v[2].bone, 0);

    // The bound: 1024 used entries pass, 1025 raise (room 17823 allows large
    // palettes while loading).
    for (const std::uint16_t used : {1024, 1025}) {
        field::Room large;
        large.room_id = 17823;
        large.nodes.resize(1100);
        for (std::uint16_t b = 1; b <= used; b += 3) {
            field::Triangle tri;
            tri.v = {field::Vertex{}, field::Vertex{}, field::Vertex{}};
            tri.v[0].bone = b;
            tri.v[1].bone = static_cast<std::uint16_t>(std::min<int>(b + 1, used));
            tri.v[2].bone = static_cast<std::uint16_t>(std::min<int>(b + 2, used));
            large.world.push_back(tri);
        }
        const std::string error = field_test::error_text([&] { (void)room_cinema(large, 0); });
        EXPECT_EQ(error, used == 1024 ? "" : "Cast palette 1025");
    }
    // A bone past the palette.
    room.world[0].v[0].bone = 100;
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { (void)room_cinema(room, 0); },
                                                        "invalid vector subscript"));
}

TEST(RoomCinema, TestDiscTownBuilds) {
    test_support::TempDir dir;
    test_support::write_test_disc(dir.path());
    const std::filesystem::path archive = dir / "AFSLIST0.AFS";
    const field::Room town = field::load_room(archive, {}, {17515, 1}, false, 0, 0, 0, false);
    const Cinema figures(archive, {}, town, 0);
    ASSERT_EQ(figures.data->actors.size(), 2u) << "the walker and the town's one person";
    EXPECT_EQ(figures.data->actors[1].placement.m[3], (std::array<float, 4>{5, 0, 5, 1}));
    EXPECT_EQ(figures.data->actors[1].clip.duration, 2.0f);
    const Cinema at_marker(archive, {}, town, 3);
    EXPECT_EQ(at_marker.room.room_id, 3u + 262144u);
    EXPECT_EQ(at_marker.data->actors.at(0).placement.m[3], (std::array<float, 4>{2, 0, 3, 1}));
}

// A Cinema of one figure: a root and a child tracked by clip track 0, which
// moves x from 0 to 4 over one second.
Cinema figure(std::uint32_t room_id, std::int32_t variant) {
    Cinema cinema;
    cinema.room.room_id = room_id;
    cinema.room.variant = variant;
    field::Clip clip;
    clip.duration = 1;
    clip.tracks = {{field::Key{0, {0, 0, 0, 1}, {0, 0, 0}}, field::Key{1, {0, 0, 0, 1}, {4, 0, 0}}}};
    cinema.room.room_clips[1] = clip;
    field::Actor& actor = cinema.data->actors.emplace_back();
    field::ActorFrame root;
    root.rest = platform::identity_matrix();
    field::ActorFrame child = root;
    child.parent = 0;
    child.track = 0;
    actor.frames = {root, child};
    cinema.skin.resize(2);
    return cinema;
}

float child_x(const std::vector<Matrix4>& out) {
    return out.at(1).m[3][0];
}

TEST(TownPose, LoopsWithThePhaseOrPlaysOnce) {
    std::vector<Matrix4> out;
    Cinema walking = figure(17611, 940);
    walking.town_pose({10, 0, 0}, 0, 1, 2.25f, 0.5f, out);
    EXPECT_EQ(out[0], platform::translation_matrix(10, 0, 0));
    EXPECT_FLOAT_EQ(child_x(out), 11.0f) << "a quarter of the loop";
    walking.town_pose({10, 0, 0}, 0, 1, -0.25f, 0.5f, out);
    EXPECT_FLOAT_EQ(child_x(out), 10.0f) << "minus a quarter shows the first key";

    const struct {
        std::uint32_t room;
        std::int32_t variant;
        bool once;
    } cases[] = {{17611, 940, false}, {17611, 941, true},   {17611, 945, true}, {17611, 1186, false},
                 {17775, 1307, true}, {17776, 1307, false}, {18855, -1, true},  {17607, 523, true},
                 {17607, 545, false}, {17535, 444, true},   {17701, 700, false}};
    for (const auto& c : cases) {
        Cinema cinema = figure(c.room, c.variant);
        // Played once: time 0 first, then the time played so far, held at the
        // end. Looping: the phase alone (0.5 of the loop).
        cinema.town_pose({}, 0, 1, 0.5f, 0.75f, out);
        EXPECT_FLOAT_EQ(child_x(out), c.once ? 0.0f : 2.0f) << c.room << " " << c.variant;
        cinema.town_pose({}, 0, 1, 0.5f, 0.75f, out);
        EXPECT_FLOAT_EQ(child_x(out), c.once ? 3.0f : 2.0f);
        cinema.town_pose({}, 0, 1, 0.5f, 0.75f, out);
        EXPECT_FLOAT_EQ(child_x(out), c.once ? 4.0f : 2.0f);
    }
}

TEST(TownPose, ClipIndexFurtherActorsAndCastPalette) {
    std::vector<Matrix4> out;
    Cinema cinema = figure(17611, 940);
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] {
            cinema.town_pose({1, 2, 3}, 0, 3, 0, 0, out);
        },
        "invalid array<T, N> subscript"));
    EXPECT_EQ(cinema.data->actors[0].placement, platform::translation_matrix(1, 2, 3))
        << "placed before the check";
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { cinema.town_pose({}, 0, -2, 0, 0, out); },
                                                        "invalid array<T, N> subscript"));
    // -1 on a never-posed Cinema keeps the actor's own clip (none here).
    cinema.town_pose({}, 0, -1, 0.5f, 0, out);
    EXPECT_FLOAT_EQ(child_x(out), 0.0f);

    // A further figure loops its own clip on the time since the first call.
    Cinema town = figure(17611, 940);
    field::Actor person = town.data->actors[0];
    person.node_base = 2;
    person.placement = platform::identity_matrix();
    person.clip = town.room.room_clips[1];
    town.data->actors.push_back(person);
    town.skin.resize(4);
    town.town_pose({}, 0, 1, 0, 1.25f, out);
    EXPECT_FLOAT_EQ(out.at(3).m[3][0], 1.0f) << "1.25 s into a 1 s loop";

    // The cast palette (0, 3, 7) packs those entries to the front.
    Cinema packed = figure(17611, 940);
    packed.skin.resize(8);
    packed.data->palette = {0, 3, 7};
    out.assign(8, Matrix4{});
    out[3].m[0][0] = 3;
    out[7].m[0][0] = 7;
    packed.data->actors[0].node_base = 3;
    packed.data->actors[0].frames.resize(1);
    packed.town_pose({2, 0, 0}, 0, 1, 0, 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], platform::translation_matrix(2, 0, 0)) << "entry 3, the figure's root";
    EXPECT_EQ(out[2].m[0][0], 7.0f);
}

TEST(StageActor, PoseClipsAreReadOncePerSwap) {
    Cinema cinema = figure(100, -1);
    cinema.data->actors[0].placement = platform::identity_matrix();
    field::detail::EntryReader entries{{}, {}, {}};
    // The file's own number with bit 15 set still names pose 5970.
    entries.kept[5970 + 14918] = test_support::clip_file(
        5970 + 0x8000, test_support::animation_chunk(test_support::simple_tracks(1, 2), 2));
    std::vector<Matrix4> out;
    cinema.stageActor(entries, 5970, 0.5f, out);
    EXPECT_EQ(cinema.data->pose_clip, 5970);
    EXPECT_EQ(out.size(), 2u);
    const Matrix4 at_start = out[1];
    entries.kept.clear();  // a second read would fail: no entry, no archive
    cinema.stageActor(entries, 5970, 0.5f, out);
    EXPECT_NE(out[1], at_start) << "sampled at the first call's dt";
    EXPECT_FLOAT_EQ(cinema.data->pose_time, 1.0f);

    const field::Clip before = cinema.data->actors[0].clip;
    EXPECT_TRUE(raises_room_data([&] { cinema.stageActor(entries, 5967, 0, out); }, "stageActor"));
    entries.kept[5971 + 14918] =
        test_support::clip_file(5972, test_support::animation_chunk(test_support::simple_tracks(1, 3), 3));
    EXPECT_TRUE(raises_room_data([&] { cinema.stageActor(entries, 5971, 0, out); }, "stageActor"));
    EXPECT_EQ(cinema.data->actors[0].clip, before);
    EXPECT_EQ(cinema.data->pose_clip, 5970);
}

// Face entries for nodes 6 to 25: translations of (value, 0.25, 0) on the
// even ones, quarter turns about z on the odd ones; a 21st entry unread.
std::vector<test_support::FaceEntry> face_block(float value) {
    std::vector<test_support::FaceEntry> entries;
    const float s = std::sqrt(0.5f);
    for (std::uint16_t i = 0; i < 21; ++i) {
        test_support::FaceEntry e;
        e.node_id = static_cast<std::uint16_t>(i + 6);
        if (i % 2 == 0) {
            e.values = {value, 0.25f, 0, 0};
        } else {
            e.kind = 0;
            e.values = {0, 0, s, s};
        }
        entries.push_back(e);
    }
    return entries;
}

TEST(Expression, BlendsTowardsTheFaceAndScalesTheEyes) {
    Cinema cinema = figure(100, -1);
    field::Actor& actor = cinema.data->actors[0];
    field::ActorFrame eye;
    eye.node_id = 15;
    eye.eye_scale = {2, 3, 4};
    actor.frames.push_back(eye);
    std::vector<std::vector<test_support::FaceEntry>> blocks = {face_block(-0.5f), face_block(0.5f)};
    auto bad = face_block(0.5f);
    bad[5].node_id = 99;
    blocks.push_back(bad);
    field::detail::EntryReader entries{{}, {}, {{18412, test_support::face_animation_entry(blocks)}}};

    cinema.expression(entries, 0, 1.0f);
    EXPECT_EQ(actor.face_id, 0);
    cinema.expression(entries, 4900, 0.1f);
    EXPECT_EQ(actor.face_id, 4900);
    EXPECT_FLOAT_EQ(actor.face_blend, 0.375f);
    // Node 16 (entry 10) halfway: -0.5 x 0.375.
    EXPECT_FLOAT_EQ(actor.poses[10].translation[0], -0.1875f);
    cinema.expression(entries, 4900, 0.1667f);
    EXPECT_FLOAT_EQ(actor.face_blend, 1.0f);
    cinema.expression(entries, 0, 1.0f);
    EXPECT_FLOAT_EQ(actor.face_blend, 1.0f);
    // Node 15 (entry 9) is a rotation; node 14 (entry 8) a moved-back eye:
    // scaled only by frames with its own node id (none), while the frame of
    // node 15 has no translation entry. Check an even eye node with a frame.
    actor.frames.back().node_id = 14;
    cinema.expression(entries, 4901, 1.0f);  // value +0.5: not scaled
    EXPECT_FLOAT_EQ(actor.poses[8].translation[0], 0.5f);
    cinema.expression(entries, 4900, 1.0f);  // value -0.5: scaled by (2, 3, 4)
    EXPECT_FLOAT_EQ(actor.poses[8].translation[0], -1.0f);
    EXPECT_FLOAT_EQ(actor.poses[8].translation[1], 0.75f);
    EXPECT_FLOAT_EQ(actor.poses[6].translation[0], -0.5f) << "node 12 has no scaled frame";
    EXPECT_NEAR(actor.poses[9].rotation[2], std::sqrt(0.5f), 1e-4f);

    // A failed read keeps the face as it was: its sets are not half rewritten.
    const auto poses = actor.poses;
    EXPECT_TRUE(raises_room_data([&] { cinema.expression(entries, 4902, 0.1f); }, "face_targets"));
    EXPECT_EQ(actor.poses, poses);
    EXPECT_EQ(actor.face_id, 4900);
    cinema.expression(entries, 4900, 0.1f);
    EXPECT_EQ(actor.poses, poses) << "blending on to the same target";
    EXPECT_TRUE(raises_room_data([&] { cinema.expression(entries, 4918, 0.1f); }, "expression"));
}

}  // namespace
