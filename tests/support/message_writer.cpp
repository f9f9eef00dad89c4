/*
 * Builds coded message text by chaining CodedText calls and lays a list of messages out as an MD2
 * table of offsets, ids and texts.
 */
#include "support/message_writer.hpp"

#include "support/byte_writer.hpp"

namespace test_support {

CodedText& CodedText::two_answers(std::string_view first, std::string_view second) {
    // First answer: page break, choice 0, its text, check 0. Second answer: page break, choice 1,
    // its text, check 2.
    return page().choice(0).text(first).choice_check(0).page().choice(1).text(second).choice_check(2);
}

CodedText& CodedText::text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

CodedText& CodedText::raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CodedText& CodedText::colour(std::string_view tag, std::uint8_t code) {
    bytes_.push_back(code);
    bytes_.push_back('<');
    text(tag);
    bytes_.push_back('>');
    return *this;
}

std::vector<std::uint8_t> MessageTableWriter::bytes() const {
    const std::size_t n = messages.size();
    std::vector<std::size_t> order = index_order;
    if (order.empty())
        for (std::size_t i = 0; i < n; ++i) order.push_back(i);

    std::vector<std::uint16_t> offsets(n);
    // Texts start after 8 header bytes and 4 bytes per index entry; with two entries, the first
    // text begins at 16.
    std::size_t at = 8 + 4 * order.size();
    for (std::size_t i = 0; i < n; ++i) {
        offsets[i] = static_cast<std::uint16_t>(at);
        at += messages[i].text.size();
    }
    ByteWriter out;
    out.text(std::string_view("MD2\0", 4))
        .u16(count.value_or(static_cast<std::uint16_t>(order.size())))
        .u16(0);
    // Offsets follow the texts' order in `messages` whatever `index_order` says, and every text is
    // emitted even if `index_order` skips it; `at` throws for a position past `messages`.
    for (std::size_t i : order) out.u16(offsets.at(i));
    for (std::size_t i : order) out.u16(messages.at(i).id);
    for (const Message& message : messages) out.bytes(message.text);
    return out.take();
}

}  // namespace test_support
