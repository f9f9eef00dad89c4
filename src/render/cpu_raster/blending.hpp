#pragma once

#include <array>
#include <cstdint>

#include "field/room.hpp"

// The last per-pixel stage: fog, alpha test, blending and the depth write.
// Every value that becomes a colour byte is limited as a float first, NaN to
// 0, so that no float-to-int conversion can go out of range.

// How a triangle group's pass word is drawn: bits 8-15 alpha blending, bits
// 16-23 additive (read only together with alpha blending), bits 24-31 no
// depth write. Bits 0-7 are not read here.
enum class PassKind { opaque, alpha, additive };

inline PassKind pass_kind(std::uint32_t pass) {
    if ((pass & 0x0000FF00u) == 0) return PassKind::opaque;
    return (pass & 0x00FF0000u) != 0 ? PassKind::additive : PassKind::alpha;
}

inline bool writes_depth(std::uint32_t pass) {
    return (pass & 0xFF000000u) == 0;
}

// Texels below this alpha are dropped on opaque passes.
inline constexpr std::uint8_t alpha_test_threshold = 80;
// Blended pixels below this combined alpha are dropped, depth included.
inline constexpr float least_blend_alpha = 0.001f;

// [0, 255], NaN to 0, truncated.
inline std::uint32_t to_channel(float value) {
    const float low = value > 0.0f ? value : 0.0f;
    return static_cast<std::uint32_t>(low < 255.0f ? low : 255.0f);
}

// Fog values of a room: only when its start lies before its end.
struct Fog {
    bool on = false;
    float start = 0;
    float end = 0;
    std::array<float, 3> color{};
};

inline Fog room_fog(const field::Room& room) {
    Fog fog;
    fog.on = room.fog_start < room.fog_end;
    fog.start = room.fog_start;
    fog.end = room.fog_end;
    for (int i = 0; i < 3; ++i) fog.color[i] = room.fog_color[i];
    return fog;
}

// Mixes the three channels towards the fog colour by the depth beyond the fog
// start, fully at the fog end.
inline void apply_fog(const Fog& fog, float z, std::array<std::uint32_t, 3>& channels) {
    if (!(z > fog.start)) return;
    float f = (z - fog.start) / (fog.end - fog.start);
    f = f < 1.0f ? f : 1.0f;
    for (int i = 0; i < 3; ++i) {
        const auto c = static_cast<float>(channels[i]);
        channels[i] = to_channel(c + (fog.color[i] - c) * f + 0.5f);
    }
}

inline std::uint32_t blend_alpha(std::uint32_t source, std::uint32_t destination, float alpha) {
    const auto s = static_cast<float>(source);
    const auto d = static_cast<float>(destination);
    return to_channel(d + (s - d) * alpha + 0.5f);
}

inline std::uint32_t blend_additive(std::uint32_t source, std::uint32_t destination, float alpha) {
    const float sum = static_cast<float>(source) * alpha + static_cast<float>(destination);
    return to_channel((sum < 255.0f ? sum : 255.0f) + 0.5f);
}

// Blends a source colour over the word already in the buffer; alpha stays 255.
template <PassKind kind>
inline std::uint32_t blend_word(const std::array<std::uint32_t, 3>& source, std::uint32_t destination,
                                float alpha) {
    std::uint32_t out = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t d = destination >> (8 * i) & 0xFFu;
        const std::uint32_t c = kind == PassKind::additive ? blend_additive(source[i], d, alpha)
                                                           : blend_alpha(source[i], d, alpha);
        out |= c << (8 * i);
    }
    return out;
}

#if defined(__SSE2__)
#include <emmintrin.h>

// Red, green and blue of four pixels, one register each.
struct Channels4 {
    __m128 v[3];
};

// The four-lane forms of the stages above, bit for bit: MAXPS and MINPS give
// their second operand for a NaN, as the scalar comparisons do.
inline __m128 to_channel4(__m128 value) {
    return _mm_cvtepi32_ps(
        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f))));
}

inline void apply_fog4(const Fog& fog, __m128 z, Channels4& channels) {
    const __m128 beyond = _mm_cmpgt_ps(z, _mm_set1_ps(fog.start));
    if (_mm_movemask_ps(beyond) == 0) return;
    __m128 f = _mm_div_ps(_mm_sub_ps(z, _mm_set1_ps(fog.start)), _mm_set1_ps(fog.end - fog.start));
    f = _mm_min_ps(f, _mm_set1_ps(1.0f));
    for (int i = 0; i < 3; ++i) {
        const __m128 c = channels.v[i];
        const __m128 mixed = to_channel4(_mm_add_ps(
            _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(fog.color[i]), c), f)), _mm_set1_ps(0.5f)));
        channels.v[i] = _mm_or_ps(_mm_and_ps(beyond, mixed), _mm_andnot_ps(beyond, c));
    }
}

template <PassKind kind>
inline __m128 blend4(__m128 source, __m128 destination, __m128 alpha) {
    if constexpr (kind == PassKind::additive) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(source, alpha), destination);
        return to_channel4(_mm_add_ps(_mm_min_ps(sum, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    } else {
        return to_channel4(_mm_add_ps(
            _mm_add_ps(destination, _mm_mul_ps(_mm_sub_ps(source, destination), alpha)), _mm_set1_ps(0.5f)));
    }
}

// Whole-number channels as floats to colour words with alpha 255.
inline __m128i pack_color4(const Channels4& channels) {
    const __m128i r = _mm_cvttps_epi32(channels.v[0]);
    const __m128i g = _mm_slli_epi32(_mm_cvttps_epi32(channels.v[1]), 8);
    const __m128i b = _mm_slli_epi32(_mm_cvttps_epi32(channels.v[2]), 16);
    return _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
}
#endif
