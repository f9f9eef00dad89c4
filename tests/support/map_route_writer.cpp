/*
 * Serialises a MAP file from MapRouteWriter's fields: header, a zeroed run of `a` 32-byte records,
 * and the route records, then resizes by `extra` and patches the length word.
 */
#include "support/map_route_writer.hpp"

#include <algorithm>

#include "support/byte_writer.hpp"

namespace test_support {

std::vector<std::uint8_t> MapRouteWriter::bytes() const {
    ByteWriter out;
    out.text(std::string_view("MAP\0", 4)).zeros(148);
    out.u8(a).u8(b.value_or(static_cast<std::uint8_t>(routes.size()))).zeros(18);
    out.zeros(32 * std::size_t{a});
    for (const Route& route : routes) out.u16(route.key).u16(0).u16(route.room).u16(route.marker).zeros(28);
    std::vector<std::uint8_t> file = out.take();
    const auto size = static_cast<std::int64_t>(file.size()) + extra;
    // The file is never shorter than 16 bytes, so the length word at 12..15 always fits; a
    // negative `extra` can cut into the records.
    file.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 16)), 0);
    const std::uint32_t length = length_field.value_or(static_cast<std::uint32_t>(file.size()));
    // The length is stored little-endian after resizing, so an unset `length_field` reflects
    // `extra`.
    for (int i = 0; i < 4; ++i) file[12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return file;
}

}  // namespace test_support
