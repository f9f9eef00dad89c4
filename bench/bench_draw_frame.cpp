// Whole frames through draw_frame on the CPU backend: a field frame of the
// rasteriser's typical room at two raster heights, and a battle frame over
// the same room as its arena, with the battle's tint, panels and step; each
// at 1, 2 and 4 raster threads and the renderer's default (threads 0), timed
// by the clock on the wall.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "quiet_stdout.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "support/frame_fixture.hpp"
#include "support/typical_frames.hpp"

namespace {

std::unique_ptr<test_support::FrameFixture> fixture_of(std::int32_t lines, std::uint32_t threads) {
    const bench_support::QuietStdout quiet;
    return std::make_unique<test_support::FrameFixture>(lines, 64, 36, threads);
}

std::string threads_label(const FrameRenderer& renderer) {
    const std::uint32_t threads = renderer.cpu_workers.threads;
    return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

void BM_FieldFrame(benchmark::State& state) {
    test_support::TypicalRoom scene = test_support::posed_typical_room();
    scene.room.room_id = 100;
    const std::unique_ptr<test_support::FrameFixture> fixture =
        fixture_of(static_cast<std::int32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    FrameRenderer& renderer = *fixture->renderer;
    const test_support::ScopedFreeCamera free(renderer, scene.camera);
    const Walker walker;
    for (auto _ : state) {
        draw_frame(renderer, fixture->sdl(), scene.room, walker, "Kay", 1.0f / 60, nullptr, nullptr, 0,
                   nullptr, 0);
        benchmark::DoNotOptimize(renderer.cpu.color.data());
    }
    state.SetLabel(threads_label(renderer));
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FieldFrame)
    ->ArgNames({"lines", "threads"})
    ->ArgsProduct({{540, 1080}, {1, 2, 4, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_BattleFrame(benchmark::State& state) {
    const test_support::TypicalRoom scene = test_support::posed_typical_room();
    const std::unique_ptr<test_support::FrameFixture> fixture =
        fixture_of(static_cast<std::int32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    FrameRenderer& renderer = *fixture->renderer;
    test_support::TypicalBattle battle(renderer, fixture->sdl(), scene);
    const field::Room field_room;
    const Walker walker;
    for (auto _ : state) {
        draw_frame(renderer, fixture->sdl(), field_room, walker, "Kay", 1.0f / 60, nullptr, &battle.request,
                   0, nullptr, 0);
        benchmark::DoNotOptimize(renderer.cpu.color.data());
    }
    state.SetLabel(threads_label(renderer));
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BattleFrame)
    ->ArgNames({"lines", "threads"})
    ->ArgsProduct({{540, 1080}, {1, 2, 4, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
