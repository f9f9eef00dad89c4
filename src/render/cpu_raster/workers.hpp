#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "render/cpu_raster/bins.hpp"
#include "render/cpu_raster/draw_triangle.hpp"

// Worker threads for the CPU field raster, owned beside the buffers. The
// caller queues a frame's triangles in drawing order and works none of them
// out. The draw then runs in two steps on every thread, the caller's
// included: first each thread takes runs of consecutive queued triangles,
// sets them up (transform, clip, projection, set-up) and bins them by band of
// rows (bins.hpp); then each thread takes bands, each drawing its band's
// triangles in queued order. Each pixel belongs to one band, so it sees the
// same writes in the same order as on one thread, and the picture is the
// one-thread picture bit for bit. One thread (the caller alone) is a setting
// like any other: it sets the triangles up the same way, then draws each
// whole, one after another, as draw_cpu_triangle does.
//
// A frame is drawn in slices: once the queue holds `slice_triangles`, they
// are set up, binned and drawn before the next triangle is queued. A slice is
// drawn whole before the next begins, so every pixel still sees its writes in
// queued order, and what the workers keep (the queue, the runs and their band
// lists) is bounded by one slice whatever the room holds: a room is limited
// only by the asset size, and a damaged or hostile one would otherwise ask
// one frame for gigabytes.
struct CpuRasterWorkers {
    // What a queued room triangle is drawn with: a CpuDrawContext less the
    // buffers, which the draw names.
    struct Context {
        ViewTransform view;
        float near = 0;
        FieldCamera camera;
        const field::Room* room = nullptr;
    };
    // A triangle queued already projected.
    struct Projected {
        std::array<ScreenVertex, 3> vertices;
        const Atlas* texture = nullptr;
        float far = 0;
        const field::Room* room = nullptr;
    };
    // One queued triangle: a room triangle with the number of its context,
    // or, with `projected` set, the number of a projected one.
    struct Queued {
        field::Triangle triangle;
        std::uint32_t pass = 0;
        std::uint32_t source = 0;
        bool projected = false;
    };

    struct Pool;
    std::unique_ptr<Pool> pool;  // the threads besides the caller; none for one thread
    // The slice being queued. Its storage, like the runs', is kept between
    // frames, so that a frame like the last one allocates nothing.
    std::vector<Context> contexts;
    std::vector<Projected> projected;
    std::vector<Queued> queue;
    std::vector<BinnedRun> runs;
    std::int32_t width = 0, height = 0;  // the raster the queue is for
    std::uint32_t threads = 1;           // the caller included

    CpuRasterWorkers();
    CpuRasterWorkers(CpuRasterWorkers&&) noexcept;
    CpuRasterWorkers& operator=(CpuRasterWorkers&&) noexcept;
    ~CpuRasterWorkers();
};

// Starts one of the pool's threads running `body`, or raises
// std::system_error where the system will not start another, as std::jthread
// does; tests stand in for the system with one of their own.
using RasterThreadStart = std::function<std::jthread(std::function<void()> body)>;

// `threads` counts the caller; 0 means one per hardware thread. Where the
// system refuses a thread, the pool draws with the threads it got (`threads`
// then says how many): fewer threads draw the same picture, and a game must
// not fail for want of them.
CpuRasterWorkers make_cpu_raster_workers(std::uint32_t threads, const RasterThreadStart& start = {});

// The most triangles a slice holds: the typical room (about 20,000
// triangles) and the play frame draw as one slice, and a full slice of
// triangles that each reach every band keeps about 50 MiB at 1080 lines and
// 67 MiB at 2160 (`kept_bytes_bound`).
inline constexpr std::size_t slice_triangles = 32'768;

// The most the workers keep, between frames and while drawing one, for a
// raster of `height` rows: a full slice of triangles that each clip into two
// fan triangles reaching every band.
std::size_t kept_bytes_bound(std::int32_t height);

// What the workers keep now: the storage of the queue and the runs.
std::size_t kept_bytes(const CpuRasterWorkers& workers);

// Keeps one triangle to be drawn as draw_cpu_triangle would draw it; a full
// slice is drawn first (into `context.buffers`), and raises what
// draw_queued_triangles raises. Buffers of another size than the frame's
// earlier triangles raise the standard out-of-range error. Any fault empties
// the queue.
void queue_cpu_triangle(CpuRasterWorkers& workers, const CpuDrawContext& context,
                        const field::Triangle& triangle, std::uint32_t pass);

// The same for a triangle already projected, as raster_triangle draws it.
void queue_raster_triangle(CpuRasterWorkers& workers, CpuBuffers& buffers, const ScreenVertex& p,
                           const ScreenVertex& q, const ScreenVertex& r, const Atlas& texture, float far,
                           std::uint32_t pass, const field::Room& room);

// Sets up and draws the queued triangles into `buffers` on all threads and
// empties the queue; returns when they are drawn. What a triangle's set-up
// raises (what draw_cpu_triangle or raster_triangle raises) is raised for the
// first such triangle, and then nothing of its slice is drawn; the slices
// before it stay drawn, as the triangles before a fault do on one thread.
// Buffers of another size than the queued triangles were queued for raise
// the standard out-of-range error.
void draw_queued_triangles(CpuRasterWorkers& workers, CpuBuffers& buffers);

// Empties the queue without drawing: for a frame abandoned by an exception
// raised elsewhere, whose triangles point into rooms and textures that may
// not outlive it.
void discard_queued_triangles(CpuRasterWorkers& workers);
