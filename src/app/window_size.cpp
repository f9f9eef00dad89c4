/*
 * Picks one scale for a fixed grid of cells and derives the window width and height from it.
 */
#include "app/window_size.hpp"

#include <algorithm>

WindowSize window_size(std::int32_t render_height, bool font_viewer, const SDL_Rect* usable_bounds) {
    const std::int32_t columns = font_viewer ? 4 : 16;
    const std::int32_t rows = font_viewer ? 3 : 9;
    std::int32_t scale = font_viewer ? 240 : render_height / 9;
    if (usable_bounds != nullptr) {
        // Example: a render height of 1080 gives scale 120. A usable area of 1920 x 1040 gives
        // min(120, 117, 106) = 106, so the window is 1696 x 954.
        scale =
            std::max(1, std::min({scale, (usable_bounds->w - 48) / columns, (usable_bounds->h - 80) / rows}));
    }
    return {scale, columns * scale, rows * scale};
}
