#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// One chunk of a chunk stream: u32 type id, u32 payload length (header
// not counted), u32 library version stamp, then the payload. Chunks of one
// level follow each other without gaps; a payload may itself be such a level.
Bytes rw_chunk(std::uint32_t type, std::span<const std::uint8_t> payload);
Bytes rw_chunk(std::uint32_t type, std::initializer_list<Bytes> children);

// A String chunk: the text and its terminating zero, padded with zeros to a
// multiple of four bytes.
Bytes rw_string(std::string_view text);

}  // namespace test_support
