#include "platform/sdl_handles.hpp"

#include <stdexcept>

namespace platform {

void check_sdl(int result) {
    if (result < 0) throw std::runtime_error(SDL_GetError());
}

}  // namespace platform
