// Whole frames through draw_frame on the CPU backend: a field frame of the
// rasteriser's typical room at two raster heights, and a battle frame over
// the same room as its arena, with the battle's tint, panels and step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "data/dev_selection.hpp"
#include "quiet_stdout.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "support/arena_builder.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/frame_fixture.hpp"
#include "support/room_builder.hpp"

namespace {

// The developer free camera holds the typical room's view, so every frame
// looks at the same triangles.
struct FreeCamera {
    DevSelection saved = g_dev_selection;
    FreeCamera(FrameRenderer& renderer, const FieldCamera& camera) {
        g_dev_selection.tool = 1;
        renderer.free_camera_on = 1;
        renderer.free_camera = camera;
    }
    ~FreeCamera() { g_dev_selection = saved; }
    FreeCamera(const FreeCamera&) = delete;
    FreeCamera& operator=(const FreeCamera&) = delete;
};

// The typical room with one unanimated node per part group.
test_support::TypicalRoom posed_room() {
    test_support::TypicalRoom scene = test_support::typical_room();
    field::FieldNode still;
    still.parent = -1;
    still.track = -1;
    scene.room.nodes.assign(scene.room.part_groups.size(), still);
    return scene;
}

std::unique_ptr<test_support::FrameFixture> fixture_of(std::int32_t lines) {
    const bench_support::QuietStdout quiet;
    return std::make_unique<test_support::FrameFixture>(lines, 64, 36);
}

void BM_FieldFrame(benchmark::State& state) {
    test_support::TypicalRoom scene = posed_room();
    scene.room.room_id = 100;
    const std::unique_ptr<test_support::FrameFixture> fixture =
        fixture_of(static_cast<std::int32_t>(state.range(0)));
    FrameRenderer& renderer = *fixture->renderer;
    const FreeCamera free(renderer, scene.camera);
    const Walker walker;
    for (auto _ : state) {
        draw_frame(renderer, fixture->sdl(), scene.room, walker, "Kay", 1.0f / 60, nullptr, nullptr, 0,
                   nullptr, 0);
        benchmark::DoNotOptimize(renderer.cpu.color.data());
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FieldFrame)->ArgName("lines")->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond);

void BM_BattleFrame(benchmark::State& state) {
    test_support::TypicalRoom scene = posed_room();
    // The typical room is the arena, with the battle clips and markers of the
    // test kit's arena and the typical view as its camera.
    const field::Room layout = test_support::ArenaBuilder{}.build();
    field::Room& arena = scene.room;
    arena.room_clips = layout.room_clips;
    arena.extra_clips = layout.extra_clips;
    arena.battle_shots = layout.battle_shots;
    arena.party_position_1 = layout.party_position_1;
    arena.arena_focus = layout.arena_focus;
    arena.first_enemy_node = layout.first_enemy_node;
    arena.camera_position = {scene.camera.eye.x, scene.camera.eye.y, scene.camera.eye.z};
    arena.camera_yaw = scene.camera.yaw;
    arena.camera_pitch = scene.camera.pitch;
    arena.camera_near = scene.camera.near;
    arena.fov = 360.0f / std::numbers::pi_v<float> * std::atan(256.0f / scene.camera.focal);

    const std::unique_ptr<test_support::FrameFixture> fixture =
        fixture_of(static_cast<std::int32_t>(state.range(0)));
    FrameRenderer& renderer = *fixture->renderer;
    renderer.arena_room = std::make_unique<field::Room>(arena);
    renderer.battle_hud =
        std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture->sdl()));
    const field::Room field_room;
    const Walker walker;
    BattleScene battle;
    battle.setup.leader = {.id = 0, .tp = 20, .hp = 480};
    EventRecord request;
    request.is_battle = true;
    request.message_id = -2;
    request.battle_scene = &battle;
    for (auto _ : state) {
        draw_frame(renderer, fixture->sdl(), field_room, walker, "Kay", 1.0f / 60, nullptr, &request, 0,
                   nullptr, 0);
        benchmark::DoNotOptimize(renderer.cpu.color.data());
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BattleFrame)->ArgName("lines")->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond);

}  // namespace
