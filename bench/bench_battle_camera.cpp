// One battle frame's posing and camera: the camera of the arena's shot along a
// 30-key track, and the clip of each of eight units (three pilots, five
// enemies), with the playback clock running through the action. Reported in
// ns a frame; the frame renderer does this once per battle frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "battle/battle_camera.hpp"
#include "battle/battle_playback.hpp"
#include "support/arena_builder.hpp"

namespace {

field::Room arena_of_long_tracks() {
    test_support::ArenaBuilder builder;
    for (field::BattleShot& shot : builder.shots) {
        std::vector<field::Key> track;
        for (int k = 0; k < 30; ++k) {
            const float a = 0.21f * static_cast<float>(k);
            const float s = std::sin(a) * 0.3f;
            const float c = std::sqrt(1.0f - s * s);
            track.push_back(field::Key{shot.clip.duration * static_cast<float>(k) / 29.0f,
                                       {0, s, 0, c},
                                       {static_cast<float>(k) * 0.1f, 2.0f, 8.0f}});
        }
        shot.clip.tracks = {track};
    }
    return builder.build();
}

// Arg 0: the leader's ranged wind-up shot (item 478) at the single foe, whose
// camera turns about the leader's anchor; arg 1: the leader's axe (item 550)
// in a battle of several enemies.
void BM_BattleFrame(benchmark::State& state) {
    const field::Room arena = arena_of_long_tracks();
    const bool melee = state.range(0) == 1;
    const BattleAction action = melee
                                    ? test_support::ActionBuilder().melee().item(550).at(7).destroys().build()
                                    : test_support::ActionBuilder().item(478).build();
    const bool close = is_close_combat(action);
    const float length = action_length(action);
    constexpr std::uint8_t units[8] = {0, 1, 2, 6, 7, 8, 9, 10};
    float clock = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(blend_battle_pose(arena, action, clock));
        const float move = close && clock > 1.6f ? (clock - 1.6f) / 0.4f : -1.0f;
        for (const std::uint8_t unit : units) {
            std::int32_t clip = 0;
            float clip_time = clock;
            pose_battle_side(action, move, arena, clip, clip_time, close, melee, clock, unit >= 6 ? 1 : 0);
            benchmark::DoNotOptimize(clip);
            benchmark::DoNotOptimize(clip_time);
        }
        clock += 1.0f / 60.0f;
        if (clock >= length) clock = 0;
    }
}
BENCHMARK(BM_BattleFrame)->Arg(0)->Arg(1);

}  // namespace
