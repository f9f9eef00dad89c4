/*
 * Tests how door and clump model bytes become world triangles in a room. add_door reads a model
 * file with its own placement angles and either its own texture dictionary or a caller's texture
 * map. add_clump walks a clump's frame list and composes each atomic's frame with its parents and
 * the placement matrix. It resolves material names through a TextureMap and appends one triangle
 * per face, from either plain geometry or native packet chains. The fault tests show which
 * malformed frames, indices, flags and packet tags are rejected, and with which error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "field/field_scene/clump.hpp"
#include "field/field_scene/textures.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "support/expect_error.hpp"

namespace {

using field_test::Bytes;
using field_test::raises_room_data;
using test_support::ClumpFrame;
using test_support::PlainGeometry;
using test_support::PlainTriangle;
using test_support::SectorMesh;

// A quarter turn in radians, used for each of the door's roll, pitch and yaw.
constexpr float quarter = std::numbers::pi_v<float> / 2;

// Plain geometry of one triangle over the vertices (1, 0, 0), (0, 1, 0) and
// (0, 0, 1), drawn in the order 2, 0, 1.
PlainGeometry unit_triangle() {
    PlainGeometry g;
    g.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    g.colours = {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}};
    g.uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    g.triangles = {PlainTriangle{2, 0, 1, 0}};
    return g;
}

// Wraps one geometry in a clump whose single atomic sits on the given frame index.
Bytes one_atomic_clump(const std::vector<ClumpFrame>& frames, const Bytes& geometry,
                       std::uint32_t frame = 0) {
    return test_support::clump_chunk(test_support::frame_list_chunk(frames), {geometry},
                                     {test_support::atomic_chunk(frame, 0)});
}

using field_test::payload;

void expect_point(const field::Vertex& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// Gives the room one texture up front, so that the stone map's index 0 refers to an existing
// entry.
field::Room room_with_texture(std::uint32_t room_id = 100) {
    field::Room room;
    room.room_id = room_id;
    room.textures.push_back(Atlas{2, 1, Bytes(8, 1)});
    return room;
}

// Maps the material name stone to texture index 0; any other material name is missing from this
// map.
const field::detail::TextureMap stone = {{"stone", 0}};

TEST(AddDoor, RollPitchYawThenMove) {
    test_support::ModelFile file;
    file.position = {10, 20, 30};
    file.roll = quarter;
    file.pitch = quarter;
    file.yaw = quarter;
    file.textures = field_test::dictionary_chunk({"stone"});
    file.clump = one_atomic_clump(
        {ClumpFrame{}},
        test_support::plain_geometry_chunk(unit_triangle(), field_test::textured_materials({"stone"})));
    field::Room room;
    room.room_id = 100;
    // A null map makes add_door use the file's own dictionary, which adds one texture to the room.
    field::detail::add_door(room, file.bytes(), nullptr);
    ASSERT_EQ(room.world.size(), 1u);
    ASSERT_EQ(room.textures.size(), 1u);
    // Roll takes x to y, pitch y to z, yaw z to x: (1, 0, 0) ends on x again,
    // (0, 1, 0) on z and (0, 0, 1) on -y.
    const field::Triangle& t = room.world[0];
    expect_point(t.v[0], 10, 19, 30);  // vertex 2
    expect_point(t.v[1], 11, 20, 30);  // vertex 0
    expect_point(t.v[2], 10, 20, 31);  // vertex 1
    // Vertex 2's coordinates (0.5, 0.6) travel with it to the first corner, because triangles keep
    // the drawn order 2, 0, 1.
    EXPECT_EQ(t.v[0].u, 0.5f);
    EXPECT_EQ(t.v[0].v, 0.6f);
    EXPECT_EQ(t.v[1].r, 10);
    EXPECT_EQ(t.v[1].alpha, 255);  // the prelit alpha is not used
    EXPECT_EQ(t.v[1].bone, 0);
}

TEST(AddDoor, NeedsTexturesOrAMap) {
    test_support::ModelFile file;
    file.clump = one_atomic_clump(
        {ClumpFrame{}},
        test_support::plain_geometry_chunk(unit_triangle(), field_test::textured_materials({"stone"})));
    field::Room room = room_with_texture();
    // The file has no texture dictionary, so without a map the call fails and adds no triangle.
    // Given the stone map, the same bytes succeed.
    EXPECT_TRUE(raises_room_data([&] { field::detail::add_door(room, file.bytes(), nullptr); }, "add_door"));
    EXPECT_TRUE(room.world.empty());
    field::detail::add_door(room, file.bytes(), &stone);
    EXPECT_EQ(room.world.size(), 1u);
}

TEST(AddClump, RootTakesTransformOnlyWhenAsked) {
    // The root frame turns a quarter about z and stands at (1, 2, 3); the
    // placement moves by (100, 0, 0).
    ClumpFrame root;
    root.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    root.position = {1, 2, 3};
    const Bytes clump =
        payload(one_atomic_clump({root}, test_support::plain_geometry_chunk(
                                             unit_triangle(), field_test::textured_materials({"stone"}))));
    const platform::Matrix4 placement = platform::translation_matrix(100, 0, 0);

    field::Room room = room_with_texture();
    // With true, only the placement applies: vertex 0 at (1, 0, 0) lands on (101, 0, 0), and the
    // root's turn and position are left out.
    field::detail::add_clump(room, clump, stone, placement, true);
    expect_point(room.world[0].v[1], 101, 0, 0);
    // With false, the root's position (1, 2, 3) is added after the turn to give (1, 3, 3), and the
    // placement's 100 on x then gives (101, 3, 3).
    field::detail::add_clump(room, clump, stone, placement, false);
    expect_point(room.world[1].v[1], 101, 3, 3);  // (1, 0, 0) turned to (0, 1, 0), then moved
}

TEST(AddClump, ChildFramesComposeWithTheirParents) {
    ClumpFrame root;
    root.position = {0, 10, 0};
    ClumpFrame child;
    child.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    child.position = {5, 0, 0};
    child.parent = 0;
    const Bytes clump = payload(one_atomic_clump(
        {root, child},
        test_support::plain_geometry_chunk(unit_triangle(), field_test::textured_materials({"stone"})), 1));
    field::Room room = room_with_texture();
    // The atomic sits on frame 1. The child turns vertex 0 to (0, 1, 0), the child's (5, 0, 0)
    // moves it, and the root's (0, 10, 0) then gives (5, 11, 0).
    field::detail::add_clump(room, clump, stone, platform::identity_matrix(), false);
    expect_point(room.world[0].v[1], 5, 11, 0);
}

TEST(AddClump, FrameAndIndexFaults) {
    const Bytes geometry =
        test_support::plain_geometry_chunk(unit_triangle(), field_test::textured_materials({"stone"}));
    const auto run = [&](const Bytes& clump_chunk) {
        field::Room room = room_with_texture();
        field::detail::add_clump(room, payload(clump_chunk), stone, platform::identity_matrix(), false);
    };
    const auto frame_with_parent = [](std::int32_t parent) {
        ClumpFrame f;
        f.parent = parent;
        return f;
    };
    // Frame 1 naming itself as parent and a root naming parent -2 are both rejected by add_clump.
    EXPECT_TRUE(raises_room_data(
        [&] {
            run(one_atomic_clump({ClumpFrame{}, frame_with_parent(1)}, geometry));
        },
        "add_clump"));
    EXPECT_TRUE(
        raises_room_data([&] { run(one_atomic_clump({frame_with_parent(-2)}, geometry)); }, "add_clump"));
    // A bad first row in a frame cut short before its position: the rows are
    // read first, so the bad float is what is reported.
    const Bytes cut_frame = test_support::rw_chunk(
        0x0E, {test_support::rw_chunk(
                  0x01, test_support::ByteWriter().u32(1).f32(std::nanf("")).f32(0).f32(0).data())});
    EXPECT_TRUE(raises_room_data(
        [&] { run(test_support::clump_chunk(cut_frame, {geometry}, {test_support::atomic_chunk(0, 0)})); },
        "add_clump"));
    // No frames: the atomic's frame index is out of range.
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { run(one_atomic_clump({}, geometry)); },
                                                        "invalid vector subscript"));
    PlainGeometry bad_vertex = unit_triangle();
    // Index 3 points past the three vertices.
    bad_vertex.triangles[0].third = 3;
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] {
            run(one_atomic_clump({ClumpFrame{}}, test_support::plain_geometry_chunk(
                                                     bad_vertex, field_test::textured_materials({"stone"}))));
        },
        "invalid vector subscript"));
}

TEST(AddClump, PlainFlagsAccepted) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t morphs;
        bool accepted;
    };
    // Compared with the accepted 0x1000F, 0x4B lacks the 0x10000 bit and 0x10037 lacks the 0x8
    // bit. The last case keeps accepted flags but asks for two morph targets. All three fail in
    // plain_geometry.
    for (const Case c : {Case{0x1000F, 1, true}, Case{0x1003F, 1, true}, Case{0x1004F, 1, true},
                         Case{0x4B, 1, false}, Case{0x10037, 1, false}, Case{0x1000F, 2, false}}) {
        PlainGeometry g = unit_triangle();
        g.flags = c.flags;
        g.morph_targets = c.morphs;
        const Bytes clump =
            payload(one_atomic_clump({ClumpFrame{}}, test_support::plain_geometry_chunk(
                                                         g, field_test::textured_materials({"stone"}))));
        field::Room room = room_with_texture();
        const auto run = [&] {
            field::detail::add_clump(room, clump, stone, platform::identity_matrix(), false);
        };
        if (c.accepted) {
            run();
            EXPECT_EQ(room.world.size(), 1u) << std::hex << c.flags;
        } else {
            EXPECT_TRUE(raises_room_data(run, "plain_geometry")) << std::hex << c.flags;
        }
    }
}

TEST(AddClump, EmptyGeometryStillResolvesItsMaterials) {
    PlainGeometry empty;
    empty.flags = 0;
    const Bytes clump = payload(one_atomic_clump(
        {ClumpFrame{}}, test_support::plain_geometry_chunk(empty, field_test::textured_materials({"lost"}))));
    field::Room room = room_with_texture();
    // A geometry with no triangles still looks up its material, so the unknown name lost fails
    // with a runtime error.
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { field::detail::add_clump(room, clump, stone, platform::identity_matrix(), false); },
        "Missing material texture lost"));
    const Bytes fine =
        payload(one_atomic_clump({ClumpFrame{}}, test_support::plain_geometry_chunk(
                                                     empty, field_test::textured_materials({"stone"}))));
    // With a known material the call succeeds and adds nothing.
    field::detail::add_clump(room, fine, stone, platform::identity_matrix(), false);
    EXPECT_TRUE(room.world.empty());
}

TEST(AddClump, NativeChainsAreWalkedTagByTag) {
    // Mesh 0 is decoded whole; mesh 1's chain holds a reference tag, an empty
    // data tag, a data tag and a closing tag, then bytes no walk may reach.
    const Bytes empty_data = test_support::PacketWriter().tag_id(1).bytes();
    const Bytes chain = test_support::concat(
        {test_support::dma_reference_tag(), empty_data, field_test::triangle_packet(10, 1),
         field_test::triangle_packet(20, 6), test_support::PacketWriter().tag_id(5).bytes()});
    ASSERT_EQ(empty_data.size(), 16u);
    const std::vector<SectorMesh> meshes = {{0, field_test::triangle_packet(0)}, {1, chain, 0}};
    const Bytes geometry =
        test_support::native_geometry_chunk(meshes, field_test::textured_materials({"stone", "dot"}));
    ClumpFrame root;
    root.position = {0, 0, 5};
    const Bytes clump = payload(one_atomic_clump({root}, geometry));

    field::Room room;
    // The dictionary adds stone and the one-pixel dot texture, and the returned map gives
    // add_clump their indices.
    const field::detail::TextureMap names =
        field::detail::load_textures(room, payload(field_test::dictionary_chunk({"stone"}, "dot")));
    // Three triangles result: one from mesh 0 and one for each data packet in mesh 1's chain,
    // while the empty data tag adds none. Each is moved by the root's (0, 0, 5) and the
    // placement's (0, 100, 0).
    field::detail::add_clump(room, clump, names, platform::translation_matrix(0, 100, 0), false);
    ASSERT_EQ(room.world.size(), 3u);
    expect_point(room.world[0].v[1], 1, 100, 5);
    expect_point(room.world[1].v[0], 10, 100, 5);
    expect_point(room.world[2].v[2], 20, 101, 5);
    EXPECT_EQ(room.world[0].v[1].u, 0.75f);
    // The one-pixel texture's triangles read no coordinates.
    EXPECT_EQ(room.world[1].texture, 1u);
    EXPECT_EQ(room.world[1].v[1].u, 0.0f);
    EXPECT_EQ(room.world[2].v[2].v, 0.0f);
}

TEST(AddClump, NativeChainWithAForeignTagFails) {
    const Bytes chain = test_support::PacketWriter().tag_id(2).bytes();
    const Bytes geometry =
        test_support::native_geometry_chunk({{0, chain, 0}}, field_test::textured_materials({"stone"}));
    const Bytes clump = payload(one_atomic_clump({ClumpFrame{}}, geometry));
    field::Room room = room_with_texture();
    EXPECT_TRUE(raises_room_data(
        [&] { field::detail::add_clump(room, clump, stone, platform::identity_matrix(), false); },
        "native_geometry"));
}

}  // namespace
