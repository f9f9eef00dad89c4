#include "render/cpu_raster/raster.hpp"

#include <algorithm>

#include "platform/errors.hpp"
#include "render/cpu_raster/blending.hpp"
#include "render/cpu_raster/texture_sampling.hpp"

namespace {

struct RasterInputs {
    CpuBuffers& buffers;
    const TriangleSetup& setup;
    const TextureView& texture;
    float inv_far;
    const Fog& fog;
};

// One triangle's pixels for one pass kind, with or without fog and depth
// writes, so that the inner loop carries no per-pixel decisions beyond the
// tests the picture needs. Along a span every attribute is its value at the
// span's first pixel plus a step per pixel, so nothing accumulates rounding.
template <PassKind kind, bool fogged, bool depth_write>
void raster_pixels(const RasterInputs& in) {
    const TriangleSetup& s = in.setup;
    const std::int32_t width = in.buffers.width;
    const Attributes step = row_steps(s);
    for (std::int32_t y = s.min_y; y <= s.max_y; ++y) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!row_span(s, y, first, last)) continue;
        const Attributes start = attributes_at(s, first, y);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint32_t* color = in.buffers.color.data() + row;
        float* depth = in.buffers.depth.data() + row;
        float i = 0.0f;
        for (std::int32_t x = first; x <= last; ++x, i += 1.0f) {
            const float inv_z = start[attr_inv_z] + i * step[attr_inv_z];
            if (depth[x] >= inv_z || inv_z < in.inv_far) continue;
            const float z = 1.0f / inv_z;
            const std::uint8_t* texel = sample_texel(in.texture, (start[attr_u] + i * step[attr_u]) * z,
                                                     (start[attr_v] + i * step[attr_v]) * z);
            if constexpr (kind == PassKind::opaque) {
                if (texel[3] < alpha_test_threshold) continue;
            }
            std::array<std::uint32_t, 3> c = {
                to_channel((start[attr_r] + i * step[attr_r]) * static_cast<float>(texel[0]) * z / 255.0f),
                to_channel((start[attr_g] + i * step[attr_g]) * static_cast<float>(texel[1]) * z / 255.0f),
                to_channel((start[attr_b] + i * step[attr_b]) * static_cast<float>(texel[2]) * z / 255.0f),
            };
            if constexpr (fogged) apply_fog(in.fog, z, c);
            if constexpr (kind == PassKind::opaque) {
                color[x] = pack_color(c[0], c[1], c[2]);
            } else {
                const float alpha =
                    (start[attr_a] + i * step[attr_a]) * static_cast<float>(texel[3]) * z / 65025.0f;
                if (alpha < least_blend_alpha) continue;
                color[x] = blend_word<kind>(c, color[x], alpha);
            }
            if constexpr (depth_write) depth[x] = inv_z;
        }
    }
}

template <PassKind kind, bool fogged>
void raster_with_depth_choice(const RasterInputs& in, bool depth_write) {
    if (depth_write) {
        raster_pixels<kind, fogged, true>(in);
    } else {
        raster_pixels<kind, fogged, false>(in);
    }
}

template <PassKind kind>
void raster_with_fog_choice(const RasterInputs& in, bool depth_write) {
    if (in.fog.on) {
        raster_with_depth_choice<kind, true>(in, depth_write);
    } else {
        raster_with_depth_choice<kind, false>(in, depth_write);
    }
}

}  // namespace

void raster_triangle(CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r,
                     const Atlas& texture, float far, std::uint32_t pass, const field::Room& room) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(buffers.width, 0)) *
                               static_cast<std::size_t>(std::max(buffers.height, 0));
    if (buffers.color.size() < pixels || buffers.depth.size() < pixels) platform::throw_vector_subscript();
    const TextureView view = texture_view(texture);
    TriangleSetup setup;
    if (!setup_triangle(p, q, r, buffers.width, buffers.height, setup)) return;
    const Fog fog = room_fog(room);
    const RasterInputs in{buffers, setup, view, 1.0f / far, fog};
    const bool depth_write = writes_depth(pass);
    switch (pass_kind(pass)) {
        case PassKind::opaque:
            raster_with_fog_choice<PassKind::opaque>(in, depth_write);
            break;
        case PassKind::alpha:
            raster_with_fog_choice<PassKind::alpha>(in, depth_write);
            break;
        case PassKind::additive:
            raster_with_fog_choice<PassKind::additive>(in, depth_write);
            break;
    }
}
