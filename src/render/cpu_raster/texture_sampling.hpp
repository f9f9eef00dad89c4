#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "data/atlas.hpp"

// A room texture ready for sampling: its size as ints and floats.
struct TextureView {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float width_f = 0;
    float height_f = 0;
};

// Raises the standard out-of-range error for a texture with no pixels or
// fewer bytes than its size needs.
TextureView texture_view(const Atlas& texture);

// The fraction of a repeating coordinate, u - floor(u). Coordinates of 2^23
// and beyond are whole numbers, and a non-finite one has no place in the
// texture: both give 0.
inline float wrap_fraction(float u) {
    if (!(std::abs(u) < 8388608.0f)) return 0.0f;
    float whole = static_cast<float>(static_cast<std::int32_t>(u));
    if (whole > u) whole -= 1.0f;
    return u - whole;
}

// Texel index along one axis: the fraction times the size, truncated and kept
// below the size (the product can round up to it).
inline std::int32_t texel_index(float coordinate, float size_f, std::int32_t size) {
    const auto index = static_cast<std::int32_t>(wrap_fraction(coordinate) * size_f);
    return index < size ? index : size - 1;
}

// The nearest texel with repeat wrapping, as R, G, B, A bytes.
inline const std::uint8_t* sample_texel(const TextureView& texture, float u, float v) {
    const std::int32_t tx = texel_index(u, texture.width_f, texture.width);
    const std::int32_t ty = texel_index(v, texture.height_f, texture.height);
    const std::size_t at = static_cast<std::size_t>(ty) * static_cast<std::size_t>(texture.width) + tx;
    return texture.pixels + at * 4;
}

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

// Four lanes of the same sampling, bit for bit: texel words (R in the low
// byte) of the four coordinate pairs.
inline __m128 wrap_fraction4(__m128 u) {
    const __m128 magnitude = _mm_and_ps(u, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 in_range = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(u));
    whole = _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, u), _mm_set1_ps(1.0f)));
    return _mm_and_ps(_mm_sub_ps(u, whole), in_range);
}

// Limiting the product to size - 1 before truncation equals truncating first
// and limiting the index.
inline __m128i texel_index4(__m128 coordinate, float size_f) {
    return _mm_cvttps_epi32(
        _mm_min_ps(_mm_mul_ps(wrap_fraction4(coordinate), _mm_set1_ps(size_f)), _mm_set1_ps(size_f - 1.0f)));
}

inline __m128i sample_texels4(const TextureView& texture, __m128 u, __m128 v) {
    alignas(16) std::int32_t tx[4];
    alignas(16) std::int32_t ty[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tx), texel_index4(u, texture.width_f));
    _mm_store_si128(reinterpret_cast<__m128i*>(ty), texel_index4(v, texture.height_f));
    alignas(16) std::uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t at =
            static_cast<std::size_t>(ty[i]) * static_cast<std::size_t>(texture.width) + tx[i];
        std::memcpy(&words[i], texture.pixels + at * 4, 4);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

// Byte k of each word as a float.
inline __m128 byte_lane(__m128i words, int k) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 8 * k), _mm_set1_epi32(0xFF)));
}
#endif
