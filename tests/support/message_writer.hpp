#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace test_support {

// Coded message text, built code by code:
//   0x20-0x7F the character; 0x81 0x46 ":"; 0x81 0x49 "!"; 0x81 0x45 "-";
//   0x81 0xA2 "Menu"; 0xEA 0x00 nothing; 0xF1 the line becomes the header;
//   0xF2 nothing; 0xF3 n a choice check; 0xF4 n the start of choice n;
//   0xF6 k 0x00 a substitution; 0xFA and four zeros nothing; 0xFB (or 0xFC)
//   "<" tag ">" a colour tag; 0xFD end of record; 0xFE page break; 0xFF end
//   of message.
class CodedText {
  public:
    CodedText& text(std::string_view s);
    CodedText& raw(std::initializer_list<std::uint8_t> bytes);
    CodedText& colon() { return raw({0x81, 0x46}); }
    CodedText& bang() { return raw({0x81, 0x49}); }
    CodedText& dash() { return raw({0x81, 0x45}); }
    CodedText& menu() { return raw({0x81, 0xA2}); }
    CodedText& header() { return raw({0xF1}); }
    CodedText& choice_check(std::uint8_t n) { return raw({0xF3, n}); }
    CodedText& choice(std::uint8_t n) { return raw({0xF4, n}); }
    // k 0 the player's name, 12 to 15 and 38 the context name, 17 and 18 the number.
    CodedText& substitute(std::uint8_t k) { return raw({0xF6, k, 0x00}); }
    CodedText& blank() { return raw({0xFA, 0, 0, 0, 0}); }
    CodedText& colour(std::string_view tag, std::uint8_t code = 0xFB);
    CodedText& record_end() { return raw({0xFD}); }
    CodedText& page() { return raw({0xFE}); }
    CodedText& end() { return raw({0xFF}); }
    // Two answers after the question: each on a page of its own, the first
    // highlighted.
    CodedText& two_answers(std::string_view first, std::string_view second);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    operator std::vector<std::uint8_t>() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_{};
};

// A message table: "MD2" and NUL, u16 count, two unread bytes, count u16
// text offsets from byte 8, count u16 ids after them, then the texts in the
// order of `messages`. An offset counts from the table's start; a message's
// text ends where the next higher offset begins, or at the table's end.
struct MessageTableWriter {
    struct Message {
        std::uint16_t id = 0;
        std::vector<std::uint8_t> text{};
    };
    std::vector<Message> messages{};
    // The order of the index entries (positions into `messages`); the texts'
    // order when empty.
    std::vector<std::size_t> index_order{};
    std::optional<std::uint16_t> count{};  // messages.size() when unset

    std::vector<std::uint8_t> bytes() const;
};

}  // namespace test_support
