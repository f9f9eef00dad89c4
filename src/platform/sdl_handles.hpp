#pragma once

#include <SDL.h>

#include <memory>

namespace platform {

void release_debug_text(SDL_Renderer* renderer);

// Owning handles for the SDL objects the game makes. A renderer is released
// through its handle so that the debug-text glyphs cached for it go with it.
struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const {
        release_debug_text(renderer);
        SDL_DestroyRenderer(renderer);
    }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Raises a runtime error with SDL's current error text.
[[noreturn]] void raise_sdl_error();

// Raises a runtime error with SDL's error text when an SDL call reported
// failure: check_sdl for SDL's int results (negative is failure), require_sdl
// for bool results (false is failure). Two names, so that a bool can never
// pass through the int check unnoticed.
void check_sdl(int result);
void require_sdl(bool result);

}  // namespace platform
