#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>

#include "platform/sdl_handles.hpp"
#include "support/sdl_target.hpp"

namespace test_support {

// Draws `draw` on a full-HD OpenGL renderer and on SDL's software renderer
// and expects every pixel of each picture within 2 of the other's (as
// unmatched_pixels counts them), but for at most `gl_glyph_edge` pixels of
// OpenGL's: where a glyph's edge falls exactly on a column or row of pixel
// centres, OpenGL samples a hair outside the glyph's cell and shows a line of
// the next cell of the sheet there. Returns false, having checked nothing,
// where there is no OpenGL renderer, for the caller to skip.
inline bool expect_renderers_agree(const std::function<void(SDL_Renderer*)>& draw, int gl_glyph_edge = 0) {
    const platform::SurfacePtr gl = renderer_picture("opengl", 1920, 1080, draw);
    if (!gl) return false;
    const platform::SurfacePtr software = renderer_picture("software", 1920, 1080, draw);
    EXPECT_TRUE(software) << SDL_GetError();
    if (!software) return true;
    std::string first;
    EXPECT_EQ(unmatched_pixels(software.get(), gl.get(), 2, first), 0) << "software pixel " << first;
    EXPECT_LE(unmatched_pixels(gl.get(), software.get(), 2, first), gl_glyph_edge)
        << "OpenGL pixel " << first;
    return true;
}

}  // namespace test_support
