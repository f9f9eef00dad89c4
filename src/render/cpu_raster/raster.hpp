#pragma once

#include <cstdint>

#include "data/atlas.hpp"
#include "field/room.hpp"
#include "render/cpu_raster/buffers.hpp"
#include "render/cpu_raster/setup.hpp"

// Fills the pixels whose centres the triangle covers (edges inclusive, either
// winding) with perspective-correct texturing, a strictly-nearer 1/z test, the
// far test, the room's fog and the blending of the pass word. A texture with
// no pixels, or too few bytes for its size, raises the standard out-of-range
// error.
void raster_triangle(CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r,
                     const Atlas& texture, float far, std::uint32_t pass, const field::Room& room);
