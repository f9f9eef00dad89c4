#include "render/cpu_raster/workers.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>

#include "platform/errors.hpp"

namespace {

// Rows are shared out a band of this many at a time: fine enough that a
// frame's busy middle is spread over the threads, coarse enough that a small
// triangle seldom straddles two bands.
constexpr std::int32_t band_rows = 8;

// One band through the triangles that reach it, in the caller's order.
void draw_band(CpuBuffers& buffers, const CpuRasterWorkers& workers, std::size_t band) {
    const auto first_row = static_cast<std::int32_t>(band) * band_rows;
    for (const std::uint32_t k : workers.bands[band]) {
        raster_rows(buffers, workers.jobs[k], first_row, first_row + band_rows - 1);
    }
}

}  // namespace

// The threads besides the caller wait at `start` for a frame, then every
// thread takes the next band not yet taken until none is left, and all meet
// at `done`. Taking bands as they come keeps every thread busy to the end,
// also when one of them is held up by the rest of the machine. The barriers
// order the frame's set-up before the threads read it and their writes
// before the caller returns; nothing is allocated per frame.
struct CpuRasterWorkers::Pool {
    std::barrier<> start;
    std::barrier<> done;
    CpuBuffers* buffers = nullptr;
    const CpuRasterWorkers* frame = nullptr;
    std::atomic<std::size_t> next_band = 0;
    bool stopping = false;
    std::vector<std::jthread> workers;  // last, so that it is joined before the barriers go

    explicit Pool(std::uint32_t count) : start(count), done(count) {
        workers.reserve(count - 1);
        try {
            for (std::uint32_t i = 1; i < count; ++i) workers.emplace_back([this] { run(); });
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

    void run() {
        for (;;) {
            start.arrive_and_wait();
            if (stopping) return;
            take_bands();
            done.arrive_and_wait();
        }
    }

    void take_bands() {
        for (;;) {
            const std::size_t band = next_band.fetch_add(1, std::memory_order_relaxed);
            if (band >= frame->bands.size()) return;
            draw_band(*buffers, *frame, band);
        }
    }

    void draw(CpuBuffers& target, const CpuRasterWorkers& owner) {
        buffers = &target;
        frame = &owner;
        next_band.store(0, std::memory_order_relaxed);
        start.arrive_and_wait();
        take_bands();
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
        if (workers.queued == 0 && workers.pool) {
            workers.bands.resize(
                static_cast<std::size_t>((std::max(buffers.height, 0) + band_rows - 1) / band_rows));
        }
        if (workers.jobs.size() < workers.queued + 2) {
            workers.jobs.resize(std::max<std::size_t>(workers.queued + 2, workers.jobs.size() * 2));
        }
        const int count = prepare(&workers.jobs[workers.queued]);
        for (int i = 0; i < count; ++i, ++workers.queued) {
            if (!workers.pool) continue;
            const TriangleSetup& setup = workers.jobs[workers.queued].setup;
            for (std::int32_t band = setup.min_y / band_rows; band <= setup.max_y / band_rows; ++band) {
                workers.bands[static_cast<std::size_t>(band)].push_back(
                    static_cast<std::uint32_t>(workers.queued));
            }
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
    for (std::vector<std::uint32_t>& band : workers.bands) band.clear();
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
        for (std::size_t k = 0; k < workers.queued; ++k) {
            raster_rows(buffers, workers.jobs[k], workers.jobs[k].setup.min_y, workers.jobs[k].setup.max_y);
        }
    }
    discard_queued_triangles(workers);
}
