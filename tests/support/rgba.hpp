#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data/atlas.hpp"

namespace test_support {

// One colour as R, G, B, A: palette and colour-table entries as the fixtures
// store them, and pixels as the readers decode them.
using Rgba = std::array<std::uint8_t, 4>;

// Pixel (x, y) of a decoded picture; a position outside its bytes raises.
inline Rgba pixel(const Atlas& atlas, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * atlas.width + x) * 4;
    return {atlas.pixels.at(at), atlas.pixels.at(at + 1), atlas.pixels.at(at + 2), atlas.pixels.at(at + 3)};
}

}  // namespace test_support
