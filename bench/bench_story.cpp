#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "story/story_dispatcher.hpp"
#include "support/room_builder.hpp"
#include "support/story_rig.hpp"

// Every allocation of the program is counted, so that a benchmark can report
// how many its loop made. The replaced new takes its memory from malloc, which
// g++ cannot see once it inlines a delete into a caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// The story's call of a frame in which nothing happens: on the world map,
// whose section the walker stays in, standing in none of its 200 trigger
// circles (the world map's people and landmarks), at a stage with no
// world-map scene.
void BM_StoryTriggersFindNothing(benchmark::State& state) {
    test_support::StoryRig rig;
    test_support::WalkRoomBuilder b;
    b.room_id(4).square_floor(0, 0, 8400, 4800, 0);
    for (int k = 0; k < 200; ++k) {
        const float x = 2000.0f + 30.0f * static_cast<float>(k % 20);
        const float z = 2000.0f + 30.0f * static_cast<float>(k / 20);
        b.trigger_circle({x, 0, z}, 10, static_cast<std::uint32_t>(3000 + k));
    }
    rig.world = b.room();
    rig.world.arrival_markers = {{3523, 700, 0, 1300, 0.5f}};
    rig.enter(rig.scene.load_overworld({}, {}, -1, 3523));
    rig.set_stage(10);

    const std::uint64_t before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(run_story_triggers(rig.context));
    const std::uint64_t made = allocations.load() - before;
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (rig.log.size() != 1 || rig.values.trigger != 0) state.SkipWithError("the call found something");
}
BENCHMARK(BM_StoryTriggersFindNothing)->Unit(benchmark::kNanosecond);

}  // namespace
