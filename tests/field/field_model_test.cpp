/*
 * Exercises field::detail::field_model, which appends a clump's frames to a Room as nodes, records
 * one FieldModel spanning them and adds one part group per atomic, and field::detail::field_pass,
 * which turns User Data PLG entries into a MaterialPass. Clumps, animations and texture
 * dictionaries are built in memory with the test_support writers, so each test sets exactly the
 * frames, bone tables and geometries it probes. Faults are checked by the exception type and text
 * each reader raises, and by what stays in the Room after a throw.
 */
#include <gtest/gtest.h>

#include "field/encounter_model/field_model.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"

namespace {

using field_test::Bytes;
using field_test::raises_room_data;
using test_support::ClumpFrame;
using test_support::PlainGeometry;
using test_support::PlainTriangle;
using test_support::UserDataEntry;

// The one triangle lists vertex 2, then 0, then 1, so a test reading v[0] sees position {7, 8, 9}
// and v[1] sees {1, 2, 3}; the flags are passed through unread, so each caller picks the geometry
// kind.
PlainGeometry triangle(std::uint32_t flags) {
    PlainGeometry g;
    g.flags = flags;
    g.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    g.colours = {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}};
    g.uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    g.triangles = {PlainTriangle{2, 0, 1, 0}};
    return g;
}

UserDataEntry entry(std::string name, std::uint32_t type, std::vector<std::uint32_t> values) {
    UserDataEntry e;
    e.name = std::move(name);
    e.type = type;
    e.values = std::move(values);
    return e;
}

// A parent of -1 marks a root frame; otherwise it is the index of another frame in the same list.
ClumpFrame frame(std::int32_t parent, std::vector<Bytes> extension) {
    ClumpFrame f;
    f.parent = parent;
    f.extension = std::move(extension);
    return f;
}

// Tests that build only a clump rely on these defaults: an animation with three tracks and a
// dictionary naming "skin", the texture the textured materials refer to.
struct Model {
    Bytes clump;
    Bytes animation = test_support::animation_chunk(test_support::simple_tracks(3));
    Bytes textures = field_test::dictionary_chunk({"skin"});
};

// Frame 0 carries the bone table (ids 10, 11, 12 to tracks 0, 1, 2); frame 1
// asks for alpha and additive blending; frame 2 has two HAnim PLGs, the last
// naming id 10; frame 3 has none. Atomics: flat geometry on frame 1, uncoloured
// geometry on frame 3, native geometry on frame 2.
Model sample_model() {
    const Bytes materials = field_test::textured_materials({"skin"});
    const std::vector<ClumpFrame> frames = {
        frame(-1, {test_support::hanim_plg(10, {{10, 0}, {11, 1}, {12, 2}})}),
        frame(0, {test_support::hanim_plg(11),
                  test_support::user_data_plg({entry("Alpha", 1, {1}), entry("Blend", 1, {3})})}),
        frame(1, {test_support::hanim_plg(12), test_support::hanim_plg(10)}),
        frame(2, {}),
    };
    // Geometry indices 0, 1 and 2 are what the second argument of atomic_chunk below refers to.
    const std::vector<Bytes> geometries = {
        test_support::plain_geometry_chunk(triangle(0x4B), materials),
        test_support::plain_geometry_chunk(triangle(0x10037), materials),
        test_support::native_geometry_chunk({{0, field_test::triangle_packet(0)}}, materials),
    };
    Model m;
    // Each atomic_chunk takes a frame index and then a geometry index; part groups come out in
    // this atomic order, not in frame order.
    m.clump = test_support::clump_chunk(test_support::frame_list_chunk(frames), geometries,
                                        {test_support::atomic_chunk(1, 0), test_support::atomic_chunk(3, 1),
                                         test_support::atomic_chunk(2, 2)});
    return m;
}

