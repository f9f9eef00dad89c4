#pragma once

// The battle arena: world, party and enemy models, standing positions and the
// battle camera.

#include <cstdint>
#include <functional>
#include <vector>

#include "field/battle_setup.hpp"
#include "field/field_scene/entries.hpp"
#include "field/room.hpp"

namespace field::detail {

// The model directory's bytes, asked for only by a load with a set-up; fewer
// than its 1648 bytes (none when the file cannot be opened) fail the load.
using ModelDirectorySource = std::function<std::vector<std::uint8_t>()>;

// The model directory of the executable beside the archive, as far as it could
// be read.
std::vector<std::uint8_t> read_model_directory(const std::filesystem::path& archive);

// The camera's yaw and pitch from the arena's stored quaternion x, y, z, w.
struct ArenaAngles {
    float yaw = 0;
    float pitch = 0;
};
ArenaAngles arena_angles(float x, float y, float z, float w);

// `load_first_arena` reading its entries through a load's reader.
Room load_first_arena(EntryReader& entries, const BattleSetup* setup, const ModelDirectorySource& directory);

}  // namespace field::detail
