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
    std::int32_t first_row;
    std::int32_t last_row;
};

// One pixel, span position i: what the picture needs tested, sampled,
// fogged and blended.
template <PassKind kind, bool fogged, bool depth_write>
inline void shade_pixel(const RasterInputs& in, const Attributes& start, const Attributes& step, float i,
                        std::uint32_t& color, float& depth) {
    const float inv_z = start[attr_inv_z] + i * step[attr_inv_z];
    if (depth >= inv_z || inv_z < in.inv_far) return;
    const float z = 1.0f / inv_z;
    const std::uint8_t* texel = sample_texel(in.texture, (start[attr_u] + i * step[attr_u]) * z,
                                             (start[attr_v] + i * step[attr_v]) * z);
    if constexpr (kind == PassKind::opaque) {
        if (texel[3] < alpha_test_threshold) return;
    }
    std::array<std::uint32_t, 3> c = {
        to_channel((start[attr_r] + i * step[attr_r]) * static_cast<float>(texel[0]) * z / 255.0f),
        to_channel((start[attr_g] + i * step[attr_g]) * static_cast<float>(texel[1]) * z / 255.0f),
        to_channel((start[attr_b] + i * step[attr_b]) * static_cast<float>(texel[2]) * z / 255.0f),
    };
    if constexpr (fogged) apply_fog(in.fog, z, c);
    if constexpr (kind == PassKind::opaque) {
        color = pack_color(c[0], c[1], c[2]);
    } else {
        const float alpha = (start[attr_a] + i * step[attr_a]) * static_cast<float>(texel[3]) * z / 65025.0f;
        if (alpha < least_blend_alpha) return;
        color = blend_word<kind>(c, color, alpha);
    }
    if constexpr (depth_write) depth = inv_z;
}

#if defined(__SSE2__)
// Four neighbouring pixels at span positions i .. i + 3, with the very
// operations of shade_pixel lane by lane, so that the picture does not depend
// on where a span's groups of four begin. Lanes outside the span are worked
// out too (every value stays harmless) but written back unchanged.
template <PassKind kind, bool fogged, bool depth_write>
inline void shade_four(const RasterInputs& in, const Attributes& start, const Attributes& step, float i,
                       __m128 in_span, std::uint32_t* color, float* depth) {
    const __m128 lane = _mm_add_ps(_mm_set1_ps(i), _mm_setr_ps(0, 1, 2, 3));
    auto value = [&](int a) {
        return _mm_add_ps(_mm_set1_ps(start[a]), _mm_mul_ps(lane, _mm_set1_ps(step[a])));
    };
    const __m128 inv_z = value(attr_inv_z);
    const __m128 old_depth = _mm_loadu_ps(depth);
    const __m128 hidden =
        _mm_or_ps(_mm_cmpge_ps(old_depth, inv_z), _mm_cmplt_ps(inv_z, _mm_set1_ps(in.inv_far)));
    __m128 draw = _mm_andnot_ps(hidden, in_span);
    if (_mm_movemask_ps(draw) == 0) return;

    const __m128 z = _mm_div_ps(_mm_set1_ps(1.0f), inv_z);
    const __m128i texels =
        sample_texels4(in.texture, _mm_mul_ps(value(attr_u), z), _mm_mul_ps(value(attr_v), z));
    const __m128 texel_alpha = byte_lane(texels, 3);
    if constexpr (kind == PassKind::opaque) {
        draw = _mm_and_ps(draw, _mm_cmpge_ps(texel_alpha, _mm_set1_ps(alpha_test_threshold)));
    }
    Channels4 c;
    for (int k = 0; k < 3; ++k) {
        c.v[k] = to_channel4(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(value(attr_r + k), byte_lane(texels, k)), z),
                                        _mm_set1_ps(255.0f)));
    }
    if constexpr (fogged) apply_fog4(in.fog, z, c);
    const __m128i old_color = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
    if constexpr (kind != PassKind::opaque) {
        const __m128 alpha =
            _mm_div_ps(_mm_mul_ps(_mm_mul_ps(value(attr_a), texel_alpha), z), _mm_set1_ps(65025.0f));
        draw = _mm_andnot_ps(_mm_cmplt_ps(alpha, _mm_set1_ps(least_blend_alpha)), draw);
        for (int k = 0; k < 3; ++k) c.v[k] = blend4<kind>(c.v[k], byte_lane(old_color, k), alpha);
    }
    const __m128i mask = _mm_castps_si128(draw);
    const __m128i new_color = pack_color4(c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(color),
                     _mm_or_si128(_mm_and_si128(mask, new_color), _mm_andnot_si128(mask, old_color)));
    if constexpr (depth_write) {
        _mm_storeu_ps(depth, _mm_or_ps(_mm_and_ps(draw, inv_z), _mm_andnot_ps(draw, old_depth)));
    }
}
#endif

