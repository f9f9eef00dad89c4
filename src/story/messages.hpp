#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "world/event_record.hpp"

struct BattleScene;
struct EventState;

// A message table ("MD2"): a u16 count at 4, then the count's u16 text
// offsets from byte 8 and as many u16 message ids after them, then the coded
// text. Caption-card tables share the index.
struct MessageTable {
    std::span<const std::uint8_t> bytes;
    std::uint16_t count = 0;
};

// Checks the table's magic and size.
MessageTable message_table(std::span<const std::uint8_t> bytes);

// The coded text of the message with id `id`: from its offset to the
// smallest offset of any message above it, or to the table's end. Raises the
// event-data error when the id is missing or the text is empty.
std::span<const std::uint8_t> message_text(const MessageTable& table, std::int32_t id);

// Decodes the message named by the template's `message_id` into records
// appended to `out`; the template gives every other field of the records.
void decode_message(std::span<const std::uint8_t> table, EventRecord record, std::deque<EventRecord>& out,
                    std::string_view player_name, std::string_view context_name, std::uint32_t number);

// The records of one message of member 0 of a script file.
std::deque<EventRecord> load_message(std::span<const std::uint8_t> script_file, std::int32_t message_id,
                                     std::string_view player_name, std::string_view context_name);

// The template of a message shown over a battle: the event state's
// presentation words except 9 to 13, battle-marked, with the leader's status
// of the battle's set-up and the battle as its host.
EventRecord battle_message_template(const EventState& state, BattleScene& battle, std::int32_t message_id,
                                    std::int32_t value);

// Appends a message to the event state's queue: from the event messages, or
// from the battle messages while the scripted battle runs.
void queue_message(EventState& state, std::int32_t message_id, std::int32_t value,
                   std::string_view player_name);

// One subtitle record of the event messages (ids 0 to 19, 55 and 56).
EventRecord take_event_message(EventState& state, std::int32_t message_id, std::string_view player_name);

// The record that reports an item received, from the item messages.
EventRecord item_receipt_message(const EventState& state, std::int32_t message_id, std::string_view item_name,
                                 std::uint32_t count);

// Most characters of text and pages that one decode may emit in all. Each
// record repeats its message's header line, so without a cap a hostile table
// of a long header and many record ends would grow memory with the square of
// its length; real messages hold a few thousand characters.
inline constexpr std::uint64_t max_decoded_characters = 1048576;
