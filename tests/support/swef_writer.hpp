#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/rgba.hpp"

namespace test_support {

// The screen-wipe tables ("SWEF") of the disc executable, little-endian:
// - layout records from file offset 0x186B68, 4 bytes for switch s (0 to 5) at
//   0x186B68 + 4 s: columns, rows, layout number (0 a random route, 1 or 2 a
//   fixed one), style (0 to 4);
// - address records from 0x18684C, 12 bytes for layout l at 0x18684C + 12 l:
//   three u32 console addresses of the layout's east-edge table (63 bytes),
//   south-edge table (63 bytes) and start record (8 bytes); a console address
//   is the file offset + 0xFF000;
// - the colour of every style but 2 at 0x2B4438 and that of style 2 at
//   0x2B4440: red, green, blue and a byte nobody reads.
// An edge table is 7 rows of 9 bytes: east-table byte 9 y + x is the edge from
// grid point (x, y) to (x + 1, y), south-table byte 9 y + x the edge from (x,
// y) to (x, y + 1). An edge off the route is 0; an edge on it holds in its low
// nibble the direction the route runs along it and in its high nibble the
// direction the route takes next (1 east, 2 south, 3 west, 4 north). The start
// record holds, as signed bytes, walker 1's x, y, recorded direction and first
// direction, then walker 2's.
inline constexpr std::uint64_t swef_layouts_offset = 0x186B68;
inline constexpr std::uint64_t swef_addresses_offset = 0x18684C;
inline constexpr std::uint64_t swef_colour_offset = 0x2B4438;
inline constexpr std::uint64_t swef_style_2_colour_offset = 0x2B4440;
inline constexpr std::uint32_t swef_load_address = 0xFF000;

struct SwefLayout {
    std::uint8_t columns = 8;
    std::uint8_t rows = 6;
    std::uint8_t layout = 0;
    std::uint8_t style = 0;
};

using GridPoint = std::array<int, 2>;  // x, y

// A fixed layout's tables.
struct SwefRoute {
    std::array<std::uint8_t, 63> east{};
    std::array<std::uint8_t, 63> south{};
    std::array<std::int8_t, 8> start{};

    // Puts a closed loop on the route through the given corner points in
    // order: each leg runs straight along one grid line, and the last corner
    // leads back to the first.
    SwefRoute& loop(const std::vector<GridPoint>& corners);
    // The start record: each walker's point, recorded direction and first
    // direction.
    SwefRoute& walkers(GridPoint first, std::int8_t first_recorded, std::int8_t first_direction,
                       GridPoint second, std::int8_t second_recorded, std::int8_t second_direction);
};

struct SwefWriter {
    std::array<SwefLayout, 6> layouts;
    std::map<std::uint32_t, SwefRoute> routes;  // by layout number, 1 and 2
    Rgba colour{200, 100, 40, 0xEE};
    Rgba style_2_colour{40, 160, 220, 0x11};

    // File offset of layout l's three tables, laid end to end.
    static std::uint64_t route_offset(std::uint32_t layout) {
        return 0x186880 + 0x90 * std::uint64_t{layout};
    }

    // Each record's bytes by file offset, as `DiscWriter::executable` holds them.
    std::map<std::uint64_t, Bytes> records() const;
    void write_into(DiscWriter& disc) const;
};

// The test disc's wipes: random 8 x 6 routes on switches 0 (style 0), 3
// (style 3) and 4 (style 4), a random 6 x 6 route on switch 5 (style 1), the
// fixed layout 1 on switch 1 (style 1) and the fixed layout 2 on switch 2
// (style 2). Layout 1 is one loop round the screen's border, clockwise, with
// walker 1 starting east from (0, 0) and walker 2 west from (8, 6). Layout 2 is
// that loop for walker 1, starting south from (8, 0), and a loop round the
// points (2, 2) to (6, 4), anticlockwise, for walker 2, starting south from (2,
// 2); the edges between them are off the route.
SwefWriter test_swef_tables();

}  // namespace test_support
