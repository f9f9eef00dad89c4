#pragma once

// Loaders of the models that stand in a room: what the game and the other
// field units call. Their stages are in encounter_model/, one internal header
// each.

#include <cstdint>
#include <filesystem>
#include <span>

#include "field/room.hpp"

namespace field {

// The six models of encounter code `code` at one position, chosen by the
// code's variant in the tables of archive entry 2; a code that is not listed,
// or listed without a variant, adds nothing.
void encounter_model(Room& room, const std::filesystem::path& archive, const std::filesystem::path& mods,
                     std::uint32_t code, Point position);

// One placed object of a room from its 172-byte NPC record: a placement, and
// for most objects its animated model; an item box also gets its contents.
void field_object(Room& room, const std::filesystem::path& archive, const std::filesystem::path& mods,
                  std::span<const std::uint8_t> record);

}  // namespace field
