#pragma once

// The player's Vectorframe: a shared skeleton and the part models hung on it.

#include <cstdint>
#include <span>

#include "field/field_scene/entries.hpp"
#include "field/room.hpp"

namespace field::detail {

// `load_suit` reading its entries through a load's reader.
void load_suit(Room& room, EntryReader& entries, bool alternate, std::span<const std::uint32_t> parts);

}  // namespace field::detail
