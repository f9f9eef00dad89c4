/*
 * Tests how field::detail::raster decodes a texture native into an RGBA Atlas: 8-bit and 4-bit
 * indexed pixels in a swizzled layout, 32-bit pixels copied directly, and alpha doubled with a cap
 * of 255. load_textures appends a dictionary's textures to a Room, returns a name-to-index map and
 * sets the clear colour. In town rooms the clear colour comes from the first row of certain named
 * textures. material_list turns a world's material list into texture indices, adding a 1 x 1 atlas
 * for each plain colour. Bad structure fails as room data; short data fails as a slice fault.
 */
#include <gtest/gtest.h>

#include <span>

#include "field/field_scene/textures.hpp"
#include "field_errors.hpp"
#include "support/byte_writer.hpp"
#include "support/expect_error.hpp"
#include "support/model_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using field_test::raises_room_data;
using field_test::raises_slice;
using test_support::Bytes;
using test_support::ByteWriter;
using test_support::pixel;
using test_support::Rgba;

// Room ids that do and do not get the town background rule in load_textures.
constexpr std::uint32_t town_room = 17515;
constexpr std::uint32_t plain_room = 2;
// Alpha 0x80 doubles to 0x100 and is capped, so this entry decodes as opaque black, 0, 0, 0, 0xFF.
constexpr Rgba black_opaque_on_disc{0, 0, 0, 0x80};

// Raster data of an indexed texture laid out by hand: the transfer header with
// row unit g, the index bytes, the colour table's transfer header and table.
Bytes indexed_data(std::uint32_t g, const Bytes& indices, const std::vector<Rgba>& table) {
    ByteWriter w;
    // Index bytes start at offset 80, after the row unit at offset 32. The table follows another
    // 80 bytes on. With one index byte and 256 entries, the table's 1024 bytes start at 161.
    w.zeros(32).u32(g).zeros(44).bytes(indices).zeros(80);
    for (const Rgba& c : table) w.bytes(c);
    return w.take();
}

// Fills a table with opaque black, then sets the listed entries.
std::vector<Rgba> table_with(std::size_t size, std::initializer_list<std::pair<std::size_t, Rgba>> entries) {
    std::vector<Rgba> table(size, black_opaque_on_disc);
    for (const auto& [i, c] : entries) table[i] = c;
    return table;
}

// The first block's declared size is 80 header bytes plus the index bytes.
Bytes indexed_native(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t g,
                     const Bytes& indices, const std::vector<Rgba>& table) {
    return test_support::raw_texture_native("t", width, height, bits,
                                            static_cast<std::uint32_t>(80 + indices.size()),
                                            indexed_data(g, indices, table));
}

struct SwizzleCase {
    std::uint32_t x, y;
    // Offset within the index bytes, counted from the first index byte.
    std::size_t byte;  // the index byte the pixel reads
};

// For each case, an 8-bit width x height raster with row unit g whose index
// bytes are all 0 but the case's byte, which holds 5: exactly the case's pixel
// shows entry 5 (`stored` in the table, `shown` once decoded), every other
// pixel entry 0.
void expect_swizzled_hits(std::uint32_t width, std::uint32_t height, std::uint32_t g,
                          std::span<const SwizzleCase> cases, Rgba stored, Rgba shown) {
    // Untouched pixels read entry 0, opaque black, which decodes to 0, 0, 0, 0xFF.
    const auto table = table_with(256, {{5, stored}});
    for (const SwizzleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
        Bytes indices(std::size_t{width} * height, 0);
        indices[c.byte] = 5;
        const Atlas decoded = field::detail::raster(indexed_native(width, height, 8, g, indices, table));
        ASSERT_EQ(decoded.pixels.size(), std::size_t{width} * height * 4);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const bool hit = x == c.x && y == c.y;
                EXPECT_EQ(pixel(decoded, x, y), hit ? shown : (Rgba{0, 0, 0, 0xFF})) << x << "," << y;
            }
        }
    }
}