TEST(FieldModel, NodesModelAndPartGroups) {
    const Model m = sample_model();
    field::Room room;
    room.nodes.resize(2);  // a model added before: this one's nodes follow
    // The position, the phase and the placement -1, which is what the model stores when no
    // placement applies.
    field::detail::field_model(room, m.clump, m.animation, m.textures, {1, 2, 3}, 7, -1);

    // Two nodes already present plus the clump's four frames.
    ASSERT_EQ(room.nodes.size(), 6u);
    // Parents are shifted by the two earlier nodes (frame 1's parent 0 becomes node 2); tracks
    // come from the bone table, frame 2 taking track 0 from its last PLG and frame 3 getting -1
    // for having none.
    const std::vector<std::pair<std::int32_t, std::int32_t>> parent_track = {
        {-1, 0}, {2, 1}, {3, 0}, {4, -1}};
    for (std::size_t i = 0; i < parent_track.size(); ++i) {
        EXPECT_EQ(room.nodes[2 + i].parent, parent_track[i].first) << i;
        EXPECT_EQ(room.nodes[2 + i].track, parent_track[i].second) << i;
        EXPECT_EQ(room.nodes[2 + i].pulse, 0) << i;
    }
    ASSERT_EQ(room.models.size(), 1u);
    const field::FieldModel& model = room.models[0];
    // The model's nodes run from first_node up to, but not including, end_node.
    EXPECT_EQ(model.first_node, 2u);
    EXPECT_EQ(model.end_node, 6u);
    EXPECT_EQ(model.position, (field::Point{1, 2, 3}));
    EXPECT_EQ(model.clip.tracks.size(), 3u);
    EXPECT_EQ(model.phase, 7);
    EXPECT_EQ(model.placement, -1);

    // Atomics on frames 1, 3 and 2 give nodes 3, 5 and 4.
    ASSERT_EQ(room.part_groups.size(), 3u);
    EXPECT_EQ(room.part_groups[0].node, 3u);
    EXPECT_EQ(room.part_groups[1].node, 5u);
    EXPECT_EQ(room.part_groups[2].node, 4u);
    // Frame 1's Alpha 1 and Blend 3 set the second and third fields; frame 3 has no user data and
    // keeps only the first.
    EXPECT_EQ(room.part_groups[0].pass, (field::MaterialPass{1, 1, 1, 0}));
    EXPECT_EQ(room.part_groups[1].pass, (field::MaterialPass{1, 0, 0, 0}));

    // Flat geometry: fixed colour with the prelit alpha, coordinates 0.5; model
    // space is kept.
    const field::Vertex& flat = room.part_groups[0].triangles.at(0).v[0];
    // v[0] is vertex 2, and the model position {1, 2, 3} is not added to it.
    EXPECT_EQ(flat.x, 7);
    EXPECT_EQ(flat.z, 9);
    EXPECT_EQ((std::array<int, 4>{flat.r, flat.g, flat.b, flat.alpha}),
              (std::array<int, 4>{31, 36, 253, 33}));
    EXPECT_EQ(flat.u, 0.5f);
    EXPECT_EQ(flat.v, 0.5f);
    // No prelit colours: 225 grey, opaque, coordinates read.
    const field::Vertex& grey = room.part_groups[1].triangles.at(0).v[1];
    EXPECT_EQ((std::array<int, 4>{grey.r, grey.g, grey.b, grey.alpha}),
              (std::array<int, 4>{225, 225, 225, 255}));
    EXPECT_EQ(grey.u, 0.1f);
    EXPECT_EQ(grey.x, 1);
    // The native geometry yields a single triangle.
    EXPECT_EQ(room.part_groups[2].triangles.size(), 1u);
    EXPECT_EQ(room.part_groups[2].triangles[0].v[1].x, 1);
}

TEST(FieldModel, PlacementsDecidePassAndPulse) {
    const Bytes materials = field_test::textured_materials({"skin"});
    Model m;
    m.clump = test_support::clump_chunk(
        test_support::frame_list_chunk({frame(-1, {test_support::hanim_plg(2, {{2, 0}}),
                                                   test_support::user_data_plg({entry("zmask", 1, {5})})})}),
        {test_support::plain_geometry_chunk(triangle(0x1000F), materials)},
        {test_support::atomic_chunk(0, 0)});
    struct Case {
        std::uint32_t id;
        bool plain;
    };
    // Ids 2000 and 2689 sit at both ends of the range that gives a plain pass and pulse 0; their
    // neighbours 1999 and 2690 get pulse 1 and the zmask pass.
    for (const Case c : {Case{2000, true}, Case{2689, true}, Case{1999, false}, Case{2690, false}}) {
        field::Room room;
        // Two slots so that placement index 1 exists; only its id is set.
        room.placements.resize(2);
        room.placements[1].id = c.id;
        field::detail::field_model(room, m.clump, m.animation, m.textures, {}, -1, 1);
        EXPECT_EQ(room.nodes[0].pulse, c.plain ? 0 : 1) << c.id;
        const field::MaterialPass expected =
            c.plain ? field::MaterialPass{} : field::MaterialPass{1, 0, 0, 1};
        EXPECT_EQ(room.part_groups[0].pass, expected) << c.id;
    }
    field::Room room;
    // With no placements, index 0 fails a bounds-checked vector access.
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { field::detail::field_model(room, m.clump, m.animation, m.textures, {}, -1, 0); },
        "invalid vector subscript"));
}

