#pragma once

#include <cstdint>

#include "field/field_scene/span_readers.hpp"

namespace field::detail {

// Where a minimap asset's container starts and which map variant a DGM asset
// shows, from its magic and the room's archive entry.
struct MinimapLayout {
    std::uint64_t header = 0;   // byte offset of the MRG container
    std::uint64_t variant = 0;  // DGM map variant
};

MinimapLayout minimap_layout(bool fgm, std::uint32_t room_id);

}  // namespace field::detail
