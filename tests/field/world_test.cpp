#include <gtest/gtest.h>

#include <cmath>

#include "data/archive.hpp"
#include "field/field_scene/world.hpp"
#include "field_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/model_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/texture_writer.hpp"

namespace {

using field_test::raises_room_data;
using field_test::raises_slice;
using test_support::Bytes;
using test_support::concat;
using test_support::PacketWriter;
using test_support::rw_chunk;
using test_support::SectorMesh;
using test_support::StripVertex;

Bytes rgba(const std::string& name, std::vector<std::uint8_t> pixels) {
    return test_support::rgba_texture_native(name, static_cast<std::uint32_t>(pixels.size() / 4), 1, pixels);
}

Bytes dictionary_section(const std::vector<Bytes>& natives) {
    return rw_chunk(0x16, test_support::texture_dictionary(natives));
}

// A strip of three vertices whose x starts at `x`.
Bytes triangle_packet(float x) {
    return PacketWriter()
        .batch({StripVertex{x, 0, 0}, StripVertex{x + 1, 0, 0}, StripVertex{x, 1, 0}})
        .bytes();
}

Bytes materials() {
    return test_support::material_list_chunk(
        {test_support::textured_material_chunk("grass"), test_support::plain_material_chunk({9, 8, 7, 6}),
         test_support::textured_material_chunk("stone"), test_support::textured_material_chunk("shared")});
}

// Root plane: an atomic section A (stone) before an inner plane holding B
// (grass, then the shared texture) and an atomic section without meshes.
Bytes sample_model_bytes() {
    const Bytes a = test_support::atomic_section_chunk({{2, triangle_packet(100)}});
    const Bytes b =
        test_support::atomic_section_chunk({{0, triangle_packet(200)}, {3, triangle_packet(300)}});
    const Bytes empty = test_support::atomic_section_chunk({});
    const Bytes root = test_support::plane_section_chunk(a, test_support::plane_section_chunk(b, empty));
    return test_support::model_file(
        dictionary_section({rgba("stone", {1, 1, 1, 1}), rgba("grass", {2, 2, 2, 2})}),
        rw_chunk(0x0B, concat({rw_chunk(0x01, Bytes(28)), materials(), root})));
}

TEST(World, LoadsTexturesAndSectorsPlanesFirst) {
    field::Room room;
    room.textures.resize(6);  // textures already in the room, e.g. from a shared dictionary
    field::detail::world(room, sample_model_bytes(), {{"stone", 99}, {"shared", 4}});
    // The dictionary's two textures, then the plain material's colour.
    ASSERT_EQ(room.textures.size(), 9u);
    EXPECT_EQ(room.textures[6].pixels, (Bytes{1, 1, 1, 2}));
    EXPECT_EQ(room.textures[8], (Atlas{1, 1, {9, 8, 7, 6}}));
    // The inner plane's sector before the root's own atomic section; the
    // dictionary's "stone" wins over the name passed in.
    ASSERT_EQ(room.world.size(), 3u);
    EXPECT_EQ(room.world[0].v[0].x, 200);
    EXPECT_EQ(room.world[0].texture, 7u);
    EXPECT_EQ(room.world[1].v[0].x, 300);
    EXPECT_EQ(room.world[1].texture, 4u);
    EXPECT_EQ(room.world[2].v[0].x, 100);
    EXPECT_EQ(room.world[2].texture, 6u);
}

TEST(World, ReadsAModelFileFromAnOverrideEntry) {
    test_support::TempDir dir;
    test_support::write_mod_entry(dir / "mods", "", 18000, sample_model_bytes());
    const Asset asset = read_asset(dir / "AFSLIST0.AFS", dir / "mods", 18000);
    field::Room room;
    field::detail::world(room, asset.bytes, {{"shared", 0}});
    EXPECT_EQ(room.world.size(), 3u);
}

// A chain of nested plane sections with one triangle at the bottom.
Bytes plane_chain(int planes) {
    Bytes sector = test_support::atomic_section_chunk({{0, triangle_packet(0)}});
    for (int i = 0; i < planes; ++i) sector = test_support::plane_section_chunk(sector, Bytes{});
    return sector;
}

TEST(World, SectorsNestAtMost64Levels) {
    const Bytes mats = test_support::material_list_chunk({test_support::plain_material_chunk({0, 0, 0, 0})});
    field::Room room;
    // The World's own payload is level 0, so 63 planes reach level 63.
    field::detail::sectors(room, concat({mats, plane_chain(63)}), {0}, 0);
    EXPECT_EQ(room.world.size(), 1u);
    EXPECT_TRUE(raises_room_data([&] { field::detail::sectors(room, plane_chain(64), {0}, 0); }, "sectors"));
}

Bytes atomic_with(const Bytes& extension_children) {
    return rw_chunk(0x09, concat({rw_chunk(0x01, Bytes(36)), rw_chunk(0x03, extension_children)}));
}

TEST(World, SectorFaults) {
    const std::vector<SectorMesh> one = {{0, triangle_packet(0)}};
    const Bytes bin = rw_chunk(0x50E, test_support::bin_mesh_payload(one));
    const Bytes native = rw_chunk(0x510, test_support::native_data_payload(one));
    Bytes flag_zero = test_support::native_data_payload(one);
    flag_zero[20] = 0;  // the block's flag, after the Struct header, platform and length
    struct Case {
        const char* what;
        Bytes sector;
    };
    const Case cases[] = {
        {"no Extension", rw_chunk(0x09, rw_chunk(0x01, Bytes(36)))},
        {"two Extensions", rw_chunk(0x09, concat({rw_chunk(0x03, concat({bin, native})),
                                                  rw_chunk(0x03, concat({bin, native}))}))},
        {"no Bin Mesh", atomic_with(native)},
        {"two Native Data", atomic_with(concat({bin, native, native}))},
        {"not strips",
         atomic_with(concat({rw_chunk(0x50E, test_support::bin_mesh_payload(one, 0)), native}))},
        {"platform 5",
         atomic_with(concat({bin, rw_chunk(0x510, test_support::native_data_payload(one, 5))}))},
        {"material 1 of 1",
         atomic_with(concat({rw_chunk(0x50E, test_support::bin_mesh_payload({{1, {}}})), native}))},
        {"block flag 0", atomic_with(concat({bin, rw_chunk(0x510, flag_zero)}))},
    };
    for (const Case& c : cases) {
        field::Room room;
        EXPECT_TRUE(raises_room_data([&] { field::detail::sectors(room, c.sector, {0}, 0); }, "sectors"))
            << c.what;
    }
    // Without meshes neither the strip flag nor the platform is looked at.
    field::Room room;
    field::detail::sectors(room,
                           atomic_with(concat({rw_chunk(0x50E, test_support::bin_mesh_payload({}, 0)),
                                               rw_chunk(0x510, test_support::native_data_payload({}, 0))})),
                           {}, 0);
    EXPECT_TRUE(room.world.empty());
}

TEST(World, ModelFileFaults) {
    const Bytes dictionary = dictionary_section({rgba("stone", {1, 1, 1, 1})});
    const Bytes world = rw_chunk(0x0B, concat({materials(), test_support::atomic_section_chunk({})}));
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"no dictionary", test_support::model_file(Bytes{}, world)},
        {"two dictionaries", test_support::model_file(concat({dictionary, dictionary}), world)},
        {"no world", test_support::model_file(dictionary, Bytes{})},
        {"two worlds", test_support::model_file(dictionary, concat({world, world}))},
    };
    for (const Case& c : cases) {
        field::Room room;
        EXPECT_TRUE(raises_room_data([&] { field::detail::world(room, c.file, {}); }, "world")) << c.what;
    }
    field::Room room;
    Bytes file = test_support::model_file(dictionary, world);
    file[124] += 1;  // the dictionary runs one byte into the world section
    // The walk of the dictionary section finds one byte where a header should be.
    EXPECT_TRUE(raises_slice([&] { field::detail::world(room, file, {}); }, dictionary.size() + 4, 4,
                             dictionary.size() + 1));
    file = test_support::model_file(dictionary, world);
    file[128] += 1;  // the world section runs past the file
    EXPECT_TRUE(raises_slice([&] { field::detail::world(room, file, {}); }, 132 + dictionary.size(),
                             world.size() + 1, file.size()));
    EXPECT_TRUE(raises_slice([&] { field::detail::world(room, Bytes(127), {}); }, 124, 4, 127));
}

