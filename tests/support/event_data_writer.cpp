/*
 * Builds event-data test inputs: a container with an empty closing member, and a minimal room
 * entry.
 */
#include "support/event_data_writer.hpp"

#include "support/picture_writer.hpp"

namespace test_support {

Bytes event_container(const std::vector<Bytes>& members) {
    MrgContainer container{.members = members, .alignment = 1};
    container.members.emplace_back();
    return container.bytes();
}

Bytes release_check_map(std::uint16_t value) {
    ByteWriter out;
    // 4 + 160 bytes put value at byte 164.
    out.text(std::string_view("MAP\0", 4)).zeros(160).u16(value);
    return out.take();
}

}  // namespace test_support
