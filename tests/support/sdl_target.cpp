#include "support/sdl_target.hpp"

#include <cstring>
#include <stdexcept>

namespace test_support {

SoftwareTarget make_software_target(int width, int height) {
    SoftwareTarget target;
    target.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
    if (!target.surface) throw std::runtime_error(SDL_GetError());
    target.renderer.reset(SDL_CreateSoftwareRenderer(target.surface.get()));
    if (!target.renderer) throw std::runtime_error(SDL_GetError());
    return target;
}

Rgb rgb_at(const SDL_Surface* surface, int x, int y) {
    if (surface->format->BytesPerPixel != 4 || x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
        throw std::out_of_range("pixel outside the surface");
    }
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    Rgb rgb{};
    SDL_GetRGB(value, surface->format, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

}  // namespace test_support
