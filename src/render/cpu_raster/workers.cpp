#include "render/cpu_raster/workers.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/errors.hpp"

namespace {

using Context = CpuRasterWorkers::Context;
using Queued = CpuRasterWorkers::Queued;

// Triangles are set up this many at a time: enough runs for every thread to
// find work to the end, few enough that a band's walk over them costs
// nothing next to its pixels.
constexpr std::size_t run_triangles = 256;
// A triangle clipped at the near depth becomes two fan triangles.
constexpr std::size_t run_jobs = 2 * run_triangles;
constexpr std::size_t slice_runs = slice_triangles / run_triangles;
static_assert(slice_triangles % run_triangles == 0);
static_assert(run_jobs - 1 <= std::numeric_limits<BandEntry>::max(),
              "a band entry numbers every job of a run");

// Room for one more element, growing as a vector does but never past one
// slice's worth: the queue and its contexts never hold more.
template <typename T>
void make_room_for_one(std::vector<T>& list) {
    if (list.size() < list.capacity()) return;
    list.reserve(std::min(std::max<std::size_t>(2 * list.capacity(), 64), slice_triangles));
}

bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool same_bits(const platform::Vector3& a, const platform::Vector3& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

// Whether a triangle queued with `context` can share the last context queued:
// every value the set-up reads is the same, bit for bit.
bool same_context(const Context& kept, const CpuDrawContext& context) {
    const ViewTransform& a = kept.view;
    const ViewTransform& b = context.view;
    const FieldCamera& c = kept.camera;
    const FieldCamera& d = context.camera;
    return a.cinema == b.cinema && a.palette.data() == b.palette.data() &&
           a.palette.size() == b.palette.size() && a.room == b.room && same_bits(a.eye, b.eye) &&
           same_bits(a.angles.cos_yaw, b.angles.cos_yaw) && same_bits(a.angles.sin_yaw, b.angles.sin_yaw) &&
           same_bits(a.angles.cos_pitch, b.angles.cos_pitch) &&
           same_bits(a.angles.sin_pitch, b.angles.sin_pitch) && same_bits(kept.near, context.near) &&
           same_bits(c.eye, d.eye) && same_bits(c.yaw, d.yaw) && same_bits(c.pitch, d.pitch) &&
           same_bits(c.focal, d.focal) && same_bits(c.near, d.near) && same_bits(c.far, d.far) &&
           kept.room == &context.room;
}

// Adds one triangle to the frame's queue, after drawing a full slice. Any
// exception abandons the frame: nothing of it may reach the next.
template <typename Add>
void queue_one(CpuRasterWorkers& workers, CpuBuffers& buffers, Add&& add) {
    try {
        if (!workers.queue.empty() && (workers.width != buffers.width || workers.height != buffers.height)) {
            platform::throw_vector_subscript();
        }
        if (workers.queue.size() >= slice_triangles) draw_queued_triangles(workers, buffers);
        make_room_for_one(workers.queue);
        add();
    } catch (...) {
        discard_queued_triangles(workers);
        throw;
    }
    workers.width = buffers.width;
    workers.height = buffers.height;
}

// One queued triangle set up: its fan triangles left to draw (0 to 2) in
// jobs[0] and jobs[1].
int prepare_queued(const CpuRasterWorkers& workers, CpuBuffers& buffers, const Queued& queued,
                   RasterJob* jobs) {
    if (queued.projected) {
        const CpuRasterWorkers::Projected& p = workers.projected[queued.source];
        return prepare_raster(buffers, p.vertices[0], p.vertices[1], p.vertices[2], *p.texture, p.far,
                              queued.pass, *p.room, jobs[0])
                   ? 1
                   : 0;
    }
    const Context& c = workers.contexts[queued.source];
    return prepare_cpu_triangle({c.view, c.near, buffers, c.camera, *c.room}, queued.triangle, queued.pass,
                                jobs);
}

// Sets up queued triangles `begin` to `end` and, for `bands` bands, bins
// them. A fault is kept in the run, which then holds nothing to draw.
void set_up_run(const CpuRasterWorkers& workers, CpuBuffers& buffers, BinnedRun& run, std::size_t begin,
                std::size_t end, std::size_t bands) {
    run.job_count = 0;
    run.fault = nullptr;
    try {
        if (run.jobs.size() < run_jobs) run.jobs.resize(run_jobs);
        for (std::size_t k = begin; k < end; ++k) {
            run.job_count += static_cast<std::size_t>(
                prepare_queued(workers, buffers, workers.queue[k], &run.jobs[run.job_count]));
        }
        if (bands > 0) bin_jobs(run, bands, run_jobs);
    } catch (...) {
        run.fault = std::current_exception();
        run.job_count = 0;
    }
}

// Waits until `counter` has reached `target`.
void wait_for(const std::atomic<std::uint32_t>& counter, std::uint32_t target) {
    for (std::uint32_t seen = counter.load(std::memory_order_acquire); seen < target;
         seen = counter.load(std::memory_order_acquire)) {
        counter.wait(seen, std::memory_order_acquire);
    }
}

// Counts one piece of work done, and wakes whoever waits for the last one.
void count_done(std::atomic<std::uint32_t>& counter, std::uint32_t total) {
    if (counter.fetch_add(1, std::memory_order_acq_rel) + 1 == total) counter.notify_all();
}

// One frame's work, shared out as it is taken: the runs to set up, then the
// bands to draw. Taking them as they come keeps every thread busy to the
// end, and a thread that the rest of the machine keeps from starting holds
// nothing up: the others take its share.
struct FrameWork {
    static constexpr std::size_t no_fault = SIZE_MAX;

    CpuRasterWorkers& workers;
    CpuBuffers& buffers;
    std::uint32_t runs = 0;
    std::uint32_t bands = 0;
    std::atomic<std::uint32_t> next_run = 0;
    std::atomic<std::uint32_t> runs_done = 0;
    std::atomic<std::uint32_t> next_band = 0;
    std::atomic<std::uint32_t> bands_done = 0;
    std::atomic<std::size_t> first_fault = no_fault;  // the first run whose set-up raised

    // Bands only for threads besides the caller: the caller alone draws
    // each triangle whole, one after another.
    FrameWork(CpuRasterWorkers& w, CpuBuffers& b)
        : workers(w),
          buffers(b),
          runs(static_cast<std::uint32_t>((w.queue.size() + run_triangles - 1) / run_triangles)),
          bands(w.pool ? static_cast<std::uint32_t>(band_count(b.height)) : 0) {}

    bool faulted() const { return first_fault.load(std::memory_order_relaxed) != no_fault; }

    // A thread's share, from whenever it joins: runs while any is left, then,
    // once every run is set up, bands while any is left.
    void take_part() {
        set_up_runs();
        wait_for(runs_done, runs);
        draw_bands();
    }

    // Returns when every band is drawn, or at once when a set-up raised.
    void wait_until_drawn() {
        wait_for(runs_done, runs);
        if (!faulted()) wait_for(bands_done, bands);
    }

    void set_up_runs() {
        for (;;) {
            const std::uint32_t r = next_run.fetch_add(1, std::memory_order_relaxed);
            if (r >= runs) return;
            // A run after one that raised is of no use; one before it may
            // raise first.
            if (r < first_fault.load(std::memory_order_relaxed)) {
                const std::size_t begin = std::size_t{r} * run_triangles;
                BinnedRun& run = workers.runs[r];
                set_up_run(workers, buffers, run, begin,
                           std::min(begin + run_triangles, workers.queue.size()), bands);
                if (run.fault) note_fault(r);
            }
            count_done(runs_done, runs);
        }
    }

    void note_fault(std::size_t r) {
        std::size_t seen = first_fault.load(std::memory_order_relaxed);
        while (r < seen && !first_fault.compare_exchange_weak(seen, r, std::memory_order_relaxed)) {
        }
    }

    // The caller alone: the set-up runs in order, each triangle whole.
    void draw_in_order() {
        set_up_runs();
        if (faulted()) return;
        for (std::uint32_t r = 0; r < runs; ++r) {
            const BinnedRun& run = workers.runs[r];
            for (std::size_t j = 0; j < run.job_count; ++j) {
                raster_rows(buffers, run.jobs[j], run.jobs[j].setup.min_y, run.jobs[j].setup.max_y);
            }
        }
    }

    void draw_bands() {
        if (faulted()) return;
        const std::span<const BinnedRun> set_up(workers.runs.data(), runs);
        for (;;) {
            const std::uint32_t band = next_band.fetch_add(1, std::memory_order_relaxed);
            if (band >= bands) return;
            draw_band(buffers, set_up, band);
            count_done(bands_done, bands);
        }
    }
};

}  // namespace

// The threads besides the caller sleep until the generation moves on, then
// take part in the frame if it is still open. The caller opens a frame,
// takes its own part, waits until every band is drawn, closes the frame and
// waits until no thread is inside it any more, so that the frame's records on
// its stack outlive every use. A thread counts itself in before it looks
// whether the frame is open, and the caller closes the frame before it looks
// at the count (both in one total order), so that no thread can come in
// unseen. Nothing is allocated per frame.
struct CpuRasterWorkers::Pool {
    std::atomic<std::uint32_t> generation = 0;  // moves on for every frame, and to stop
    std::atomic<bool> open = false;
    std::atomic<std::uint32_t> inside = 0;  // threads taking part in the open frame
    std::atomic<bool> stopping = false;
    FrameWork* work = nullptr;          // written while no thread is inside
    std::vector<std::jthread> threads;  // last, so that it is joined before the rest goes

