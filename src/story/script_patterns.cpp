/*
 * Checks native calls in a script member and copies their operands into an event record. Each
 * copier walks a list of candidate offsets and skips any offset at or past the limit, or whose
 * selector byte does not match. It then requires the call bytes at that offset and writes one
 * operand into a presentation word. Every read goes through script_byte, so a read outside the
 * member fails through require. Matches are handled in list order, so a later match overwrites an
 * earlier one.
 */
#include "story/script_patterns.hpp"

#include "platform/bytes.hpp"
#include "story/event_state.hpp"
#include "story/story_effects.hpp"
#include "world/event_record.hpp"

namespace {

// The trailing bytes give the order in the member; each constant is those four bytes as event_word
// reads them back as one word.
constexpr std::uint32_t word_call = 0xC022C021;     // 21 C0 22 C0
constexpr std::uint32_t picture_call = 0xC00DC020;  // 20 C0 0D C0

// The 13-bit operand C0-DF and its byte at `offset`.
std::int32_t short_operand(ScriptBytes member, std::uint64_t offset) {
    // The low five bits of the first byte form the high part: bytes C3 0A give (3 << 8) + 10 =
    // 778.
    return ((script_byte(member, offset) & 0x1F) << 8) + script_byte(member, offset + 1);
}

void copy_word_calls(ScriptBytes member, std::uint64_t limit, std::int32_t selector, EventRecord& record,
                     ScriptOffsets words) {
    for (const std::uint64_t o : words) {
        if (o >= limit || script_byte(member, o + 4) != selector) continue;
        require(word_call_at(member, o));
        record.presentation[11] = script_byte(member, o + 6);
    }
}

void copy_picture_calls(ScriptBytes member, std::uint64_t limit, EventRecord& record, ScriptOffsets pictures,
                        bool long_form_allowed) {
    for (const std::uint64_t o : pictures) {
        if (o >= limit || script_byte(member, o + 4) != record.value) continue;
        require(picture_call_at(member, o));
        // The long form skips byte o + 6 and reads bytes o + 7 and o + 8. Bytes E0 xx 01 2C
        // starting at o + 5 give 0x012C = 300.
        if (long_form_allowed && script_byte(member, o + 5) == 0xE0) {
            record.presentation[1] = (script_byte(member, o + 7) << 8) + script_byte(member, o + 8);
        } else {
            // When the long form is not allowed, a leading E0 is read in the short form instead:
            // 0xE0 & 0x1F is 0, so the value is byte o + 6 alone.
            record.presentation[1] = short_operand(member, o + 5);
        }
    }
}

}  // namespace

std::uint8_t script_byte(ScriptBytes member, std::uint64_t offset) {
    require(offset < member.size());
    return member[static_cast<std::size_t>(offset)];
}

bool word_call_at(ScriptBytes member, std::uint64_t offset) {
    return event_word(member, offset) == word_call;
}

bool picture_call_at(ScriptBytes member, std::uint64_t offset) {
    return event_word(member, offset) == picture_call;
}

void copy_choice_words(ScriptBytes member, EventRecord& record, std::uint64_t limit, std::uint64_t p,
                       ScriptOffsets pictures) {
    require(word_call_at(member, p));
    // Written before the picture scan, which only ever writes word 1, so the scan cannot change
    // it.
    record.presentation[11] = script_byte(member, p + 6);
    copy_value_word(member, record, pictures, limit);
}

void copy_value_word(ScriptBytes member, EventRecord& record, ScriptOffsets pictures, std::uint64_t limit) {
    copy_picture_calls(member, limit, record, pictures, false);
}

void give_scripted_item(ScriptBytes member, InventoryBlock& inventory, std::uint64_t p, std::uint32_t item,
                        std::uint32_t count) {
    // Item and count are one-byte operands of the call: outside them nothing
    // on the disc can match.
    require(item >= 768 && item <= 1023 && count <= 0xFF);
    // Byte 6 is the item less 768, so item 800 matches 0x20; a count of 3 matches 0x03.
    const std::uint8_t expected[] = {0x21,
                                     0xC0,
                                     0x3B,
                                     0xC0,
                                     0x00,
                                     0xC3,
                                     static_cast<std::uint8_t>(item - 768),
                                     0xC0,
                                     static_cast<std::uint8_t>(count)};
    // The bounds check comes first because the loop below indexes the member directly.
    require(platform::in_bounds(member, p, sizeof expected));
    for (std::size_t i = 0; i < sizeof expected; ++i) require(member[p + i] == expected[i]);
    grant_item(inventory, item, count);
}

void copy_selected_words(ScriptBytes member, std::uint64_t limit, std::int32_t selector, EventRecord& record,
                         ScriptOffsets words, ScriptOffsets pictures) {
    copy_word_calls(member, limit, selector, record, words);
    // Words and pictures write different presentation words (11 and 1), so the order of these two
    // scans does not matter.
    copy_picture_calls(member, limit, record, pictures, true);
}

void copy_selected_words_short(ScriptBytes member, std::uint64_t limit, std::int32_t selector,
                               EventRecord& record, ScriptOffsets words, ScriptOffsets pictures) {
    copy_word_calls(member, limit, selector, record, words);
    copy_picture_calls(member, limit, record, pictures, false);
}
