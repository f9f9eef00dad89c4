#include "render/cpu_raster/workers.hpp"

#include <algorithm>
#include <barrier>
#include <thread>

#include "platform/errors.hpp"

namespace {

// Rows go to the threads in turn, a band of this many at a time: fine enough
// that a frame's busy middle is shared out, coarse enough that a small
// triangle seldom straddles two bands.
constexpr std::int32_t band_rows = 8;

// Thread `index` of `threads`: every band of the frame whose number leaves that
// remainder, through every triangle in the caller's order.
void draw_bands(CpuBuffers& buffers, const CpuRasterWorkers& workers, std::uint32_t index,
                std::uint32_t threads) {
    for (std::size_t k = 0; k < workers.queued; ++k) {
        const RasterJob& job = workers.jobs[k];
        if (threads == 1) {
            raster_rows(buffers, job, job.setup.min_y, job.setup.max_y);
            continue;
        }
        // The rows come from a small array of their own, so that a thread
        // reads no more of the triangles it has no band of.
        const std::int32_t first_band = workers.rows[k][0] / band_rows;
        const std::int32_t last_band = workers.rows[k][1] / band_rows;
        // The first band of this thread at or after the triangle's first.
        const std::int32_t skip = static_cast<std::int32_t>(
            (index + threads - static_cast<std::uint32_t>(first_band) % threads) % threads);
        for (std::int32_t band = first_band + skip; band <= last_band;
             band += static_cast<std::int32_t>(threads)) {
            raster_rows(buffers, job, band * band_rows, band * band_rows + band_rows - 1);
        }
    }
}

}  // namespace

// The threads besides the caller wait at `start` for a frame, draw their bands
// and meet the caller at `done`. The barriers order the frame's set-up before
// the threads read it and their writes before the caller returns; nothing is
// allocated per frame.
struct CpuRasterWorkers::Pool {
    std::uint32_t threads;
    std::barrier<> start;
    std::barrier<> done;
    CpuBuffers* buffers = nullptr;
    const CpuRasterWorkers* frame = nullptr;
    bool stopping = false;
    std::vector<std::jthread> workers;  // last, so that it is joined before the barriers go

    explicit Pool(std::uint32_t count) : threads(count), start(count), done(count) {
        workers.reserve(count - 1);
        try {
            for (std::uint32_t i = 1; i < count; ++i) workers.emplace_back([this, i] { run(i); });
        } catch (...) {
            // The threads already running wait for all the others: release
            // them, counting the missing ones as gone, before they are joined.
            stopping = true;
            for (std::size_t i = workers.size() + 1; i < count; ++i) start.arrive_and_drop();
            start.arrive_and_wait();
            throw;
        }
    }

    ~Pool() {
        stopping = true;
        start.arrive_and_wait();
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void run(std::uint32_t index) {
        for (;;) {
            start.arrive_and_wait();
            if (stopping) return;
            draw_bands(*buffers, *frame, index, threads);
            done.arrive_and_wait();
        }
    }

    void draw(CpuBuffers& target, const CpuRasterWorkers& owner) {
        buffers = &target;
        frame = &owner;
        start.arrive_and_wait();
        draw_bands(target, owner, 0, threads);
        done.arrive_and_wait();
    }
};

CpuRasterWorkers::CpuRasterWorkers() = default;
CpuRasterWorkers::CpuRasterWorkers(CpuRasterWorkers&&) noexcept = default;
CpuRasterWorkers& CpuRasterWorkers::operator=(CpuRasterWorkers&&) noexcept = default;
CpuRasterWorkers::~CpuRasterWorkers() = default;

CpuRasterWorkers make_cpu_raster_workers(std::uint32_t threads) {
    if (threads == 0) threads = std::max(std::thread::hardware_concurrency(), 1u);
    CpuRasterWorkers workers;
    workers.threads = threads;
    if (threads > 1) workers.pool = std::make_unique<CpuRasterWorkers::Pool>(threads);
    return workers;
}

namespace {

// Sets up to two fan triangles through `prepare` straight into the queue's
// storage, which only ever grows. Any exception abandons the frame: nothing
// of it may reach the next.
template <typename Prepare>
void queue_jobs(CpuRasterWorkers& workers, const CpuBuffers& buffers, Prepare&& prepare) {
    try {
        if (workers.queued > 0 && (workers.width != buffers.width || workers.height != buffers.height)) {
            platform::throw_vector_subscript();
        }
        if (workers.jobs.size() < workers.queued + 2) {
            workers.jobs.resize(std::max<std::size_t>(workers.queued + 2, workers.jobs.size() * 2));
            workers.rows.resize(workers.jobs.size());
        }
        const int count = prepare(&workers.jobs[workers.queued]);
        for (int i = 0; i < count; ++i, ++workers.queued) {
            const TriangleSetup& setup = workers.jobs[workers.queued].setup;
            workers.rows[workers.queued] = {setup.min_y, setup.max_y};
        }
    } catch (...) {
        discard_queued_triangles(workers);
        throw;
    }
    workers.width = buffers.width;
    workers.height = buffers.height;
}

}  // namespace

void queue_cpu_triangle(CpuRasterWorkers& workers, const CpuDrawContext& context,
                        const field::Triangle& triangle, std::uint32_t pass) {
    queue_jobs(workers, context.buffers,
               [&](RasterJob* fans) { return prepare_cpu_triangle(context, triangle, pass, fans); });
}

void queue_raster_triangle(CpuRasterWorkers& workers, const CpuBuffers& buffers, const ScreenVertex& p,
                           const ScreenVertex& q, const ScreenVertex& r, const Atlas& texture, float far,
                           std::uint32_t pass, const field::Room& room) {
    queue_jobs(workers, buffers, [&](RasterJob* fans) {
        return prepare_raster(buffers, p, q, r, texture, far, pass, room, fans[0]) ? 1 : 0;
    });
}

void discard_queued_triangles(CpuRasterWorkers& workers) {
    workers.queued = 0;
}

void draw_queued_triangles(CpuRasterWorkers& workers, CpuBuffers& buffers) {
    if (workers.queued == 0) return;
    if (buffers.width != workers.width || buffers.height != workers.height) {
        discard_queued_triangles(workers);
        platform::throw_vector_subscript();
    }
    if (workers.pool) {
        workers.pool->draw(buffers, workers);
    } else {
        draw_bands(buffers, workers, 0, 1);
    }
    discard_queued_triangles(workers);
}
