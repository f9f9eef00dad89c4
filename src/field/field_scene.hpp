#pragma once

// Loaders of rooms and the scenes built like them: what the game and the other
// field units call. The readers they are made of are in field_scene/, one
// internal header per stage.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "field/battle_setup.hpp"
#include "field/room.hpp"

namespace field {

// A clip from an Anim Animation chunk: `bytes` is a chunk stream that opens
// with it, or a whole model file whose animation section holds it. Without
// `any_track_count` the clip must drive a Vectorframe: exactly 43 tracks.
Clip animation(std::span<const std::uint8_t> bytes, bool any_track_count);

// Hangs the player's Vectorframe on the Room: the skeleton's nodes after those
// already there, then the part groups of `parts` (the default list chosen by
// `alternate` when empty).
void load_suit(Room& room, const std::filesystem::path& archive, const std::filesystem::path& mods,
               bool alternate, std::span<const std::uint32_t> parts);

// The minimap shapes (and a DGM map's heading) of the Room, whose `room_id`
// must be set.
void load_minimap(Room& room, std::span<const std::uint8_t> asset);

// The whole field room of `arrival`, from the disc: camera, fog, exits, the
// Vectorframe and the room's clips, minimap, world and scenery, collision and
// triggers, then the town's people or a dungeon-style room's objects and
// triggers. The story and switch state decide what a dungeon-style room shows.
Room load_room(const std::filesystem::path& archive, const std::filesystem::path& mods, Arrival arrival,
               bool story_passed, std::uint32_t aux_bits, std::uint32_t switch_bits, std::uint32_t stage,
               bool event_scene);

// Copies a MAP record's camera block into the Room, whose `room_id` must be
// set: the world map alone may have a free camera. A zoom distance below 0 or
// a zoom share outside 0 to 100, other than the default's -1, is refused.
void read_camera(Room& room, const std::vector<std::uint8_t>& record);

// Battle camera shot `shot` of the camera module image, its clip read from the
// archive without mods.
BattleShot test_camera(const std::filesystem::path& archive, const std::vector<std::uint8_t>& module,
                       std::uint32_t shot);

// The world-map section (row * 14 + column of 600-unit squares) that holds a
// position; a position off the grid counts to the nearest edge section, NaN
// to row or column 0.
std::int32_t overworld_cell(float x, float z);

// The world map around a section (-1: the one holding the arrival marker),
// the player placed at `marker`.
Room load_overworld(const std::filesystem::path& archive, const std::filesystem::path& mods,
                    std::int32_t section, std::uint32_t marker);

// The 3D stage of a battle; without a set-up, arena 42 with the player and the
// alternate Vectorframe as opponent.
Room load_first_arena(const std::filesystem::path& archive, const std::filesystem::path& mods,
                      const BattleSetup* setup);

// The farewell room: its world and arrival markers only.
Room farewell_room(const std::filesystem::path& archive, const std::filesystem::path& mods);

// Where a new game goes when the opening ends: room 1, 2 or 3 and a marker.
Arrival opening_transfer(const std::filesystem::path& archive, const std::filesystem::path& mods);

}  // namespace field
