#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr int program_icon_size = 16;

// The programs' icon, a steel-blue visor on a dark shield: 16 x 16 pixels,
// rows top to bottom, each pixel 0xAARRGGBB.
std::array<std::uint32_t, program_icon_size * program_icon_size> program_icon_pixels();

}  // namespace platform
