#pragma once

// Colour comparisons that several render test files share: blending and
// filtering put a drawn colour a step or two off the exact one.

#include <cstdlib>
#include <string>

#include "support/sdl_target.hpp"

namespace render_test {

inline constexpr test_support::Rgb black{0, 0, 0};

// Whether every channel of `got` is within `tolerance` of `want`.
inline bool near(const test_support::Rgb& got, const test_support::Rgb& want, int tolerance = 2) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(int{got[c]} - int{want[c]}) > tolerance) return false;
    return true;
}

// A colour as "r,g,b" for a failure message.
inline std::string text(const test_support::Rgb& rgb) {
    return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
}

}  // namespace render_test
