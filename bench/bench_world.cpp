// Loads of the world map's 3 x 3 neighbourhood (done on the main thread when
// the player crosses into another section) and of a battle arena with three
// Vectorframes and five enemies, in milliseconds per load, through a real
// archive file of SD0-encoded entries.
#include <benchmark/benchmark.h>

#include "field/field_scene.hpp"
#include "support/disc_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

// Sections of a realistic size: 600 scenery triangles and 300 collision
// records each.
void BM_LoadOverworld(benchmark::State& state) {
    test_support::TempDir dir;
    test_support::AfsWriter afs;
    for (const auto& [index, bytes] : test_support::world_entries(test_support::world_map_record(), 600, 300))
        afs.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    afs.write(dir / "AFSLIST0.AFS");
    for (auto _ : state) {
        field::Room room = field::load_overworld(dir / "AFSLIST0.AFS", {}, 17, 3523);
        benchmark::DoNotOptimize(room.world.data());
    }
}
BENCHMARK(BM_LoadOverworld)->Unit(benchmark::kMillisecond);

void BM_LoadArena(benchmark::State& state) {
    test_support::TempDir dir;
    test_support::arena_disc(7).write(dir.path());
    field::BattleSetup setup = test_support::arena_setup();
    for (const std::size_t s : {1u, 3u}) {
        setup.enemy_units[s].id = 1;
        setup.enemies[s].models = {1, 2, 3, 4, 5, 0xFFFF};
    }
    for (auto _ : state) {
        field::Room room = field::load_first_arena(dir / "AFSLIST0.AFS", {}, &setup);
        benchmark::DoNotOptimize(room.nodes.data());
    }
}
BENCHMARK(BM_LoadArena)->Unit(benchmark::kMillisecond);

}  // namespace
