#pragma once

// The pattern checks that several story and dialogue steps share. Each works
// on one script member and compares the instructions the step stands for at
// the given offsets: a word that differs, or a byte it must read outside the
// member (listed offsets included), is the event-data error.

#include <cstdint>
#include <span>

struct EventRecord;
struct InventoryBlock;

using ScriptBytes = std::span<const std::uint8_t>;
using ScriptOffsets = std::span<const std::uint32_t>;

// The byte at `offset` of a script member.
std::uint8_t script_byte(ScriptBytes member, std::uint64_t offset);

// Native call 34 (21 C0 22 C0: opcode 0x21, id 34) and native call 13
// (20 C0 0D C0: opcode 0x20, id 13) stand at `offset`. The byte at offset + 4
// is the low byte of either call's first argument, its selector.
bool word_call_at(ScriptBytes member, std::uint64_t offset);
bool picture_call_at(ScriptBytes member, std::uint64_t offset);

// Call 34 must stand at `p`, and the record's word 11 becomes its byte p + 6;
// then `copy_value_word`.
void copy_choice_words(ScriptBytes member, EventRecord& record, std::uint64_t limit, std::uint64_t p,
                       ScriptOffsets pictures);

// Each listed offset o below `limit` whose selector byte equals the record's
// value must hold call 13, and the record's word 1 becomes the 13-bit picture
// at o + 5.
void copy_value_word(ScriptBytes member, EventRecord& record, ScriptOffsets pictures, std::uint64_t limit);

// Call 59 granting `count` of `item` (21 C0 3B C0 00 C3 (item - 768) C0
// count, so only items 768 to 1023 can match) must stand at `p`; the grant
// then goes into the inventory.
void give_scripted_item(ScriptBytes member, InventoryBlock& inventory, std::uint64_t p, std::uint32_t item,
                        std::uint32_t count);

// Each listed word offset below `limit` whose selector equals `selector` must
// hold call 34 and sets word 11 to its byte o + 6; each listed picture offset
// below `limit` whose selector equals the record's value must hold call 13
// and sets word 1 to its picture: the 16-bit form (bytes o + 7, o + 8) after
// an 0xE0, else the 13-bit form. Later offsets override earlier ones.
void copy_selected_words(ScriptBytes member, std::uint64_t limit, std::int32_t selector, EventRecord& record,
                         ScriptOffsets words, ScriptOffsets pictures);
// The same, with every picture read in the 13-bit form.
void copy_selected_words_short(ScriptBytes member, std::uint64_t limit, std::int32_t selector,
                               EventRecord& record, ScriptOffsets words, ScriptOffsets pictures);
