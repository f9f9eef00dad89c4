/*
 * Decodes coded message text from "MD2" tables into EventRecord pages. message_table checks the
 * header, message_text finds the bytes of one id, and decode_message runs a MessageDecoder over
 * them. The decoder reads one code at a time, builds a line with one colour flag per character,
 * closes pages at page breaks and pushes a copy of its record onto the output deque at each record
 * end. The public wrappers choose the table, the record template and the substitution values.
 * Malformed input stops decoding through require.
 */
#include "story/messages.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/bytes.hpp"
#include "story/event_state.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

// Only these ids may carry the choice codes 0xF3 and 0xF4; the lookup is a linear search of the
// list.
bool is_choice_message(std::int32_t id) {
    constexpr std::int32_t ids[] = {237,  268,  323,  406,  420,  630,  851,  852,  997,
                                    1082, 1097, 1179, 1343, 1494, 1636, 1762, 1830, 3953};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Ids that accept the five-byte 0xFA code; 1327 and 5743 to 5747 also split at four pages below.
bool allows_blank_code(std::int32_t id) {
    return id == 1327 || (id >= 4786 && id <= 4790) || (id >= 4937 && id <= 4939) ||
           (id >= 5159 && id <= 5177) || (id >= 5743 && id <= 5747) || id == 5981;
}

// Messages whose page break ends the record once it holds four pages.
bool splits_at_four_pages(std::int32_t id) {
    return id == 1327 || (id >= 5743 && id <= 5747);
}

// Every one of these substitution keys takes the same context name.
bool is_context_name_code(std::uint8_t k) {
    return k == 12 || k == 13 || k == 14 || k == 15 || k == 38;
}

// The decoder's working state over one message's text.
class MessageDecoder {
  public:
    // The record is a template: each emitted record is a copy of it as the decode has changed it
    // so far. `out` and both names are held by reference and view, so they must outlive run().
    MessageDecoder(Bytes text, EventRecord record, std::deque<EventRecord>& out, std::string_view player_name,
                   std::string_view context_name, std::uint32_t number)
        : text_(text),
          record_(std::move(record)),
          out_(out),
          player_name_(player_name),
          context_name_(context_name),
          number_(number) {}

    // Each pass reads the code at pos_ and sets its length, which defaults to 1. Decoding ends
    // only at 0xFF; any other path ends in a failed require.
    void run() {
        const std::int32_t id = record_.message_id;
        for (;;) {
            const std::uint8_t c = at(0);
            std::size_t length = 1;
            if (c >= 0x20 && c <= 0x7F) {
                append(static_cast<char>(c), colour_);
            } else if (c == 0x81) {
                const std::uint8_t second = at(1);
                length = 2;
                if (second == 0x46) {
                    append(':', colour_);
                } else if (second == 0x49 && id == 1784) {
                    append('!', colour_);
                } else if (second == 0x45 && id == 3953) {
                    append('-', colour_);
                } else if (second == 0xA2) {
                    for (char m : std::string_view("Menu")) append(m, true);
                } else {
                    require(false);
                }
            } else if (c == 0xEA) {
                // Skipped without output, and only for these three ids.
                require(id == 95 || id == 1069 || id == 1070);
                require(at(1) == 0x00);
                length = 2;
            } else if (c == 0xF1) {
                // The line so far becomes the record's header text and its colour flags are
                // dropped. emit never clears text, so every later record of the message repeats
                // it. Example: "A" F1 "B" FE "C" FF gives text "A" and pages "B" and "C".
                record_.text = std::move(line_);
                line_.clear();
                bits_.clear();
            } else if (c == 0xF2) {
                // no effect
            } else if (c == 0xF3) {
                // The argument must be 0 after exactly one 0xF4 and 2 after more than one.
                require(is_choice_message(id));
                const std::uint8_t n = at(1);
                const std::size_t choices = record_.choice_pages.size();
                require(choices >= 1);
                require(n == (choices == 1 ? 0 : 2));
                length = 2;
            } else if (c == 0xF4) {
                require(is_choice_message(id));
                const std::uint8_t n = at(1);
                // The n-th 0xF4 carries n, counting from 0, and must come at a page's start. It
                // records the index of the page about to be written.
                require(line_.empty() && n == record_.choice_pages.size());
                record_.choice_pages.push_back(record_.pages.size());
                length = 2;
            } else if (c == 0xF6) {
                const std::uint8_t k = at(1);
                require(at(2) == 0x00);
                substitute(k);
                length = 3;
            } else if (c == 0xFA) {
                // The four bytes after the code must all be zero and are skipped.
                require(allows_blank_code(id));
                for (std::size_t i = 1; i <= 4; ++i) require(at(i) == 0x00);
                length = 5;
            } else if (c == 0xFB || c == 0xFC) {
                length = colour_tag();
            } else if (c == 0xFD) {
                // Ends a record and decodes on: the next record starts with no pages but keeps the
                // text and template fields.
                emit();
            } else if (c == 0xFE) {
                // For the split ids, a break seen with four pages already closed ends the record
                // instead. emit still closes any pending line and requires at most four pages.
                if (splits_at_four_pages(id) && record_.pages.size() == 4) {
                    emit();
                } else {
                    close_page();
                }
            } else if (c == 0xFF) {
                emit();
                return;
            } else {
                require(false);
            }
            pos_ += length;
            // Every message ends with 0xFF inside its own text.
            require(pos_ < text_.size());
        }
    }

  private:
    // The byte `i` places past the current code's start; a code may not run
    // past the message's text.
    std::uint8_t at(std::size_t i) const {
        // The require at the end of run keeps pos_ below the size, so the subtraction cannot wrap.
        require(i < text_.size() - pos_);
        return text_[pos_ + i];
    }

    void append(char c, bool colour) {
        line_.push_back(c);
        bits_.push_back(colour);
    }

    // Substituted characters take the current colour. Key 0 accepts an empty player name. Keys 17
    // and 18 write the number in decimal, for example 12 as "12", and a zero number is refused.
    void substitute(std::uint8_t k) {
        std::string value;
        if (k == 0) {
            value = player_name_;
        } else if (is_context_name_code(k)) {
            require(!context_name_.empty());
            value = context_name_;
        } else if (k == 17 || k == 18) {
            require(number_ != 0);
            value = std::to_string(number_);
        } else {
            require(false);
        }
        for (char ch : value) append(ch, colour_);
    }

    // "<", the tag's characters and ">" after the code byte; returns the
    // length of the whole code.
    std::size_t colour_tag() {
        // at() raises if no '>' comes before the text's end. For FB "<CL=$FFFF00>", '<' is at 1,
        // the tag at 2 to 11 and '>' at 12, so the code is 13 bytes long. Any other tag turns
        // colour off. Once cyan is set, it stays set for the decode's later records, because emit
        // does not clear it.
        require(at(1) == '<');
        std::size_t close = 2;
        while (at(close) != '>') ++close;
        const auto tag = text_.subspan(pos_ + 2, close - 2);
        const std::string_view tag_text(reinterpret_cast<const char*>(tag.data()), tag.size());
        colour_ = tag_text == "CL=$FFFF00" || tag_text == "CL=$00FFFF";
        if (tag_text == "CL=$00FFFF") record_.cyan = true;
        return close + 1;
    }

    void close_page() {
        // An empty line makes no page, so two breaks in a row never leave a blank page.
        if (line_.empty()) return;
        record_.pages.push_back(std::move(line_));
        record_.page_colours.push_back(std::move(bits_));
        line_.clear();
        bits_.clear();
    }

    // emitted_ adds the text and pages of each record across the whole decode, so the repeated
    // header counts once per record. Only the pages, colours and choice indices are cleared; the
    // text, cyan and template fields carry on to the next record.
    void emit() {
        close_page();
        require(record_.pages.size() <= 4);
        emitted_ += record_.text.size();
        for (const std::string& page : record_.pages) emitted_ += page.size();
        require(emitted_ <= max_decoded_characters);
        out_.push_back(record_);
        record_.choice_pages.clear();
        record_.pages.clear();
        record_.page_colours.clear();
    }

    Bytes text_;
    EventRecord record_;
    std::deque<EventRecord>& out_;
    std::string_view player_name_;
    std::string_view context_name_;
    std::uint32_t number_;
    std::size_t pos_ = 0;
    std::string line_;
    std::vector<bool> bits_;
    bool colour_ = false;
    std::uint64_t emitted_ = 0;
};

}  // namespace

