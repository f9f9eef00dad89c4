#pragma once

#include <cstdint>

#include "data/atlas.hpp"
#include "field/room.hpp"
#include "render/cpu_raster/blending.hpp"
#include "render/cpu_raster/buffers.hpp"
#include "render/cpu_raster/setup.hpp"
#include "render/cpu_raster/texture_sampling.hpp"

// Fills the pixels whose centres the triangle covers (edges inclusive, either
// winding) with perspective-correct texturing, a strictly-nearer 1/z test, the
// far test, the room's fog and the blending of the pass word. A texture with
// no pixels, or too few bytes for its size, raises the standard out-of-range
// error.
void raster_triangle(CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r,
                     const Atlas& texture, float far, std::uint32_t pass, const field::Room& room);

// raster_triangle in two steps, so that a triangle can be set up once and its
// rows filled later, a band at a time, possibly on another thread: every row
// comes out as raster_triangle makes it, whichever band it falls in.
struct RasterJob {
    TriangleSetup setup;
    TextureView texture;
    Fog fog;
    float inv_far = 0;
    std::uint32_t pass = 0;
};

// Raises what raster_triangle raises; false when nothing is to be drawn.
bool prepare_raster(const CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q,
                    const ScreenVertex& r, const Atlas& texture, float far, std::uint32_t pass,
                    const field::Room& room, RasterJob& job);

// Rows first_row to last_row (inclusive) of a prepared triangle, limited to
// its box. Reads and writes no pixel outside those rows.
void raster_rows(CpuBuffers& buffers, const RasterJob& job, std::int32_t first_row, std::int32_t last_row);
