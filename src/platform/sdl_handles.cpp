/*
 * Turns failed SDL calls into runtime errors carrying SDL's current error text.
 */
#include "platform/sdl_handles.hpp"

#include <stdexcept>

namespace platform {

void raise_sdl_error() {
    throw std::runtime_error(SDL_GetError());
}

void check_sdl(int result) {
    if (result < 0) raise_sdl_error();
}

void require_sdl(bool result) {
    if (!result) raise_sdl_error();
}

}  // namespace platform
