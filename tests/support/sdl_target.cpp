/*
 * Test helpers for SDL pictures. They cover a software renderer over a surface of its own, reading
 * one pixel's colour, scoping the offscreen video driver, drawing with a named renderer on a
 * hidden window and reading back the frame, and counting pixels of one surface that no nearby
 * pixel of another matches.
 */
#include "support/sdl_target.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/canvas.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/screenshot.hpp"

namespace test_support {

SoftwareTarget make_software_target(int width, int height) {
    SoftwareTarget target;
    // A 32-bit RGB888 surface fits rgb_at's four-byte reads.
    target.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
    if (!target.surface) throw std::runtime_error(SDL_GetError());
    target.renderer.reset(SDL_CreateSoftwareRenderer(target.surface.get()));
    if (!target.renderer) throw std::runtime_error(SDL_GetError());
    return target;
}

Rgb rgb_at(const SDL_Surface* surface, int x, int y) {
    // Only 4-byte pixels are read, and any coordinate outside the surface throws
    // std::out_of_range.
    if (surface->format->BytesPerPixel != 4 || x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
        throw std::out_of_range("pixel outside the surface");
    }
    Uint32 value = 0;
    // Rows start pitch bytes apart. memcpy reads the pixel without assuming its alignment.
    std::memcpy(&value, static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    Rgb rgb{};
    SDL_GetRGB(value, surface->format, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

OffscreenVideo::OffscreenVideo()
    : started(SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}

OffscreenVideo::~OffscreenVideo() {
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

platform::SurfacePtr renderer_picture(const char* renderer_name, int width, int height,
                                      const std::function<void(SDL_Renderer*)>& draw) {
    platform::WindowPtr window(SDL_CreateWindow("picture", 0, 0, width, height, SDL_WINDOW_HIDDEN));
    if (!window) return nullptr;
    const platform::RendererPtr renderer = platform::create_renderer_named(window.get(), renderer_name);
    if (!renderer) return nullptr;
    // The clear to black comes before the canvas presentation is set and before draw runs, and
    // read_frame then reads what draw left.
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer.get());
    if (platform::set_canvas_presentation(renderer.get()) != 0) return nullptr;
    draw(renderer.get());
    return platform::read_frame(renderer.get());
}

int unmatched_pixels(const SDL_Surface* a, const SDL_Surface* b, int tolerance, std::string& first,
                     const SDL_Rect* area) {
    const SDL_Rect all{0, 0, a->w, a->h};
    SDL_Rect within{};
    // The area is clipped to a's bounds, and an empty intersection counts no pixels. Neighbours
    // outside b are skipped, so b may be smaller than a.
    if (SDL_IntersectRect(area != nullptr ? area : &all, &all, &within) == SDL_FALSE) return 0;
    const int reach = 1;
    int count = 0;
    for (int y = within.y; y < within.y + within.h; ++y) {
        for (int x = within.x; x < within.x + within.w; ++x) {
            // Each pixel of a is compared with b's 3x3 neighbourhood around it. With tolerance 2,
            // for example, a wanted (10, 10, 10) is matched by (12, 9, 10).
            const Rgb want = rgb_at(a, x, y);
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy) {
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= b->w || y + dy >= b->h) continue;
                    const Rgb got = rgb_at(b, x + dx, y + dy);
                    // The channels are promoted to int before subtracting, so differences can be
                    // negative and std::abs applies.
                    found = std::abs(got[0] - want[0]) <= tolerance &&
                            std::abs(got[1] - want[1]) <= tolerance &&
                            std::abs(got[2] - want[2]) <= tolerance;
                }
            }
            // first is written only for the first unmatched pixel and left untouched when every
            // pixel matches.
            if (!found && count++ == 0) {
                first = fmt::format("({}, {}) is {} {} {}", x, y, want[0], want[1], want[2]);
            }
        }
    }
    return count;
}

}  // namespace test_support
