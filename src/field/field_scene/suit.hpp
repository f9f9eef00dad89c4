#pragma once

// The player's Vectorframe: a shared skeleton and the part models hung on it.

#include <cstdint>
#include <span>

#include "field/field_scene/entries.hpp"
#include "field/room.hpp"

namespace field::detail {

// Member k of a part container, whose member table ends at `table_end`: its
// length is the u32 just before it.
ByteSpan part_member(ByteSpan container, std::uint64_t k, std::uint64_t table_end);

// `load_suit` reading its entries through a load's reader.
void load_suit(Room& room, EntryReader& entries, bool alternate, std::span<const std::uint32_t> parts);

}  // namespace field::detail
