/*
 * Fills the pixels of a set-up triangle, doing the same per-pixel work in a scalar form, a
 * four-lane SSE2 form and an eight-lane AVX2 form. prepare_raster checks the buffers, sets up the
 * triangle and stores the texture view, fog, 1/far and pass word in a RasterJob. raster_rows later
 * decodes that word and picks one raster_pixels instantiation through two dispatch layers. Each
 * row is walked in groups of eight, then groups of four, then single pixels. The colour and depth
 * buffers are the only state these forms share.
 */
#include "render/cpu_raster/raster.hpp"

#include <algorithm>

#include "platform/errors.hpp"
#include "render/cpu_raster/blending.hpp"
#include "render/cpu_raster/texture_sampling.hpp"

namespace {

// Everything one raster_rows call passes to its pixel loops; the references point into that call's
// job and buffers.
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
    // A pixel is hidden when the stored 1/z is at least as large (as near or nearer), or when 1/z
    // is below 1/far (beyond the far depth). Equal depths keep the earlier pixel, and nothing is
    // written.
    if (depth >= inv_z || inv_z < in.inv_far) return;
    // u, v and the colours are interpolated as stored in the screen vertices and then multiplied
    // by z, which gives the perspective-correct value at this pixel.
    const float z = 1.0f / inv_z;
    const std::uint8_t* texel = sample_texel(in.texture, (start[attr_u] + i * step[attr_u]) * z,
                                             (start[attr_v] + i * step[attr_v]) * z);
    if constexpr (kind == PassKind::opaque) {
        // Opaque passes drop texels with alpha below 80 entirely, leaving colour and depth
        // untouched.
        if (texel[3] < alpha_test_threshold) return;
    }
    // Vertex colour times texel over 255: a vertex channel of 255 and a texel byte of 128 give 255
    // * 128 / 255 = 128.
    std::array<std::uint32_t, 3> c = {
        to_channel((start[attr_r] + i * step[attr_r]) * static_cast<float>(texel[0]) * z / 255.0f),
        to_channel((start[attr_g] + i * step[attr_g]) * static_cast<float>(texel[1]) * z / 255.0f),
        to_channel((start[attr_b] + i * step[attr_b]) * static_cast<float>(texel[2]) * z / 255.0f),
    };
    if constexpr (fogged) apply_fog(in.fog, z, c);
    if constexpr (kind == PassKind::opaque) {
        color = pack_color(c[0], c[1], c[2]);
    } else {
        // Vertex alpha times texel alpha over 255 * 255: both at 255 give 1.0, and vertex 128 with
        // texel 255 gives 128 / 255, about 0.5.
        const float alpha = (start[attr_a] + i * step[attr_a]) * static_cast<float>(texel[3]) * z / 65025.0f;
        // A nearly transparent pixel changes neither colour nor depth.
        if (alpha < least_blend_alpha) return;
        color = blend_word<kind>(c, color, alpha);
    }
    // Depth is written last, and only for pixels that passed every test above.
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
    // The caller keeps x + 3 below the row width, so these four-wide loads and the stores below
    // stay inside the row.
    const __m128 old_depth = _mm_loadu_ps(depth);
    // The ordered compares are false for NaN, as the scalar comparisons are.
    const __m128 hidden =
        _mm_or_ps(_mm_cmpge_ps(old_depth, inv_z), _mm_cmplt_ps(inv_z, _mm_set1_ps(in.inv_far)));
    __m128 draw = _mm_andnot_ps(hidden, in_span);
    if (_mm_movemask_ps(draw) == 0) return;

    const __m128 z = _mm_div_ps(_mm_set1_ps(1.0f), inv_z);
    const __m128i texels =
        sample_texels4(in.texture, _mm_mul_ps(value(attr_u), z), _mm_mul_ps(value(attr_v), z));
    const __m128 texel_alpha = byte_lane(texels, 3);
    if constexpr (kind == PassKind::opaque) {
        // The alpha test only narrows the lane mask; dropped lanes are still computed but not
        // stored.
        draw = _mm_and_ps(draw, _mm_cmpge_ps(texel_alpha, _mm_set1_ps(alpha_test_threshold)));
    }
    Channels4 c;
    for (int k = 0; k < 3; ++k) {
        c.v[k] = to_channel4(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(value(attr_r + k), byte_lane(texels, k)), z),
                                        _mm_set1_ps(255.0f)));
    }
    if constexpr (fogged) apply_fog4(in.fog, z, c);
    // The old colours serve both as the blend destination and as the value put back in lanes that
    // are not drawn.
    const __m128i old_color = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
    if constexpr (kind != PassKind::opaque) {
        const __m128 alpha =
            _mm_div_ps(_mm_mul_ps(_mm_mul_ps(value(attr_a), texel_alpha), z), _mm_set1_ps(65025.0f));
        // Lanes below the least blend alpha leave the mask here, after the blend has been computed
        // for every lane.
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

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Defined only for GCC-compatible x86 builds. It enables the eight-lane path, which raster_pixels
// still uses only after a run-time check.
#define OSTRANE_RASTER_AVX2 1
#include <immintrin.h>

// Eight lanes of shade_four for processors with AVX2, chosen at run time: the
// same operations in the same order lane by lane (no fused multiply-add), so
// the picture stays the one shade_pixel makes. Texels come by one gather,
// which needs every texel index in 32 bits (textures_gatherable).
#define OSTRANE_AVX2 __attribute__((target("avx2")))

OSTRANE_AVX2 inline __m256 to_channel8(__m256 value) {
    return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(255.0f))));
}

