#pragma once

// Frames of many triangles over the whole raster, queued on the CPU raster's
// workers. Header only: the test kit's library does not link the game's, and
// the programs that include this do.

#include <cstddef>
#include <cstdint>

#include "render/cpu_raster/transform.hpp"
#include "render/cpu_raster/workers.hpp"
#include "support/room_builder.hpp"

namespace test_support {

// Queues `count` copies of the covering triangle, textured `texture`, for
// `buffers`, as a room of that many triangles over the raster would be
// queued; raises what queue_cpu_triangle raises. The queue points into
// `covering`'s room, which must outlive the draw.
inline void queue_covering(CpuRasterWorkers& workers, CpuBuffers& buffers, const CoveringTriangle& covering,
                           std::size_t count, std::uint32_t texture = 0) {
    const ViewTransform view = make_view_transform(covering.camera, covering.room, false, {});
    field::Triangle triangle = covering.triangle;
    triangle.texture = texture;
    for (std::size_t i = 0; i < count; ++i) {
        queue_cpu_triangle(workers, {view, covering.camera.near, buffers, covering.camera, covering.room},
                           triangle, 0);
    }
}

}  // namespace test_support
