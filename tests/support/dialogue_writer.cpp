/*
 * Builds the script calls the dialogue steps search for, through ScriptWriter native calls.
 * script_member places them at chosen offsets in a 0xEE-filled member, and dialogue_file wraps
 * members into an event-data file through event_container.
 */
#include "support/dialogue_writer.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/event_data_writer.hpp"
#include "support/script_writer.hpp"

namespace test_support {

namespace {

Operand message_operand(std::int32_t message) {
    // The id is narrowed to 16 bits and written as the short operand. For example, message 300
    // becomes hi C1 and lo 2C.
    return short_number(static_cast<std::uint16_t>(message));
}

}  // namespace

Bytes s19_call(std::int32_t message, std::uint8_t code) {
    return ScriptWriter().call(19, {message_operand(message), code});
}

Bytes s101_call(std::uint8_t code, std::int32_t message) {
    return ScriptWriter().call(101, {code, message_operand(message)});
}

Bytes word_call(std::uint8_t selector, std::uint8_t word) {
    // The third operand is always 0.
    return ScriptWriter().call(34, {selector, word, 0});
}

Bytes picture_call(std::uint8_t slot, std::uint16_t picture) {
    return ScriptWriter().call(13, {slot, short_number(picture)});
}

Bytes long_picture_call(std::uint8_t slot, std::uint16_t picture) {
    return ScriptWriter().call(13, {slot, long_number(picture)});
}

Bytes with_byte(Bytes bytes, std::size_t index, std::uint8_t value) {
    // at() throws std::out_of_range when the index is past the end, rather than growing the bytes.
    bytes.at(index) = value;
    return bytes;
}

Bytes script_member(const std::vector<PlacedCall>& placed, std::size_t size) {
    std::size_t end = size;
    // The length is the larger of `size` and the furthest end of any placement.
    for (const PlacedCall& p : placed) end = std::max<std::size_t>(end, p.at + p.bytes.size());
    Bytes out(end, 0xEE);
    std::vector<bool> taken(end, false);
    for (const PlacedCall& p : placed) {
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
            const std::size_t at = p.at + i;
            // `taken` marks each byte already claimed. For example, a 7-byte call at 0 and another
            // at 5 throws, naming offset 5.
            if (taken[at]) throw std::logic_error("overlapping placements at " + std::to_string(at));
            taken[at] = true;
            out[at] = p.bytes[i];
        }
    }
    return out;
}

Bytes dialogue_file(const Bytes& entry1, const Bytes& entry2) {
    // Member 0 is the single end opcode 0x7F.
    return event_container({{0x7F}, entry1, entry2});
}

}  // namespace test_support
