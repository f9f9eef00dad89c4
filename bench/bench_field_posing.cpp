#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/dialogue_shot.hpp"
#include "render/field_posing.hpp"

namespace {

// The orbit camera of one field frame in a room of 50,000 world triangles: a
// 125 x 200 grid of unit squares as a floor under the player and a ceiling
// band, so that the view ray is tested against every triangle and hits a few.
void BM_OrbitCameraRayTest(benchmark::State& state) {
    field::Room room;
    room.room_id = 101;
    room.world.reserve(50'000);
    for (int row = 0; row < 200; ++row) {
        for (int column = 0; column < 125; ++column) {
            const float x = static_cast<float>(column) - 62.5f;
            const float z = static_cast<float>(row) - 100.0f;
            const float y = row % 2 == 0 ? 0.0f : 12.0f;
            field::Triangle a;
            a.v[0] = {x, y, z};
            a.v[1] = {x + 1, y, z};
            a.v[2] = {x, y, z + 1};
            field::Triangle b;
            b.v[0] = {x + 1, y, z};
            b.v[1] = {x + 1, y, z + 1};
            b.v[2] = {x, y, z + 1};
            room.world.push_back(a);
            room.world.push_back(b);
        }
    }
    Walker walker;
    walker.camera_pitch = -0.34f;
    walker.camera_distance = 44;
    float smoothed = 44;
    for (auto _ : state) {
        walker.camera_yaw += 0.01f;
        if (walker.camera_yaw > 3.0f) walker.camera_yaw = -3.0f;
        benchmark::DoNotOptimize(dialogue_camera_shot(smoothed, false, room, walker, nullptr, 1.0f / 60.0f));
    }
    state.counters["triangles"] = static_cast<double>(room.world.size());
}
BENCHMARK(BM_OrbitCameraRayTest)->Unit(benchmark::kMillisecond);

field::Clip clip_of(std::size_t tracks, float duration) {
    field::Clip clip;
    clip.duration = duration;
    for (std::size_t t = 0; t < tracks; ++t) {
        std::vector<field::Key> track;
        for (int k = 0; k <= 8; ++k) {
            const float time = duration * static_cast<float>(k) / 8.0f;
            track.push_back({time, {0, 0.3826834f, 0, 0.9238795f}, {0.1f * static_cast<float>(k), 0, 0}});
        }
        clip.tracks.push_back(std::move(track));
    }
    return clip;
}

// The palette of a room with 1,024 nodes: the player's model of 32 bones and
// 62 animated objects of 16 bones each (chests, blinking and looping ones),
// every bone animated, a pulse on every fourth and frame keys on every eighth.
void BM_FieldPalette(benchmark::State& state) {
    field::Room room;
    constexpr std::size_t player_bones = 32;
    constexpr std::size_t object_bones = 16;
    for (std::size_t c = 0; c < 3; ++c) room.room_clips[c] = clip_of(player_bones, 1.0f);
    for (std::size_t c = 0; c < 8; ++c) room.extra_clips[c] = clip_of(player_bones, 1.5f);
    for (std::size_t i = 0; i < 1024; ++i) {
        const bool first = i < player_bones ? i == 0 : (i - player_bones) % object_bones == 0;
        field::FieldNode n;
        n.parent = first ? -1 : static_cast<std::int32_t>(i - 1);
        n.track = static_cast<std::int32_t>(i < player_bones ? i : (i - player_bones) % object_bones);
        n.pulse = i % 4 == 0 ? 1 : 0;
        if (i % 8 == 0) n.frame_keys.assign(60, {1.01f, 1.0f, 0.99f, 1.0f});
        room.nodes.push_back(std::move(n));
    }
    for (std::size_t m = 0; m < 62; ++m) {
        field::FieldModel model;
        model.first_node = player_bones + m * object_bones;
        model.end_node = model.first_node + object_bones;
        model.position = {static_cast<float>(m), 0, 5};
        model.clip = clip_of(object_bones, 2.0f);
        model.phase = m % 3 == 0 ? static_cast<std::int32_t>(m) : -1;
        model.placement = m % 3 == 1 ? static_cast<std::int32_t>(room.placements.size()) : -1;
        if (model.placement >= 0) {
            field::InteractionPoint chest;
            chest.id = 2000 + static_cast<std::uint32_t>(m);
            room.placements.push_back(chest);
        }
        room.models.push_back(std::move(model));
    }
    Walker walker;
    walker.gait = 2;
    InventoryBlock inventory;
    PosingClocks clocks;
    std::vector<platform::Matrix4> palette;
    for (auto _ : state) {
        clocks.frame_counter = (clocks.frame_counter + 1) % 60000;
        walker.cycle += 1.0f / 60.0f;
        compute_field_palette(palette, clocks, inventory, room, walker, 1.0f / 60.0f, nullptr);
        benchmark::DoNotOptimize(palette.data());
    }
    state.counters["entries"] = static_cast<double>(palette.size());
}
BENCHMARK(BM_FieldPalette)->Unit(benchmark::kMicrosecond);

}  // namespace