TEST(FieldModel, TrackFaults) {
    // One root frame and no geometries or atomics, so only the bone table is read.
    const auto clump_with = [](std::vector<Bytes> extension) {
        return test_support::clump_chunk(test_support::frame_list_chunk({frame(-1, std::move(extension))}),
                                         {}, {});
    };
    const Model m;
    field::Room room;
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] {
            // The table maps node id 10, but the frame's own id is 9, so the map lookup for it
            // throws.
            field::detail::field_model(room, clump_with({test_support::hanim_plg(9, {{10, 0}})}), m.animation,
                                       m.textures, {}, -1, -1);
        },
        "invalid map<K, T> key"));
    // Three tracks: track 3 is one too many.
    EXPECT_TRUE(raises_room_data(
        [&] {
            field::detail::field_model(room, clump_with({test_support::hanim_plg(9, {{9, 3}})}), m.animation,
                                       m.textures, {}, -1, -1);
        },
        "field_model"));
    // A bone table cut after its head: the first entry's node id is the read
    // that fails, not its track.
    EXPECT_TRUE(field_test::raises_slice(
        [&] {
            // A table with a head and no entries makes the 4-byte read at offset 20 of a 20-byte
            // chunk fail.
            field::detail::field_model(room, clump_with({field_test::hanim_head_only(9)}), m.animation,
                                       m.textures, {}, -1, -1);
        },
        20, 4, 20));
}

TEST(FieldModel, GeometryFaultsMeetMeshesInOrder) {
    // Mesh 0 names a material the list lacks; the Bin Mesh PLG announces a
    // second mesh it does not list. Mesh 0's fault is the one reported, and
    // its part group stays in the Room like the nodes before it.
    const Bytes geometry = field_test::native_geometry_listing({{5, field_test::triangle_packet(0)}}, 1, 2,
                                                               field_test::textured_materials({"skin"}));
    // One root frame whose atomic uses the faulty geometry.
    const Bytes clump = test_support::clump_chunk(test_support::frame_list_chunk({frame(-1, {})}), {geometry},
                                                  {test_support::atomic_chunk(0, 0)});
    const Model m;
    field::Room room;
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { field::detail::field_model(room, clump, m.animation, m.textures, {}, -1, -1); },
        "invalid vector subscript"));
    // The node and the part group added before the throw are not rolled back.
    EXPECT_EQ(room.nodes.size(), 1u);
    EXPECT_EQ(room.part_groups.size(), 1u);
}

TEST(FieldPass, UserDataEntries) {
    struct Case {
        std::vector<UserDataEntry> entries;
        field::MaterialPass pass;
    };
    // The name field carries trailing zero bytes after "Alpha", and it still matches.
    UserDataEntry padded_alpha = entry("", 1, {1});
    padded_alpha.name_field = Bytes{'A', 'l', 'p', 'h', 'a', 0, 0};
    // A string entry (type 3) between other entries is skipped without disturbing what follows.
    UserDataEntry strings = entry("names", 3, {});
    strings.strings = {"Alpha", "x"};
    // Only integer entries (type 1) count: any non-zero Alpha sets the second field, only Blend 3
    // sets the third, a non-zero zmask sets the fourth, names match exactly and case-sensitively,
    // and an entry with no values leaves the pass unchanged.
    const std::vector<Case> cases = {
        {{}, {1, 0, 0, 0}},
        {{entry("Alpha", 1, {2})}, {1, 1, 0, 0}},
        {{entry("Alpha", 2, {1})}, {1, 0, 0, 0}},  // floats change nothing
        {{entry("Alphas", 1, {1})}, {1, 0, 0, 0}},
        {{entry("alpha", 1, {1})}, {1, 0, 0, 0}},
        {{padded_alpha}, {1, 1, 0, 0}},
        {{entry("Blend", 1, {3})}, {1, 0, 1, 0}},
        {{entry("Blend", 1, {2})}, {1, 0, 0, 0}},
        {{entry("zmask", 1, {1})}, {1, 0, 0, 1}},
        {{entry("Alpha", 1, {1}), entry("Alpha", 1, {0})}, {1, 0, 0, 0}},  // later wins
        {{strings, entry("zmask", 1, {1})}, {1, 0, 0, 1}},
        {{entry("Alpha", 1, {})}, {1, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(field::detail::field_pass(test_support::user_data_plg(cases[i].entries)), cases[i].pass)
            << i;
    }
    // Later chunks overwrite earlier ones.
    EXPECT_EQ(field::detail::field_pass(test_support::concat(
                  {test_support::user_data_plg({entry("Alpha", 1, {1})}),
                   test_support::user_data_plg({entry("Alpha", 1, {0}), entry("Blend", 1, {3})})})),
              (field::MaterialPass{1, 0, 1, 0}));

    // An entry type outside those handled is a room-data error.
    EXPECT_TRUE(raises_room_data(
        [] { field::detail::field_pass(test_support::user_data_plg({entry("Alpha", 4, {1})})); },
        "field_pass"));
    // A count of 2 with only one value stored fails too.
    UserDataEntry too_many = entry("Alpha", 1, {1});
    too_many.count = 2;
    EXPECT_TRUE(raises_room_data([&] { field::detail::field_pass(test_support::user_data_plg({too_many})); },
                                 "field_pass"));
}

}  // namespace
