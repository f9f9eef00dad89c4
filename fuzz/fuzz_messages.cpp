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

#include "platform/bytes.hpp"
#include "story/messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint8_t pick = data[0];
    const std::uint32_t number = platform::load_u32le(data + 1);
    const std::size_t name_length = data[5] % 16;
    const std::size_t context_length = data[6] % 16;
    const std::size_t head = 7 + name_length + context_length;
    if (size < head) return 0;
    const std::string_view player(reinterpret_cast<const char*>(data + 7), name_length);
    const std::string_view context(reinterpret_cast<const char*>(data + 7 + name_length), context_length);
    const std::span<const std::uint8_t> table(data + head, size - head);

    EventRecord record;
    record.message_id = pick;
    if (table.size() >= 8) {
        const std::uint64_t count = platform::load_u16le(table.data() + 4);
        const std::uint64_t at = 8 + 2 * count + 2 * (count ? pick % count : 0);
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
        if (r.pages.size() > 4 || r.pages.size() != r.page_colours.size()) std::abort();
        characters += r.text.size();
        for (std::size_t i = 0; i < r.pages.size(); ++i) {
            if (r.pages[i].empty() || r.pages[i].size() != r.page_colours[i].size()) std::abort();
            characters += r.pages[i].size();
        }
    }
    if (characters > max_decoded_characters) std::abort();
    return 0;
}
