#pragma once

#include <SDL.h>

#include "platform/sdl_handles.hpp"

namespace platform {

// The whole frame now in the renderer's target, read with the logical
// presentation switched off (and put back afterwards), as 32-bit pixels.
// Raises a runtime error with SDL's text on failure.
SurfacePtr read_frame(SDL_Renderer* renderer);

// Writes the frame now in the renderer's target as a BMP file `name` (in the
// current folder when relative) when a name is given and OSTRANE_SMOKE_SHOTS
// is set; otherwise does nothing. Raises SDL's error text on failure.
void save_smoke_shot(SDL_Renderer* renderer, const char* name);

}  // namespace platform
