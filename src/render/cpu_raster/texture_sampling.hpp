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