// A rim texture's geometry: a strip zig-zagging between height 0 and 10 with
// four distinct top vertices at x = 0..3.
Bytes rim_model(const std::string& texture, float top) {
    std::vector<StripVertex> strip;
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(i);
        strip.push_back({x, 0, 5, x / 4, 0.5f, 255, 100, 51, 0x80});
        strip.push_back({x, top, 5, x / 4, 0.1f, 255, 100, 51, 0x80});
    }
    const Bytes packet = PacketWriter().batch(strip).bytes();
    const Bytes world = rw_chunk(
        0x0B, concat({test_support::material_list_chunk({test_support::textured_material_chunk(texture)}),
                      test_support::atomic_section_chunk({{0, packet}})}));
    return test_support::model_file(
        dictionary_section({rgba(texture, {100, 50, 250, 0x80, 200, 50, 250, 0x80})}), world);
}

TEST(World, RoomFiveClosesTheRimWithABand) {
    field::Room room;
    room.room_id = 5;
    field::detail::world(room, rim_model("t_m01013", 10), {});
    // Room 5 is a town: the texture's first row gave the background.
    ASSERT_EQ(room.clear_color, (std::array<std::uint8_t, 3>{150, 50, 250}));
    ASSERT_EQ(room.textures.size(), 2u);
    EXPECT_EQ(room.textures[1], (Atlas{1, 1, {255, 255, 255, 255}}));

    // Six strip triangles, two at each end of the rim, then the band: ten
    // triangles over the five pairs of distinct neighbours.
    ASSERT_EQ(room.world.size(), 6u + 4 + 10);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(room.world[i].texture, 0u) << i;
    for (std::size_t i = 10; i < 20; ++i) EXPECT_EQ(room.world[i].texture, 1u) << i;

    // The first end: from the leftmost top vertex 60 along z and one step back
    // in u, down to the bottom with v at 0.998.
    const field::Triangle& end_a = room.world[6];
    EXPECT_EQ(end_a.v[0].x, 0);
    EXPECT_EQ(end_a.v[0].y, 10);
    EXPECT_EQ(end_a.v[1].z, 65);
    EXPECT_EQ(end_a.v[1].u, -1);
    EXPECT_EQ(end_a.v[2].y, 0);
    EXPECT_EQ(end_a.v[2].v, 0.998f);
    EXPECT_EQ(end_a.v[2].r, 255);  // end triangles keep the strip's colours
    const field::Triangle& end_b = room.world[9];
    EXPECT_EQ(end_b.v[2].x, 3);
    EXPECT_EQ(end_b.v[2].z, 65);
    EXPECT_EQ(end_b.v[2].u, 0.75f + 1);

    // The band's lower edge takes the rim's colour scaled by the background,
    // its upper edge 18 higher in the background colour.
    const field::Triangle& first = room.world[10];
    EXPECT_EQ(first.v[0].z, 65);  // the first end vertex
    EXPECT_EQ(first.v[1].x, 0);
    EXPECT_EQ(first.v[1].z, 5);
    EXPECT_EQ((std::array<int, 3>{first.v[0].r, first.v[0].g, first.v[0].b}),
              (std::array<int, 3>{150, 19, 50}));
    EXPECT_EQ(first.v[2].y, 28);
    EXPECT_EQ((std::array<int, 3>{first.v[2].r, first.v[2].g, first.v[2].b}),
              (std::array<int, 3>{150, 50, 250}));
    const field::Triangle& last = room.world[19];
    EXPECT_EQ(last.v[1].x, 3);
    EXPECT_EQ(last.v[1].z, 65);
    EXPECT_EQ(last.v[2].y, 28);
}

