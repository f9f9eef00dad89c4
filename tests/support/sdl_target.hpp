#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/sdl_handles.hpp"

namespace test_support {

// A software renderer drawing into a surface of its own: no window and no
// video driver needed.
struct SoftwareTarget {
    platform::SurfacePtr surface;
    platform::RendererPtr renderer;
};

SoftwareTarget make_software_target(int width, int height);

using Rgb = std::array<std::uint8_t, 3>;

// The colour of one pixel of a 32-bit surface.
Rgb rgb_at(const SDL_Surface* surface, int x, int y);

}  // namespace test_support
