#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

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

// The offscreen video driver for one scope (OpenGL without a screen).
struct OffscreenVideo {
    bool started = false;
    OffscreenVideo();
    ~OffscreenVideo();
    OffscreenVideo(const OffscreenVideo&) = delete;
    OffscreenVideo& operator=(const OffscreenVideo&) = delete;
};

// What `draw` draws with the named renderer on a hidden window of the given
// size, cleared to black and given the canvas presentation first; null with
// SDL's error set when the window or renderer cannot be made.
platform::SurfacePtr renderer_picture(const char* renderer_name, int width, int height,
                                      const std::function<void(SDL_Renderer*)>& draw);

// How many pixels of `a` (inside `area`, or all of them) no pixel of `b` at
// most one pixel away matches within `tolerance` per channel (renderers round
// some edges to neighbouring pixels); `first` describes the first of them.
int unmatched_pixels(const SDL_Surface* a, const SDL_Surface* b, int tolerance, std::string& first,
                     const SDL_Rect* area = nullptr);

}  // namespace test_support
