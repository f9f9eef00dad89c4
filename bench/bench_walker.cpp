#include <benchmark/benchmark.h>

#include <cstdint>

#include "battle/battle_controller.hpp"
#include "battle/setup_battle.hpp"
#include "session/battle_planner.hpp"
#include "support/battle_data.hpp"
#include "support/room_builder.hpp"
#include "world/walker.hpp"

namespace {

// A large field room: 10,000 floor triangles in a 100 x 50 grid of unit
// squares at a few heights, and 2,000 wall triangles along its far side. The
// walker runs up and down across the grid at 60 frames a second, so every
// frame makes three sub-steps, each testing every floor and wall.
void BM_WalkStep(benchmark::State& state) {
    test_support::WalkRoomBuilder b;
    b.room_id(101).arrival({10.5f, 0, 5.5f});
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 100; ++column)
            b.square_floor(static_cast<float>(column), static_cast<float>(row),
                           static_cast<float>(column + 1), static_cast<float>(row + 1), 0.0f,
                           static_cast<std::uint32_t>(1 + column % 12));
    for (int n = 0; n < 2000; ++n) {
        const float x = static_cast<float>(n % 1000) * 0.1f;
        const float z = 60.0f + static_cast<float>(n / 1000);
        b.wall({x, 0, z}, {x + 0.1f, 0, z}, {x, 0, z + 1});
    }
    Walker walker(b.room());
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Up for two seconds, then down, between z 5.5 and about 50.
        const bool up = (frame / 120) % 2 == 0;
        benchmark::DoNotOptimize(
            walk_step(walker, static_cast<std::uint16_t>((up ? 0x1000 : 0x4000) | 0x80), 1.0f / 60.0f));
        ++frame;
    }
    state.counters["floors"] = static_cast<double>(walker.floors.size());
    state.counters["walls"] = static_cast<double>(walker.walls.size());
}
BENCHMARK(BM_WalkStep)->Unit(benchmark::kMicrosecond);

// The planner on a whole turn: three hurt pilots with six usable weapons
// each, both kits owned, against five enemies too strong to fall in one turn.
void BM_PlanBattleCommands(benchmark::State& state) {
    test_support::GlbdataWriter g = test_support::battle_glbdata();
    for (std::uint32_t unit : {1u, 2u, 3u}) g.enemy_units[unit].hp = 5000;
    const test_support::Bytes glbdata = g.bytes();
    const ProgressBlock progress = test_support::party_progress();
    field::BattleSetup setup = setup_battle(glbdata, {}, {1, 2, 3, 1, 2}, 5, 1, &progress);
    setup.weapon_counts = {6, 6, 6};
    setup.weapon_lists = {{{0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1}, {14, 15, 14, 15, 14, 15}}};
    setup.leader.hp = setup.leader_max_hp / 2;
    setup.member2.hp = setup.member2_max_hp / 2;
    setup.guest.hp = setup.guest_max_hp / 2;
    setup.leader.en = setup.member2.en = setup.guest.en = 10;
    setup.repair_kits = 3;
    setup.regen_kits = 3;
    BattleScene scene;
    reset_battle_scene(scene, setup, 1035848009u, false);

    std::uint64_t leaves = 0;
    for (auto _ : state) {
        PlanSearch search;
        plan_battle_commands(search, scene);
        leaves = search.leaves;
        benchmark::DoNotOptimize(search.best_plan);
    }
    state.counters["leaves"] = static_cast<double>(leaves);
}
BENCHMARK(BM_PlanBattleCommands)->Unit(benchmark::kMillisecond);

}  // namespace
