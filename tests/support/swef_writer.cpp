/*
 * Writes the screen-wipe tables into the disc executable's byte map. SwefRoute::loop turns corner
 * lists into coded unit edges in the east and south tables, and walkers fills the start record.
 * SwefWriter::records then lays out the layout records, the per-route address records and tables,
 * and the two colours, keyed by file offset. write_into copies those records into
 * DiscWriter::executable, and test_swef_tables assembles the disc's set from these calls.
 */
#include "support/swef_writer.hpp"

#include <stdexcept>

namespace test_support {

namespace {

// The direction of a straight step from one point to the next one along a
// grid line.
std::uint8_t direction(const GridPoint& from, const GridPoint& to) {
    // Only axis-aligned steps are accepted. A diagonal leg, or two equal consecutive corners
    // (including a single-corner loop), throws.
    if (to[1] == from[1] && to[0] > from[0]) return 1;
    if (to[0] == from[0] && to[1] > from[1]) return 2;
    if (to[1] == from[1] && to[0] < from[0]) return 3;
    if (to[0] == from[0] && to[1] < from[1]) return 4;
    throw std::logic_error("swef writer: a leg must run along one grid line");
}

}  // namespace

SwefRoute& SwefRoute::loop(const std::vector<GridPoint>& corners) {
    // Every unit edge of the loop in order, as its start point and direction.
    std::vector<std::pair<GridPoint, std::uint8_t>> edges;
    // The modulo closes the loop, so the last corner's leg runs back to corners[0]; an empty
    // corner list writes nothing.
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const GridPoint& from = corners[k];
        const GridPoint& to = corners[(k + 1) % corners.size()];
        const std::uint8_t d = direction(from, to);
        for (GridPoint p = from; p != to;) {
            edges.emplace_back(p, d);
            p[0] += d == 1 ? 1 : d == 3 ? -1 : 0;
            p[1] += d == 2 ? 1 : d == 4 ? -1 : 0;
        }
    }
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const auto& [p, d] = edges[k];
        // Each edge's high nibble is the next edge's direction, wrapping to the first edge at the
        // end. For example, on the clockwise border the top leg's last edge, (7, 0) to (8, 0),
        // gets 1 | 2 << 4 = 0x21 at east[7].
        const std::uint8_t next = edges[(k + 1) % edges.size()].second;
        const auto value = static_cast<std::uint8_t>(d | next << 4);
        // West and north edges are stored from their other end.
        switch (d) {
            case 1:
                east.at(static_cast<std::size_t>(9 * p[1] + p[0])) = value;
                break;
            case 2:
                south.at(static_cast<std::size_t>(9 * p[1] + p[0])) = value;
                break;
            // A west step from (x, y) covers the east edge of (x - 1, y), and a north step covers
            // the south edge of (x, y - 1). at() throws when an index falls outside the 63-byte
            // table.
            case 3:
                east.at(static_cast<std::size_t>(9 * p[1] + p[0] - 1)) = value;
                break;
            default:
                south.at(static_cast<std::size_t>(9 * (p[1] - 1) + p[0])) = value;
                break;
        }
    }
    return *this;
}

SwefRoute& SwefRoute::walkers(GridPoint first, std::int8_t first_recorded, std::int8_t first_direction,
                              GridPoint second, std::int8_t second_recorded, std::int8_t second_direction) {
    start = {static_cast<std::int8_t>(first[0]),
             static_cast<std::int8_t>(first[1]),
             first_recorded,
             first_direction,
             static_cast<std::int8_t>(second[0]),
             static_cast<std::int8_t>(second[1]),
             second_recorded,
             second_direction};
    return *this;
}

std::map<std::uint64_t, Bytes> SwefWriter::records() const {
    std::map<std::uint64_t, Bytes> out;
    ByteWriter layout_records;
    for (const SwefLayout& l : layouts) layout_records.u8(l.columns).u8(l.rows).u8(l.layout).u8(l.style);
    out[swef_layouts_offset] = layout_records.take();
    for (const auto& [layout, route] : routes) {
        // Route tables sit 0x90 bytes apart and take 63 + 63 + 8 = 134 bytes, so they do not
        // overlap. Layout 1's tables start at 0x186910, which is addressed as 0x285910.
        const std::uint64_t at = route_offset(layout);
        const auto address = static_cast<std::uint32_t>(at + swef_load_address);
        out[swef_addresses_offset + 12 * std::uint64_t{layout}] =
            ByteWriter().u32(address).u32(address + 63).u32(address + 126).take();
        ByteWriter tables;
        tables.bytes(route.east).bytes(route.south);
        for (const std::int8_t b : route.start) tables.u8(static_cast<std::uint8_t>(b));
        out[at] = tables.take();
    }
    out[swef_colour_offset] = Bytes(colour.begin(), colour.end());
    out[swef_style_2_colour_offset] = Bytes(style_2_colour.begin(), style_2_colour.end());
    return out;
}

void SwefWriter::write_into(DiscWriter& disc) const {
    // Assigning by offset replaces any record the disc writer already held at that offset.
    for (auto& [offset, bytes] : records()) disc.executable[offset] = bytes;
}

SwefWriter test_swef_tables() {
    SwefWriter swef;
    swef.layouts = {SwefLayout{8, 6, 0, 0}, SwefLayout{8, 6, 1, 1}, SwefLayout{8, 6, 2, 2},
                    SwefLayout{8, 6, 0, 3}, SwefLayout{8, 6, 0, 4}, SwefLayout{6, 6, 0, 1}};
    const std::vector<GridPoint> border = {{0, 0}, {8, 0}, {8, 6}, {0, 6}};
    swef.routes[1].loop(border).walkers({0, 0}, 4, 1, {8, 6}, 2, 3);
    swef.routes[2].loop(border).loop({{2, 2}, {2, 4}, {6, 4}, {6, 2}}).walkers({8, 0}, 1, 2, {2, 2}, 1, 2);
    return swef;
}

}  // namespace test_support
