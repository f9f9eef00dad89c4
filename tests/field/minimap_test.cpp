/*
 * Tests minimap loading: `minimap_layout` picks a header size and a variant from the magic and the
 * room, and `load_minimap` reads a container of clump members into the player, room and entrance
 * shapes and a yaw. `shape` and `members` build that container from one-triangle clumps whose x
 * coordinate gives away the member index. The tests then check which member lands where, how the
 * vertices are placed, and which broken inputs are rejected and by which function.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "field/field_scene.hpp"
#include "field/field_scene/minimap.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "support/minimap_writer.hpp"

namespace {

using field_test::Bytes;
using field_test::raises_room_data;
using test_support::ClumpFrame;

// Table-driven check of `minimap_layout`: the same room can give a different header size under
// each magic (17955: 340 versus 8). Some variants are small indices, while others are room ids
// (17501 gives 17500).
TEST(Minimap, HeaderAndVariantByMagicAndRoom) {
    struct Case {
        bool fgm;
        std::uint32_t room;
        std::uint64_t header;
        std::uint64_t variant;
    };
    const Case cases[] = {
        {false, 18175, 76, 1},  {true, 18175, 8, 1},       {false, 17955, 340, 1},    {true, 17955, 8, 1},
        {false, 7, 100, 0},     {false, 17501, 76, 17500}, {false, 17954, 76, 17953}, {true, 17954, 8, 17953},
        {false, 17985, 244, 2}, {true, 17985, 244, 2},     {false, 18003, 292, 1},    {false, 18041, 340, 0},
        {true, 18041, 340, 0},  {false, 18193, 76, 1},     {false, 18181, 76, 1},     {false, 18651, 100, 2},
        {false, 18649, 100, 1}, {false, 18641, 100, 1},    {false, 18027, 196, 1},    {false, 18199, 124, 1},
        {false, 18209, 628, 1}, {false, 18210, 76, 18209},
    };
    for (const Case& c : cases) {
        const field::detail::MinimapLayout layout = field::detail::minimap_layout(c.fgm, c.room);
        // The failure message names the room and the magic, so a failing row of the table can be
        // found.
        EXPECT_EQ(layout.header, c.header) << c.room << (c.fgm ? " FGM" : " DGM");
        EXPECT_EQ(layout.variant, c.variant) << c.room << (c.fgm ? " FGM" : " DGM");
    }
}

// A minimap member: a Clump whose root frame has rows and a position of its
// own (never used) and whose second frame moves by `move`; one triangle at
// (x, 7, 0), (x + 1, 7, 0), (x, 8, 0) hangs on the second frame.
Bytes shape(float x, std::array<float, 3> move = {}) {
    ClumpFrame root;
    root.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    root.position = {50, 60, 70};
    ClumpFrame child;
    // Parenting the child to frame 0 makes it the second frame, the one the triangle hangs on.
    child.parent = 0;
    child.position = move;
    const Bytes packet =
        test_support::PacketWriter()
            .batch({test_support::StripVertex{x, 7, 0}, test_support::StripVertex{x + 1, 7, 0},
                    test_support::StripVertex{x, 8, 0}})
            .bytes();
    const Bytes geometry =
        test_support::native_geometry_chunk({{0, packet}}, test_support::material_list_chunk({}));
    return test_support::clump_chunk(test_support::frame_list_chunk({root, child}), {geometry},
                                     {test_support::atomic_chunk(1, 0)});
}

// Member i's triangle starts at x = i and is moved by (0, 0, 2), so a vertex's x tells which
// member a loaded shape came from. For example, member 12's second vertex is (13, 7, 2).
test_support::MrgContainer members(std::size_t count) {
    test_support::MrgContainer c;
    for (std::size_t i = 0; i < count; ++i) c.members.push_back(shape(static_cast<float>(i), {0, 0, 2}));
    return c;
}

// Room 17501 loaded from an FGM asset with 23 members, the fewest the Faults test accepts.
TEST(Minimap, FgmScalesTheRoomIntoWorldUnits) {
    test_support::MinimapAsset asset;
    asset.magic = "FGM";
    asset.header_size = 8;
    asset.container = members(23);
    field::Room room;
    room.room_id = 17501;
    field::load_minimap(room, asset.bytes());
    ASSERT_EQ(room.minimap_player.size(), 1u);
    // Member 0's second vertex (1, 7, 0), moved by (0, 0, 2), is expected at (1, 0, 2). Its y is
    // dropped to 0, and unlike the room shape it is not scaled.
    EXPECT_EQ(room.minimap_player[0].v[1].x, 1.0f);
    EXPECT_EQ(room.minimap_player[0].v[1].y, 0.0f);
    EXPECT_EQ(room.minimap_player[0].v[1].z, 2.0f);
    ASSERT_EQ(room.minimap_room.size(), 1u);
    const field::Vertex& v = room.minimap_room[0].v[1];  // member 12: (13, 7, 0) moved by (0, 0, 2)
    EXPECT_EQ(v.x, 13.0f * 1624.3179931640625f + 3590.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 2.0f * 1402.72314453125f + 2290.0f);
    EXPECT_TRUE(room.minimap_entrance.empty());
    EXPECT_EQ(room.minimap_yaw, 0.0f);
}

TEST(Minimap, DgmVariantAndHeading) {
    // Room 18651: variant 2 behind a 100-byte header; the room shape is member
    // 22, the heading a turn of 0.5 about y.
    test_support::MinimapAsset asset;
    asset.header_size = 100;
    // Variant 2 selects the third heading, a quaternion for a turn of 0.5 about y. The first two
    // entries differ from it, so reading the wrong index would give a different yaw.
    asset.headings = {{9, 9, 9, 9}, {9, 9, 9, 9}, {0, std::sin(0.25f), 0, std::cos(0.25f)}};
    asset.container = members(23);
    field::Room room;
    room.room_id = 18651;
    field::load_minimap(room, asset.bytes());
    // The entrance comes from member 1, whose first vertex has x = 1.
    EXPECT_EQ(room.minimap_entrance.at(0).v[0].x, 1.0f);
    EXPECT_EQ(room.minimap_room.at(0).v[0].x, 22.0f);
    EXPECT_EQ(room.minimap_room[0].v[0].z, 2.0f);  // DGM shapes keep the clump's units
    EXPECT_NEAR(room.minimap_yaw, 0.5f, 1e-6f);
}

// Member 0 is replaced by a geometry whose Bin Mesh PLG announces one mesh but lists no materials
// (listed 0, announced 1). Loading still succeeds, which shows the loader never looks at mesh
// materials.
TEST(Minimap, MeshMaterialsAreNeverRead) {
    // The player shape's Bin Mesh PLG announces its mesh without listing a
    // material for it.
    const Bytes packet = test_support::PacketWriter()
                             .batch({test_support::StripVertex{0, 7, 0}, test_support::StripVertex{1, 7, 0},
                                     test_support::StripVertex{0, 8, 0}})
                             .bytes();
    test_support::MinimapAsset asset;
    asset.magic = "FGM";
    asset.header_size = 8;
    asset.container = members(23);
    asset.container.members[0] = test_support::clump_chunk(
        test_support::frame_list_chunk({ClumpFrame{}}),
        {field_test::native_geometry_listing({{0, packet}}, 0, 1, test_support::material_list_chunk({}))},
        {test_support::atomic_chunk(0, 0)});
    field::Room room;
    room.room_id = 17501;
    field::load_minimap(room, asset.bytes());
    ASSERT_EQ(room.minimap_player.size(), 1u);
    EXPECT_EQ(room.minimap_player[0].v[1].x, 1.0f);
}

TEST(Minimap, Faults) {
    // Each call builds a fresh Room, so no state carries over from one fault case to the next.
    const auto load = [](const test_support::MinimapAsset& asset, std::uint32_t room_id) {
        field::Room room;
        room.room_id = room_id;
        field::load_minimap(room, asset.bytes());
    };
    test_support::MinimapAsset asset;
    // With only 22 members, room 17501 fails, where 23 members load in the other tests.
    asset.container = members(22);
    EXPECT_TRUE(raises_room_data([&] { load(asset, 17501); }, "load_minimap"));
    asset.container = members(23);
    asset.magic = "XGM";
    EXPECT_TRUE(raises_room_data([&] { load(asset, 17501); }, "load_minimap"));
    asset.magic = "DGM";
    // This case fails on the layout alone: room 18257 needs member 45, which 23 members do not
    // hold.
    EXPECT_TRUE(raises_room_data([&] { load(asset, 18257); }, "load_minimap"));  // variant 25: member 45
    asset.header_size = 100;
    // A heading component of 1e7 is out of the range `real` accepts, so reading the heading fails.
    asset.headings = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1e7f}};
    EXPECT_TRUE(raises_room_data([&] { load(asset, 18651); }, "load_minimap"));
    asset.headings.clear();
    asset.header_size = 76;
    asset.container.members[0] =
        test_support::clump_chunk(test_support::frame_list_chunk({ClumpFrame{}}), {}, {});
    // A clump with a frame but no geometry gives an empty shape, and `flat_member` rejects it.
    EXPECT_TRUE(raises_room_data([&] { load(asset, 17501); }, "flat_member"));  // an empty shape
}

}  // namespace
