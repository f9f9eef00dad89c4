#pragma once

// A room's MAP record: its camera, arrival markers and exits.

#include <cstdint>
#include <vector>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// The room loader's checks of the entry it read for a room: the MAP magic,
// the size field, the 172-byte minimum, the word at 160 and the entry code.
void check_map_header(ByteSpan record, std::uint32_t entry);

// The marker and exit tables, each taken whole from the record.
struct MapTables {
    ByteSpan markers;  // 32 bytes a marker
    ByteSpan exits;    // 36 bytes an exit
};
MapTables map_tables(ByteSpan record);

// One exit as stored: its marker, the destination code (MAP entry - 17355) and
// the arrival marker in the destination.
struct MapExit {
    std::uint16_t marker = 0;
    std::uint16_t destination = 0;
    std::uint16_t arrival = 0;
};
std::vector<MapExit> map_exits(ByteSpan record);

// Sets the Room's arrival from the markers that match `marker` (the last match
// wins); false when none matches.
bool select_arrival(Room& room, ByteSpan record, std::uint32_t marker);

}  // namespace field::detail
