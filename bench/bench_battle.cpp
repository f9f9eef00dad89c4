#include <benchmark/benchmark.h>

#include "battle/battle_context.hpp"
#include "battle/setup_battle.hpp"
#include "battle/turn_resolution.hpp"
#include "support/battle_data.hpp"
#include "world/session_records.hpp"

namespace {

// A full turn of three pilots against five enemies, from building the
// context to the turn's result, as the controller runs it once per turn.
void BM_ResolveTurn(benchmark::State& state) {
    test_support::GlbdataWriter g = test_support::battle_glbdata();
    for (std::uint32_t unit : {1u, 2u, 3u}) g.enemy_units[unit].hp = 5000;
    const test_support::Bytes glbdata = g.bytes();
    const ProgressBlock progress = test_support::party_progress();
    const field::BattleSetup setup = setup_battle(glbdata, {}, {1, 2, 3, 1, 2}, 5, 1, &progress);
    const BattleCommand leader = test_support::command(0, 6, 1, 100);
    const BattleCommand drusk = test_support::command(1, 7, 1, 100);
    const BattleCommand guest = test_support::command(2, 8, 1, 101);

    std::uint32_t seed = 1035848009u;
    for (auto _ : state) {
        const auto context = make_battle_context(setup);
        TurnResult result = resolve_turn(*context, leader, seed, drusk, guest);
        seed = static_cast<std::uint32_t>(result.next_seed);
        benchmark::DoNotOptimize(result);
    }
    // Share of one 60 Hz frame (16.7 ms) that a turn takes, in percent.
    state.counters["frame_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 16.7e-3 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolveTurn);

}  // namespace
