// The field raster as the frame renderer draws it on the CPU: the typical
// room of the rasteriser's benchmarks, whole frames at two raster heights,
// with and without the upload into the field texture.
#include <benchmark/benchmark.h>

#include "quiet_stdout.hpp"
#include "render/frame_renderer.hpp"
#include "support/frame_fixture.hpp"
#include "support/room_builder.hpp"

namespace {

void BM_FieldRaster(benchmark::State& state) {
    const auto lines = static_cast<std::int32_t>(state.range(0));
    const bool upload = state.range(1) != 0;
    test_support::TypicalRoom scene = test_support::typical_room();
    scene.room.nodes.resize(scene.room.part_groups.size());
    std::unique_ptr<test_support::FrameFixture> fixture;
    {
        const bench_support::QuietStdout quiet;
        fixture = std::make_unique<test_support::FrameFixture>(lines, 64, 36);
    }
    FrameRenderer& renderer = *fixture->renderer;
    std::int32_t frame = 0;
    for (auto _ : state) {
        if (upload) {
            draw_field_raster(renderer, fixture->sdl(), scene.room, scene.camera, scene.palette, frame++,
                              false);
        } else {
            draw_cpu_field(renderer, scene.room, scene.camera, scene.palette, frame++, false);
        }
        benchmark::DoNotOptimize(renderer.cpu.color.data());
    }
    state.SetLabel(upload ? "with upload" : "without upload");
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FieldRaster)
    ->ArgNames({"lines", "upload"})
    ->ArgsProduct({{540, 1080}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