    // As many threads as the system starts, up to `count` - 1.
    Pool(std::uint32_t count, const RasterThreadStart& start) {
        threads.reserve(count - 1);
        try {
            for (std::uint32_t i = 1; i < count; ++i) {
                std::function<void()> body = [this] { run(); };
                threads.push_back(start ? start(std::move(body)) : std::jthread(std::move(body)));
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the frame is shared out among fewer.
        } catch (...) {
            stop();
            throw;
        }
    }

    ~Pool() { stop(); }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void stop() {
        stopping.store(true, std::memory_order_relaxed);
        generation.fetch_add(1, std::memory_order_release);
        generation.notify_all();
    }

    void run() {
        std::uint32_t seen = 0;
        for (;;) {
            generation.wait(seen, std::memory_order_acquire);
            seen = generation.load(std::memory_order_acquire);
            if (stopping.load(std::memory_order_relaxed)) return;
            inside.fetch_add(1, std::memory_order_seq_cst);
            if (open.load(std::memory_order_seq_cst)) work->take_part();
            if (inside.fetch_sub(1, std::memory_order_seq_cst) == 1) inside.notify_all();
        }
    }

    void draw(FrameWork& frame) {
        work = &frame;
        open.store(true, std::memory_order_seq_cst);
        generation.fetch_add(1, std::memory_order_release);
        generation.notify_all();
        frame.take_part();
        frame.wait_until_drawn();
        open.store(false, std::memory_order_seq_cst);
        for (std::uint32_t n = inside.load(std::memory_order_seq_cst); n != 0;
             n = inside.load(std::memory_order_seq_cst)) {
            inside.wait(n, std::memory_order_seq_cst);
        }
    }
};

CpuRasterWorkers::CpuRasterWorkers() = default;
CpuRasterWorkers::CpuRasterWorkers(CpuRasterWorkers&&) noexcept = default;
CpuRasterWorkers& CpuRasterWorkers::operator=(CpuRasterWorkers&&) noexcept = default;
CpuRasterWorkers::~CpuRasterWorkers() = default;

CpuRasterWorkers make_cpu_raster_workers(std::uint32_t threads, const RasterThreadStart& start) {
    if (threads == 0) threads = std::max(std::thread::hardware_concurrency(), 1u);
    CpuRasterWorkers workers;
    if (threads > 1) workers.pool = std::make_unique<CpuRasterWorkers::Pool>(threads, start);
    if (workers.pool && workers.pool->threads.empty()) workers.pool.reset();
    workers.threads = workers.pool ? static_cast<std::uint32_t>(workers.pool->threads.size()) + 1 : 1;
    return workers;
}

std::size_t kept_bytes_bound(std::int32_t height) {
    const std::size_t bands = band_count(height);
    const std::size_t per_run = sizeof(BinnedRun) + run_jobs * sizeof(RasterJob) +
                                run_jobs * bands * sizeof(BandEntry) +
                                2 * (bands + 1) * sizeof(std::uint32_t);
    return slice_triangles * (sizeof(Queued) + sizeof(Context) + sizeof(CpuRasterWorkers::Projected)) +
           slice_runs * per_run;
}

std::size_t kept_bytes(const CpuRasterWorkers& workers) {
    std::size_t bytes = workers.queue.capacity() * sizeof(Queued) +
                        workers.contexts.capacity() * sizeof(Context) +
                        workers.projected.capacity() * sizeof(CpuRasterWorkers::Projected) +
                        workers.runs.capacity() * sizeof(BinnedRun);
    for (const BinnedRun& run : workers.runs) {
        bytes += run.jobs.capacity() * sizeof(RasterJob) + run.entries.capacity() * sizeof(BandEntry) +
                 (run.band_first.capacity() + run.band_fill.capacity()) * sizeof(std::uint32_t);
    }
    return bytes;
}

void queue_cpu_triangle(CpuRasterWorkers& workers, const CpuDrawContext& context,
                        const field::Triangle& triangle, std::uint32_t pass) {
    queue_one(workers, context.buffers, [&] {
        if (workers.contexts.empty() || !same_context(workers.contexts.back(), context)) {
            make_room_for_one(workers.contexts);
            workers.contexts.push_back({context.view, context.near, context.camera, &context.room});
        }
        workers.queue.push_back(
            {triangle, pass, static_cast<std::uint32_t>(workers.contexts.size() - 1), false});
    });
}

void queue_raster_triangle(CpuRasterWorkers& workers, CpuBuffers& buffers, const ScreenVertex& p,
                           const ScreenVertex& q, const ScreenVertex& r, const Atlas& texture, float far,
                           std::uint32_t pass, const field::Room& room) {
    queue_one(workers, buffers, [&] {
        make_room_for_one(workers.projected);
        workers.projected.push_back({{p, q, r}, &texture, far, &room});
        workers.queue.push_back({{}, pass, static_cast<std::uint32_t>(workers.projected.size() - 1), true});
    });
}

void discard_queued_triangles(CpuRasterWorkers& workers) {
    workers.queue.clear();
    workers.contexts.clear();
    workers.projected.clear();
}

void draw_queued_triangles(CpuRasterWorkers& workers, CpuBuffers& buffers) {
    if (workers.queue.empty()) return;
    if (buffers.width != workers.width || buffers.height != workers.height) {
        discard_queued_triangles(workers);
        platform::throw_vector_subscript();
    }
    FrameWork frame(workers, buffers);
    try {
        if (workers.runs.size() < frame.runs) {
            workers.runs.reserve(slice_runs);
            workers.runs.resize(frame.runs);
        }
    } catch (...) {
        discard_queued_triangles(workers);
        throw;
    }
    if (workers.pool) {
        workers.pool->draw(frame);
    } else {
        frame.draw_in_order();
    }
    discard_queued_triangles(workers);
    const std::size_t faulted = frame.first_fault.load(std::memory_order_relaxed);
    if (faulted == FrameWork::no_fault) return;
    // Runs are in queued order, so this is the first triangle's fault. The
    // others are dropped with it, so that none is left for a later frame.
    std::exception_ptr fault = std::exchange(workers.runs[faulted].fault, nullptr);
    for (std::size_t r = faulted + 1; r < frame.runs; ++r) workers.runs[r].fault = nullptr;
    std::rethrow_exception(fault);
}
