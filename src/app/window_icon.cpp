/*
 * Wraps the program's built-in ARGB pixels in an SDL surface and sets it as the window icon.
 */
#include "app/window_icon.hpp"

#include "platform/program_icon.hpp"
#include "platform/sdl_handles.hpp"

void set_window_icon(SDL_Window* window) {
    constexpr int size = platform::program_icon_size;
    auto pixels = platform::program_icon_pixels();
    // The pitch is four bytes per 32-bit pixel. SDL reads straight from `pixels`, which lives
    // until this function returns.
    platform::SurfacePtr icon(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                                 SDL_PIXELFORMAT_ARGB8888));
    if (!icon) return;
    SDL_SetWindowIcon(window, icon.get());
}
