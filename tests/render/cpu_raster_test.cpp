/*
 * Checks the CPU rasteriser. raster_triangle draws projected vertices into a colour buffer and a
 * depth buffer that holds 1/z, where 0 means empty and the larger 1/z wins. Pass words choose
 * opaque, blended or additive drawing and whether depth is written, and fog and an alpha test act
 * on each pixel. A seeded comparison runs the fast rasteriser against a step-by-step reference on
 * random starting buffers. Scene exercises draw_cpu_triangle from room vertices through
 * make_view_transform, transform_vertex, clip_to_near with its fan and rasterising, including
 * cinema vertices moved by a palette entry for each bone and the errors raised for bad textures
 * and bones.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "render/cpu_raster/clip.hpp"
#include "render/cpu_raster/draw_triangle.hpp"
#include "render/cpu_raster/raster.hpp"
#include "support/expect_error.hpp"
#include "support/reference_raster.hpp"
#include "support/room_builder.hpp"

namespace {

using test_support::field_vertex;
using test_support::Rgba;
using test_support::solid_texture;
using RasterRgb = std::array<int, 3>;

// Pass words are laid out as pass_word builds them from four bytes, byte 0 lowest. Byte 1 at 1
// blends; byte 2 at 1 together with it makes the blend additive; byte 3 at 1 stops depth writes.
// The blend cases show that byte 2 alone draws opaque and that byte 0 is not read.
constexpr std::uint32_t opaque = 0;
constexpr std::uint32_t blended = 0x0000'0100;
constexpr std::uint32_t additive = 0x0001'0100;
constexpr std::uint32_t no_depth_write = 0x0100'0000;

// A projected vertex at depth z with its attributes, as the projection makes
// it (everything but the position divided by z).
ScreenVertex screen(float x, float y, float z, float u = 0, float v = 0, Rgba c = {255, 255, 255, 255}) {
    // The attributes are multiplied by 1/z so they can be interpolated linearly across the screen.
    // The third field holds 1/z itself, the value tested against the depth buffer.
    const float w = 1.0f / z;
    return {x, y, w, u * w, v * w, c[0] * w, c[1] * w, c[2] * w, c[3] * w};
}

CpuBuffers raster(int width, int height, std::array<std::uint8_t, 3> clear = {0, 0, 0}) {
    CpuBuffers buffers = make_cpu_buffers(width, height);
    clear_cpu_buffers(buffers, clear);
    return buffers;
}

// A colour word holds red in the low byte, then green and blue, with alpha at the top; alpha must
// be 255 on every cleared or drawn pixel.
RasterRgb rgb(const CpuBuffers& b, int x, int y) {
    const std::uint32_t word = b.color[static_cast<std::size_t>(y) * b.width + x];
    EXPECT_EQ(word >> 24, 255u) << "alpha at " << x << ", " << y;
    return {static_cast<int>(word & 0xFF), static_cast<int>(word >> 8 & 0xFF),
            static_cast<int>(word >> 16 & 0xFF)};
}

// Row-major: y times width plus x.
float depth(const CpuBuffers& b, int x, int y) {
    return b.depth[static_cast<std::size_t>(y) * b.width + x];
}

// Two triangles covering the rectangle [x0, x1] x [y0, y1] at one depth.
void fill_rect(CpuBuffers& b, float x0, float y0, float x1, float y1, float z, const Atlas& texture,
               std::uint32_t pass, const field::Room& room, Rgba c = {255, 255, 255, 255}, float u0 = 0,
               float v0 = 0, float u1 = 1, float v1 = 1) {
    // Both triangles share the diagonal from a to cc, so the rectangle is covered once with no
    // gap. Far 1000 keeps every depth these tests use in range.
    const ScreenVertex a = screen(x0, y0, z, u0, v0, c), bb = screen(x1, y0, z, u1, v0, c),
                       cc = screen(x1, y1, z, u1, v1, c), d = screen(x0, y1, z, u0, v1, c);
    raster_triangle(b, a, bb, cc, texture, 1000, pass, room);
    raster_triangle(b, a, cc, d, texture, 1000, pass, room);
}

// A 4 x 4 texture whose texel (x, y) is (10 x + 1, 10 y + 2, 100 + x + 4 y).
Atlas numbered_texture() {
    Atlas t{4, 4, {}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Texels are appended row by row, four bytes each, in RGBA order, which is the layout
            // the Atlas pixels are read in.
            t.pixels.insert(t.pixels.end(),
                            {static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(10 * y + 2),
                             static_cast<std::uint8_t>(100 + x + 4 * y), 255});
        }
    }
    return t;
}

// The same coverage, colours within 1 and 1/z within a relative 1e-5.
void expect_close(const CpuBuffers& a, const CpuBuffers& b) {
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const RasterRgb ca = rgb(a, x, y), cb = rgb(b, x, y);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(ca[i], cb[i], 1) << "pixel " << x << ", " << y;
            // Coverage must agree exactly: a pixel drawn in one buffer and empty in the other
            // fails here even when the tolerance below would pass.
            EXPECT_EQ(depth(a, x, y) == 0, depth(b, x, y) == 0) << "pixel " << x << ", " << y;
            EXPECT_NEAR(depth(a, x, y), depth(b, x, y), 1e-5f * depth(b, x, y)) << "pixel " << x << ", " << y;
        }
    }
}

TEST(CpuRaster, TexturedQuadSamplesEveryTexelWithRepeat) {
    // u runs 0 to 2 over 8 columns and v from 1 down to 0 over 4 rows, so
    // pixel (x, y) samples texel (x mod 4, 3 - y).
    const Atlas texture = numbered_texture();
    const field::Room room = test_support::small_room({texture});
    CpuBuffers b = raster(8, 4);
    // The pixel centre x + 0.5 gives u = (x + 0.5) / 4, so u times width 4 floors to x and wraps
    // to x mod 4; column 5, for example, samples texel 1.
    fill_rect(b, 0, 0, 8, 4, 1, texture, opaque, room, {255, 255, 255, 255}, 0, 1, 2, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int tx = x % 4, ty = 3 - y;
            EXPECT_EQ(rgb(b, x, y), (RasterRgb{10 * tx + 1, 10 * ty + 2, 100 + tx + 4 * ty}))
                << x << ", " << y;
            // z = 1 stores 1/z = 1.
            EXPECT_EQ(depth(b, x, y), 1.0f);
        }
    }
}

TEST(CpuRaster, NearerSurfaceWinsInEitherDrawOrder) {
    const field::Room room = test_support::small_room({solid_texture(1, 1, {255, 255, 255, 255})});
    const Atlas& white = room.textures[0];
    auto draw = [&](bool near_first) {
        CpuBuffers b = raster(8, 8);
        for (int i = 0; i < 2; ++i) {
            if ((i == 0) == near_first) {
                fill_rect(b, 0, 0, 6, 6, 2, white, opaque, room, {200, 0, 0, 255});
            } else {
                fill_rect(b, 2, 2, 8, 8, 4, white, opaque, room, {0, 0, 200, 255});
            }
        }
        return b;
    };
    const CpuBuffers a = draw(true), b = draw(false);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(rgb(a, 3, 3), (RasterRgb{200, 0, 0}));
    EXPECT_EQ(rgb(a, 7, 7), (RasterRgb{0, 0, 200}));
    // z 2 stores 0.5 and z 4 stores 0.25, so the red square beats the blue one where they overlap,
    // whichever is drawn first.
    EXPECT_EQ(depth(a, 3, 3), 0.5f);
    EXPECT_EQ(depth(a, 7, 7), 0.25f);
}

TEST(CpuRaster, BlendsOverTheColourAlreadyThere) {
    // Destination (100, 50, 200) or (250, 250, 250); source colour (200, 100,
    // 0) at vertex alpha 128 over a white texel: a = 128/255.
    struct Case {
        const char* what;
        std::uint32_t pass;
        std::array<std::uint8_t, 3> destination;
        RasterRgb expected;
        float depth_after;
    };
    const Case cases[] = {
        {"blended", blended, {100, 50, 200}, {150, 75, 100}, 1.0f},
        {"additive", additive, {100, 50, 200}, {200, 100, 200}, 1.0f},
        {"additive saturates at 255", additive, {250, 250, 250}, {255, 255, 250}, 1.0f},
        {"blended without depth write", blended | no_depth_write, {100, 50, 200}, {150, 75, 100}, 0.0f},
        {"additive flag alone is opaque", 0x0001'0000, {100, 50, 200}, {200, 100, 0}, 1.0f},
        {"pass byte 0 is not read", 0xFF, {100, 50, 200}, {200, 100, 0}, 1.0f},
    };
    const field::Room room = test_support::small_room({solid_texture(2, 2, {255, 255, 255, 255})});
    for (const Case& c : cases) {
        CpuBuffers b = raster(4, 4, c.destination);
        fill_rect(b, 0, 0, 4, 4, 1, room.textures[0], c.pass, room, {200, 100, 0, 128});
        EXPECT_EQ(rgb(b, 1, 2), c.expected) << c.what;
        // A pass with no_depth_write still changes the colour but leaves depth at 0, empty.
        EXPECT_EQ(depth(b, 1, 2), c.depth_after) << c.what;
    }
}

TEST(CpuRaster, FogMixesTowardsTheFogColourWithDepth) {
    struct Case {
        const char* what;
        float start, end, z;
        RasterRgb expected;
    };
    // Textured colour (100, 101, 0) towards fog (200, 0, 51).
    const Case cases[] = {
        {"half way", 1, 3, 2, {150, 51, 26}},
        {"before the start", 4, 8, 2, {100, 101, 0}},
        {"at the end", 1, 2, 2, {200, 0, 51}},
        {"beyond the end", 0.5f, 1, 2, {200, 0, 51}},
        {"start after end: no fog", 3, 1, 2, {100, 101, 0}},
        {"start equal to end: no fog", 1, 1, 2, {100, 101, 0}},
    };
    for (const Case& c : cases) {
        field::Room room = test_support::small_room({solid_texture(1, 1, {255, 255, 255, 255})});
        room.fog_start = c.start;
        room.fog_end = c.end;
        room.fog_color = {200, 0, 51};
        CpuBuffers b = raster(4, 4);
        // The vertex colour times the white texel gives the textured colour (100, 101, 0).
        fill_rect(b, 0, 0, 4, 4, c.z, room.textures[0], opaque, room, {100, 101, 0, 255});
        EXPECT_EQ(rgb(b, 2, 1), c.expected) << c.what;
    }
}

TEST(CpuRaster, AlphaTestDropsTexelsBelow80OnOpaquePassesOnly) {
    // Texel 0 has alpha 79, texel 1 alpha 80; u covers one texel per column.
    const Atlas texture{2, 1, {10, 20, 30, 79, 40, 50, 60, 80}};
    const field::Room room = test_support::small_room({texture});
    CpuBuffers b = raster(2, 1, {1, 2, 3});
    fill_rect(b, 0, 0, 2, 1, 1, texture, opaque, room, {255, 255, 255, 255}, 0, 0, 1, 1);
    // On an opaque pass the alpha-79 texel leaves both the clear colour and the empty depth, so it
    // neither draws nor hides anything drawn later.
    EXPECT_EQ(rgb(b, 0, 0), (RasterRgb{1, 2, 3}));
    EXPECT_EQ(depth(b, 0, 0), 0.0f);
    EXPECT_EQ(rgb(b, 1, 0), (RasterRgb{40, 50, 60}));

    // A blended pass draws the 79 texel, blended by its alpha.
    CpuBuffers c = raster(2, 1, {0, 0, 0});
    fill_rect(c, 0, 0, 2, 1, 1, texture, blended, room, {255, 255, 255, 255}, 0, 0, 1, 1);
    // 79/255 of (10, 20, 30) over black is 3.1, 6.2 and 9.3, which come out as 3, 6 and 9.
    EXPECT_EQ(rgb(c, 0, 0), (RasterRgb{3, 6, 9}));
}

TEST(CpuRaster, NearlyTransparentBlendLeavesColourAndDepth) {
    const field::Room room = test_support::small_room({solid_texture(1, 1, {255, 255, 255, 255})});
    CpuBuffers b = raster(4, 4, {9, 8, 7});
    // With vertex alpha 0 the additive pass changes neither the colour nor the depth.
    fill_rect(b, 0, 0, 4, 4, 1, room.textures[0], additive, room, {255, 255, 255, 0});
    EXPECT_EQ(rgb(b, 2, 2), (RasterRgb{9, 8, 7}));
    EXPECT_EQ(depth(b, 2, 2), 0.0f);
}

TEST(CpuRaster, CoplanarSecondTriangleLoses) {
    const field::Room room = test_support::small_room({solid_texture(1, 1, {255, 255, 255, 255})});
    CpuBuffers b = raster(4, 4);
    fill_rect(b, 0, 0, 4, 4, 2, room.textures[0], opaque, room, {10, 20, 30, 255});
    // At equal 1/z the depth test is strict, so the colour drawn first stays.
    fill_rect(b, 0, 0, 4, 4, 2, room.textures[0], opaque, room, {90, 90, 90, 255});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rgb(b, x, y), (RasterRgb{10, 20, 30}));
    }
}

TEST(CpuRaster, NothingBeyondTheFarDepth) {
    const field::Room room = test_support::small_room({solid_texture(1, 1, {255, 255, 255, 255})});
    for (const auto& [z, drawn] : {std::pair{8.0f, true}, std::pair{16.0f, false}}) {
        CpuBuffers b = raster(4, 4);
        const ScreenVertex p = screen(0, 0, z), q = screen(4, 0, z), r = screen(0, 4, z);
        // The far depth is 10: z 8 lies inside and z 16 beyond it, so 1/16 falls below 1/10 and
        // nothing is drawn.
        raster_triangle(b, p, q, r, room.textures[0], 10, opaque, room);
        EXPECT_EQ(depth(b, 0, 0) != 0, drawn) << "z = " << z;
    }
}

TEST(CpuRaster, NegativeCoordinateWrapsThroughFloor) {
    // u = -0.25 everywhere: three quarters across a 4-wide texture.
    const Atlas texture{4, 1, {0, 0, 0, 255, 1, 1, 1, 255, 2, 2, 2, 255, 200, 100, 50, 255}};
    const field::Room room = test_support::small_room({texture});
    CpuBuffers b = raster(2, 2);
    // u = -0.25 times width 4 is -1, which floors to -1 and wraps to texel 3, the last one.
    fill_rect(b, 0, 0, 2, 2, 1, texture, opaque, room, {255, 255, 255, 255}, -0.25f, 0.5f, -0.25f, 0.5f);
    EXPECT_EQ(rgb(b, 1, 1), (RasterRgb{200, 100, 50}));
}

TEST(CpuRaster, BothWindingsDrawTheSamePixels) {
    const field::Room room = test_support::small_room({numbered_texture()});
    const ScreenVertex p = screen(0.3f, 0.2f, 2, 0, 0), q = screen(7.6f, 1.1f, 3, 1, 0),
                       r = screen(2.2f, 5.9f, 4, 0, 1);
    CpuBuffers a = raster(8, 6), b = raster(8, 6);
    raster_triangle(a, p, q, r, room.textures[0], 100, opaque, room);
    // The same vertices in the other winding still draw, so neither orientation is culled.
    raster_triangle(b, p, r, q, room.textures[0], 100, opaque, room);
    // The weights are summed in another order, so values may round apart.
    expect_close(a, b);
    EXPECT_NE(depth(a, 2, 2), 0.0f);
}

TEST(CpuRaster, DegenerateTrianglesDrawNothing) {
    const field::Room room = test_support::small_room({solid_texture(1, 1, {255, 255, 255, 255})});
    CpuBuffers b = raster(8, 8);
    // Area 0.008: below the 0.01 limit.
    raster_triangle(b, screen(0, 0, 1), screen(8, 0, 1), screen(8, 0.001f, 1), room.textures[0], 100, opaque,
                    room);
    // Three collinear points: zero area.
    raster_triangle(b, screen(0, 0, 1), screen(4, 4, 1), screen(8, 8, 1), room.textures[0], 100, opaque,
                    room);
    EXPECT_EQ(b.depth, std::vector<float>(64, 0.0f));
}

// Compares the fast rasteriser with the step-by-step reference on one
// triangle over the same starting buffers: pixels where a weight lies within
// 1e-4 of 0, or where 1/z nearly equals the depth already there, may differ;
// elsewhere colours agree within 1 and 1/z within a relative 1e-5.
void expect_matches_reference(const CpuBuffers& start, const std::array<ScreenVertex, 3>& v,
                              const Atlas& texture, std::uint32_t pass, const field::Room& room,
                              const std::string& what) {
    // Both rasterisers start from copies of the same buffers.
    CpuBuffers fast = start, slow = start;
    raster_triangle(fast, v[0], v[1], v[2], texture, 50, pass, room);
    test_support::reference_raster_triangle(slow, v[0], v[1], v[2], texture, 50, pass, room);
    int differing = 0;
    for (int y = 0; y < start.height; ++y) {
        for (int x = 0; x < start.width; ++x) {
            const auto w = test_support::reference_weights(v[0], v[1], v[2], x, y);
            // A weight near 0 puts the pixel centre on an edge, which either rasteriser may claim.
            if (std::abs(w[0]) < 1e-4f || std::abs(w[1]) < 1e-4f || std::abs(w[2]) < 1e-4f) continue;
            // The reference's interpolated 1/z; where it ties with the stored depth the depth test
            // may go either way.
            const float l = w[0] * v[0].inv_z + w[1] * v[1].inv_z + w[2] * v[2].inv_z;
            if (std::abs(depth(start, x, y) - l) <= 1e-5f * l) continue;
            const RasterRgb a = rgb(fast, x, y), b = rgb(slow, x, y);
            const bool close =
                std::abs(a[0] - b[0]) <= 1 && std::abs(a[1] - b[1]) <= 1 && std::abs(a[2] - b[2]) <= 1;
            const float da = depth(fast, x, y), db = depth(slow, x, y);
            // The floor of 1e-30 keeps the tolerance above zero where the reference depth is 0.
            const bool depth_close = std::abs(da - db) <= 1e-5f * std::max(std::abs(db), 1e-30f);
            // Every difference counts, but only the first three for each triangle are reported, so
            // one bad triangle does not flood the output.
            if ((!close || !depth_close) && ++differing <= 3) {
                ADD_FAILURE() << what << ": pixel " << x << ", " << y << " fast (" << a[0] << ", " << a[1]
                              << ", " << a[2] << ") 1/z " << da << ", reference (" << b[0] << ", " << b[1]
                              << ", " << b[2] << ") 1/z " << db;
            }
        }
    }
}

// A texture whose neighbouring texels, wrap included, differ by at most 1 a
// channel, so that a texel boundary crossed a hair apart moves a colour by
// at most 1.
Atlas smooth_texture() {
    Atlas t{64, 32, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // min(x, 64 - x) runs 0..32 and min(y, 32 - y) runs 0..16, so the tent runs 0..48 and
            // 250 - 48 stays in a byte. One step, including 63 to 0 in x (1 to 0), moves the tent
            // by at most 1. Alpha 200 passes the alpha test on opaque passes.
            const int tent = std::min(x, 64 - x) + std::min(y, 32 - y);
            t.pixels.insert(t.pixels.end(),
                            {static_cast<std::uint8_t>(tent), static_cast<std::uint8_t>(100 + tent),
                             static_cast<std::uint8_t>(250 - tent), 200});
        }
    }
    return t;
}

// Background colours and depths: half the pixels empty, the rest at depths
// a drawn triangle may or may not beat.
CpuBuffers noisy_raster(std::mt19937& random) {
    CpuBuffers b = make_cpu_buffers(64, 48);
    for (std::size_t i = 0; i < b.color.size(); ++i) {
        // Alpha is forced to 255 so that rgb()'s alpha check holds on pixels the triangle does not
        // touch.
        b.color[i] = static_cast<std::uint32_t>(random()) | 0xFF000000u;
        // Stored depths of 0.1..1 stand for z 1..10, against triangles drawn at z 1..8 (1/z
        // 0.125..1), so the depth test goes both ways.
        b.depth[i] = random() % 2 ? 0.0f : std::uniform_real_distribution<float>(0.1f, 1.0f)(random);
    }
    return b;
}

// Twice the area at least a tenth of the longest edge squared.
bool well_shaped(const std::array<ScreenVertex, 3>& v) {
    // The cross product gives twice the signed area; comparing it with the squared longest edge
    // makes the test independent of the triangle's size.
    const float area = (v[2].y - v[0].y) * (v[1].x - v[0].x) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    float longest = 0;
    for (int i = 0; i < 3; ++i) {
        const float dx = v[(i + 1) % 3].x - v[i].x, dy = v[(i + 1) % 3].y - v[i].y;
        longest = std::max(longest, dx * dx + dy * dy);
    }
    return std::abs(area) >= 0.1f * longest;
}

TEST(CpuRaster, FastRasteriserMatchesTheReference) {
    field::Room room = test_support::small_room({smooth_texture()});
    room.fog_color = {30, 200, 90};
    const std::uint32_t passes[] = {opaque, blended, additive, opaque | no_depth_write,
                                    additive | no_depth_write};
    struct Shape {
        const char* what;
        std::array<float, 6> xy;
    };
    const Shape shapes[] = {
        {"large, clipped on every side", {-30, -20, 100, 10, 10, 80}},
        {"thin sliver", {2.3f, 3.1f, 61.7f, 9.4f, 2.9f, 4.6f}},
        {"small", {20.2f, 20.7f, 23.9f, 21.3f, 21.1f, 24.8f}},
        {"flat top", {5.5f, 5.5f, 40.5f, 5.5f, 20.2f, 40.1f}},
        {"flat bottom", {20.2f, 3.1f, 5.5f, 40.5f, 40.5f, 40.5f}},
        {"wholly outside", {-20, -20, -5, -20, -10, -3}},
    };
    // The fixed seed draws the same triangles on every run.
    std::mt19937 random(42);
    auto uniform = [&random](float a, float b) {
        return std::uniform_real_distribution<float>(a, b)(random);
    };
    // Every draw in its own statement: the order of function arguments is the
    // compiler's, and the sequence must be the same under every compiler.
    auto vertex = [&](float x, float y) {
        const float z = uniform(1, 8), u = uniform(-3, 3), v = uniform(-3, 3);
        Rgba c{};
        for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(random() % 129);
        c[3] = static_cast<std::uint8_t>(random() % 256);
        return screen(x, y, z, u, v, c);
    };
    auto random_vertex = [&] {
        const float x = uniform(-16, 80);
        return vertex(x, uniform(-16, 64));
    };
    for (int fog = 0; fog < 2; ++fog) {
        // Start and end both 0 means no fog. Fog from 2 to 6 against z 1..8 puts pixels before,
        // inside and beyond the fog range.
        room.fog_start = fog ? 2.0f : 0.0f;
        room.fog_end = fog ? 6.0f : 0.0f;
        for (const Shape& s : shapes) {
            for (std::uint32_t pass : passes) {
                const std::array<ScreenVertex, 3> v = {vertex(s.xy[0], s.xy[1]), vertex(s.xy[2], s.xy[3]),
                                                       vertex(s.xy[4], s.xy[5])};
                expect_matches_reference(noisy_raster(random), v, room.textures[0], pass, room,
                                         std::string(s.what) + (fog ? " with fog" : ""));
            }
        }
        // The random triangles cycle through all five pass words.
        for (int i = 0; i < 300; ++i) {
            // Slivers are left to the table: on them the reference's own
            // single-precision weights stray by more than the tolerance.
            std::array<ScreenVertex, 3> v;
            do {
                v = {random_vertex(), random_vertex(), random_vertex()};
            } while (!well_shaped(v));
            expect_matches_reference(noisy_raster(random), v, room.textures[0], passes[i % 5], room,
                                     "random triangle " + std::to_string(i) + (fog ? " with fog" : ""));
        }
    }
}

// The pipeline from room vertices: camera at the origin looking along -z,
// focal 384 on a 16 x 12 raster, so (x, y, -z) lands at (8 + 12 x / z,
// 6 - 12 y / z).
struct Scene {
    // Texture 0 is the numbered texture and texture 1 is plain white.
    field::Room room =
        test_support::small_room({numbered_texture(), solid_texture(1, 1, {255, 255, 255, 255})});
    FieldCamera camera{{0, 0, 0}, 0, 0, 384, 1, 100};
    CpuBuffers buffers = raster(16, 12);

    CpuDrawContext context(float near, bool cinema = false, std::span<const platform::Matrix4> palette = {}) {
        // near is given with each call; cinema and palette choose the path for vertices moved by
        // bones.
        return {make_view_transform(camera, room, cinema, palette), near, buffers, camera, room};
    }
};

TEST(CpuRaster, DrawsRoomTrianglesThroughTheCamera) {
    Scene scene;
    const field::Triangle t{{field_vertex(-1.05f, 0.95f, -2, 0, 0), field_vertex(1.1f, 1.02f, -4, 1, 0),
                             field_vertex(-0.9f, -1.1f, -2, 0, 1)},
                            0};
    draw_cpu_triangle(scene.context(1), t, opaque);
    // The same triangle projected by hand.
    CpuBuffers expected = raster(16, 12);
    // By hand, (-1.05, 0.95, -2) lands at x = 8 - 12 * 1.05 / 2 = 8 - 6.3 and y = 6 - 12 * 0.95 /
    // 2 = 6 - 5.7, at depth 2.
    test_support::reference_raster_triangle(
        expected, screen(8 - 6.3f, 6 - 5.7f, 2, 0, 0), screen(8 + 3.3f, 6 - 3.06f, 4, 1, 0),
        screen(8 - 5.4f, 6 + 6.6f, 2, 0, 1), scene.room.textures[0], 100, opaque, scene.room);
    expect_close(scene.buffers, expected);
}

TEST(CpuRaster, ClipsAtTheNearDepthIntoAFan) {
    // Vertex 0 lies at depth 0, the others at 2: with near 1 both crossings sit
    // half way along their edges.
    const std::array<ViewVertex, 3> t = {ViewVertex{0, 0, 0, 0, 0, 100, 0, 0, 0},
                                         ViewVertex{2, 0, 2, 1, 0, 0, 100, 0, 0},
                                         ViewVertex{0, 2, 2, 0, 1, 0, 0, 100, 0}};
    // The polygon runs: crossing on edge 0-1, vertex 1, vertex 2, crossing on edge 2-0. On edge
    // 0-1, t = (1 - 0) / (2 - 0) = 0.5 puts x, u and r half way, at 1, 0.5 and 50.
    const ClippedPolygon polygon = clip_to_near(t, 1);
    ASSERT_EQ(polygon.count, 4);
    EXPECT_EQ(polygon.vertices[0].x, 1);  // on 0 -> 1
    EXPECT_EQ(polygon.vertices[0].z, 1);
    EXPECT_EQ(polygon.vertices[0].u, 0.5f);
    EXPECT_EQ(polygon.vertices[0].r, 50);
    EXPECT_EQ(polygon.vertices[1].x, 2);
    EXPECT_EQ(polygon.vertices[2].y, 2);
    EXPECT_EQ(polygon.vertices[3].y, 1);  // on 2 -> 0
    EXPECT_EQ(polygon.vertices[3].b, 50);
    // Fan triangle 3 is (vertex 0, vertex 2, vertex 3) of the polygon; its middle vertex is the
    // original third vertex, with y 2.
    EXPECT_EQ(fan_triangle(polygon, 3)[1].y, 2);
    // With near 3 every vertex lies nearer than near, so nothing is left.
    EXPECT_EQ(clip_to_near(t, 3).count, 0);

    // Drawn, the two fan triangles meet along their shared edge and cover the
    // clipped shape only; a triangle wholly nearer than near draws nothing.
    Scene scene;
    const field::Triangle crossing{
        {field_vertex(0, -1, -0.5f), field_vertex(1, -1, -2), field_vertex(-1, 1, -2)}, 1};
    // The first vertex, at depth 0.5, is nearer than near 1, so the drawn shape is the clipped
    // quadrilateral as two fan triangles.
    draw_cpu_triangle(scene.context(1), crossing, opaque);
    // Fan triangle (c01, v1, v2) holds pixel (10, 9), (c01, v2, c20) pixel (6, 11).
    EXPECT_NE(depth(scene.buffers, 10, 9), 0.0f);
    EXPECT_NE(depth(scene.buffers, 6, 11), 0.0f);
    EXPECT_EQ(depth(scene.buffers, 10, 5), 0.0f);
    EXPECT_EQ(depth(scene.buffers, 3, 11), 0.0f);
    Scene near;
    const field::Triangle close{
        {field_vertex(0, 0, -0.5f), field_vertex(1, 0, -0.9f), field_vertex(0, 1, -0.9f)}, 1};
    draw_cpu_triangle(near.context(1), close, opaque);
    EXPECT_EQ(near.buffers.depth, std::vector<float>(16 * 12, 0.0f));
}

TEST(CpuRaster, CinemaVerticesGoThroughTheirPaletteEntry) {
    field::Room room;
    // scene_frame holds float bits for each bone; the entry is added to the u of that bone's
    // vertices.
    room.scene_frame = {std::bit_cast<std::uint32_t>(0.25f), std::bit_cast<std::uint32_t>(-0.5f)};
    room.scene_alpha = {0.5f, 2.0f};
    std::vector<platform::Matrix4> palette = {platform::translation_matrix(1, 2, 3),
                                              platform::identity_matrix()};
    palette[1].m[3][3] = 2;  // w = 2
    const ViewTransform view = make_view_transform(FieldCamera{}, room, true, palette);
    struct Case {
        std::uint16_t bone;
        float x, y, z, u, a;
    };
    // The vertex: (4, 6, 8), u 0.125, alpha 100.
    const Case cases[] = {
        {0, 4, 6, -8, 0.125f, 100},   // world geometry: as it is
        {1, 5, 8, -11, 0.375f, 50},   // entry 0: moved, offset, half alpha
        {2, 2, 3, -4, -0.375f, 200},  // entry 1: divided by w, its own offset and factor
    };
    // Bone 0 uses no entry, and bone b uses palette[b - 1], scene_frame[b - 1] and scene_alpha[b -
    // 1]. Bone 1 moves (4, 6, 8) by (1, 2, 3), giving view z -11, u 0.125 + 0.25 and alpha 100 *
    // 0.5. Bone 2 divides by w 2, giving u 0.125 - 0.5 and alpha 200.
    for (const Case& c : cases) {
        const ViewVertex v =
            transform_vertex(view, field_vertex(4, 6, 8, 0.125f, 0.75f, {1, 2, 3, 100}, c.bone));
        EXPECT_EQ(v.x, c.x) << "bone " << c.bone;
        EXPECT_EQ(v.y, c.y) << "bone " << c.bone;
        EXPECT_EQ(v.z, c.z) << "bone " << c.bone;
        EXPECT_EQ(v.u, c.u) << "bone " << c.bone;
        EXPECT_EQ(v.v, 0.75f) << "bone " << c.bone;
        EXPECT_EQ(v.a, c.a) << "bone " << c.bone;
        EXPECT_EQ(v.r, 1) << "bone " << c.bone;
    }
    // Without per-bone lists nothing is added or scaled.
    field::Room plain;
    const ViewVertex v = transform_vertex(make_view_transform(FieldCamera{}, plain, true, palette),
                                          field_vertex(4, 6, 8, 0.125f, 0, {1, 2, 3, 100}, 1));
    EXPECT_EQ(v.u, 0.125f);
    EXPECT_EQ(v.a, 100);

    // A bone past the palette, or past a non-empty per-bone list, raises.
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { transform_vertex(view, field_vertex(0, 0, 0, 0, 0, {}, 3)); }, "invalid vector subscript"));
    // After this, bone 2 indexes past the one-entry scene_alpha while the palette and scene_frame
    // still hold two entries.
    room.scene_alpha.resize(1);
    const ViewTransform short_list = make_view_transform(FieldCamera{}, room, true, palette);
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { transform_vertex(short_list, field_vertex(0, 0, 0, 0, 0, {}, 2)); },
        "invalid vector subscript"));
}

TEST(CpuRaster, CameraPathIgnoresBonesAndPalette) {
    field::Room room;
    FieldCamera camera{{1, 2, 3}, 0, 0, 384, 1, 100};
    // On the camera path the eye is subtracted and the depth sign turned: (2 - 1, 4 - 2, 3 - 1) =
    // (1, 2, 2). Bone 40 raises nothing even though the palette is empty.
    const ViewVertex v = transform_vertex(make_view_transform(camera, room, false, {}),
                                          field_vertex(2, 4, 1, 0.5f, 0.25f, {7, 8, 9, 10}, 40));
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 2);
    EXPECT_EQ(v.u, 0.5f);
    EXPECT_EQ(v.a, 10);
}

TEST(CpuRaster, RejectsTextureFaultsWithTheOutOfRangeError) {
    struct Case {
        const char* what;
        Atlas texture;
        std::uint32_t index;
    };
    // A 2 x 2 RGBA texture needs 16 bytes and has 15. Each of these faults comes out as
    // std::out_of_range.
    const Case cases[] = {
        {"index past the list", solid_texture(1, 1, {1, 1, 1, 255}), 1},
        {"width 0", Atlas{0, 4, {}}, 0},
        {"height 0", Atlas{4, 0, std::vector<std::uint8_t>(16)}, 0},
        {"too few bytes", Atlas{2, 2, std::vector<std::uint8_t>(15)}, 0},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.room.textures = {c.texture};
        const field::Triangle t{{field_vertex(-1, 1, -2), field_vertex(1, 1, -2), field_vertex(-1, -1, -2)},
                                c.index};
        EXPECT_TRUE(test_support::raises<std::out_of_range>(
            [&] { draw_cpu_triangle(scene.context(1), t, opaque); }, "invalid vector subscript"))
            << c.what;
    }
}

TEST(CpuRaster, DropsTrianglesThatProjectToNoPlace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad coordinate in x drops the whole triangle.
    for (const float bad : {nan, inf, -inf}) {
        Scene scene;
        const field::Triangle t{{field_vertex(bad, 1, -2), field_vertex(1, 1, -2), field_vertex(-1, -1, -2)},
                                1};
        draw_cpu_triangle(scene.context(1), t, opaque);
        EXPECT_EQ(scene.buffers.depth, std::vector<float>(16 * 12, 0.0f)) << bad;
    }
    // A palette entry with w = 0 sends its vertex to infinity.
    Scene scene;
    std::vector<platform::Matrix4> palette = {platform::identity_matrix()};
    palette[0].m[3][3] = 0;
    const field::Triangle t{
        {field_vertex(-1, 1, 2, 0, 0, {}, 1), field_vertex(1, 1, 2), field_vertex(-1, -1, 2)}, 1};
    // With cinema on, bone 1 goes through palette[0], whose w of 0 sends the vertex to infinity.
    draw_cpu_triangle(scene.context(1, true, palette), t, opaque);
    EXPECT_EQ(scene.buffers.depth, std::vector<float>(16 * 12, 0.0f));
}

TEST(CpuRaster, PassWordIsTheFourPassBytesLittleEndian) {
    EXPECT_EQ(pass_word({1, 2, 3, 4}), 0x04030201u);
}

TEST(CpuRaster, ClearFillsTheRoomColourAndEmptyDepth) {
    CpuBuffers b = make_cpu_buffers(3, 2);
    // A stored depth that the clear must reset to 0.
    b.depth[4] = 0.5f;
    clear_cpu_buffers(b, {16, 16, 21});
    // Alpha 255 is in the top byte, then blue 21 (0x15), green 16 and red 16 (0x10).
    EXPECT_EQ(b.color, std::vector<std::uint32_t>(6, 0xFF151010u));
    EXPECT_EQ(b.depth, std::vector<float>(6, 0.0f));
    // Read as bytes, the word is red, green, blue, alpha in memory order, as a little-endian host
    // stores it.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.color.data());
    EXPECT_EQ((std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
              (std::array<std::uint8_t, 4>{16, 16, 21, 255}));
}

}  // namespace