OSTRANE_AVX2 inline __m256 select8(__m256 mask, __m256 yes, __m256 no) {
    return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no));
}

// Returns the fraction of u in [0, 1), as u - floor(u). Lanes with |u| of 2^23 or more, whose
// floats hold no fraction, and NaN lanes give 0.
OSTRANE_AVX2 inline __m256 wrap_fraction8(__m256 u) {
    const __m256 magnitude = _mm256_and_ps(u, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    const __m256 in_range = _mm256_cmp_ps(magnitude, _mm256_set1_ps(8388608.0f), _CMP_LT_OQ);
    // Out-of-range lanes convert to garbage that the mask then drops, as in
    // the four-lane form.
    __m256 whole = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(u));
    // Truncation rounds towards zero, so for u = -1.25 it gives -1; since -1 exceeds u, 1 is
    // subtracted to get -2, leaving a fraction of 0.75.
    whole = _mm256_sub_ps(whole, _mm256_and_ps(_mm256_cmp_ps(whole, u, _CMP_GT_OQ), _mm256_set1_ps(1.0f)));
    return _mm256_and_ps(_mm256_sub_ps(u, whole), in_range);
}

// Scales the wrapped coordinate by the texture size, capped at size - 1 so that a fraction
// rounding up to 1 after the multiplication still names the last texel. For size 64, a fraction of
// 0.5 gives 32.
OSTRANE_AVX2 inline __m256i texel_index8(__m256 coordinate, float size_f) {
    return _mm256_cvttps_epi32(_mm256_min_ps(
        _mm256_mul_ps(wrap_fraction8(coordinate), _mm256_set1_ps(size_f)), _mm256_set1_ps(size_f - 1.0f)));
}

// Returns byte k of each word as a float: 0 red, 1 green, 2 blue, 3 alpha, for both the colour
// words and the texel words read here.
OSTRANE_AVX2 inline __m256 byte_lane8(__m256i words, int k) {
    return _mm256_cvtepi32_ps(
        _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_set1_epi32(8 * k)), _mm256_set1_epi32(0xFF)));
}

