#pragma once

// Encounter model sets and field objects: the models a room places from the
// tables of archive entry 2, read through one load's entries.

#include <cstdint>
#include <string>

#include "field/field_scene/entries.hpp"
#include "field/room.hpp"

namespace field::detail {

// The archive entry of slot `slot` of model set row `row` of archive entry 2's
// tables; the row and slot are the caller's to check.
std::uint16_t model_set_entry(ByteSpan entry2, std::uint64_t row, std::uint64_t slot);

// `encounter_model` reading its entries through a load's reader.
void encounter_model(Room& room, EntryReader& entries, std::uint32_t code, Point position);

// `field_object` reading its entries through a load's reader.
void field_object(Room& room, EntryReader& entries, ByteSpan record);

// The item name of row `item` of glbdata's item table.
std::string item_name(ByteSpan glbdata, std::uint64_t item);

// The item box record file of a room.
std::int64_t item_box_records_entry(std::uint32_t room_id);

}  // namespace field::detail