TEST(World, TheRimTakesVerticesLessThan001BelowTheTop) {
    // Two columns of a shallow strip: the low vertices sit 4 along z, the high
    // ones 5. When the low ones count as rim vertices too, the band runs through
    // all of them (five pairs of distinct neighbours); otherwise through the
    // high ones only (three pairs).
    struct Case {
        float top;
        std::size_t band_triangles;
    };
    const Case cases[] = {
        {0.01f, 10},                       // the difference 0.0099999998 is below 0.01
        {std::nextafter(0.01f, 1.0f), 6},  // 0.0100000007 is not
        {std::nextafter(0.01f, 0.0f), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const Bytes packet = PacketWriter()
                                 .batch({StripVertex{0, 0, 4}, StripVertex{0, c.top, 5}, StripVertex{1, 0, 4},
                                         StripVertex{1, c.top, 5}})
                                 .bytes();
        const Bytes world = rw_chunk(
            0x0B,
            concat({test_support::material_list_chunk({test_support::textured_material_chunk("t_m01013")}),
                    test_support::atomic_section_chunk({{0, packet}})}));
        field::Room room;
        room.room_id = 5;
        field::detail::world(
            room, test_support::model_file(dictionary_section({rgba("t_m01013", {9, 9, 9, 0x80})}), world),
            {});
        EXPECT_EQ(room.world.size(), 2u + 4 + c.band_triangles);
    }
}

TEST(World, NoBandElsewhere) {
    struct Case {
        const char* what;
        std::uint32_t room_id;
        std::string texture;
        float top;
    };
    const Case cases[] = {
        {"another room", 7, "t_m01013", 10},
        {"another texture", 5, "t_m01014", 10},
        {"flat", 5, "t_m01013", 0},
    };
    for (const Case& c : cases) {
        field::Room room;
        room.room_id = c.room_id;
        field::detail::world(room, rim_model(c.texture, c.top), {});
        EXPECT_EQ(room.world.size(), 6u) << c.what;
        EXPECT_EQ(room.textures.size(), 1u) << c.what;
    }
}

}  // namespace
