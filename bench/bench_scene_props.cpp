// Building story scenes with props: the test kit's scene of three props (two
// of them carried by actors, 17 particles), and the same scene with a prop of
// 31 full emitters, 992 particles, near the renderer's palette limit. The
// entries are in memory, so this is the decoding alone (milliseconds a build).
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "field/cinema.hpp"
#include "field/field_scene/entries.hpp"
#include "quiet_stdout.hpp"
#include "support/prop_writer.hpp"

namespace {

using Entries = std::map<std::int64_t, std::vector<std::uint8_t>>;

Entries full_palette_entries() {
    Entries entries = test_support::prop_scene_entries();
    test_support::EmitterBlock full;  // 32 particles: groups of 8, launched every 8 frames
    full.count = 32;
    full.group = 8;
    full.interval = 0.25f;
    full.extent = {1, 1, 1};
    full.speed = 1;
    full.direction = {0, 1, 0};
    const std::vector<std::vector<std::uint8_t>> atomics(31, test_support::emitter_atomic(2, full.bytes()));
    entries[19303] =
        test_support::prop_model_file(test_support::prop_dictionary({"spark"}),
                                      test_support::prop_clump(test_support::emitter_frames(), atomics));
    return entries;
}

void build_scenes(benchmark::State& state, const Entries& entries) {
    // Each build prints its scene line.
    const bench_support::QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        field::detail::EntryReader reader{{}, {}, entries};
        state.ResumeTiming();
        field::Cinema cinema(std::move(reader), 4, -1, 0);
        benchmark::DoNotOptimize(cinema.skin.data());
    }
}

void BM_BuildSceneWithProps(benchmark::State& state) {
    build_scenes(state, test_support::prop_scene_entries());
}
BENCHMARK(BM_BuildSceneWithProps)->Unit(benchmark::kMillisecond);

void BM_BuildSceneWith1000Particles(benchmark::State& state) {
    build_scenes(state, full_palette_entries());
}
BENCHMARK(BM_BuildSceneWith1000Particles)->Unit(benchmark::kMillisecond);

}  // namespace
