#pragma once

#include <SDL.h>

// Gives the window the program's icon. An icon that cannot be made is left
// out without a message.
void set_window_icon(SDL_Window* window);