template <PassKind kind>
OSTRANE_AVX2 inline __m256 blend8(__m256 source, __m256 destination, __m256 alpha) {
    if constexpr (kind == PassKind::additive) {
        const __m256 sum = _mm256_add_ps(_mm256_mul_ps(source, alpha), destination);
        return to_channel8(_mm256_add_ps(_mm256_min_ps(sum, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
    } else {
        return to_channel8(_mm256_add_ps(
            _mm256_add_ps(destination, _mm256_mul_ps(_mm256_sub_ps(source, destination), alpha)),
            _mm256_set1_ps(0.5f)));
    }
}

template <PassKind kind, bool fogged, bool depth_write>
OSTRANE_AVX2 inline void shade_eight(const RasterInputs& in, const Attributes& start, const Attributes& step,
                                     float i, __m256 in_span, std::uint32_t* color, float* depth) {
    const __m256 lane = _mm256_add_ps(_mm256_set1_ps(i), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    auto value = [&](int a) OSTRANE_AVX2 {
        return _mm256_add_ps(_mm256_set1_ps(start[a]), _mm256_mul_ps(lane, _mm256_set1_ps(step[a])));
    };
    const __m256 inv_z = value(attr_inv_z);
    const __m256 old_depth = _mm256_loadu_ps(depth);
    // _CMP_GE_OS and _CMP_LT_OS are ordered, so NaN lanes compare false, just as in shade_pixel.
    const __m256 hidden = _mm256_or_ps(_mm256_cmp_ps(old_depth, inv_z, _CMP_GE_OS),
                                       _mm256_cmp_ps(inv_z, _mm256_set1_ps(in.inv_far), _CMP_LT_OS));
    __m256 draw = _mm256_andnot_ps(hidden, in_span);
    if (_mm256_movemask_ps(draw) == 0) return;

    const __m256 z = _mm256_div_ps(_mm256_set1_ps(1.0f), inv_z);
    const __m256i tx = texel_index8(_mm256_mul_ps(value(attr_u), z), in.texture.width_f);
    const __m256i ty = texel_index8(_mm256_mul_ps(value(attr_v), z), in.texture.height_f);
    // Texel index = row * width + column in 32-bit lanes. texture_gatherable keeps width * height
    // below 2^29, so this cannot overflow, and the gather's scale of 4 turns the index into a byte
    // offset into the 4-byte pixels.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(ty, _mm256_set1_epi32(in.texture.width)), tx);
    const __m256i texels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(in.texture.pixels), at, 4);
    const __m256 texel_alpha = byte_lane8(texels, 3);
    if constexpr (kind == PassKind::opaque) {
        draw =
            _mm256_and_ps(draw, _mm256_cmp_ps(texel_alpha, _mm256_set1_ps(alpha_test_threshold), _CMP_GE_OS));
    }
    __m256 c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = to_channel8(
            _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(value(attr_r + k), byte_lane8(texels, k)), z),
                          _mm256_set1_ps(255.0f)));
    }
    // The fog of apply_fog4, written out for eight lanes: only lanes beyond the fog start take the
    // mixed value.
    if constexpr (fogged) {
        const __m256 beyond = _mm256_cmp_ps(z, _mm256_set1_ps(in.fog.start), _CMP_GT_OS);
        if (_mm256_movemask_ps(beyond) != 0) {
            __m256 f = _mm256_div_ps(_mm256_sub_ps(z, _mm256_set1_ps(in.fog.start)),
                                     _mm256_set1_ps(in.fog.end - in.fog.start));
            f = _mm256_min_ps(f, _mm256_set1_ps(1.0f));
            for (int k = 0; k < 3; ++k) {
                const __m256 mixed = to_channel8(_mm256_add_ps(
                    _mm256_add_ps(c[k],
                                  _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(in.fog.color[k]), c[k]), f)),
                    _mm256_set1_ps(0.5f)));
                c[k] = select8(beyond, mixed, c[k]);
            }
        }
    }
    const __m256i old_color = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color));
    if constexpr (kind != PassKind::opaque) {
        const __m256 alpha = _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(value(attr_a), texel_alpha), z),
                                           _mm256_set1_ps(65025.0f));
        draw = _mm256_andnot_ps(_mm256_cmp_ps(alpha, _mm256_set1_ps(least_blend_alpha), _CMP_LT_OS), draw);
        for (int k = 0; k < 3; ++k) c[k] = blend8<kind>(c[k], byte_lane8(old_color, k), alpha);
    }
    const __m256i new_color = _mm256_or_si256(
        _mm256_or_si256(_mm256_cvttps_epi32(c[0]), _mm256_slli_epi32(_mm256_cvttps_epi32(c[1]), 8)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_cvttps_epi32(c[2]), 16),
                        _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
    const __m256i mask = _mm256_castps_si256(draw);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(color),
        _mm256_or_si256(_mm256_and_si256(mask, new_color), _mm256_andnot_si256(mask, old_color)));
    if constexpr (depth_write) _mm256_storeu_ps(depth, select8(draw, inv_z, old_depth));
}

// Groups of eight, the last one masked to the span's end, as far as the row
// allows; what is left at the row's end goes on to the groups of four and the
// single pixels. Returns where they start.
template <PassKind kind, bool fogged, bool depth_write>
OSTRANE_AVX2 std::int32_t shade_eights(const RasterInputs& in, const Attributes& start,
                                       const Attributes& step, std::int32_t first, std::int32_t last,
                                       std::int32_t width, std::uint32_t* color, float* depth) {
    // The loop stops at the first group that would reach past the row's width or that would start
    // past the span's last pixel.
    std::int32_t x = first;
    for (; x <= last && x + 7 < width; x += 8) {
        // Lane j is in the span when j < last - x + 1; for x = 10 and last = 12, that is lanes 0
        // to 2.
        const __m256 in_span = _mm256_cmp_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7),
                                             _mm256_set1_ps(static_cast<float>(last - x + 1)), _CMP_LT_OS);
        // Positions are counted from the span's first pixel, where the start attributes hold.
        shade_eight<kind, fogged, depth_write>(in, start, step, static_cast<float>(x - first), in_span,
                                               color + x, depth + x);
    }
    return x;
}