// One triangle's pixels for one pass kind, with or without fog and depth
// writes, so that the inner loop carries no per-pixel decisions beyond the
// tests the picture needs. Along a span every attribute is its value at the
// span's first pixel plus a step per pixel, so nothing accumulates rounding;
// groups of four pixels go through the vector unit, the rest one by one.
template <PassKind kind, bool fogged, bool depth_write>
void raster_pixels(const RasterInputs& in) {
    const TriangleSetup& s = in.setup;
    const std::int32_t width = in.buffers.width;
    const Attributes step = row_steps(s);
    for (std::int32_t y = in.first_row; y <= in.last_row; ++y) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!row_span(s, y, first, last)) continue;
        const Attributes start = attributes_at(s, first, y);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint32_t* color = in.buffers.color.data() + row;
        float* depth = in.buffers.depth.data() + row;
        std::int32_t x = first;
#if defined(__SSE2__)
        // A group may run past the span's end but not past the row's: the
        // pixels it reads there are rewritten as they were.
        for (; x <= last && x + 3 < width; x += 4) {
            const __m128 in_span =
                _mm_cmplt_ps(_mm_setr_ps(0, 1, 2, 3), _mm_set1_ps(static_cast<float>(last - x + 1)));
            shade_four<kind, fogged, depth_write>(in, start, step, static_cast<float>(x - first), in_span,
                                                  color + x, depth + x);
        }
#endif
        for (; x <= last; ++x) {
            shade_pixel<kind, fogged, depth_write>(in, start, step, static_cast<float>(x - first), color[x],
                                                   depth[x]);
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

bool prepare_raster(const CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q,
                    const ScreenVertex& r, const Atlas& texture, float far, std::uint32_t pass,
                    const field::Room& room, RasterJob& job) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(buffers.width, 0)) *
                               static_cast<std::size_t>(std::max(buffers.height, 0));
    if (buffers.color.size() < pixels || buffers.depth.size() < pixels) platform::throw_vector_subscript();
    job.texture = texture_view(texture);
    if (!setup_triangle(p, q, r, buffers.width, buffers.height, job.setup)) return false;
    job.fog = room_fog(room);
    job.inv_far = 1.0f / far;
    job.pass = pass;
    return true;
}

void raster_rows(CpuBuffers& buffers, const RasterJob& job, std::int32_t first_row, std::int32_t last_row) {
    first_row = std::max(first_row, job.setup.min_y);
    last_row = std::min(last_row, job.setup.max_y);
    if (first_row > last_row) return;
    const RasterInputs in{buffers, job.setup, job.texture, job.inv_far, job.fog, first_row, last_row};
    const bool depth_write = writes_depth(job.pass);
    switch (pass_kind(job.pass)) {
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

void raster_triangle(CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r,
                     const Atlas& texture, float far, std::uint32_t pass, const field::Room& room) {
    RasterJob job;
    if (!prepare_raster(buffers, p, q, r, texture, far, pass, room, job)) return;
    raster_rows(buffers, job, job.setup.min_y, job.setup.max_y);
}