TEST(Raster, EightBitPixelsFollowTheSwizzledLayout) {
    // 16 x 4 pixels with row unit 8 (half the width): the index byte each pixel
    // reads, worked out by hand from the layout.
    const SwizzleCase cases[] = {{0, 0, 0},  {1, 0, 4},  {7, 0, 28}, {8, 0, 2}, {9, 0, 6},
                                 {0, 1, 32}, {0, 2, 17}, {0, 3, 49}, {4, 2, 1}};
    // Stored alpha 0x40 shows as 0x80 once doubled.
    expect_swizzled_hits(16, 4, 8, cases, Rgba{200, 100, 50, 0x40}, Rgba{200, 100, 50, 0x80});
}

TEST(Raster, EightBitPixelsPastTheFirstBlock) {
    // 32 x 8 pixels with row unit 16: columns from 16 on take the second group
    // of eight, rows from 4 on the second band of four rows; worked out by hand.
    const SwizzleCase cases[] = {{16, 0, 32}, {24, 0, 34}, {31, 0, 62},  {0, 4, 144},
                                 {0, 5, 208}, {3, 6, 141}, {17, 7, 229}, {31, 7, 255}};
    expect_swizzled_hits(32, 8, 16, cases, Rgba{7, 8, 9, 0x80}, Rgba{7, 8, 9, 0xFF});
}

// The stored byte's bits 3 and 4 are swapped before the table lookup: 0x08 reads entry 0x10 and
// 0x10 reads 0x08, while 0x18 and 0xE7 have equal bits and are unchanged. Alpha 4 doubles to 8.
TEST(Raster, EightBitIndicesExchangeBits3And4) {
    struct Case {
        std::uint8_t stored, entry;
    };
    for (const Case c : {Case{0x08, 0x10}, Case{0x10, 0x08}, Case{0x18, 0x18}, Case{0xE7, 0xE7}}) {
        const auto table = table_with(256, {{c.entry, Rgba{1, 2, 3, 4}}});
        const Atlas decoded = field::detail::raster(indexed_native(1, 1, 8, 0, {c.stored}, table));
        EXPECT_EQ(pixel(decoded, 0, 0), (Rgba{1, 2, 3, 8})) << int{c.stored};
    }
}

TEST(Raster, FourBitIndicesTakeNibblesUnexchanged) {
    // Pixel (0, 0) is position 0: the low nibble of byte 0; pixel (1, 0) is
    // position 4: the low nibble of byte 2. Entry 8 would be 16 if exchanged.
    const auto table = table_with(16, {{8, Rgba{10, 0, 0, 0x80}}, {3, Rgba{30, 0, 0, 0x80}}});
    const Atlas decoded = field::detail::raster(indexed_native(2, 1, 4, 1, {0x78, 0xFF, 0x53}, table));
    // Alpha 0x80 in these entries doubles and is capped at 0xFF.
    EXPECT_EQ(pixel(decoded, 0, 0), (Rgba{10, 0, 0, 0xFF}));
    EXPECT_EQ(pixel(decoded, 1, 0), (Rgba{30, 0, 0, 0xFF}));

    // An odd position takes the high nibble: in a 1 x 3 texture with row unit
    // 1, pixel (0, 2) is position 17, the high nibble of byte 8.
    Bytes indices(9, 0);
    indices[8] = 0x8F;
    const Atlas tall = field::detail::raster(indexed_native(1, 3, 4, 1, indices, table));
    EXPECT_EQ(pixel(tall, 0, 0), (Rgba{0, 0, 0, 0xFF}));
    EXPECT_EQ(pixel(tall, 0, 2), (Rgba{10, 0, 0, 0xFF}));
}

