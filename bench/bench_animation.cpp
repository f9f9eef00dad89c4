// Clip sampling and loading: one track sampled at spread times (ns a call),
// a 43-node Vectorframe posed as the renderer poses it each frame, and a
// 43-track clip read from its chunk.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "support/anim_writer.hpp"

namespace {

using test_support::AnimKey;

// Builds a track of `keys` keys spaced 1/30 apart in time, so 30 keys span 0 to 29/30. The first
// two rotation parts follow sin and cos of 0.37k and the translation's x equals k, so neighbouring
// keys differ and interpolation has real work to do.
std::vector<field::Key> track_of(std::size_t keys) {
    std::vector<field::Key> track;
    for (std::size_t k = 0; k < keys; ++k) {
        const float a = 0.37f * static_cast<float>(k);
        track.push_back(field::Key{static_cast<float>(k) / 30.0f,
                                   {std::sin(a) * 0.6f, std::cos(a) * 0.3f, 0.2f, 0.7f},
                                   {static_cast<float>(k), 2.0f, -1.0f}});
    }
    return track;
}

void BM_SampleTrack(benchmark::State& state) {
    const std::vector<field::Key> track = track_of(static_cast<std::size_t>(state.range(0)));
    // The last key's time bounds the sampling clock. With Arg(2) this is 1/30, about 0.0333.
    const float end = track.back().time;
    float t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(field::sample_track(track, t));
        // Stepping by 0.0123 and wrapping by subtraction keeps t within the track and lands
        // samples at uneven places between keys. With 2 keys, t runs 0, 0.0123, 0.0246, then
        // 0.0369, which wraps to 0.0036.
        t += 0.0123f;
        if (t > end) t -= end;
    }
}
// The argument is the track's key count.
BENCHMARK(BM_SampleTrack)->Arg(2)->Arg(30)->Arg(300);

// 43-track clip of 40 keys a track, chained as the disc stores it.
std::vector<std::vector<AnimKey>> vectorframe_tracks() {
    // Each of the 43 nodes gets 40 keys. Node n's angle is offset by 0.1n and its translation x is
    // n, so no two tracks are alike.
    std::vector<std::vector<AnimKey>> tracks(43);
    for (std::size_t n = 0; n < 43; ++n) {
        for (std::size_t k = 0; k < 40; ++k) {
            const float a = 0.1f * static_cast<float>(k + n);
            tracks[n].push_back(AnimKey{static_cast<float>(k) / 30.0f,
                                        {0.0f, std::sin(a), 0.0f, std::cos(a)},
                                        {static_cast<float>(n), 1.0f, 0.0f}});
        }
    }
    return tracks;
}

void BM_PoseVectorframe(benchmark::State& state) {
    // The duration 39/30 equals the time of key 39, the last of each track.
    const field::Clip clip =
        field::animation(test_support::animation_chunk(vectorframe_tracks(), 39.0f / 30.0f), false);
    std::vector<std::int32_t> parents(43);
    // Node i's parent is (i - 1) / 2, so nodes 1 and 2 hang from 0 and nodes 3 and 4 from 1. A
    // parent's index is always below its child's, so the loop below has already posed the parent
    // when it reaches the child.
    for (std::size_t i = 1; i < 43; ++i) parents[i] = static_cast<std::int32_t>((i - 1) / 2);
    parents[0] = -1;
    std::vector<platform::Matrix4> pose(43);
    float t = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < 43; ++i) {
            const platform::Matrix4 local = field::sample_track(clip.tracks[i], t);
            pose[i] = parents[i] < 0 ? local : local * pose[static_cast<std::size_t>(parents[i])];
        }
        benchmark::DoNotOptimize(pose.data());
        t += 1.0f / 60.0f;
        // Advancing 1/60 per iteration models one 60 Hz frame. The clock restarts at 0 once it
        // passes the clip's end.
        if (t > clip.duration) t = 0;
    }
}
BENCHMARK(BM_PoseVectorframe)->Unit(benchmark::kMicrosecond);

void BM_LoadClip(benchmark::State& state) {
    const std::vector<std::uint8_t> chunk =
        test_support::animation_chunk(vectorframe_tracks(), 39.0f / 30.0f);
    for (auto _ : state) {
        field::Clip clip = field::animation(chunk, false);
        benchmark::DoNotOptimize(clip.tracks.data());
    }
    // Each load reads 43 × 40 = 1720 keys.
    state.counters["keys"] = 43 * 40;
}
BENCHMARK(BM_LoadClip)->Unit(benchmark::kMicrosecond);

}  // namespace
