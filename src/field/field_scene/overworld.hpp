#pragma once

// The world map: a 14 x 8 grid of sections of which the player's and its
// neighbours are loaded, with its own exit table and collision rule.

#include <cstdint>

#include "field/field_scene/entries.hpp"
#include "field/room.hpp"

namespace field::detail {

// The room an exit of the world map leads to, from the destination code J and
// the exit marker K; 0 when the exit goes nowhere.
std::uint32_t overworld_destination(std::uint16_t code, std::uint16_t marker);

// Appends the records of one section HIT member by the world map's rule.
void import_overworld_hit(Room& room, ByteSpan member);

// `load_overworld` reading its entries through a load's reader.
Room load_overworld(EntryReader& entries, std::int32_t section, std::uint32_t marker);

}  // namespace field::detail