bool avx2_available() {
    // Checked once: the static local is initialised on the first call and reused afterwards.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// The gather takes 32-bit indices and a byte scale of 4.
bool texture_gatherable(const TextureView& texture) {
    // At 2^29 texels, the largest index times 4 would reach 2^31, past a signed 32-bit offset.
    return static_cast<std::uint64_t>(texture.width) * static_cast<std::uint64_t>(texture.height) <
           (1u << 29);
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
    // Computed once and used for every row.
    const Attributes step = row_steps(s);
#if defined(OSTRANE_RASTER_AVX2)
    // Chosen once per call: the eight-lane path needs AVX2 at run time and a texture whose indices
    // fit the gather.
    const bool wide = avx2_available() && texture_gatherable(in.texture);
#endif
    for (std::int32_t y = in.first_row; y <= in.last_row; ++y) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        // Rows whose span holds no pixel centre are skipped.
        if (!row_span(s, y, first, last)) continue;
        const Attributes start = attributes_at(s, first, y);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint32_t* color = in.buffers.color.data() + row;
        float* depth = in.buffers.depth.data() + row;
        // x carries over from each tier to the next: eights, then fours, then single pixels. After
        // the eights it may already lie past last.
        std::int32_t x = first;
#if defined(OSTRANE_RASTER_AVX2)
        if (wide)
            x = shade_eights<kind, fogged, depth_write>(in, start, step, first, last, width, color, depth);
#endif
#if defined(__SSE2__)
        // A group may run past the span's end but not past the row's: the
        // pixels it reads there are rewritten as they were.
        for (; x <= last && x + 3 < width; x += 4) {
            // Lanes at or past last - x + 1 are outside the span and are only rewritten with their
            // old values.
            const __m128 in_span =
                _mm_cmplt_ps(_mm_setr_ps(0, 1, 2, 3), _mm_set1_ps(static_cast<float>(last - x + 1)));
            shade_four<kind, fogged, depth_write>(in, start, step, static_cast<float>(x - first), in_span,
                                                  color + x, depth + x);
        }
#endif
        // Finishes the span: the pixels too close to the row's end for a full group, or the whole
        // span without SSE2.
        for (; x <= last; ++x) {
            shade_pixel<kind, fogged, depth_write>(in, start, step, static_cast<float>(x - first), color[x],
                                                   depth[x]);
        }
    }
}

// Turns the run-time depth flag into a template argument so the pixel loop holds no branch on it.
// Together with the fog choice and three pass kinds, this makes twelve raster_pixels forms.
template <PassKind kind, bool fogged>
void raster_with_depth_choice(const RasterInputs& in, bool depth_write) {
    if (depth_write) {
        raster_pixels<kind, fogged, true>(in);
    } else {
        raster_pixels<kind, fogged, false>(in);
    }
}

// The fog flag set by room_fog (start before end) picks the fogged or the plain form.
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
    // Buffers smaller than width * height (negative sizes counting as 0) raise before anything
    // else, so the row loops can index without checks.
    if (buffers.color.size() < pixels || buffers.depth.size() < pixels) platform::throw_vector_subscript();
    // texture_view runs before setup_triangle, so whatever it checks is checked even for triangles
    // that end up drawing nothing.
    job.texture = texture_view(texture);
    // Returns false for a degenerate, non-finite or off-screen triangle; the job's remaining
    // fields are then left unset.
    if (!setup_triangle(p, q, r, buffers.width, buffers.height, job.setup)) return false;
    job.fog = room_fog(room);
    // Pixels with 1/z below this lie beyond far. For far 1000 it is 0.001, so a pixel at z 2000,
    // with 1/z of 0.0005, is dropped.
    job.inv_far = 1.0f / far;
    job.pass = pass;
    return true;
}

void raster_rows(CpuBuffers& buffers, const RasterJob& job, std::int32_t first_row, std::int32_t last_row) {
    // Rows are clamped to the triangle's box; a band that misses the box returns at once.
    first_row = std::max(first_row, job.setup.min_y);
    last_row = std::min(last_row, job.setup.max_y);
    if (first_row > last_row) return;
    const RasterInputs in{buffers, job.setup, job.texture, job.inv_far, job.fog, first_row, last_row};
    const bool depth_write = writes_depth(job.pass);
    // Pass kind, fog and depth write together pick one of the twelve forms.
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
    // Nothing to draw: return before touching any pixel.
    if (!prepare_raster(buffers, p, q, r, texture, far, pass, room, job)) return;
    raster_rows(buffers, job, job.setup.min_y, job.setup.max_y);
}
