/*
 * Checks window_size against a table of render heights, viewer flags and optional usable display
 * areas, comparing scale, width and height for each row.
 */
#include "app/window_size.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WindowSize, ScaleFollowsRenderHeightAndShrinksToTheDisplay) {
    struct Case {
        std::int32_t render_height;
        bool viewer;
        std::optional<SDL_Rect> usable;
        WindowSize expected;
    };
    // Without a display, 1080 gives scale 120 and 1920 x 1080, 16 and 9 times the scale; the
    // viewer at 1080 gives scale 240 and 960 x 720, 4 and 3 times it.
    const std::vector<Case> cases = {
        {1080, false, std::nullopt, {120, 1920, 1080}},
        {540, false, std::nullopt, {60, 960, 540}},
        {2160, false, std::nullopt, {240, 3840, 2160}},
        {1080, true, std::nullopt, {240, 960, 720}},
        {1080, false, SDL_Rect{0, 0, 1366, 728}, {72, 1152, 648}},
        {1080, true, SDL_Rect{0, 0, 1366, 728}, {216, 864, 648}},
        {720, false, SDL_Rect{0, 0, 2560, 1400}, {80, 1280, 720}},  // fits: unchanged
        {1080, false, SDL_Rect{0, 0, 60, 100}, {1, 16, 9}},         // never below one
        {1080, false, SDL_Rect{0, 0, 0, 0}, {1, 16, 9}},            // negative quotients
        {1080, true, SDL_Rect{0, 0, 1000, 85}, {1, 4, 3}},
    };
    for (const Case& c : cases) {
        // Rows without a usable area pass a null pointer.
        const WindowSize size = window_size(c.render_height, c.viewer, c.usable ? &*c.usable : nullptr);
        // Messages carry the height and viewer flag so a failing row can be found.
        EXPECT_EQ(size.scale, c.expected.scale) << c.render_height << " viewer " << c.viewer;
        EXPECT_EQ(size.width, c.expected.width) << c.render_height << " viewer " << c.viewer;
        EXPECT_EQ(size.height, c.expected.height) << c.render_height << " viewer " << c.viewer;
    }
}

}  // namespace