TEST(Raster, IndexedRoundTripThroughTheWriter) {
    for (std::uint32_t bits : {4u, 8u}) {
        SCOPED_TRACE(bits);
        // Colours cycle through every table entry, and table alpha runs 0 to 0x80, so only entry
        // values of 0x80 reach the cap when doubled.
        test_support::IndexedRaster raster{32, 16, bits, {}, {}, std::nullopt, std::nullopt};
        const std::uint32_t entries = 1u << bits;
        for (std::uint32_t i = 0; i < entries; ++i) {
            raster.table.push_back(Rgba{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                        static_cast<std::uint8_t>(i * 7),
                                        static_cast<std::uint8_t>(i % 0x81)});
        }
        for (std::uint32_t y = 0; y < raster.height; ++y) {
            for (std::uint32_t x = 0; x < raster.width; ++x) {
                raster.entries.push_back(static_cast<std::uint8_t>((x * 5 + y * 3) % entries));
            }
        }
        const Atlas decoded = field::detail::raster(test_support::indexed_texture_native("t", raster));
        ASSERT_EQ(decoded.width, 32u);
        ASSERT_EQ(decoded.height, 16u);
        for (std::uint32_t y = 0; y < raster.height; ++y) {
            for (std::uint32_t x = 0; x < raster.width; ++x) {
                Rgba expected = raster.table[raster.entries[y * raster.width + x]];
                expected[3] = static_cast<std::uint8_t>(std::min(2 * expected[3], 255));
                ASSERT_EQ(pixel(decoded, x, y), expected) << x << "," << y;
            }
        }
    }
}

// Checks that 1024 x 1024, the size limit, is accepted: 512 KiB of 4-bit indices become 4 MiB of
// RGBA.
TEST(Raster, LargestFourBitPictureInTheStandardLayoutDecodes) {
    // The densest real case: eight output bytes per index byte.
    test_support::IndexedRaster raster{
        1024, 1024, 4, {}, std::vector<Rgba>(16, Rgba{1, 2, 3, 0x40}), std::nullopt, std::nullopt};
    raster.entries.assign(std::size_t{1024} * 1024, 0);
    const Atlas decoded = field::detail::raster(test_support::indexed_texture_native("t", raster));
    EXPECT_EQ(decoded.pixels.size(), std::size_t{1024} * 1024 * 4);
    EXPECT_EQ(pixel(decoded, 1023, 1023), (Rgba{1, 2, 3, 0x80}));
}

// Traced alpha: 0x00→0, 0x40→0x80, 0x7F→0xFE, 0x80 and 0xFF both →0xFF, 1→2. Colour bytes are kept
// as they are.
TEST(Raster, ThirtyTwoBitPixelsAreCopiedWithAlphaDoubled) {
    const Bytes pixels = {1,  2,  3,  0x00, 4,  5,  6,  0x40, 7, 8, 9, 0x7F,
                          10, 11, 12, 0x80, 13, 14, 15, 0xFF, 0, 0, 0, 1};
    const Atlas decoded = field::detail::raster(test_support::rgba_texture_native("t", 3, 2, pixels));
    EXPECT_EQ(decoded.width, 3u);
    EXPECT_EQ(decoded.height, 2u);
    EXPECT_EQ(decoded.pixels, (Bytes{1,  2,  3,  0x00, 4,  5,  6,  0x80, 7, 8, 9, 0xFE,
                                     10, 11, 12, 0xFF, 13, 14, 15, 0xFF, 0, 0, 0, 2}));
}

