#include "world/session_scope.hpp"

#include <SDL.h>

#include "media/game_audio.hpp"

void leave_session_scope(RelativeMouse& mouse) {
    set_loop_sound(false);
    if (mouse.on) {
        // SDL2 keeps one relative mode for the whole program, not one per
        // window, so the window only tells which session switched it on.
        SDL_SetRelativeMouseMode(SDL_FALSE);
        mouse.on = false;
    }
}
