#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// An event-script operand, by its first byte b:
//   0x00-0x7F           script variable b (one byte)
//   0xC0-0xDF, x        the 13-bit number ((b & 0x1F) << 8) + x
//   0xE0-0xEF, x, y, z  the big-endian word b x y z masked to 29 bits
//   0xF0-0xFF, x, y, z  the big-endian word b x y z as it stands (negative)
// 0x80-0xBF is no operand.
struct Operand {
    Bytes bytes;

    // A number in the shortest form that holds it: 13 bits (0 to 8191), 29
    // bits (up to 0x1FFFFFFF) or a whole word from 0xF0000000 (negatives down
    // to that).
    Operand(std::int32_t number);  // NOLINT: numbers are the common operand
    explicit Operand(Bytes raw) : bytes(std::move(raw)) {}
};

// Script variable v (0 to 127).
Operand var(std::uint8_t v);
// A number forced into one form: 13 bits (b 0xC0 + number / 256), or the
// 29-bit form with first byte 0xE0 + the number's top bits, or the 32-bit form.
Operand short_number(std::uint16_t number);
Operand long_number(std::uint32_t number);
Operand word_number(std::uint32_t number);

// One script member, instruction by instruction:
//   0x00           pause point
//   0x03/0x04 d    skip d bytes forward when the condition is set
//   0x0B x y       condition := x = y; 0x0F x > y (signed); 0x11 x != y
//   0x1E + n id a1 .. an   native call id with n arguments (n = 0 to 5)
//   0x29 v x       variable v := x (v one raw byte)
//   0x7F           end of script
class ScriptWriter {
  public:
    ScriptWriter& pause() { return raw({0x00}); }
    ScriptWriter& jump(const Operand& distance, std::uint8_t opcode = 0x03);
    ScriptWriter& equal(const Operand& x, const Operand& y) { return compare(0x0B, x, y); }
    ScriptWriter& greater(const Operand& x, const Operand& y) { return compare(0x0F, x, y); }
    ScriptWriter& not_equal(const Operand& x, const Operand& y) { return compare(0x11, x, y); }
    // Native call `id` through opcode 0x1E + the argument count.
    ScriptWriter& call(std::int32_t id, std::initializer_list<Operand> args = {});
    // The same call through a given opcode, whatever its argument count.
    ScriptWriter& call_through(std::uint8_t opcode, std::int32_t id, std::initializer_list<Operand> args);
    ScriptWriter& set(std::uint8_t variable, const Operand& value);
    ScriptWriter& end() { return raw({0x7F}); }
    ScriptWriter& raw(std::initializer_list<std::uint8_t> bytes);
    ScriptWriter& raw(const Bytes& bytes);

    // A forward jump whose distance (a 13-bit operand) is known once its
    // target is: `land` sets it to the bytes between the operand and here.
    struct Fixup {
        std::size_t operand_at = 0;
    };
    Fixup jump_forward(std::uint8_t opcode = 0x03);
    ScriptWriter& land(Fixup fixup);

    // Filler up to `offset` (refused with std::logic_error when the script is
    // already past it), so that the next instruction starts there.
    ScriptWriter& at(std::size_t offset, std::uint8_t filler = 0xEE);

    std::size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }  // NOLINT: a script is its bytes

  private:
    ScriptWriter& compare(std::uint8_t opcode, const Operand& x, const Operand& y);
    ScriptWriter& operand(const Operand& o);

    Bytes bytes_;
};

}  // namespace test_support
