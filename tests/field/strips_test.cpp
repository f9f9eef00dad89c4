/*
 * Exercises field::detail::strips, which walks one packet of codes and unpacks and appends
 * triangles to a caller's vector, giving each the passed texture index and, when a bone table is
 * given, one bone per vertex. PacketWriter builds the packets: positions, optional normals,
 * texture coordinates and colours are unpacked, then a flush code turns the vertices held so far
 * into a strip. The tests fix which codes draw, which are skipped and which are refused, plus how
 * counts, padding and bad floats are treated. Every refusal is checked through raises_room_data
 * with the tag "strips" or through raises_slice.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "field/field_scene/strips.hpp"
#include "field_errors.hpp"
#include "support/geometry_writer.hpp"

namespace {

using field_test::raises_room_data;
using field_test::raises_slice;
using test_support::Bytes;
using test_support::PacketWriter;
using test_support::StripVertex;

// The context name that every room-data fault raised by this decoder is expected to carry.
constexpr const char* in_strips = "strips";

// Builds n vertices whose every field comes from the index i plus base, so any vertex can be told
// apart. For example, i = 2 with base 0 gives x 2, y 2.5, z -2, u 0.25, v 0.75 and colour 2, 102,
// 202, 126.
std::vector<StripVertex> fan(std::size_t n, float base = 0) {
    std::vector<StripVertex> vertices;
    for (std::size_t i = 0; i < n; ++i) {
        const float f = base + static_cast<float>(i);
        // The casts wrap b + 100 and b + 200 modulo 256, so any n up to 256 still gives valid
        // colour bytes.
        const auto b = static_cast<std::uint8_t>(i);
        vertices.push_back({f, f + 0.5f, -f, f / 8, 1 - f / 8, b, static_cast<std::uint8_t>(b + 100),
                            static_cast<std::uint8_t>(b + 200), static_cast<std::uint8_t>(0x80 - b)});
    }
    return vertices;
}

// Defaults: no bone table, coordinates read, and texture 7. Texture 7 is nonzero so that a test
// can see the index pass through unchanged.
std::vector<field::Triangle> decode(const Bytes& packet, std::span<const std::uint16_t> bones = {},
                                    bool read_uv = true, std::uint32_t texture = 7) {
    std::vector<field::Triangle> out;
    field::detail::strips(out, packet, texture, bones, read_uv);
    return out;
}

// Compares every field but bone and normal, which the tests check on their own. Alpha is expected
// exactly as stored.
void expect_vertex(const field::Vertex& v, const StripVertex& s) {
    EXPECT_EQ(v.x, s.x);
    EXPECT_EQ(v.y, s.y);
    EXPECT_EQ(v.z, s.z);
    EXPECT_EQ(v.u, s.u);
    EXPECT_EQ(v.v, s.v);
    EXPECT_EQ(v.r, s.r);
    EXPECT_EQ(v.g, s.g);
    EXPECT_EQ(v.b, s.b);
    EXPECT_EQ(v.alpha, s.a);
}

// A packet of nothing but code 0x00 gives no triangles. A tag with id 7, or with the interrupt
// flag, is refused outright.
TEST(Strips, ATagOfNopsDrawsNothing) {
    EXPECT_TRUE(decode(PacketWriter().code(0x00).code(0x00).code(0x00).bytes()).empty());
    EXPECT_TRUE(raises_room_data([] { decode(PacketWriter().tag_id(7).bytes()); }, in_strips));
    EXPECT_TRUE(raises_room_data([] { decode(PacketWriter().interrupt(true).bytes()); }, in_strips));
}

// Triangle t takes vertices t, t+1 and t+2 with no order swap on odd triangles. Without bones or
// normals, every vertex gets bone 0 and a zero normal.
TEST(Strips, AStripOfNVerticesMakesNMinus2TrianglesInPlainOrder) {
    const auto vertices = fan(5);
    const auto out = decode(PacketWriter().batch(vertices).bytes());
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(out[t].texture, 7u);
        for (std::size_t k = 0; k < 3; ++k) {
            expect_vertex(out[t].v[k], vertices[t + k]);
            EXPECT_EQ(out[t].v[k].bone, 0);
            EXPECT_EQ(out[t].v[k].normal, (std::array<std::int8_t, 4>{0, 0, 0, 0}));
        }
    }
}

// The codes 0x01, 0x04, 0x05 and 0x11 ahead of any data are stepped over. Each of the three flush
// codes then draws its own three vertices. With base set to the code, the first vertex's x equals
// the code, so out[0] showing 0x14 and out[2] showing 0x17 proves the order.
TEST(Strips, EveryFlushCodeDrawsAndTheOtherCodesAreSkipped) {
    PacketWriter packet;
    packet.code(0x01).code(0x04).code(0x05).code(0x11);
    for (std::uint8_t flush : {0x14, 0x15, 0x17}) {
        const auto v = fan(3, flush);
        packet.positions({{v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}, {v[2].x, v[2].y, v[2].z}})
            .uvs({{0, 0}, {0, 0}, {0, 0}})
            .colours({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})
            .code(0x00)
            .flush(flush);
    }
    const auto out = decode(packet.bytes());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].v[0].x, 0x14);
    EXPECT_EQ(out[2].v[0].x, 0x17);
}

// An unpack count of 0 stands for 256 vertices: 256 - 2 = 254 triangles, and the last vertex is
// fan index 255.
TEST(Strips, CountZeroMeans256) {
    const auto out = decode(PacketWriter().batch(fan(256)).bytes());
    ASSERT_EQ(out.size(), 254u);
    EXPECT_EQ(out.back().v[2].x, 255.0f);
}

// Normals are read as signed bytes, so -128 and 127 survive. The decoded normal's fourth component
// is always 0. The padding byte must be skipped, or the coordinates that follow would be read one
// byte off.
TEST(Strips, NormalsAreSignedAndTheirDataIsPaddedToFourBytes) {
    const auto v = fan(5);
    PacketWriter packet;
    packet.positions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})
        .normals(
            {{-1, 2, -128}, {127, 0, 1}, {3, 3, 3}, {4, 4, 4}, {-5, 5, -5}})  // 15 bytes and one of padding
        .uvs({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}})
        .colours({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})
        .flush();
    const auto out = decode(packet.bytes());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].v[0].normal, (std::array<std::int8_t, 4>{-1, 2, -128, 0}));
    EXPECT_EQ(out[0].v[1].normal, (std::array<std::int8_t, 4>{127, 0, 1, 0}));
    EXPECT_EQ(out[2].v[2].normal, (std::array<std::int8_t, 4>{-5, 5, -5, 0}));
}

// Each coordinate that is NaN, infinite or of magnitude 1e7 is replaced on its own by the previous
// vertex's value, or by 0 for the first vertex. Traced: u goes nan→0, 0.5, 1e7→0.5, 9999999 kept;
// v goes 0.25, inf→0.25, -0.75, nan→-0.75.
TEST(Strips, BadTextureCoordinatesRepeatThePreviousVertex) {
    const float nan = std::nanf("");
    PacketWriter packet;
    packet.positions({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}})
        .uvs({{nan, 0.25f}, {0.5f, INFINITY}, {1e7f, -0.75f}, {9999999.0f, nan}})
        .colours({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})
        .flush();
    const auto out = decode(packet.bytes());
    ASSERT_EQ(out.size(), 2u);
    // Each distinct vertex is taken once: the three of the first triangle, then the one vertex the
    // second triangle adds.
    const field::Vertex got[4] = {out[0].v[0], out[0].v[1], out[0].v[2], out[1].v[2]};
    const float want[4][2] = {{0, 0.25f}, {0.5f, 0.25f}, {0.5f, -0.75f}, {9999999.0f, -0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].u, want[i][0]) << i;
        EXPECT_EQ(got[i].v, want[i][1]) << i;
    }
    // Untextured geometry takes no coordinates at all.
    for (const auto& t : decode(packet.bytes(), {}, false)) {
        for (const auto& v : t.v) EXPECT_TRUE(v.u == 0 && v.v == 0);
    }
}

// Each vertex takes the next bone in order, and the cursor carries on into the second batch, which
// therefore starts at 13. Decoding twice gives the same bones, so the cursor starts afresh on each
// call. Batches of 3 + 4 = 7 vertices outrun the six bones and are refused.
TEST(Strips, TheBoneCursorRunsAcrossBatchesOfOnePacket) {
    const std::uint16_t bones[] = {10, 11, 12, 13, 14, 15};
    const Bytes packet = PacketWriter().batch(fan(3)).batch(fan(3)).bytes();
    for (int call = 0; call < 2; ++call) {
        const auto out = decode(packet, bones);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].v[0].bone, 10);
        EXPECT_EQ(out[1].v[0].bone, 13);
        EXPECT_EQ(out[1].v[2].bone, 15);
    }
    EXPECT_TRUE(raises_room_data([&] { decode(PacketWriter().batch(fan(3)).batch(fan(4)).bytes(), bones); },
                                 in_strips));
}

// The batch's own positions replace the single earlier position: the first vertex has x 0, not 9,
// and the stale point adds no triangle.
TEST(Strips, ALaterUnpackReplacesAnEarlierOne) {
    PacketWriter packet;
    packet.positions({{9, 9, 9}}).batch(fan(3));
    const auto out = decode(packet.bytes());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].v[0].x, 0);
}

// Each case must be refused as room data. Texture coordinate, colour and normal counts must equal
// the position count. At least three vertices are needed. Positions, unlike coordinates, are not
// repaired when NaN or of magnitude 1e7.
TEST(Strips, InvalidCodesAndBatches) {
    const std::vector<std::array<float, 3>> three_points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const std::vector<std::array<float, 2>> uv3 = {{0, 0}, {0, 0}, {0, 0}};
    const std::vector<std::array<std::uint8_t, 4>> rgba3 = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    struct Case {
        const char* what;
        Bytes packet;
    };
    const Case cases[] = {
        {"MSCALF's neighbour 0x16", PacketWriter().code(0x16).bytes()},
        {"unpack with the mask flag", PacketWriter().unpack(0x74, 1, Bytes(8)).bytes()},
        {"unpack with the interrupt bit", PacketWriter().unpack(0xE8, 1, Bytes(12)).bytes()},
        {"DIRECT", PacketWriter().code(0x50).bytes()},
        {"flush with nothing unpacked", PacketWriter().flush().bytes()},
        {"two vertices", PacketWriter().batch(fan(2)).bytes()},
        {"short texture coordinates",
         PacketWriter().positions(three_points).uvs({{0, 0}, {0, 0}}).colours(rgba3).flush().bytes()},
        {"no texture coordinates", PacketWriter().positions(three_points).colours(rgba3).flush().bytes()},
        {"long colours", PacketWriter()
                             .positions(three_points)
                             .uvs(uv3)
                             .colours({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})
                             .flush()
                             .bytes()},
        {"short normals",
         PacketWriter().positions(three_points).uvs(uv3).colours(rgba3).normals({{1, 1, 1}}).flush().bytes()},
        {"bad position", PacketWriter()
                             .positions({{0, 0, 0}, {0, std::nanf(""), 0}, {0, 0, 0}})
                             .uvs(uv3)
                             .colours(rgba3)
                             .flush()
                             .bytes()},
        {"position of 1e7", PacketWriter()
                                .positions({{0, 0, 0}, {0, 0, 0}, {0, 0, -1e7f}})
                                .uvs(uv3)
                                .colours(rgba3)
                                .flush()
                                .bytes()},
    };
    // The case's description is streamed into the failure message so a failing case can be
    // identified.
    for (const Case& c : cases) {
        EXPECT_TRUE(raises_room_data([&] { decode(c.packet); }, in_strips)) << c.what;
    }
    // Untextured geometry still needs its coordinate stream.
    EXPECT_TRUE(raises_room_data(
        [&] { decode(PacketWriter().positions(three_points).colours(rgba3).flush().bytes(), {}, false); },
        in_strips));
}

// Only as many bytes as the tag declares are read, so the four trailing 0xFF bytes change nothing.
TEST(Strips, ThePacketEndsWhereItsTagSays) {
    Bytes packet = PacketWriter().batch(fan(3)).bytes();
    const std::size_t size = packet.size();
    // Bytes after the packet are not looked at.
    Bytes longer = packet;
    longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(decode(longer).size(), 1u);
    // A packet cut short, and an unpack running past the packet's end.
    EXPECT_TRUE(raises_slice([&] { decode(Bytes(packet.begin(), packet.end() - 1)); }, 0, size, size - 1));
    const Bytes overrun = PacketWriter().unpack(0x68, 3, Bytes(12)).bytes();
    // Three 12-byte elements make 36 bytes asked for at offset 12, but the packet holds only 32.
    EXPECT_TRUE(raises_slice([&] { decode(overrun); }, 12, 36, 32));
    // Three bytes cannot supply the four read at offset 0.
    EXPECT_TRUE(raises_slice([] { decode(Bytes{1, 2, 3}); }, 0, 4, 3));
}

// Triangles are appended as each flush completes. The two triangles of the 4-vertex batch
// therefore stay in out when the later 0x16 code throws.
TEST(Strips, EarlierBatchesStayWhenALaterOneFails) {
    std::vector<field::Triangle> out;
    const Bytes packet = PacketWriter().batch(fan(4)).code(0x16).bytes();
    EXPECT_TRUE(raises_room_data([&] { field::detail::strips(out, packet, 0, {}, true); }, "strips"));
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