// The four compared bytes include the terminator of "MD2". Bytes 6 and 7 are not read here.
MessageTable message_table(Bytes bytes) {
    require(bytes.size() >= 4 && std::memcmp(bytes.data(), "MD2", 4) == 0);
    require(bytes.size() >= 6);
    return {bytes, platform::load_u16le(bytes.data() + 4)};
}

// Every u16 read is bounds-checked. The first matching id wins, and an id outside the u16 range
// never matches. Example: with offsets 100, 40 and 70, the text at 40 ends at 70, and the text at
// 100 runs to the table's end.
Bytes message_text(const MessageTable& table, std::int32_t id) {
    const Bytes bytes = table.bytes;
    const std::uint64_t n = table.count;
    auto u16_at = [&](std::uint64_t offset) {
        require(platform::in_bounds(bytes, offset, 2));
        return platform::load_u16le(bytes.data() + offset);
    };
    std::uint64_t index = n;
    for (std::uint64_t i = 0; i < n && index == n; ++i)
        if (u16_at(8 + 2 * n + 2 * i) == id) index = i;
    require(index < n);
    const std::uint64_t begin = u16_at(8 + 2 * index);
    // The text runs to the next offset above its own, wherever that message
    // lies in the index.
    std::uint64_t end = bytes.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t offset = u16_at(8 + 2 * i);
        if (offset > begin && offset < end) end = offset;
    }
    // This also rejects an offset at or past the table's end, so the subspan stays inside the
    // table and is never empty.
    require(begin < end);
    return bytes.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void decode_message(Bytes table, EventRecord record, std::deque<EventRecord>& out,
                    std::string_view player_name, std::string_view context_name, std::uint32_t number) {
    const Bytes text = message_text(message_table(table), record.message_id);
    MessageDecoder(text, std::move(record), out, player_name, context_name, number).run();
}

