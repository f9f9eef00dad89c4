/*
 * Checks how field::Cinema is built from numbered archive entries, for both story scenes and
 * staged shots. Scene tests fill a SceneFixture with member records and entries, build it by
 * cinema number, then check the room, actors, effects, lights and printed summary. Failure cases
 * expect a room-data error naming the function that rejects the input. Staged-shot tests use
 * ShotFixture, which passes an explicit placement index and clip, and they print nothing. The last
 * test builds the same kinds of cinema from a test disc archive written to a temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "field/cinema.hpp"
#include "field/cinema/scene.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "scene_fixture.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"
#include "support/picture_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using field::Cinema;
using field_test::Bytes;
using field_test::quiet;
using field_test::raises_room_data;
using field_test::row_of;
using field_test::SceneFixture;
using field_test::three_key_tracks;
using test_support::SceneMember;

using Entries = std::map<std::int64_t, Bytes>;

// Entry numbers that hold a character's model file and clip file. The character and clip tables in
// entry 2 point at them through set_character_entry and set_clip_entry.
constexpr std::uint16_t model_entry = 31000;
constexpr std::uint16_t actor_clip_entry = 32000;

// Builds the cinema only for what it prints. quiet captures the printed text into the string, and
// the Cinema itself is discarded.
std::string build_output(const SceneFixture& fixture, int cinema_number) {
    std::string text;
    quiet([&] { return fixture.build(cinema_number); }, &text);
    return text;
}

// The scene table must be strictly ascending and skip scene 30. Each adx is scene + 73, plus one
// for scenes 12 to 30. For example, scene 11 gives 84 and scene 12 gives 86. Scenes 37 to 40 have
// fixed values instead.
TEST(SceneTable, AdxNumbersFollowTheRule) {
    std::int32_t previous = -1;
    for (const field::detail::SceneRow& row : field::detail::scene_rows) {
        EXPECT_GT(row.scene, previous);
        EXPECT_NE(row.scene, 30);
        previous = row.scene;
        // The general rule is computed first. For scene 20 it gives 20 + 73 + 1 = 94.
        std::uint32_t adx =
            static_cast<std::uint32_t>(row.scene) + 73 + (row.scene >= 12 && row.scene <= 30 ? 1 : 0);
        // These overrides replace the general rule, so scene 37 expects 103 rather than 110.
        if (row.scene == 40) adx = 112;
        if (row.scene == 39) adx = 111;
        if (row.scene == 38) adx = 110;
        if (row.scene == 37) adx = 103;
        EXPECT_EQ(row.adx, adx) << "scene " << row.scene;
    }
}

// From cinema 13 on, the cinema number and scene number differ (13→8, 17→11, 56→40). Each case
// also pins the scene row's container entry.
TEST(SceneConstruction, CinemaNumbersMapToScenes) {
    SceneFixture fixture;
    const struct {
        int cinema;
        std::int32_t scene;
        std::uint32_t container;
    } cases[] = {{0, 0, 17311},   {7, 7, 17332},   {13, 8, 17343},  {14, 9, 17344},
                 {15, 10, 17345}, {17, 11, 17334}, {26, 19, 17346}, {27, 20, 17296},
                 {32, 22, 17290}, {38, 24, 17288}, {43, 27, 17304}, {56, 40, 17347}};
    for (const auto& c : cases) {
        EXPECT_EQ(row_of(c.scene).container, c.container);
        std::string line;
        const Cinema cinema = quiet([&] { return fixture.build(c.cinema); }, &line);
        // Room ids are 131072 plus the scene, so scene 8 gives 131080.
        EXPECT_EQ(cinema.room.room_id, 131072u + static_cast<std::uint32_t>(c.scene)) << c.cinema;
        // The voice is 16976 plus the row's adx. Scene 0 has adx 73, so its voice is 17049.
        EXPECT_EQ(cinema.voice, 16976 + static_cast<std::int32_t>(row_of(c.scene).adx));
        // The fixture's defaults give 100 frames, no captions and one matrix, which belongs to the
        // set.
        EXPECT_EQ(line, "Scene " + std::to_string(c.scene) + " frames 100 cues 0 matrices 1\n");
        EXPECT_EQ(cinema.frame_count, 100);
        // Story scenes carry no pose clip, so the value is -1.
        EXPECT_EQ(cinema.data->pose_clip, -1);
        // The set: one triangle on bone 1, the scene's own palette entry.
        ASSERT_EQ(cinema.room.world.size(), 1u);
        EXPECT_EQ(cinema.room.world[0].v[2].bone, 1);
        EXPECT_EQ(cinema.skin.size(), 1u);
    }
    // Cinema numbers outside the mapped range, including negatives, are rejected by the Cinema
    // constructor.
    for (const int bad : {57, -1, 1006, 1043}) {
        EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(bad); }, "Cinema")) << bad;
    }
}

TEST(SceneConstruction, MemberAndSoundChecks) {
    SceneFixture fixture;
    // A nonzero adx_second in the scene member is enough to reject the scene.
    fixture.member.adx_second = 1;
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "Cinema"));

    SceneFixture other;
    // Scene 0's container entry is replaced by one whose only member claims scene 1. That member
    // mismatch must be rejected.
    Entries entries = other.scene_entries(0);
    SceneMember wrong;
    wrong.scene = 1;
    entries[17311] = test_support::scene_container({wrong});
    EXPECT_TRUE(raises_room_data(
        [&] {
            // Built directly with index -1 and clip 0, the same arguments ShotFixture passes for a
            // default shot.
            Cinema c(field::detail::EntryReader{{}, {}, entries}, 0, -1, 0);
        },
        "Cinema"));

    // Sound records: record 0 is the track, the rest music cues copied whole.
    SceneFixture music;
    // Each cue has six fields, and the cue checked below must come back field for field.
    music.member.music = {{5, 10, 0, 100, 50, 30}, {6, 20, 7, 1, 2, 3}};
    Cinema cinema = quiet([&] { return music.build(0); });
    ASSERT_EQ(cinema.music.size(), 2u);
    EXPECT_EQ(cinema.music[1], (field::MusicCue{6, 20, 7, 1, 2, 3}));
    // A sound count of 0 or 1 leaves no music cues, even with cue records present.
    for (const std::uint16_t count : {0, 1}) {
        music.member.sound_count = count;
        EXPECT_TRUE(quiet([&] { return music.build(0); }).music.empty()) << count;
    }
}

// The camera translation becomes the placement matrix, and the integer fov comes back as a float.
TEST(SceneConstruction, CameraBlockAndClipById) {
    SceneFixture fixture;
    fixture.member.camera_translation = {1, 2, 3};
    fixture.member.near = 0.25f;
    fixture.member.fov = 50;
    // Clip 10813 is filed under 10816.
    fixture.member.camera_clip = 10813;
    // The clip table entry for 10816 points at entry 30001. The file there must still carry the
    // asked-for id 10813.
    test_support::set_clip_entry(fixture.entry2, 10816, 30001);
    fixture.entries[30001] =
        test_support::clip_file(10813, test_support::animation_chunk(three_key_tracks(2, 3), 3));
    const Cinema cinema = quiet([&] { return fixture.build(0); });
    EXPECT_EQ(cinema.data->placement, platform::translation_matrix(1, 2, 3));
    EXPECT_EQ(cinema.near, 0.25f);
    EXPECT_EQ(cinema.room.fov, 50.0f);
    EXPECT_EQ(cinema.data->camera_clip.tracks.size(), 2u);

    // The file must carry the id asked for.
    fixture.entries[30001] =
        test_support::clip_file(10816, test_support::animation_chunk(three_key_tracks(2, 3), 3));
    // The same entry with the id it is filed under, 10816, is rejected because the id inside the
    // file must match the clip asked for.
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "clip_by_id"));

    // Clips 10814 to 10816 are filed one place down.
    fixture.member.camera_clip = 10815;
    test_support::set_clip_entry(fixture.entry2, 10814, 30002);
    fixture.entries[30002] =
        test_support::clip_file(10815, test_support::animation_chunk(three_key_tracks(3, 3), 3));
    EXPECT_EQ(quiet([&] { return fixture.build(0); }).data->camera_clip.tracks.size(), 3u);
}

// Cinema 50 borrows a texture dictionary from entry 19413, so the room ends up with two textures.
TEST(SceneConstruction, Scene34BorrowsTexturesBeforeItsSet) {
    SceneFixture fixture;
    fixture.entries[19413] =
        test_support::single_member(test_support::model_file(field_test::dictionary_chunk({"lent"}), {}));
    const Cinema cinema = quiet([&] { return fixture.build(50); });
    ASSERT_EQ(cinema.room.textures.size(), 2u);
    ASSERT_EQ(cinema.room.world.size(), 1u);
    // The lent dictionary is added first, so the set's own texture is at index 1 and its triangle
    // must refer to that.
    EXPECT_EQ(cinema.room.world[0].texture, 1u) << "the set's own texture comes after the lent one";

    // The lent section must hold exactly one dictionary.
    Bytes two = field_test::dictionary_chunk({"lent"});
    // Two copies of the dictionary chunk are placed back to back to make a section with two
    // dictionaries.
    const Bytes one = two;
    two.insert(two.end(), one.begin(), one.end());
    fixture.entries[19413] = test_support::single_member(test_support::model_file(two, {}));
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(50); }, "Cinema"));
}

TEST(SceneConstruction, Effects) {
    SceneFixture fixture;
    // With 200 frames, an end of 200 is allowed and 201 is not.
    fixture.member.frames = 200;
    // Fade 3 supplies the colours for kind-3 effects. The gradients supply kinds 31 and 50, each
    // with an additive flag (7 and 0).
    test_support::set_fade(fixture.entry2, 3, {8, 1, 2, 3});
    test_support::set_gradient(fixture.entry2, 31, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                               7);
    test_support::set_gradient(fixture.entry2, 50, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 77}, 0);
    // Records are first, end, kind. Six records go in and five come out, because kind -1 is
    // dropped.
    fixture.member.effects = {{10, 20, 3}, {0, 5, -1}, {5, 6, 20}, {5, 7, 22}, {1, 200, 31}, {0, 0, 50}};
    Cinema cinema = quiet([&] { return fixture.build(0); });
    ASSERT_EQ(cinema.effects.size(), 5u) << "the negative kind is skipped";
    // The four fade colours fill the start of the 16-byte array, and the rest stay zero.
    EXPECT_EQ(cinema.effects[0].colors, (std::array<std::uint8_t, 16>{8, 1, 2, 3}));
    EXPECT_EQ(cinema.effects[0].first, 10);
    EXPECT_EQ(cinema.effects[0].end, 20);
    // Kind 20 has no colour source here, so its colours stay all zero.
    EXPECT_EQ(cinema.effects[1].colors, (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(cinema.effects[2].kind, 22);
    EXPECT_EQ(cinema.effects[3].colors[15], 16);
    // A stored additive value of 7 comes back as 1, and 0 stays 0.
    EXPECT_EQ(cinema.effects[3].additive, 1u);
    EXPECT_EQ(cinema.effects[4].colors[15], 77);
    EXPECT_EQ(cinema.effects[4].additive, 0u);

    // Scene 12's kind-9 fade stored without its end; the same record in scene
    // 11 is out of order.
    fixture.member.effects = {{100, 0, 9}};
    // Cinema 18 (scene 12) turns a record with first 100 and end 0 into one that ends at 101.
    // Cinema 17 (scene 11) rejects the same record.
    cinema = quiet([&] { return fixture.build(18); });
    ASSERT_EQ(cinema.effects.size(), 1u);
    EXPECT_EQ(cinema.effects[0].end, 101);
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(17); }, "Cinema"));

    // Each of these is rejected: kind 25, an end of 201 past the 200 frames, and a first frame of
    // 6 after an end of 5.
    for (const test_support::EffectRecord bad :
         {test_support::EffectRecord{0, 5, 25}, test_support::EffectRecord{0, 201, 3},
          test_support::EffectRecord{6, 5, 21}}) {
        fixture.member.effects = {bad};
        EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "Cinema")) << bad.kind;
    }
}

TEST(SceneConstruction, Lights) {
    // sqrt(0.5) gives the quaternion (0, s, 0, s), a quarter turn about y.
    const float s = std::sqrt(0.5f);
    SceneFixture fixture;
    test_support::LightRecord ambient{0, -1, {255, 51, 0}};
    test_support::LightRecord first{1, -1, {0, 0, 255}, {0, 0, 0, 2}};  // normalised to no turn
    test_support::LightRecord second{1, -1, {1, 2, 3}, {0, s, 0, s}};   // a quarter turn about y
    // The fourth record is never read, because only the first three lights matter to what these
    // checks expect.
    test_support::LightRecord never_read{7, 7};
    fixture.member.lights = {ambient, first, second, never_read};
    const Cinema cinema = quiet([&] { return fixture.build(0); });
    // Colour bytes are divided by 255, so 255, 51, 0 becomes 1, 0.2, 0.
    EXPECT_EQ(cinema.room.lights[0].color, (std::array<float, 3>{1, 0.2f, 0}));
    EXPECT_EQ(cinema.room.lights[1].color, (std::array<float, 3>{0, 0, 1}));
    const auto& d = cinema.data->light_directions;
    // The ambient light has no direction, so its entry is all zeros.
    EXPECT_EQ(d[0], (std::array<float, 3>{0, 0, 0}));
    // The unturned light points down -z. The quarter turn about y moves that direction to -x, with
    // z near zero.
    EXPECT_NEAR(d[1][2], -1.0f, 1e-6f);
    EXPECT_NEAR(d[2][0], -1.0f, 1e-6f);
    EXPECT_NEAR(d[2][2], 0.0f, 1e-6f);

    // A light count of 0 or 5 does not fit the records and is rejected.
    for (const std::uint16_t count : {0, 5}) {
        fixture.member.light_count = count;
        EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "Cinema")) << count;
    }
    // Resetting the count lets it follow the records again, so the next failure comes from the
    // second ambient light alone.
    fixture.member.light_count.reset();
    fixture.member.lights = {ambient, test_support::LightRecord{0}};
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "Cinema"));

    // Scene 38's third light is a marker that switches it off.
    fixture.member.lights = {ambient, first, test_support::LightRecord{2, 497, {9, 9, 9}, {0, 0, 0, 0}, 20}};
    const Cinema dark = quiet([&] { return fixture.build(54); });
    EXPECT_EQ(dark.room.lights[2].color, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "Cinema")) << "elsewhere it is wrong";
}

TEST(SceneConstruction, SceneLineCountsCaptionsAndMatrices) {
    SceneFixture fixture;
    // Caption records are id, first, end. The third one, with first 30 and end 20, is kept
    // unchecked.
    fixture.member.captions = {{1, 0, 10}, {2, 10, 20}, {3, 30, 20}};
    fixture.member.actors = {{5}};
    test_support::set_character_entry(fixture.entry2, 5, model_entry);
    // A 39-frame actor model plus the set's one matrix gives the 40 matrices printed below.
    fixture.entries[model_entry] = test_support::actor_model(39, 5, false);
    std::string line;
    const Cinema cinema = quiet([&] { return fixture.build(0); }, &line);
    EXPECT_EQ(line, "Scene 0 frames 100 cues 3 matrices 40\n");
    ASSERT_EQ(cinema.cues.size(), 3u);
    EXPECT_EQ(cinema.cues[2].first, 30) << "captions are not checked here";
    ASSERT_EQ(cinema.data->actors.size(), 1u);
    // The actor's node base is 1, because the set's matrix comes first.
    EXPECT_EQ(cinema.data->actors[0].node_base, 1u);
    EXPECT_TRUE(cinema.data->actors[0].clip.tracks.empty()) << "clip id -1: no clip";
}

// A pose actor of kind 10080 (textures 289, clump 290, opacity tracks 291):
// frames node 1 (the root) and node 2 under it; one atomic on frame 1.
Entries pose_actor_entries(const std::vector<test_support::AlphaEntry>& entries,
                           const std::vector<std::pair<std::uint16_t, std::uint16_t>>& keys) {
    // The root frame's hanim extension lists nodes 1 and 2. The child frame, with parent 0, is
    // node 2.
    test_support::ClumpFrame root;
    root.extension = {test_support::hanim_plg(1, {{1, 0}, {2, 1}})};
    test_support::ClumpFrame child;
    child.parent = 0;
    child.extension = {test_support::hanim_plg(2)};
    const Bytes geometry = test_support::native_geometry_chunk({{0, field_test::triangle_packet(0)}},
                                                               field_test::textured_materials({"skin"}));
    // One atomic binds geometry 0 to frame 1, so its triangle draws with the child's matrix.
    const Bytes clump = test_support::clump_chunk(test_support::frame_list_chunk({root, child}), {geometry},
                                                  {test_support::atomic_chunk(1, 0)});
    // These are the three entry numbers this actor kind reads: textures, clump and opacity tracks.
    return {{289, field_test::dictionary_chunk({"skin"})},
            {290, clump},
            {291, test_support::alpha_track_file(entries, keys)}};
}

// Keys are frame and alpha byte. A frame going backwards (5 then 4) or an alpha of 256 is
// rejected. An empty list with count 0 is accepted.
TEST(SceneActors, PoseActorOpacityTracks) {
    const struct {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;
        std::uint16_t count;
        bool accepted;
    } cases[] = {{{{0, 0}, {0, 255}, {5, 51}}, 3, true},
                 {{{5, 10}, {4, 10}}, 2, false},
                 {{{0, 256}}, 1, false},
                 {{}, 0, true}};
    for (const auto& c : cases) {
        SceneFixture fixture;
        fixture.member.actors = {{10080}};
        // Node 2 has no entry: the walk goes up to node 1. A second entry for
        // node 1 is never used.
        for (const auto& [n, bytes] : pose_actor_entries({{1, 0, c.count}, {1, 0, 1}}, c.keys))
            fixture.entries[n] = bytes;
        if (!c.accepted) {
            EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "alpha_tracks")) << c.count;
            continue;
        }
        const Cinema cinema = quiet([&] { return fixture.build(0); });
        ASSERT_EQ(cinema.data->alpha_tracks.size(), 1u);
        const field::AlphaTrack& track = cinema.data->alpha_tracks[0];
        // The atomic sits on frame 1 and the node base is 1, giving index 2.
        EXPECT_EQ(track.index, 2u) << "the atomic's frame + node base";
        ASSERT_EQ(track.keys.size(), c.count);
        if (c.count == 3) {
            // Alpha bytes are divided by 255, so 255 gives 1.0 and 51 gives 0.2.
            EXPECT_EQ(track.keys[1].alpha, 1.0f);
            EXPECT_EQ(track.keys[2].frame, 5u);
            EXPECT_FLOAT_EQ(track.keys[2].alpha, 0.2f);
        }
        // The actor record gives no position, so the placement stays the identity.
        EXPECT_EQ(cinema.data->actors[0].placement, platform::identity_matrix());
    }
}

// The actors whose files fixed tables name: the clump actors of the kind
// table, the pose actors and kinds 10051 and 10052.
TEST(SceneActors, FixedModelActorsByKind) {
    // Kind, then the entries of its textures, clump and clip (0: none).
    const struct {
        std::uint16_t kind;
        // The entries where each kind's textures, clump and optional clip are stored. For these
        // kinds, the entry numbers do not come from entry 2's tables.
        std::int64_t textures, clump, clip;
    } cases[] = {{10056, 206, 207, 208}, {10071, 256, 257, 258}, {10074, 268, 269, 270},
                 {10077, 280, 281, 0},   {10079, 286, 287, 0},   {10088, 319, 320, 321},
                 {10051, 190, 189, 191}, {10052, 193, 194, 0}};
    // The pose model's texture and clump chunks are reused for every kind, with no opacity tracks.
    const Entries model = pose_actor_entries({}, {});
    for (const auto& c : cases) {
        SceneFixture fixture;
        // The actor record is kind, clip 0, position (1, 0, 0). The position must appear as the
        // placement translation.
        fixture.member.actors = {{c.kind, 0, {1, 0, 0}}};
        fixture.entries[c.textures] = model.at(289);
        fixture.entries[c.clump] = model.at(290);
        // The clip entry holds a bare animation chunk, not a clip_file wrapper.
        if (c.clip != 0) fixture.entries[c.clip] = test_support::animation_chunk(three_key_tracks(2, 1), 1);
        const Cinema cinema = quiet([&] { return fixture.build(0); });
        ASSERT_EQ(cinema.data->actors.size(), 1u) << c.kind;
        EXPECT_EQ(cinema.data->actors[0].placement, platform::translation_matrix(1, 0, 0)) << c.kind;
        EXPECT_EQ(cinema.data->actors[0].clip.tracks.size(), c.clip != 0 ? 2u : 0u) << c.kind;
        EXPECT_EQ(cinema.data->actors[0].frames.size(), 2u) << c.kind;

        // The clump entry must hold exactly one Clump.
        Bytes two = model.at(290);
        two.insert(two.end(), model.at(290).begin(), model.at(290).end());
        fixture.entries[c.clump] = two;
        EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "scene_actor")) << c.kind;
    }
}

TEST(SceneActors, Overlays) {
    test_support::IndexedImage picture;
    // The picture is 2 by 3. The accepted timeline's fourth and fifth fields are 2 and 3 as well.
    picture.width = 2;
    picture.height = 3;
    const struct {
        test_support::OverlayTimeline timeline;
        bool accepted;
    } cases[] = {{{2, 40, 50, 2, 3, {{0, 10}, {5, 200}}}, true},
                 {{2, 40, 50, 2, 3, {}}, false},
                 {{2, 40, 50, 2, 3, {{0, 10}, {0, 20}}}, false},
                 {{3, 40, 50, 2, 3, {{0, 10}}}, false},
                 {{2, 40, 50, 3, 3, {{0, 10}}}, false}};
    for (const auto& c : cases) {
        SceneFixture fixture;
        fixture.member.actors = {{40029}};
        // This actor kind reads its timeline from entry 113 and its picture from entry 114.
        fixture.entries[113] = c.timeline.bytes();
        fixture.entries[114] = picture.bytes();
        if (!c.accepted) {
            EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "overlay"));
            continue;
        }
        const Cinema cinema = quiet([&] { return fixture.build(0); });
        // An overlay adds no actor; it goes to the overlays list instead.
        EXPECT_TRUE(cinema.data->actors.empty());
        ASSERT_EQ(cinema.overlays.size(), 1u);
        EXPECT_EQ(cinema.overlays[0].x, 40);
        EXPECT_EQ(cinema.overlays[0].picture.height, 3u);
        EXPECT_EQ(cinema.overlays[0].keys, (std::vector<field::OverlayKey>{{0, 10}, {5, 200}}));
    }

    // The header is read before the picture: a header past the end of the
    // timeline is a short read even when the picture cannot be read at all.
    SceneFixture fixture;
    fixture.member.actors = {{40029}};
    Bytes timeline = cases[0].timeline.bytes();
    const std::uint32_t past_end = static_cast<std::uint32_t>(timeline.size());
    // The 4-byte value at offset 12 of the timeline is set to the timeline's own length. No
    // picture entry is set, so if the picture were read first the failure would differ.
    std::memcpy(timeline.data() + 12, &past_end, 4);
    fixture.entries[113] = timeline;
    // The expected short read is 4 bytes at past_end + 4, against the timeline's size.
    EXPECT_TRUE(field_test::raises_slice([&] { (void)fixture.build(0); }, past_end + 4, 4, timeline.size()));
}

TEST(SceneActors, Characters) {
    SceneFixture fixture;
    // The actor record is kind 21107, clip 7, placed at (1, 0, 0). Both the model and the clip are
    // found through entry 2's tables.
    fixture.member.actors = {{21107, 7, {1, 0, 0}}};
    test_support::set_character_entry(fixture.entry2, 21107, model_entry);
    test_support::set_clip_entry(fixture.entry2, 7, actor_clip_entry);
    fixture.entries[actor_clip_entry] =
        test_support::clip_file(7, test_support::animation_chunk(three_key_tracks(3, 1)));
    // A model file of kind 1147 is accepted for this actor, while one of kind 21107 is rejected
    // below.
    fixture.entries[model_entry] = test_support::actor_model(3, 1147);
    const Cinema cinema = quiet([&] { return fixture.build(0); });
    ASSERT_EQ(cinema.data->actors.size(), 1u);
    EXPECT_EQ(cinema.data->actors[0].clip.tracks.size(), 3u);
    EXPECT_EQ(cinema.data->actors[0].placement, platform::translation_matrix(1, 0, 0));
    // The world holds the set's triangle and the actor's triangle.
    EXPECT_EQ(cinema.room.world.size(), 2u) << "the set and the actor's triangle";

    fixture.entries[model_entry] = test_support::actor_model(3, 21107);
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(0); }, "character"));

    // Kind 449 without a texture section: frames only, and no atomics allowed.
    SceneFixture frames_only;
    frames_only.member.actors = {{449}};
    test_support::set_character_entry(frames_only.entry2, 449, model_entry);
    test_support::ModelFile bare;
    bare.kind = 449;
    // A clump with two empty frames, no geometry and no atomics.
    bare.clump = test_support::clump_chunk(test_support::frame_list_chunk({{}, {}}), {}, {});
    frames_only.entries[model_entry] = test_support::single_member(bare.bytes());
    const Cinema nodes = quiet([&] { return frames_only.build(0); });
    EXPECT_EQ(nodes.data->actors[0].frames.size(), 2u);
    // Two actor frames plus the set's entry make three skin entries.
    EXPECT_EQ(nodes.skin.size(), 3u);
    // The same kind with textures and an atomic loads normally and adds a triangle.
    frames_only.entries[model_entry] = test_support::actor_model(2, 449);  // textures and an atomic
    EXPECT_EQ(quiet([&] { return frames_only.build(0); }).room.world.size(), 2u)
        << "loaded as any other character";
}

TEST(SceneActors, FaceTracksOfTheFirstScenes) {
    // A speaking character of kind 1: 20 (or 19) face frames, nodes 6 up,
    // tracked by a clip as long as the scene.
    const auto fixture_with = [](std::uint32_t face_frames) {
        SceneFixture fixture;
        fixture.member.frames = 30;
        fixture.member.actors = {{1, 7}};
        test_support::set_character_entry(fixture.entry2, 1, model_entry);
        test_support::set_clip_entry(fixture.entry2, 7, actor_clip_entry);
        fixture.entries[actor_clip_entry] =
            test_support::clip_file(7, test_support::animation_chunk(three_key_tracks(face_frames, 1), 1));
        // The model has as many frames as the clip has tracks, and the face nodes start at 6.
        fixture.entries[model_entry] = test_support::actor_model(face_frames, 1, false, 6);
        return fixture;
    };
    // Cinema 2 prints a face-track line before the summary. Twenty frames plus the set's matrix
    // give 21 matrices.
    EXPECT_EQ(build_output(fixture_with(20), 2),
              "Face tracks 2 1 20\nScene 2 frames 30 cues 0 matrices 21\n");
    // Nineteen face frames are rejected in cinema 2 but accepted in cinema 4, which prints no face
    // line.
    EXPECT_TRUE(raises_room_data([&] { (void)fixture_with(19).build(2); }, "character"));
    EXPECT_EQ(build_output(fixture_with(19), 4), "Scene 4 frames 30 cues 0 matrices 20\n");
}

// The entries of a staged shot: entry 2 with the placements and clip table,
// both actors' models and the second actor's clip.
struct ShotFixture {
    test_support::Entry2Writer entry2;
    Entries entries;

    // Entry 2 is rewritten from the writer on every build, so changes made to entry2 between
    // builds take effect.
    Cinema build(int cinema_number, int index, int clip) {
        entries[2] = entry2.bytes();
        return Cinema(field::detail::EntryReader{{}, {}, entries}, cinema_number, index, clip);
    }
};

TEST(StagedShots, PlacementRoomAndClip) {
    const struct {
        int cinema, index, clip;
        std::uint32_t placement;
        std::int64_t clip_entry;
        std::uint32_t clip_number;
        std::uint32_t first, second;
        std::uint32_t room;
        float dy;
    } cases[] = {{11, 5, 0, 5, 6024 + 14917, 6024, 19766, 19788, 196712, -0.02f},
                 {12, -1, 0, 16, 20786, 5865, 19762, 19786, 196608 + 9, -0.02f},
                 {9, -1, 0, 16, 5852 + 14921, 5852 + 0x8000, 19762, 19786, 196608 + 6, -0.02f},
                 {8, -1, 0, 22, 23797, 8948, 19764, 19822, 196608 + 5, 0.0f},
                 {46, 2, 40, 2, 33000, 40, 19772, 19796, 196624 + 32 + 43, -0.02f}};
    for (const auto& c : cases) {
        ShotFixture fixture;
        const float s = std::sqrt(0.5f);
        test_support::set_shot_placement(fixture.entry2, c.placement, {1, 2, 3}, {0, s, 0, s});
        // Clip 40 is filed in entry 33000. Only cinema 46, which passes clip 40, reads it.
        test_support::set_clip_entry(fixture.entry2, 40, 33000);
        fixture.entries[c.clip_entry] =
            test_support::clip_file(static_cast<std::uint16_t>(c.clip_number),
                                    test_support::animation_chunk(three_key_tracks(1, 2), 2));
        fixture.entries[c.first] = test_support::actor_model(2);
        fixture.entries[c.second] = test_support::actor_model(3);
        std::string printed = "unset";
        // printed starts as "unset", so an empty result shows that quiet really captured nothing.
        const Cinema cinema = quiet([&] { return fixture.build(c.cinema, c.index, c.clip); }, &printed);
        EXPECT_EQ(printed, "") << "staged shots print nothing";
        EXPECT_EQ(cinema.room.room_id, c.room) << c.cinema;
        EXPECT_EQ(cinema.room.fov, 39.597999572753906f);
        EXPECT_EQ(cinema.near, 0.2f);
        EXPECT_EQ(cinema.frame_count, 60);
        const platform::Matrix4& p = cinema.data->placement;
        // The translation (1, 2, 3) gets the y offset and 0.08 added to z. For cinema 11 that
        // gives 1, 1.98, 3.08, 1.
        EXPECT_EQ(p.m[3], (std::array<float, 4>{1, 2 + c.dy, 3 + 0.08f, 1})) << c.cinema;
        EXPECT_NEAR(p.m[0][2], -1.0f, 1e-6f);
        ASSERT_EQ(cinema.data->actors.size(), 2u);
        // The first actor's model has 2 frames, so the second actor starts at node 1 + 2 = 3.
        EXPECT_EQ(cinema.data->actors[1].node_base, 3u);
        // The set's entry plus 2 and 3 actor frames give six skin entries.
        EXPECT_EQ(cinema.skin.size(), 6u);
        EXPECT_EQ(cinema.data->actors[0].placement, platform::identity_matrix());
        EXPECT_TRUE(cinema.data->actors[0].clip.tracks.empty());
        EXPECT_EQ(cinema.data->actors[1].clip.tracks.size(), 1u);
    }
}

TEST(StagedShots, FrameCountAndChecks) {
    ShotFixture fixture;
    test_support::set_shot_placement(fixture.entry2, 16, {0, 0, 0}, {0, 0, 0, 2});
    fixture.entries[19762] = test_support::actor_model(1);
    fixture.entries[19786] = test_support::actor_model(1);
    // Clip durations give frame counts of 0.01→1, 2.0→60 and 0.05→2. These fit duration times 30
    // rounded up.
    for (const auto& [duration, frames] : {std::pair{0.01f, 1}, std::pair{2.0f, 60}, std::pair{0.05f, 2}}) {
        fixture.entries[5852 + 14921] = test_support::clip_file(
            5852, test_support::animation_chunk(three_key_tracks(1, duration), duration));
        const Cinema cinema = fixture.build(9, -1, 0);
        EXPECT_EQ(cinema.frame_count, frames) << duration;
        // The stored quaternion is used as it is: (0, 0, 0, 2) is no unit.
        EXPECT_EQ(cinema.data->placement.m[0][0], 1.0f);
    }
    // A clip file carrying id 5851 in the entry for 5852 is rejected by staged_shot.
    fixture.entries[5852 + 14921] =
        test_support::clip_file(5851, test_support::animation_chunk(three_key_tracks(1, 1)));
    EXPECT_TRUE(raises_room_data([&] { (void)fixture.build(9, -1, 0); }, "staged_shot"));
}

TEST(StagedShots, AnIndexBelowTheDefaultIsOutOfRange) {
    ShotFixture fixture;
    test_support::set_shot_placement(fixture.entry2, 0, {1, 2, 3}, {0, 0, 0, 1});
    test_support::set_shot_placement(fixture.entry2, 16, {4, 5, 6}, {0, 0, 0, 1});
    // The two records in front of the table hold plain floats a wrapped index
    // would read without complaint.
    for (std::uint64_t at = 522480 - 64; at < 522480; at += 4) fixture.entry2.f32(at, 7);
    fixture.entries[5852 + 14921] =
        test_support::clip_file(5852, test_support::animation_chunk(three_key_tracks(1, 1)));
    fixture.entries[19762] = test_support::actor_model(1);
    fixture.entries[19786] = test_support::actor_model(1);
    // The length the slice error reports: bytes from the table start to the end of entry 2.
    const std::uint64_t table_length = fixture.entry2.bytes().size() - 522480;

    // The default and the first record.
    EXPECT_EQ(fixture.build(9, -1, 0).data->placement.m[3],
              (std::array<float, 4>{4, 5 - 0.02f, 6 + 0.08f, 1}));
    EXPECT_EQ(fixture.build(9, 0, 0).data->placement.m[3],
              (std::array<float, 4>{1, 2 - 0.02f, 3 + 0.08f, 1}));

    // Below -1 the record offset, counted in 64 bits from the table's start,
    // lies as far out as one past the entry's end.
    const struct {
        int index;
        std::uint64_t offset;
    } out_of_range[] = {
        {-2, 0 - std::uint64_t{64}}, {INT32_MIN, 0 - (std::uint64_t{1} << 36)}, {1'000'000, 32'000'000}};
    for (const auto& c : out_of_range) {
        // Each index must fail as a 32-byte slice out of range, with the error naming cinema.cpp.
        EXPECT_TRUE(field_test::raises_slice([&] { (void)fixture.build(9, c.index, 0); }, c.offset, 32,
                                             table_length, "cinema.cpp"))
            << c.index;
    }
}

}  // namespace

namespace {

TEST(SceneConstruction, TestDiscScenesBuildFromTheArchive) {
    test_support::TempDir disc;
    test_support::write_test_disc(disc.path());
    // Both scenes and shots here are read through the archive file on the written test disc, not
    // through in-memory entries.
    const std::filesystem::path archive = disc / "AFSLIST0.AFS";
    std::string line;
    const Cinema scene = quiet([&] { return Cinema(archive, {}, 0, -1, 0); }, &line);
    // Scene 0 from the disc prints 60 frames, 2 cues and 21 matrices. Its voice follows the same
    // rule: 16976 plus scene 0's adx of 73.
    EXPECT_EQ(line, "Scene 0 frames 60 cues 2 matrices 21\n");
    EXPECT_EQ(scene.voice, 16976 + 73);
    EXPECT_EQ(scene.music.size(), 1u);
    Cinema posed = quiet([&] { return Cinema(archive, {}, 0, -1, 0); });
    // Sampling at 12.5 sets the frame to 12, dropping the fraction.
    posed.sample(12.5f);
    EXPECT_EQ(posed.frame, 12);

    // Cinema 9 with the default index builds a two-actor staged shot of 60 frames. It is not
    // wrapped in quiet, matching the earlier check that staged shots print nothing.
    const Cinema shot = Cinema(archive, {}, 9, -1, 0);
    EXPECT_EQ(shot.data->actors.size(), 2u);
    EXPECT_EQ(shot.frame_count, 60);
}

}  // namespace
