#pragma once

#include <SDL.h>

#include <cstdint>

struct WindowSize {
    std::int32_t scale = 0;  // pixels of 1/16 of the game's width, 1/4 of the viewer's
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The window for a render height: 16:9 for the game, 4:3 for the font viewer.
// With the usable bounds of the display (null when not known or not wanted)
// the window is shrunk to fit them with room for borders and task bars.
WindowSize window_size(std::int32_t render_height, bool font_viewer, const SDL_Rect* usable_bounds);