// The number is 0, so a message using key 17 or 18 is refused.
std::deque<EventRecord> load_message(Bytes script_file, std::int32_t message_id, std::string_view player_name,
                                     std::string_view context_name) {
    EventRecord record;
    record.message_id = message_id;
    std::deque<EventRecord> out;
    decode_message(mrg_entry(script_file, 0), std::move(record), out, player_name, context_name, 0);
    return out;
}

// Words not in the list keep their defaults. The record keeps a pointer to `battle`, which must
// outlive the record's use.
EventRecord battle_message_template(const EventState& state, BattleScene& battle, std::int32_t message_id,
                                    std::int32_t value) {
    EventRecord record;
    for (std::size_t word : {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15})
        record.presentation[word] = state.presentation[word];
    record.is_battle = true;
    record.leader_status = battle.setup.leader;
    record.host_battle = &battle;
    record.message_id = message_id;
    record.value = value;
    return record;
}

// `value` is stored on the record but not substituted. With an empty context name and a zero
// number, context-name keys and keys 17 and 18 are refused.
void queue_message(EventState& state, std::int32_t message_id, std::int32_t value,
                   std::string_view player_name) {
    EventRecord record;
    Bytes table;
    if (state.script_battle != 0) {
        record = battle_message_template(state, state.battle, message_id, value);
        table = mrg_entry(state.battle_messages, 0);
    } else {
        record.presentation = state.presentation;
        record.message_id = message_id;
        record.value = value;
        table = mrg_entry(state.event_messages, 0);
    }
    decode_message(table, std::move(record), state.queue, player_name, {}, 0);
}

// The message must decode to exactly one record. That record is moved out of the queue, so the
// queue ends as it began.
EventRecord take_event_message(EventState& state, std::int32_t message_id, std::string_view player_name) {
    require(state.script_battle == 0 && (message_id < 20 || message_id == 55 || message_id == 56));
    const std::size_t before = state.queue.size();
    queue_message(state, message_id, 0, player_name);
    require(state.queue.size() == before + 1);
    EventRecord record = std::move(state.queue.back());
    state.queue.pop_back();
    return record;
}

// The item name fills the context-name keys and the count fills keys 17 and 18. The player name is
// empty.
EventRecord item_receipt_message(const EventState& state, std::int32_t message_id, std::string_view item_name,
                                 std::uint32_t count) {
    EventRecord record;
    record.message_id = message_id;
    std::deque<EventRecord> out;
    decode_message(mrg_entry(state.item_messages, 0), std::move(record), out, {}, item_name, count);
    // These two receipts split their text over two records; the player sees
    // them as one.
    if ((message_id == 4721 || message_id == 4722) && out.size() == 2) {
        EventRecord& first = out.front();
        EventRecord& second = out.back();
        for (std::size_t i = 0; i < second.pages.size(); ++i) {
            first.pages.push_back(std::move(second.pages[i]));
            if (i < second.page_colours.size())
                first.page_colours.push_back(std::move(second.page_colours[i]));
        }
        out.pop_back();
    }
    require(out.size() == 1 && !out.front().pages.empty());
    return std::move(out.front());
}