TEST(Raster, BadRasters) {
    const auto table = table_with(256, {});
    struct Case {
        const char* what;
        Bytes native;
    };
    // Refused as room data: 32-bit or 8-bit rasters past 1024 in a side, height 0, 16 bits per
    // pixel, a native holding only one Struct, and a raster Struct with three inner Structs.
    const Case structure[] = {
        {"32-bit wider than 1024", test_support::rgba_texture_native("t", 1025, 1, Bytes(1025 * 4))},
        {"no height", test_support::rgba_texture_native("t", 1, 0, Bytes{})},
        {"16 bits", indexed_native(1, 1, 16, 0, {0}, table)},
        {"8-bit taller than 1024", indexed_native(1, 1025, 8, 0, Bytes(2048), table)},
        {"one Struct", test_support::concat({test_support::rw_chunk(0x01, Bytes(8))})},
        {"raster Struct with three Structs",
         test_support::concat({test_support::rw_chunk(0x01, Bytes(8)),
                               test_support::rw_chunk(0x01, {test_support::rw_chunk(0x01, Bytes(64)),
                                                             test_support::rw_chunk(0x01, Bytes(80)),
                                                             test_support::rw_chunk(0x01, Bytes(80))})})},
    };
    for (const Case& c : structure) {
        EXPECT_TRUE(raises_room_data([&] { field::detail::raster(c.native); }, "raster")) << c.what;
    }

    // A row unit of 0 maps every row onto the first bytes, so a few hundred
    // stored bytes would cover a 1024 x 1024 picture: refused as malformed.
    const Bytes degenerate = indexed_native(1024, 1024, 4, 0, Bytes(64), table_with(16, {}));
    EXPECT_TRUE(raises_room_data([&] { field::detail::raster(degenerate); }, "raster"));

    // The 32-bit block, the index data and the colour table are all sliced.
    const Bytes short_rgba = test_support::rgba_texture_native("t", 2, 2, Bytes(12));
    // A 2 x 2 picture needs 16 bytes at offset 80, but only 12 follow, leaving 92 in all.
    EXPECT_TRUE(raises_slice([&] { field::detail::raster(short_rgba); }, 80, 16, 92));
    // A declared size of 79, one short of the 80-byte header, leaves no index byte for the single
    // pixel.
    const Bytes no_indices = test_support::raw_texture_native("t", 1, 1, 8, 79, indexed_data(0, {}, table));
    EXPECT_TRUE(raises_slice([&] { field::detail::raster(no_indices); }, 0, 1, 0));
    const Bytes short_table = indexed_native(1, 1, 8, 0, {0}, std::vector<Rgba>(255));
    // The 255-entry table leaves 1020 bytes where 1024 are read at 161: 161 + 1020 = 1181.
    EXPECT_TRUE(raises_slice([&] { field::detail::raster(short_table); }, 161, 1024, 1181));
    // Row unit 1 puts pixel (0, 1) at byte 4 of a single byte of indices.
    const Bytes short_indices = indexed_native(1, 2, 8, 1, {0}, table);
    EXPECT_TRUE(raises_slice([&] { field::detail::raster(short_indices); }, 4, 1, 1));
}

// Each first-row pixel has the given red with green 40, blue 9 and alpha 0x80. The zeroed second
// row must not change the average.
Bytes solid_native(const std::string& name, std::uint32_t width, std::vector<std::uint8_t> first_row) {
    Bytes pixels;
    for (std::uint8_t red : first_row) pixels.insert(pixels.end(), {red, 40, 9, 0x80});
    pixels.resize(std::size_t{width} * 2 * 4, 0);  // a second row that the background ignores
    return test_support::rgba_texture_native(name, width, 2, pixels);
}

TEST(LoadTextures, AppendsAndNamesEveryTexture) {
    field::Room room;
    room.textures.push_back(Atlas{1, 1, {0, 0, 0, 0}});
    const Bytes dictionary = test_support::texture_dictionary(
        {solid_native("a", 1, {1}), solid_native("b", 1, {2}), solid_native("a", 1, {3})});
    // Duplicate names keep the later index, so "a" maps to 3. Indices start at 1 because one
    // texture was already present.
    const auto names = field::detail::load_textures(room, dictionary);
    ASSERT_EQ(room.textures.size(), 4u);
    EXPECT_EQ(names, (field::detail::TextureMap{{"a", 3}, {"b", 2}}));
    EXPECT_EQ(room.textures[1].pixels[0], 1);
    EXPECT_EQ(room.textures[3].pixels[0], 3);
    // {16, 16, 21} is the clear colour when no town rule applies.
    EXPECT_EQ(room.clear_color, (std::array<std::uint8_t, 3>{16, 16, 21}));
}

TEST(LoadTextures, TownBackgroundFromTheFirstRowOfNamedTextures) {
    struct Case {
        const char* what;
        std::uint32_t room_id;
        std::vector<Bytes> natives;
        std::array<std::uint8_t, 3> clear;
    };
    // Reds 10, 11, 12 and 14 sum to 47; 47 / 4 = 11.75 is truncated to 11. Where two named
    // textures match, the later one sets the colour: reds 1 and 2 average to 1.
    const Case cases[] = {
        {"average truncated", town_room, {solid_native("t_b01047", 4, {10, 11, 12, 14})}, {11, 40, 9}},
        {"not a town", plain_room, {solid_native("t_b01047", 4, {10, 11, 12, 14})}, {16, 16, 21}},
        {"other name", town_room, {solid_native("t_b01048", 1, {10})}, {16, 16, 21}},
        {"later wins",
         town_room,
         {solid_native("t_e01007", 1, {100}), solid_native("t_m01013", 2, {1, 2})},
         {1, 40, 9}},
    };
    for (const Case& c : cases) {
        field::Room room;
        room.room_id = c.room_id;
        field::detail::load_textures(room, test_support::texture_dictionary(c.natives));
        EXPECT_EQ(room.clear_color, c.clear) << c.what;
    }
}

