/*
 * Encodes event-script operands and instructions as bytes for tests. Operand picks the shortest of
 * three number forms, and the forced-form factories range-check and throw std::logic_error.
 * ScriptWriter appends opcodes and operands through raw and returns itself so calls chain.
 * jump_forward leaves a zero 13-bit distance that land later patches, so land must come after the
 * bytes being jumped over.
 */
#include "support/script_writer.hpp"

#include <stdexcept>

namespace test_support {

namespace {

Bytes big_endian(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
            static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace

// Negative numbers convert to words with the top bits set, so -1 becomes FF FF FF FF. Numbers
// below -0x10000000, or above 0x1FFFFFFF, reach word_number outside its range and throw.
Operand::Operand(std::int32_t number) {
    if (number >= 0 && number <= 0x1FFF) {
        bytes = short_number(static_cast<std::uint16_t>(number)).bytes;
    } else if (number >= 0 && number <= 0x1FFFFFFF) {
        bytes = long_number(static_cast<std::uint32_t>(number)).bytes;
    } else {
        bytes = word_number(static_cast<std::uint32_t>(number)).bytes;
    }
}

Operand var(std::uint8_t v) {
    if (v >= 0x80) throw std::logic_error("script variables are 0 to 127");
    return Operand(Bytes{v});
}

Operand short_number(std::uint16_t number) {
    if (number > 0x1FFF) throw std::logic_error("a short operand holds 13 bits");
    // The top five bits go into the first byte, so 300 (0x12C) is written as C1 2C.
    return Operand(Bytes{static_cast<std::uint8_t>(0xC0 | number >> 8), static_cast<std::uint8_t>(number)});
}

Operand long_number(std::uint32_t number) {
    if (number > 0x1FFFFFFF) throw std::logic_error("a long operand holds 29 bits");
    // For example, 0x12345 is written as E0 01 23 45.
    return Operand(big_endian(0xE0000000 | number));
}

Operand word_number(std::uint32_t number) {
    if (number < 0xF0000000) throw std::logic_error("a word operand starts with 0xF0 to 0xFF");
    return Operand(big_endian(number));
}

ScriptWriter& ScriptWriter::raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ScriptWriter& ScriptWriter::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ScriptWriter& ScriptWriter::operand(const Operand& o) {
    return raw(o.bytes);
}

ScriptWriter& ScriptWriter::jump(const Operand& distance, std::uint8_t opcode) {
    return raw({opcode}).operand(distance);
}

ScriptWriter& ScriptWriter::compare(std::uint8_t opcode, const Operand& x, const Operand& y) {
    return raw({opcode}).operand(x).operand(y);
}

ScriptWriter& ScriptWriter::call(std::int32_t id, std::initializer_list<Operand> args) {
    // Two arguments give opcode 0x20.
    return call_through(static_cast<std::uint8_t>(0x1E + args.size()), id, args);
}

ScriptWriter& ScriptWriter::call_through(std::uint8_t opcode, std::int32_t id,
                                         std::initializer_list<Operand> args) {
    // The id goes through Operand's number constructor, so it takes its shortest form.
    raw({opcode}).operand(id);
    for (const Operand& arg : args) operand(arg);
    return *this;
}

ScriptWriter& ScriptWriter::set(std::uint8_t variable, const Operand& value) {
    return raw({0x29, variable}).operand(value);
}

ScriptWriter::Fixup ScriptWriter::jump_forward(std::uint8_t opcode) {
    // The placeholder is the short form of 0, so patching it never changes the script's length.
    // The fixup records the operand's first byte, which is two bytes before the end.
    raw({opcode, 0xC0, 0x00});
    return Fixup{bytes_.size() - 2};
}

ScriptWriter& ScriptWriter::land(Fixup fixup) {
    // The distance runs from just past the two operand bytes to the current end. For example, an
    // operand at 1 with size 10 gives 7, written as C0 07.
    const std::size_t distance = bytes_.size() - (fixup.operand_at + 2);
    const Bytes o = short_number(static_cast<std::uint16_t>(distance)).bytes;
    bytes_[fixup.operand_at] = o[0];
    bytes_[fixup.operand_at + 1] = o[1];
    return *this;
}

ScriptWriter& ScriptWriter::at(std::size_t offset, std::uint8_t filler) {
    // An offset equal to the size is accepted and adds nothing.
    if (offset < bytes_.size()) throw std::logic_error("the script is already past that offset");
    bytes_.resize(offset, filler);
    return *this;
}

}  // namespace test_support
