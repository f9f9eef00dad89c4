#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data/atlas.hpp"
#include "field/room.hpp"
#include "render/cpu_raster/buffers.hpp"
#include "render/cpu_raster/setup.hpp"

namespace test_support {

// The field triangle rasteriser written out step by step: every pixel of the
// clipped bounding box is weighed on its own, with no spans and no stepping.
// It is the yardstick of the fast rasteriser and takes finite vertices only.
// Returns the number of pixels whose colour it wrote.
std::size_t reference_raster_triangle(CpuBuffers& buffers, const ScreenVertex& p, const ScreenVertex& q,
                                      const ScreenVertex& r, const Atlas& texture, float far,
                                      std::uint32_t pass, const field::Room& room);

// The weights of P, Q and R at the centre of pixel (x, y).
std::array<float, 3> reference_weights(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r,
                                       int x, int y);

}  // namespace test_support
