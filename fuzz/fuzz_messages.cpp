// decode_message over random tables, message ids, names and numbers. The id
// is mostly taken from the table's own index so that the decoder gets past
// the lookup; only the event-data error may come out.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "platform/bytes.hpp"
#include "story/messages.hpp"
#include "support/message_writer.hpp"

namespace {

// The input's head: the pick, the number, the two lengths, the name and the
// context; the table follows.
std::vector<std::uint8_t> input(std::uint8_t pick, std::uint32_t number, std::string_view player,
                                std::string_view context, const std::vector<std::uint8_t>& table) {
    // The number goes in little-endian as bytes 1 to 4, the order load_u32le reads back; each
    // length takes one byte, which the entry then takes mod 16.
    std::vector<std::uint8_t> out = {pick,
                                     static_cast<std::uint8_t>(number),
                                     static_cast<std::uint8_t>(number >> 8),
                                     static_cast<std::uint8_t>(number >> 16),
                                     static_cast<std::uint8_t>(number >> 24),
                                     static_cast<std::uint8_t>(player.size()),
                                     static_cast<std::uint8_t>(context.size())};
    out.insert(out.end(), player.begin(), player.end());
    out.insert(out.end(), context.begin(), context.end());
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// A table of three coded messages that between them reach pages, substitutions, choices, a colour,
// a menu and record ends, paired with picks 0, 1 and 2 and with empty names.
fuzz_seeds::Seeds seeds() {
    using test_support::CodedText;
    test_support::MessageTableWriter table;
    table.messages = {
        {3, CodedText()
                .text("Ace")
                .colon()
                .header()
                .text("Hi ")
                .substitute(0)
                .bang()
                .page()
                .text("Got ")
                .substitute(17)
                .text(" at ")
                .substitute(12)
                .end()},
        {7, CodedText()
                .choice_check(1)
                .choice(0)
                .text("Yes")
                .record_end()
                .choice(1)
                .text("No")
                .colour("RED")
                .text("Menu ")
                .menu()
                .blank()
                .dash()
                .end()},
        {9, CodedText().text("One").page().text("Two").page().text("Three").record_end().text("Four").end()},
    };
    const std::vector<std::uint8_t> bytes = table.bytes();
    return {input(0, 1200, "Rook", "Base", bytes), input(1, 7, "Ann", "Dock", bytes),
            input(2, 0, "", "", bytes)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Seven bytes of head at least, plus one more, so that the input carries a table byte.
    if (size < 8) return 0;
    const std::uint8_t pick = data[0];
    const std::uint32_t number = platform::load_u32le(data + 1);
    // Lengths are taken mod 16, so a byte of 20 gives a name of 4 characters.
    const std::size_t name_length = data[5] % 16;
    const std::size_t context_length = data[6] % 16;
    const std::size_t head = 7 + name_length + context_length;
    // Both strings must fit in the input, or the input is dropped before any table is read.
    if (size < head) return 0;
    const std::string_view player(reinterpret_cast<const char*>(data + 7), name_length);
    const std::string_view context(reinterpret_cast<const char*>(data + 7 + name_length), context_length);
    const std::span<const std::uint8_t> table(data + head, size - head);

    EventRecord record;
    // The pick itself stays the id when the table is too short or the chosen slot lies past its
    // end.
    record.message_id = pick;
    if (table.size() >= 8) {
        // The table is read as a 16-bit count at offset 4, then from offset 8 two blocks of count
        // 16-bit slots; the id comes from slot pick % count of the second block, e.g. count 3 and
        // pick 7 give at = 8 + 6 + 2 = 16, and count 0 gives 8; 64-bit arithmetic keeps the sum
        // from overflowing.
        const std::uint64_t count = platform::load_u16le(table.data() + 4);
        const std::uint64_t at = 8 + 2 * count + 2 * (count ? pick % count : 0);
        // in_bounds guards the two-byte read, so a count larger than the table's slots falls back
        // to the pick.
        if (platform::in_bounds(table, at, 2)) record.message_id = platform::load_u16le(table.data() + at);
    }
    std::deque<EventRecord> out;
    try {
        decode_message(table, record, out, player, context, number);
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Unsupported Khoros 01 event data") std::abort();
    }
    std::uint64_t characters = 0;
    for (const EventRecord& r : out) {
        // Each record keeps at most four pages, with one colour entry for each page and for each
        // of its characters.
        if (r.pages.size() > 4 || r.pages.size() != r.page_colours.size()) std::abort();
        characters += r.text.size();
        for (std::size_t i = 0; i < r.pages.size(); ++i) {
            if (r.pages[i].empty() || r.pages[i].size() != r.page_colours[i].size()) std::abort();
            characters += r.pages[i].size();
        }
    }
    // Text and pages together must stay within max_decoded_characters, however many substitutions
    // a message repeats.
    if (characters > max_decoded_characters) std::abort();
    return 0;
}
