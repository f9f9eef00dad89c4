// The CPU field rasteriser: fill rate per pass kind with and without fog,
// triangle rate by size, vertex rate through transform and clip, the clear,
// whole frames of a typical room at three raster heights, and the memory a
// frame of a million triangles keeps. Fill and frames run at 1, 2 and 4
// threads and one per hardware thread, timed by the clock on the wall.
#include <benchmark/benchmark.h>

#include <random>

#include "render/cpu_raster/clip.hpp"
#include "render/cpu_raster/draw_triangle.hpp"
#include "render/cpu_raster/raster.hpp"
#include "render/cpu_raster/workers.hpp"
#include "support/covering_frame.hpp"
#include "support/process_memory.hpp"
#include "support/reference_raster.hpp"
#include "support/room_builder.hpp"

namespace {

constexpr std::uint32_t pass_words[] = {0x0000'0000, 0x0000'0100, 0x0101'0101};  // opaque, alpha, additive
const char* const pass_names[] = {"opaque", "alpha", "additive"};

ScreenVertex screen(float x, float y, float z, float u, float v) {
    const float w = 1.0f / z;
    return {x, y, w, u * w, v * w, 230 * w, 200 * w, 180 * w, 160 * w};
}

// A 1920 x 1080 quad receding from depth 2 at the bottom to 40 at the top,
// its texture repeating, redrawn over a cleared depth buffer; threads 0 means
// one per hardware thread.
void BM_Fill(benchmark::State& state) {
    const auto kind = static_cast<std::size_t>(state.range(0));
    const bool fog = state.range(1) != 0;
    test_support::TypicalRoom scene = test_support::typical_room();
    field::Room& room = scene.room;
    if (!fog) room.fog_end = room.fog_start;
    room.fog_start = fog ? 3.0f : room.fog_start;
    room.fog_end = fog ? 30.0f : room.fog_end;
    CpuBuffers buffers = make_cpu_buffers(1920, 1080);
    CpuRasterWorkers workers = make_cpu_raster_workers(static_cast<std::uint32_t>(state.range(2)));
    const ScreenVertex a = screen(0, 0, 40, 0, 0), b = screen(1920, 0, 40, 30, 0),
                       c = screen(1920, 1080, 2, 30, 20), d = screen(0, 1080, 2, 0, 20);
    const Atlas& texture = room.textures[kind == 0 ? 0 : 6];
    for (auto _ : state) {
        state.PauseTiming();
        clear_cpu_buffers(buffers, room.clear_color);
        state.ResumeTiming();
        queue_raster_triangle(workers, buffers, a, b, c, texture, 1000, pass_words[kind], room);
        queue_raster_triangle(workers, buffers, a, c, d, texture, 1000, pass_words[kind], room);
        draw_queued_triangles(workers, buffers);
        benchmark::DoNotOptimize(buffers.color.data());
    }
    state.SetLabel(std::string(pass_names[kind]) + (fog ? ", fog, " : ", ") +
                   std::to_string(workers.threads) + (workers.threads == 1 ? " thread" : " threads"));
    state.counters["Mpixel/s"] =
        benchmark::Counter(1920.0 * 1080.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Fill)
    ->ArgNames({"kind", "fog", "threads"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 2, 4, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Right triangles with legs of the given length at scattered places, without
// depth writes so that none is rejected by an earlier one.
void BM_Triangles(benchmark::State& state) {
    const auto size = static_cast<float>(state.range(0));
    const test_support::TypicalRoom scene = test_support::typical_room();
    CpuBuffers buffers = make_cpu_buffers(1920, 1080);
    clear_cpu_buffers(buffers, scene.room.clear_color);
    std::mt19937 random(5);
    std::vector<std::array<ScreenVertex, 3>> triangles;
    for (int i = 0; i < 1024; ++i) {
        const float x = std::uniform_real_distribution<float>(0, 1920 - size)(random);
        const float y = std::uniform_real_distribution<float>(0, 1080 - size)(random);
        triangles.push_back(
            {screen(x, y, 5, 0, 0), screen(x + size, y, 5, 1, 0), screen(x, y + size, 6, 0, 1)});
    }
    std::size_t drawn = 0;
    for (auto _ : state) {
        const auto& t = triangles[drawn++ % triangles.size()];
        raster_triangle(buffers, t[0], t[1], t[2], scene.room.textures[0], 1000, 0x0100'0000, scene.room);
    }
    benchmark::DoNotOptimize(buffers.color.data());
    state.counters["triangles/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Triangles)->ArgName("pixels")->Arg(8)->Arg(32)->Arg(128);

// Every world triangle of the typical room transformed, clipped and
// projected, without rasterising.
void BM_TransformAndClip(benchmark::State& state) {
    const test_support::TypicalRoom scene = test_support::typical_room();
    const ViewTransform view = make_view_transform(scene.camera, scene.room, false, {});
    const float scale = projection_scale(1080, scene.camera.focal);
    for (auto _ : state) {
        for (const field::Triangle& t : scene.room.world) {
            const ClippedPolygon polygon =
                clip_to_near({transform_vertex(view, t.v[0]), transform_vertex(view, t.v[1]),
                              transform_vertex(view, t.v[2])},
                             scene.camera.near);
            for (int i = 0; i < polygon.count; ++i) {
                ScreenVertex s = project_vertex(polygon.vertices[i], scale, 1920, 1080);
                benchmark::DoNotOptimize(s);
            }
        }
    }
    state.counters["Mvertices/s"] =
        benchmark::Counter(3.0 * static_cast<double>(scene.room.world.size()) / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TransformAndClip)->Unit(benchmark::kMicrosecond);

void BM_Clear(benchmark::State& state) {
    CpuBuffers buffers = make_cpu_buffers(1920, 1080);
    for (auto _ : state) {
        clear_cpu_buffers(buffers, {16, 16, 21});
        benchmark::DoNotOptimize(buffers.color.data());
        benchmark::DoNotOptimize(buffers.depth.data());
    }
    state.counters["GB/s"] =
        benchmark::Counter(1920.0 * 1080.0 * 8.0 / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

// The pixels a frame writes, counted by the reference rasteriser over the
// same stages.
std::size_t pixels_written(const test_support::TypicalRoom& scene, CpuBuffers& buffers) {
    clear_cpu_buffers(buffers, scene.room.clear_color);
    const ViewTransform view = make_view_transform(scene.camera, scene.room, false, {});
    const float scale = projection_scale(buffers.height, scene.camera.focal);
    std::size_t written = 0;
    test_support::typical_frame(scene, [&](const field::Triangle& t, const field::MaterialPass& group,
                                           float near) {
        const std::uint32_t pass = pass_word(group);
        const ClippedPolygon polygon = clip_to_near(
            {transform_vertex(view, t.v[0]), transform_vertex(view, t.v[1]), transform_vertex(view, t.v[2])},
            near);
        for (int i = 2; i < polygon.count; ++i) {
            const auto fan = fan_triangle(polygon, i);
            written += test_support::reference_raster_triangle(
                buffers, project_vertex(fan[0], scale, buffers.width, buffers.height),
                project_vertex(fan[1], scale, buffers.width, buffers.height),
                project_vertex(fan[2], scale, buffers.width, buffers.height), scene.room.textures[t.texture],
                scene.camera.far, pass, scene.room);
        }
    });
    return written;
}

// Whole frames; threads 0 means one per hardware thread.
void BM_TypicalRoom(benchmark::State& state) {
    const auto height = static_cast<std::int32_t>(state.range(0));
    const std::int32_t width = 16 * height / 9;
    const test_support::TypicalRoom scene = test_support::typical_room();
    CpuBuffers buffers = make_cpu_buffers(width, height);
    const double written = static_cast<double>(pixels_written(scene, buffers));
    CpuRasterWorkers workers = make_cpu_raster_workers(static_cast<std::uint32_t>(state.range(1)));
    auto frame = [&] {
        clear_cpu_buffers(buffers, scene.room.clear_color);
        const ViewTransform view = make_view_transform(scene.camera, scene.room, false, {});
        test_support::typical_frame(scene, [&](const field::Triangle& t, const field::MaterialPass& pass,
                                               float near) {
            queue_cpu_triangle(workers, {view, near, buffers, scene.camera, scene.room}, t, pass_word(pass));
        });
        draw_queued_triangles(workers, buffers);
        benchmark::DoNotOptimize(buffers.color.data());
    };
    frame();  // the first frame grows the queue's storage, which later ones reuse
    for (auto _ : state) frame();
    state.SetLabel(std::to_string(workers.threads) + (workers.threads == 1 ? " thread" : " threads"));
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(written / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["overdraw"] = written / (static_cast<double>(width) * height);
    state.counters["triangles"] = static_cast<double>(scene.room.world.size() + 2494 + 80);
}
BENCHMARK(BM_TypicalRoom)
    ->ArgNames({"lines", "threads"})
    ->ArgsProduct({{540, 1080, 2160}, {1, 2, 4, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A room of a million triangles, each over the whole of a small raster, as a
// damaged or hostile room may hold: the queue draws it slice by slice, so
// its memory stays within one slice's bound ("kept MiB" against "bound
// MiB"). "peak MiB" is the process's peak resident memory: run this alone
// (--benchmark_filter) for it to be this frame's.
void BM_MillionTrianglesOverTheRaster(benchmark::State& state) {
    const test_support::CoveringTriangle covering = test_support::covering_triangle();
    CpuBuffers buffers = make_cpu_buffers(32, 18);
    CpuRasterWorkers workers = make_cpu_raster_workers(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        clear_cpu_buffers(buffers, covering.room.clear_color);
        test_support::queue_covering(workers, buffers, covering, 1'000'000);
        draw_queued_triangles(workers, buffers);
        benchmark::DoNotOptimize(buffers.color.data());
    }
    state.SetLabel(std::to_string(workers.threads) + (workers.threads == 1 ? " thread" : " threads"));
    constexpr double mib = 1024.0 * 1024.0;
    state.counters["kept MiB"] = static_cast<double>(kept_bytes(workers)) / mib;
    state.counters["bound MiB"] = static_cast<double>(kept_bytes_bound(buffers.height)) / mib;
    state.counters["peak MiB"] = static_cast<double>(test_support::peak_resident_kib()) / 1024.0;
}
BENCHMARK(BM_MillionTrianglesOverTheRaster)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
