#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// One chunk of a chunk stream: u32 type id, u32 payload length (header
// not counted), u32 library version stamp, then the payload. Chunks of one
// level follow each other without gaps; a payload may itself be such a level.
Bytes rw_chunk(std::uint32_t type, std::span<const std::uint8_t> payload);
Bytes rw_chunk(std::uint32_t type, std::initializer_list<Bytes> children);

// A String chunk: the text and its terminating zero, padded with zeros to a
// multiple of four bytes.
Bytes rw_string(std::string_view text);

// Byte lists laid end to end.
Bytes concat(std::initializer_list<Bytes> parts);
Bytes concat(const std::vector<Bytes>& parts);

}  // namespace test_support
