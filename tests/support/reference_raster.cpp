/*
 * Draws one screen-space triangle the slow, plain way, as the yardstick for the fast rasteriser.
 * reference_raster_triangle visits every pixel of the clipped bounding box and asks
 * reference_weights for that pixel's weights. It then runs the depth test, texture lookup, alpha
 * test, fog and blending in that order on the shared colour and depth buffers.
 */
#include "support/reference_raster.hpp"

#include <algorithm>
#include <cmath>

namespace test_support {

namespace {

float weigh(const std::array<float, 3>& w, float a, float b, float c) {
    return w[0] * a + w[1] * b + w[2] * c;
}

int channel(float value) {
    return static_cast<int>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

std::array<float, 3> reference_weights(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r,
                                       int x, int y) {
    const float x0 = p.x, y0 = p.y, x1 = q.x, y1 = q.y, x2 = r.x, y2 = r.y;
    // The weights are signed areas divided by the whole triangle's signed area, so they hold for
    // either winding and sum to 1. Example: p (0,0), q (2,0), r (0,2) at pixel (0,0) give area 4,
    // wr 0.25, wq 0.25 and 0.5 for p.
    const float area = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    const float wr = ((py - y0) * (x1 - x0) - (px - x0) * (y1 - y0)) / area;
    const float wq = ((px - x0) * (y2 - y0) - (py - y0) * (x2 - x0)) / area;
    return {1.0f - wq - wr, wq, wr};
}

std::size_t reference_raster_triangle(CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q,
                                      const ScreenVertex& r, const Atlas& texture, float far,
                                      std::uint32_t pass, const field::Room& room) {
    const float area = (r.y - p.y) * (q.x - p.x) - (r.x - p.x) * (q.y - p.y);
    // Near-zero-area triangles are dropped, which also keeps the divisions in reference_weights
    // away from zero.
    if (std::abs(area) < 0.01f) return 0;
    const int min_x = static_cast<int>(std::max(std::min({p.x, q.x, r.x}), 0.0f));
    const int max_x = static_cast<int>(std::min(std::max({p.x, q.x, r.x}), buffers.width - 1.0f));
    const int min_y = static_cast<int>(std::max(std::min({p.y, q.y, r.y}), 0.0f));
    const int max_y = static_cast<int>(std::min(std::max({p.y, q.y, r.y}), buffers.height - 1.0f));
    // The pass word is read as bytes: byte 1 turns blending on, byte 2 makes it additive, and a
    // nonzero byte 3 leaves depth unwritten. Byte 0 is not read.
    const bool blending = (pass >> 8 & 0xFF) != 0;
    const bool additive = (pass >> 16 & 0xFF) != 0;
    const bool depth_write = (pass >> 24 & 0xFF) == 0;
    std::size_t written = 0;
    for (int y = min_y; y <= max_y; ++y) {
        for (int x = min_x; x <= max_x; ++x) {
            const std::array<float, 3> w = reference_weights(p, q, r, x, y);
            if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
            const std::size_t at = static_cast<std::size_t>(y) * buffers.width + x;
            const float l = weigh(w, p.inv_z, q.inv_z, r.inv_z);
            // Depth holds 1/z, so larger is nearer. A tie with the stored value loses, and points
            // beyond far are dropped.
            if (buffers.depth[at] >= l || l < 1.0f / far) continue;

            const float z = 1.0f / l;
            const float u = weigh(w, p.u, q.u, r.u) * z;
            const float v = weigh(w, p.v, q.v, r.v) * z;
            // Only the fraction of u is used, so the texture repeats: on a 128-wide texture, u
            // 2.25 reads column 32 and u -0.25 reads column 96. The min catches a fraction that
            // rounds up to the full width.
            const int tx = std::min(static_cast<int>((u - std::floor(u)) * texture.width),
                                    static_cast<int>(texture.width) - 1);
            const int ty = std::min(static_cast<int>((v - std::floor(v)) * texture.height),
                                    static_cast<int>(texture.height) - 1);
            const std::uint8_t* texel =
                &texture.pixels[(static_cast<std::size_t>(ty) * texture.width + tx) * 4];
            if (!blending && texel[3] < 80) continue;

            int c[3] = {channel(weigh(w, p.r, q.r, r.r) * texel[0] * z / 255.0f),
                        channel(weigh(w, p.g, q.g, r.g) * texel[1] * z / 255.0f),
                        channel(weigh(w, p.b, q.b, r.b) * texel[2] * z / 255.0f)};
            // Fog mixes the pixel toward the fog colour before blending: with start 200, end 500
            // and z 350, f is 0.5.
            if (room.fog_start < room.fog_end && z > room.fog_start) {
                const float f = std::min((z - room.fog_start) / (room.fog_end - room.fog_start), 1.0f);
                for (int i = 0; i < 3; ++i) {
                    c[i] = static_cast<int>(c[i] + (room.fog_color[i] - c[i]) * f + 0.5f);
                }
            }
            if (blending) {
                // Vertex and texel alpha each run 0 to 255, so dividing by 65025 brings their
                // product to 0..1. Nearly invisible pixels are skipped and not counted.
                const float a = weigh(w, p.a, q.a, r.a) * texel[3] * z / 65025.0f;
                if (a < 0.001f) continue;
                const std::uint32_t old = buffers.color[at];
                for (int i = 0; i < 3; ++i) {
                    const auto dst = static_cast<float>(old >> (8 * i) & 0xFF);
                    const auto src = static_cast<float>(c[i]);
                    c[i] = additive ? static_cast<int>(std::min(src * a + dst, 255.0f) + 0.5f)
                                    : static_cast<int>(dst + (src - dst) * a + 0.5f);
                }
            }
            // Red goes in the low byte, the same layout the blend reads back from old, with alpha
            // forced opaque.
            buffers.color[at] = static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                                static_cast<std::uint32_t>(c[2]) << 16 | 0xFF000000u;
            if (depth_write) buffers.depth[at] = l;
            ++written;
        }
    }
    return written;
}

}  // namespace test_support
