#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// An event-data container: the given members packed end to end, each exactly
// as long as given, and an empty last one, so that the last offset is the
// container's length (count = members + 1).
Bytes event_container(const std::vector<Bytes>& members);

// The room entry the event state checks for the disc's release: "MAP" and
// NUL, zeros, and `value` as the u16 at byte 164 (166 bytes in all).
Bytes release_check_map(std::uint16_t value = 1692);

// A fresh progress block, byte by byte: stage 1, party mode 0xFFFF, money 200,
// every member's HP 0xFFFF but the leader's.
inline constexpr std::string_view default_progress_hex =
    "01 00 00 00 00 00 00 00 FF FF FF FF 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 FF FF 00 00 00 00 FF FF\n"
    "00 00 00 00 C8 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 FF FF 00 00 00 00 00 00 00 00 00 00\n"
    "FF FF 00 00 00 00 00 00 FF FF 00 00 00 00 00 00\n"
    "FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

}  // namespace test_support
