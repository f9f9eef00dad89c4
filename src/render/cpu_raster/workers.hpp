#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/cpu_raster/draw_triangle.hpp"

// Worker threads for the CPU field raster, owned beside the buffers. A frame's
// triangles are set up on the calling thread in the caller's order and listed
// under every band of rows they reach; then the threads take bands, each
// drawing its band's triangles in that order. Each pixel belongs to one band,
// so it sees the same writes in the same order as on one thread, and the
// picture is the one-thread picture bit for bit. One thread (the caller
// alone) is a setting like any other.
struct CpuRasterWorkers {
    struct Pool;
    std::unique_ptr<Pool> pool;   // the threads besides the caller; none for one thread
    std::vector<RasterJob> jobs;  // storage for the frame's triangles, kept between frames
    // Per band of rows, the queued triangles that reach it, in order; kept
    // between frames. Only with threads besides the caller.
    std::vector<std::vector<std::uint32_t>> bands;
    std::size_t queued = 0;              // how many of them the frame has queued
    std::int32_t width = 0, height = 0;  // the raster they were set up for
    std::uint32_t threads = 1;           // the caller included

    CpuRasterWorkers();
    CpuRasterWorkers(CpuRasterWorkers&&) noexcept;
    CpuRasterWorkers& operator=(CpuRasterWorkers&&) noexcept;
    ~CpuRasterWorkers();
};

// `threads` counts the caller; 0 means one per hardware thread.
CpuRasterWorkers make_cpu_raster_workers(std::uint32_t threads);

// Sets up one triangle as draw_cpu_triangle would draw it and keeps it for
// draw_queued_triangles. Raises what draw_cpu_triangle raises, and the
// standard out-of-range error for buffers of another size than the frame's
// earlier triangles; either way the frame's queue is emptied.
void queue_cpu_triangle(CpuRasterWorkers& workers, const CpuDrawContext& context,
                        const field::Triangle& triangle, std::uint32_t pass);

// The same for a triangle already projected, as raster_triangle draws it.
void queue_raster_triangle(CpuRasterWorkers& workers, const CpuBuffers& buffers, const ScreenVertex& p,
                           const ScreenVertex& q, const ScreenVertex& r, const Atlas& texture, float far,
                           std::uint32_t pass, const field::Room& room);

// Draws the queued triangles into `buffers` on all threads and empties the
// queue; returns when the frame is complete. Buffers of another size than the
// queued triangles were set up for raise the standard out-of-range error.
void draw_queued_triangles(CpuRasterWorkers& workers, CpuBuffers& buffers);

// Empties the queue without drawing: for a frame abandoned by an exception
// raised elsewhere, whose triangles point into textures that may not outlive it.
void discard_queued_triangles(CpuRasterWorkers& workers);