// A native lacking its name chunk fails on a vector index, throwing std::out_of_range rather than
// a room-data error.
TEST(LoadTextures, ATextureWithoutANameIsABoundsFault) {
    const Bytes nameless =
        test_support::concat({test_support::rw_chunk(0x01, Bytes(8)),
                              test_support::rw_chunk(0x01, {test_support::rw_chunk(0x01, Bytes(64)),
                                                            test_support::rw_chunk(0x01, Bytes(80))})});
    const Bytes dictionary = test_support::concat({test_support::rw_chunk(0x15, nameless)});
    field::Room room;
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { field::detail::load_textures(room, dictionary); }, "invalid vector subscript"));
}

// A 4-byte Struct followed by the material list chunk.
Bytes world_payload(const std::vector<Bytes>& materials) {
    return test_support::concat(
        {test_support::rw_chunk(0x01, Bytes(4)), test_support::material_list_chunk(materials)});
}

TEST(MaterialList, TexturedAndPlainMaterials) {
    field::Room room;
    room.textures.resize(3);
    const field::detail::TextureMap names{{"wall", 2}, {"floor", 0}};
    const auto list =
        field::detail::material_list(room,
                                     world_payload({test_support::textured_material_chunk("floor"),
                                                    test_support::plain_material_chunk({10, 20, 30, 40}),
                                                    test_support::textured_material_chunk("wall")}),
                                     names);
    // Textured materials take their index from names. The plain colour is appended as a new 1 x 1
    // atlas, taking index 3.
    EXPECT_EQ(list, (std::vector<std::uint32_t>{0, 3, 2}));
    ASSERT_EQ(room.textures.size(), 4u);
    EXPECT_EQ(room.textures[3], (Atlas{1, 1, {10, 20, 30, 40}}));
}

TEST(MaterialList, Faults) {
    using test_support::rw_chunk;
    using test_support::rw_string;
    const field::detail::TextureMap names{{"wall", 0}};
    field::Room room;
    // A texture name missing from names throws std::runtime_error that names it.
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] {
            field::detail::material_list(room, world_payload({test_support::textured_material_chunk("roof")}),
                                         names);
        },
        "Missing material texture roof"));

    const Bytes texture = rw_chunk(0x06, rw_string("wall"));
    struct Case {
        const char* what;
        Bytes payload;
    };
    // Refused as room data: no list, two lists, a material with two textures, and a plain material
    // with zero or two Structs.
    const Case cases[] = {
        {"no list", rw_chunk(0x01, Bytes(4))},
        {"two lists", test_support::concat(
                          {test_support::material_list_chunk({}), test_support::material_list_chunk({})})},
        {"two textures", world_payload({rw_chunk(0x07, {rw_chunk(0x01, Bytes(28)), texture, texture})})},
        {"plain without a Struct", world_payload({rw_chunk(0x07, Bytes{})})},
        {"plain with two Structs",
         world_payload({rw_chunk(0x07, {rw_chunk(0x01, Bytes(28)), rw_chunk(0x01, Bytes(28))})})},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(
            raises_room_data([&] { field::detail::material_list(room, c.payload, names); }, "material_list"))
            << c.what;
    }
    // A 7-byte Struct cannot supply the 4 colour bytes read at offset 4.
    EXPECT_TRUE(raises_slice(
        [&] {
            field::detail::material_list(room, world_payload({rw_chunk(0x07, {rw_chunk(0x01, Bytes(7))})}),
                                         names);
        },
        4, 4, 7));
    // An empty texture chunk fails on a vector index, throwing std::out_of_range rather than a
    // room-data error.
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] {
            field::detail::material_list(room, world_payload({rw_chunk(0x07, {rw_chunk(0x06, Bytes{})})}),
                                         names);
        },
        "invalid vector subscript"));
}

}  // namespace
