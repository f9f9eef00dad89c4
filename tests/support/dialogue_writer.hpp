#pragma once

// The script instructions that the dialogue steps look for, and script
// members that hold them at fixed offsets. A message id m is the 13-bit
// operand hi = 0xC0 + m / 256, lo = m % 256.
//   speaker call S19   20 C0 13 hi lo C0 v        native 19 (message, code)
//   speaker call S101  20 C0 65 C0 v hi lo        native 101 (code, message)
//   word call          21 C0 22 C0 k C0 x C0 00   native 34 (selector, word, 0)
//   picture call       20 C0 0D C0 k hi lo        native 13 (slot, picture), the
//                      picture a 13-bit operand, or in the long form the
//                      29-bit operand E0 00 hi lo

#include <cstdint>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

Bytes s19_call(std::int32_t message, std::uint8_t code);
Bytes s101_call(std::uint8_t code, std::int32_t message);
Bytes word_call(std::uint8_t selector, std::uint8_t word);
Bytes picture_call(std::uint8_t slot, std::uint16_t picture);
Bytes long_picture_call(std::uint8_t slot, std::uint16_t picture);

// The same bytes with the byte at `index` replaced (a call with another hi,
// a broken C0).
Bytes with_byte(Bytes bytes, std::size_t index, std::uint8_t value);

struct PlacedCall {
    std::uint64_t at = 0;
    Bytes bytes;
};

// A script member holding each placement at its offset and 0xEE, which starts
// no instruction, everywhere else; at least `size` bytes long and no longer
// than its last placement otherwise. Overlapping placements are refused with
// std::logic_error, so that a fixture cannot hide one call under another.
Bytes script_member(const std::vector<PlacedCall>& placed, std::size_t size = 0);

// An event-data file as the dialogue steps take it: member 0 an empty script
// (one end opcode), members 1 and 2 the given entries.
Bytes dialogue_file(const Bytes& entry1, const Bytes& entry2);

}  // namespace test_support
