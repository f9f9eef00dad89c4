// Scene sampling: a whole scene of four skinned actors and 100 particles
// filling the renderer's 1024-entry palette, posed once a frame as the
// cut-scene player does (microseconds a frame; the budget is 1 ms on one
// core), and one 60-frame actor on its own. Scene construction: a staged shot
// and a story scene. Town figures: building a town's room Cinema, and posing
// its 20 figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "field/cinema.hpp"
#include "field/field_scene/entries.hpp"
#include "quiet_stdout.hpp"
#include "support/anim_writer.hpp"
#include "support/scene_writer.hpp"

namespace {

constexpr std::size_t frames_per_actor = 60;
constexpr std::size_t palette_size = 1024;
constexpr std::size_t emitter_count = 100;

std::uint32_t weight_word(std::uint32_t bone, float weight) {
    std::uint32_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    return (bits & 0xFFFF'FF00u) | ((bone + 1) << 2);
}

// A 60-frame skeleton (each frame under the one two before it), one track of
// 30 keys a frame over a second, and `sets` weight sets of two to four bones.
field::Actor skinned_actor(std::uint64_t node_base, std::size_t sets) {
    field::Actor actor;
    actor.node_base = node_base;
    actor.placement = platform::translation_matrix(1, 0, 2);
    actor.clip.duration = 1;
    for (std::size_t i = 0; i < frames_per_actor; ++i) {
        field::ActorFrame frame;
        frame.parent = i == 0 ? -1 : static_cast<std::int32_t>(i < 2 ? 0 : i - 2);
        frame.track = static_cast<std::int32_t>(i);
        frame.node_id = static_cast<std::int32_t>(i);
        frame.rest = platform::translation_matrix(0, 1, 0);
        actor.frames.push_back(frame);
        actor.bone_frames.push_back(static_cast<std::int32_t>(i));
        actor.inverse_binds.push_back(platform::translation_matrix(0, -static_cast<float>(i), 0));
        std::vector<field::Key> track;
        for (std::size_t k = 0; k < 30; ++k) {
            const float a = 0.05f * static_cast<float>(k + i);
            track.push_back(field::Key{static_cast<float>(k) / 29.0f,
                                       {std::sin(a) * 0.3f, 0.1f, std::cos(a) * 0.2f, 0.9f},
                                       {0.0f, 1.0f, 0.1f * static_cast<float>(k)}});
        }
        actor.clip.tracks.push_back(std::move(track));
    }
    for (std::size_t j = 0; j < sets; ++j) {
        const auto bone = static_cast<std::uint32_t>(j % (frames_per_actor - 3));
        const std::size_t used = 2 + j % 3;
        field::WeightSet set;
        for (std::size_t w = 0; w < used; ++w)
            set.words[w] = weight_word(bone + static_cast<std::uint32_t>(w), 1.0f / static_cast<float>(used));
        actor.weight_sets.push_back(set);
    }
    return actor;
}

field::Cinema full_scene() {
    field::Cinema cinema;
    cinema.skin.resize(1);
    cinema.data->placement = platform::translation_matrix(0, 2, -10);
    cinema.data->camera_clip.duration = 4;
    cinema.data->camera_clip.tracks = {
        {field::Key{0, {0, 0, 0, 1}, {0, 0, 0}}, field::Key{4, {0, 0.2f, 0, 0.98f}, {1, 0, 3}}}};
    const std::size_t sets_total = palette_size - 1 - emitter_count - 4 * frames_per_actor;
    for (std::size_t a = 0; a < 4; ++a) {
        const std::size_t sets = sets_total / 4 + (a < sets_total % 4 ? 1 : 0);
        cinema.data->actors.push_back(skinned_actor(cinema.skin.size(), sets));
        cinema.skin.resize(cinema.skin.size() + frames_per_actor + sets);
    }
    for (std::size_t e = 0; e < emitter_count; ++e) {
        field::Emitter em;
        em.slot = cinema.skin.size();
        em.parent_slot = e % 2 == 0 ? 1 + e : 0;
        em.origin = {static_cast<float>(e), 1, 0};
        em.velocity = {0, 0.5f, 0};
        em.length = 20;
        em.period = 30;
        em.start = static_cast<std::int32_t>(e % 15);
        em.switches = {{0, 1}, {500, 0}};
        if (e % 10 == 0) {
            for (int v = 0; v < 31; ++v) em.values.push_back({static_cast<float>(v) / 31.0f, 0x3D000000u});
        }
        cinema.data->emitters.push_back(em);
        cinema.skin.emplace_back();
    }
    cinema.data->alpha_tracks = {{5, {{0, 0}, {30, 1}}}, {70, {{10, 1}, {40, 0}}}};
    return cinema;
}

void BM_CinemaSample(benchmark::State& state) {
    field::Cinema cinema = full_scene();
    float frame = 0;
    for (auto _ : state) {
        cinema.sample(frame);
        benchmark::DoNotOptimize(cinema.skin.data());
        frame += 1.0f;
        if (frame > 120) frame = 0;
    }
    state.counters["palette"] = static_cast<double>(cinema.skin.size());
}
BENCHMARK(BM_CinemaSample)->Unit(benchmark::kMicrosecond);

void BM_ActorSample(benchmark::State& state) {
    const field::Actor actor = skinned_actor(0, 0);
    std::vector<platform::Matrix4> palette(frames_per_actor);
    float t = 0;
    for (auto _ : state) {
        actor.sample(t, palette);
        benchmark::DoNotOptimize(palette.data());
        t += 1.0f / 30.0f;
        if (t > 1) t = 0;
    }
}
BENCHMARK(BM_ActorSample)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Building a staged shot (two 20-frame actors and a clip), as the frame
// renderer does when a talk or monitor scene changes, and a story scene with
// its set and eight characters; the entries are in memory, so this is the
// decoding alone (milliseconds a build).
void BM_BuildStagedShot(benchmark::State& state) {
    const std::map<std::int64_t, std::vector<std::uint8_t>> entries = test_support::scene_disc_entries();
    for (auto _ : state) {
        state.PauseTiming();
        field::detail::EntryReader reader{{}, {}, entries};
        state.ResumeTiming();
        field::Cinema cinema(std::move(reader), 9, -1, 0);
        benchmark::DoNotOptimize(cinema.skin.data());
    }
}
BENCHMARK(BM_BuildStagedShot)->Unit(benchmark::kMillisecond);

void BM_BuildSceneWithEightActors(benchmark::State& state) {
    const std::map<std::int64_t, std::vector<std::uint8_t>> entries = test_support::scene_disc_entries(8);
    // Each build prints its scene line.
    const bench_support::QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        field::detail::EntryReader reader{{}, {}, entries};
        state.ResumeTiming();
        field::Cinema cinema(std::move(reader), 0, -1, 0);
        benchmark::DoNotOptimize(cinema.skin.data());
    }
}
BENCHMARK(BM_BuildSceneWithEightActors)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A town's people: the walker's figure and 19 cast figures (20-frame models,
// each on a 20-track clip), as the room constructor casts them from the
// room's placements. The room's world is 20000 triangles, the size of a large
// town, since the Cinema keeps a copy of the room.
constexpr std::uint32_t town_people = 19;

field::Room town_room() {
    field::Room room;
    room.room_id = 17515;
    room.world.resize(20000);
    for (std::uint32_t p = 0; p < town_people; ++p) {
        field::InteractionPoint person;
        person.id = 12 + p;
        person.position = {static_cast<float>(p), 0, 5};
        person.yaw = 0.3f * static_cast<float>(p);
        person.model = 19784;
        person.motion = 20368;
        room.placements.push_back(person);
    }
    return room;
}

std::map<std::int64_t, std::vector<std::uint8_t>> town_entries() {
    const test_support::Bytes clip =
        test_support::clip_file(0, test_support::animation_chunk(test_support::simple_tracks(20, 2), 2));
    return {{19786, test_support::actor_model(20)}, {19784, test_support::actor_model(20)}, {20368, clip}};
}

// Building the room Cinema of a town, as every move into a town does after
// the room load (milliseconds a build; the entries are in memory).
void BM_BuildTownCinema(benchmark::State& state) {
    const field::Room room = town_room();
    const std::map<std::int64_t, std::vector<std::uint8_t>> entries = town_entries();
    for (auto _ : state) {
        state.PauseTiming();
        field::detail::EntryReader reader{{}, {}, entries};
        state.ResumeTiming();
        field::Cinema cinema(std::move(reader), room, 0);
        benchmark::DoNotOptimize(cinema.skin.data());
    }
}
BENCHMARK(BM_BuildTownCinema)->Unit(benchmark::kMillisecond);

// Posing the town's 20 figures, once every drawn town frame (microseconds a
// call).
void BM_TownPose(benchmark::State& state) {
    field::Room room = town_room();
    field::Cinema cinema(field::detail::EntryReader{{}, {}, town_entries()}, room, 0);
    cinema.room.room_clips[1] = cinema.data->actors[1].clip;
    std::vector<platform::Matrix4> out;
    float phase = 0;
    for (auto _ : state) {
        cinema.town_pose({1, 0, 2}, 0.5f, 1, phase, 1.0f / 60.0f, out);
        benchmark::DoNotOptimize(out.data());
        phase += 1.0f / 60.0f;
    }
    state.counters["figures"] = static_cast<double>(cinema.data->actors.size());
}
BENCHMARK(BM_TownPose)->Unit(benchmark::kMicrosecond);

}  // namespace
