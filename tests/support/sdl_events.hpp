#pragma once

// Events the tests hand to loops in place of SDL's queue.

#include <SDL.h>

namespace test_support {

inline SDL_Event quit_event() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

}  // namespace test_support
