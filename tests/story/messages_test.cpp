/*
 * Tests the message decoder and the event state helpers built on it. MessageTableWriter and
 * CodedText build coded message tables, and decode_message turns one message into EventRecords
 * appended to a deque, copying the template record's other fields. The cases check pages, headers,
 * per-character colour bits, choice pages and substitutions from the player name, context and
 * number. They also cover codes accepted only in listed message ids, the five-page limit, table
 * and id faults, and the total text cap. queue_message, take_event_message, item_receipt_message
 * and load_message are checked against event, battle and item containers placed in a disc-less
 * EventState.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "story/event_state.hpp"
#include "story/messages.hpp"
#include "story_errors.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/message_writer.hpp"

namespace {

using test_support::CodedText;
using test_support::MessageTableWriter;
using Bytes = std::vector<std::uint8_t>;

using story_test::event_error;

// Builds a table that holds one message under the given id.
Bytes one_message(std::uint16_t id, const Bytes& text) {
    return MessageTableWriter{.messages = {{id, text}}}.bytes();
}

// The template record carries only the message id. The defaults give player name "Aren", an empty
// context and number 0, which the bad cases show make substitutions 12 and 17 raise.
std::deque<EventRecord> decode(const Bytes& table, std::int32_t id, std::string_view name = "Aren",
                               std::string_view context = "", std::uint32_t number = 0) {
    EventRecord record;
    record.message_id = id;
    std::deque<EventRecord> out;
    decode_message(table, record, out, name, context, number);
    return out;
}

// '1' gives true and any other character false, so "0110" becomes false, true, true, false.
std::vector<bool> bits(std::string_view pattern) {
    std::vector<bool> out;
    for (char c : pattern) out.push_back(c == '1');
    return out;
}

// Two plain characters give one page with one clear colour bit per character. No header is set, so
// text stays empty.
TEST(Messages, TwoCharactersMakeOnePageWithClearBits) {
    const auto out = decode(one_message(7, CodedText().text("Hi").end()), 7);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pages, std::vector<std::string>{"Hi"});
    EXPECT_EQ(out[0].page_colours, std::vector<std::vector<bool>>{bits("00")});
    EXPECT_EQ(out[0].text, "");
    EXPECT_EQ(out[0].message_id, 7);
}

// What one message decodes to: each record's header and pages, with the
// colour bits of every page.
struct DecodeCase {
    const char* name;
    std::int32_t id;
    Bytes text;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> pages;
    std::vector<std::vector<std::string>> colours;
    std::string context = "";
    std::uint32_t number = 0;
    std::string player = "Aren";
};

// Prints only the case name, so a failing parameter is named in the test output.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, Records) {
    const DecodeCase& c = GetParam();
    const auto out =
        decode(one_message(static_cast<std::uint16_t>(c.id), c.text), c.id, c.player, c.context, c.number);
    // The number of records must equal pages.size(), so headers and colours need that many entries
    // too.
    ASSERT_EQ(out.size(), c.pages.size());
    for (std::size_t r = 0; r < out.size(); ++r) {
        EXPECT_EQ(out[r].text, c.headers[r]) << "record " << r;
        EXPECT_EQ(out[r].pages, c.pages[r]) << "record " << r;
        std::vector<std::vector<bool>> colours;
        for (const std::string& pattern : c.colours[r]) colours.push_back(bits(pattern));
        EXPECT_EQ(out[r].page_colours, colours) << "record " << r;
    }
}

// For colour_survives_breaks_and_records, the first tag sets the bit for "b" and it stays set
// across the page break and the record end for "c" and "d". The second tag, written with the extra
// 0xFC argument, clears it for "e". For substitutions_take_the_colour, 0, 12 and 17 insert "Ally",
// "Bolt" and "12", ten coloured characters. Tag "x" then clears the colour before 18 inserts "12",
// giving the two clear bits. In message 1327, a second break after four full pages ends the record
// instead of making an empty fifth page.
INSTANTIATE_TEST_SUITE_P(
    Messages, DecodeTable,
    ::testing::Values(
        DecodeCase{
            "header", 7, CodedText().text("Tag").header().text("Go").end(), {"Tag"}, {{"Go"}}, {{"00"}}},
        DecodeCase{"break_then_end", 7, CodedText().text("A").page().end(), {""}, {{"A"}}, {{"0"}}},
        DecodeCase{"colour_survives_breaks_and_records",
                   7,
                   CodedText()
                       .text("a")
                       .colour("CL=$FFFF00")
                       .text("b")
                       .page()
                       .text("c")
                       .record_end()
                       .text("d")
                       .colour("CL=$FF0000", 0xFC)
                       .text("e")
                       .end(),
                   {"", ""},
                   {{"ab", "c"}, {"de"}},
                   {{"01", "1"}, {"10"}}},
        DecodeCase{"menu_always_coloured",
                   7,
                   CodedText().menu().colon().text("x").end(),
                   {""},
                   {{"Menu:x"}},
                   {{"111100"}}},
        DecodeCase{"substitutions_take_the_colour",
                   7,
                   CodedText()
                       .colour("CL=$00FFFF")
                       .substitute(0)
                       .substitute(12)
                       .substitute(17)
                       .colour("x")
                       .substitute(18)
                       .end(),
                   {""},
                   {{"AllyBolt1212"}},
                   {{"1111111111"
                     "00"}},
                   "Bolt",
                   12,
                   "Ally"},
        DecodeCase{"empty_name_is_substituted",
                   7,
                   CodedText().text("a").substitute(0).text("b").end(),
                   {""},
                   {{"ab"}},
                   {{"00"}},
                   "",
                   0,
                   ""},
        DecodeCase{"record_end_carries_the_header",
                   7,
                   CodedText().text("T").header().text("a").record_end().text("b").end(),
                   {"T", "T"},
                   {{"a"}, {"b"}},
                   {{"0"}, {"0"}}},
        DecodeCase{
            "empty_records_are_emitted", 7, CodedText().record_end().end(), {"", ""}, {{}, {}}, {{}, {}}},
        DecodeCase{"listed_codes_in_their_messages", 1784, CodedText().bang().end(), {""}, {{"!"}}, {{"0"}}},
        DecodeCase{"dash_in_3953", 3953, CodedText().dash().end(), {""}, {{"-"}}, {{"0"}}},
        DecodeCase{
            "ea_in_1069", 1069, CodedText().raw({0xEA, 0x00, 0xF2}).text("k").end(), {""}, {{"k"}}, {{"0"}}},
        DecodeCase{"fa_in_5981", 5981, CodedText().blank().text("k").end(), {""}, {{"k"}}, {{"0"}}},
        // Four pages, a break that ends the record, then a fifth page.
        DecodeCase{"fe_at_four_pages_ends_the_record",
                   1327,
                   CodedText()
                       .text("1")
                       .page()
                       .text("2")
                       .page()
                       .text("3")
                       .page()
                       .text("4")
                       .page()
                       .page()
                       .text("5")
                       .end(),
                   {"", ""},
                   {{"1", "2", "3", "4"}, {"5"}},
                   {{"0", "0", "0", "0"}, {"0"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Messages, CyanIsSetOnlyByItsTag) {
    const auto plain = decode(one_message(7, CodedText().colour("CL=$FFFF00").text("a").end()), 7);
    // A colour tag other than "CL=$00FFFF" leaves cyan false.
    EXPECT_FALSE(plain[0].cyan);
    const auto cyan =
        decode(one_message(7, CodedText().colour("CL=$00FFFF").text("a").record_end().text("b").end()), 7);
    ASSERT_EQ(cyan.size(), 2u);
    // The cyan flag set in the first record is carried into the record after record_end.
    EXPECT_TRUE(cyan[0].cyan);
    EXPECT_TRUE(cyan[1].cyan);
}

TEST(Messages, ChoicePagesInAChoiceMessage) {
    const Bytes text = CodedText()
                           .text("Go?")
                           .page()
                           .choice(0)
                           .text("Yes")
                           .choice_check(0)
                           .page()
                           .choice(1)
                           .text("No")
                           .choice_check(2)
                           .end();
    // Choice codes are accepted only in message 237 here. choice_pages holds the indices of the
    // pages that start with a choice: 1 for "Yes" and 2 for "No". The check after the first choice
    // carries 0 and after the second 2; the bad cases show other values raise.
    const auto out = decode(one_message(237, text), 237);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].choice_pages, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(out[0].pages, (std::vector<std::string>{"Go?", "Yes", "No"}));
}

TEST(Messages, TheTemplateGivesTheOtherFields) {
    EventRecord record;
    record.message_id = 7;
    record.value = 33;
    record.presentation[9] = 12;
    record.is_battle = true;
    std::deque<EventRecord> out(1);
    // The output deque already holds one record, so the decoded record is appended at index 1. It
    // takes value, presentation and is_battle from the template.
    decode_message(one_message(7, CodedText().text("a").end()), record, out, "", "", 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].value, 33);
    EXPECT_EQ(out[1].presentation[9], 12);
    EXPECT_TRUE(out[1].is_battle);
}

TEST(Messages, TextEndsAtTheNextHigherOffsetWhateverTheIndexOrder) {
    // Index order 2, 0, 1: message 10's text ends where 11's begins, and the
    // message with the largest offset runs to the table's end.
    const MessageTableWriter writer{.messages = {{10, CodedText().text("a").end()},
                                                 {11, CodedText().text("b").end()},
                                                 {12, CodedText().text("c").page().text("d").end()}},
                                    .index_order = {2, 0, 1}};
    const Bytes table = writer.bytes();
    EXPECT_EQ(decode(table, 10)[0].pages, std::vector<std::string>{"a"});
    EXPECT_EQ(decode(table, 12)[0].pages, (std::vector<std::string>{"c", "d"}));
    // Without its 0xFF message 10 would run into 11's text: the end is reached first.
    const MessageTableWriter cut{
        .messages = {{10, CodedText().text("a")}, {11, CodedText().text("b").end()}}};
    // Message 10 lacks its 0xFF end, so its text stops at the start of message 11's. Decoding
    // reaches that end before any end code and raises.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { decode(cut.bytes(), 10); }, event_error));
}

struct BadMessage {
    const char* name;
    std::int32_t id;
    Bytes text;
    std::string context = "";
    std::uint32_t number = 0;
};

void PrintTo(const BadMessage& c, std::ostream* os) {
    *os << c.name;
}

class BadMessages : public ::testing::TestWithParam<BadMessage> {};

// Each case must raise the error carrying event_error.
TEST_P(BadMessages, RaiseTheEventDataError) {
    const BadMessage& c = GetParam();
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] {
            decode(one_message(static_cast<std::uint16_t>(c.id), c.text), c.id, "Aren", c.context, c.number);
        },
        event_error));
}

// Some codes are accepted only in listed messages: the bang in 1784, the dash in 3953, 0xEA in
// 1069, the blank in 5981 and 1327, and choices in 237. The same code in any other id raises. A
// choice must start a line and come in order, and each check must follow a choice with the
// matching number. Five pages in one record raise, even in 1327 when only single breaks split
// them.
INSTANTIATE_TEST_SUITE_P(
    Messages, BadMessages,
    ::testing::Values(
        BadMessage{"no_end", 7, CodedText().text("ab")},
        BadMessage{"end_reached_after_break", 7, CodedText().text("ab").page()},
        BadMessage{"substitution_cut", 7, CodedText().raw({0xF6, 0x00})},
        BadMessage{"substitution_last_byte", 7, CodedText().substitute(0)},
        BadMessage{"substitution_not_nul", 7, CodedText().raw({0xF6, 0x00, 0x01, 0xFF})},
        BadMessage{"unknown_substitution", 7, CodedText().substitute(1).end()},
        BadMessage{"number_zero", 7, CodedText().substitute(17).end()},
        BadMessage{"empty_context", 7, CodedText().substitute(12).end()},
        BadMessage{"bang_elsewhere", 7, CodedText().bang().end()},
        BadMessage{"dash_elsewhere", 1784, CodedText().dash().end()},
        BadMessage{"unknown_double_byte", 7, CodedText().raw({0x81, 0x40, 0xFF})},
        BadMessage{"ea_elsewhere", 7, CodedText().raw({0xEA, 0x00, 0xFF})},
        BadMessage{"ea_not_nul", 95, CodedText().raw({0xEA, 0x01, 0xFF})},
        BadMessage{"fa_elsewhere", 7, CodedText().blank().end()},
        BadMessage{"fa_not_zero", 1327, CodedText().raw({0xFA, 0, 0, 1, 0, 0xFF})},
        BadMessage{"choice_outside_choice_messages", 7, CodedText().choice(0).end()},
        BadMessage{"check_outside_choice_messages", 7, CodedText().choice(0).choice_check(0).end()},
        BadMessage{"check_without_choice", 237, CodedText().choice_check(0).end()},
        BadMessage{"check_one_choice_wrong_n", 237, CodedText().choice(0).choice_check(2).end()},
        BadMessage{"check_two_choices_wrong_n", 237,
                   CodedText().choice(0).text("a").page().choice(1).choice_check(0).end()},
        BadMessage{"choice_on_a_started_line", 237, CodedText().text("a").choice(0).end()},
        BadMessage{"choice_out_of_order", 237, CodedText().choice(1).end()},
        BadMessage{"tag_without_open", 7, CodedText().raw({0xFB, 'C', '>', 0xFF})},
        BadMessage{"tag_never_closed", 7, CodedText().raw({0xFB, '<', 'C', 0xFF})},
        BadMessage{"control_byte", 7, CodedText().raw({0x10, 0xFF})},
        BadMessage{
            "five_pages", 7,
            CodedText().text("1").page().text("2").page().text("3").page().text("4").page().text("5").end()},
        // Split only by single breaks, message 1327 still reaches the emit
        // with five pages.
        BadMessage{
            "five_pages_in_1327", 1327,
            CodedText().text("1").page().text("2").page().text("3").page().text("4").page().text("5").end()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Four broken tables: the magic altered at byte 2, an index count of 0, an index that does not fit
// its header, and a five-byte table. An id missing from a good table raises too.
TEST(Messages, TableAndIdFaults) {
    const Bytes good = one_message(7, CodedText().text("a").end());
    Bytes bad_magic = good;
    bad_magic[2] = 'X';
    const Bytes empty_index =
        MessageTableWriter{.messages = {{7, CodedText().text("a").end()}}, .count = 0}.bytes();
    Bytes short_index = {'M', 'D', '2', 0, 3, 0, 0, 0, 8, 0};
    const Bytes tiny = {'M', 'D', '2', 0, 0};
    for (const Bytes* table : std::vector<const Bytes*>{&bad_magic, &empty_index, &short_index, &tiny})
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { decode(*table, 7); }, event_error));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { decode(good, 8); }, event_error));
}

// The first record was emitted before substitution 1 raised, and it stays in the output deque.
TEST(Messages, RecordsEmittedBeforeAFaultStay) {
    const auto table = one_message(7, CodedText().text("a").record_end().substitute(1).end());
    EventRecord record;
    record.message_id = 7;
    std::deque<EventRecord> out;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { decode_message(table, record, out, "", "", 0); }, event_error));
    EXPECT_EQ(out.size(), 1u);
}

TEST(Messages, EmittedTextIsCapped) {
    // A 60,000-character header copied into each record: the 18th record
    // would pass the cap.
    CodedText text;
    text.text(std::string(60000, 'x')).header();
    for (int i = 0; i < 40; ++i) text.record_end();
    text.end();
    const Bytes table = one_message(7, text);
    EventRecord record;
    record.message_id = 7;
    std::deque<EventRecord> out;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { decode_message(table, record, out, "", "", 0); }, event_error));
    // Each record copies the 60,000-character header. Records are emitted until the next would
    // pass max_decoded_characters, so the count left equals the cap divided by 60,000, which is 17
    // per the comment above.
    EXPECT_EQ(out.size(), max_decoded_characters / 60000);
}

// An event state without a disc, with the given tables as member 0 of its
// event, battle and item message files.
struct MessageState {
    EventState state{EventState::NoDisc{}};
    MessageState(const Bytes& event_table, const Bytes& battle_table, const Bytes& item_table) {
        state.event_messages = test_support::event_container({event_table});
        state.battle_messages = test_support::event_container({battle_table});
        state.item_messages = test_support::event_container({item_table});
        // The presentation words get distinct values 100 to 115, so the test can tell copied words
        // from zeroed ones.
        for (std::size_t i = 0; i < 16; ++i) state.presentation[i] = 100 + static_cast<std::int32_t>(i);
    }
};

TEST(Messages, QueueMessageInBothModes) {
    MessageState s(one_message(5, CodedText().text("field").substitute(0).end()),
                   one_message(5, CodedText().text("battle").end()), one_message(1, CodedText().end()));
    // In field mode the event table is used, the presentation is copied whole and the value 9 is
    // kept. Substitution 0 inserts the player name.
    queue_message(s.state, 5, 9, "Aren");
    ASSERT_EQ(s.state.queue.size(), 1u);
    const EventRecord& field_message = s.state.queue.back();
    EXPECT_EQ(field_message.pages, std::vector<std::string>{"fieldAren"});
    EXPECT_EQ(field_message.presentation, s.state.presentation);
    EXPECT_FALSE(field_message.is_battle);
    EXPECT_EQ(field_message.host_battle, nullptr);
    EXPECT_EQ(field_message.value, 9);

    // A script_battle of 898 switches the next call to battle mode. The battle table is used, the
    // leader's status is copied and host_battle points at the state's battle.
    s.state.script_battle = 898;
    s.state.battle.setup.leader.hp = 321;
    s.state.battle.setup.leader.id = 4;
    queue_message(s.state, 5, 0, "Aren");
    ASSERT_EQ(s.state.queue.size(), 2u);
    const EventRecord& battle_message = s.state.queue.back();
    EXPECT_EQ(battle_message.pages, std::vector<std::string>{"battle"});
    EXPECT_TRUE(battle_message.is_battle);
    EXPECT_EQ(battle_message.leader_status, s.state.battle.setup.leader);
    EXPECT_EQ(battle_message.host_battle, &s.state.battle);
    EXPECT_EQ(battle_message.battle_scene, nullptr);
    for (std::size_t word = 0; word < 16; ++word) {
        // In battle mode, presentation words 9 to 13 are zeroed and all other words are copied.
        const bool kept = word < 9 || word > 13;
        EXPECT_EQ(battle_message.presentation[word], kept ? s.state.presentation[word] : 0)
            << "word " << word;
    }
}

TEST(Messages, TakeEventMessage) {
    const MessageTableWriter table{.messages = {{20, CodedText().text("x").end()},
                                                {55, CodedText().text("sub").end()},
                                                {3, CodedText().text("a").record_end().text("b").end()}}};
    MessageState s(table.bytes(), one_message(1, CodedText().end()), one_message(1, CodedText().end()));
    s.state.queue.emplace_back();
    // The record is returned rather than queued, so the queue still holds only the record placed
    // there beforehand.
    const EventRecord record = take_event_message(s.state, 55, "Aren");
    EXPECT_EQ(record.pages, std::vector<std::string>{"sub"});
    EXPECT_EQ(s.state.queue.size(), 1u);
    // Message 20 decodes to one record like 55, yet it raises.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { take_event_message(s.state, 20, "Aren"); },
                                                         event_error));
    // Two records are one too many.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { take_event_message(s.state, 3, "Aren"); },
                                                         event_error));
    // With script_battle set, even message 55 raises.
    s.state.script_battle = 898;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { take_event_message(s.state, 55, "Aren"); },
                                                         event_error));
}

TEST(Messages, ItemReceipts) {
    const MessageTableWriter items{.messages = {{4721, CodedText()
                                                           .text("Got ")
                                                           .substitute(13)
                                                           .page()
                                                           .text("x")
                                                           .substitute(17)
                                                           .record_end()
                                                           .colour("CL=$FFFF00")
                                                           .text("More")
                                                           .end()},
                                                {4723, CodedText().text("a").record_end().text("b").end()},
                                                {4724, CodedText().text("T").header().end()}}};
    MessageState s(one_message(1, CodedText().end()), one_message(1, CodedText().end()), items.bytes());
    // Message 4721's two records merge into one: three pages in all, each with its own colour
    // bits. Substitution 13 inserts the item name "Blade" and 17 the count 3, and the coloured
    // "More" keeps its four set bits.
    const EventRecord merged = item_receipt_message(s.state, 4721, "Blade", 3);
    EXPECT_EQ(merged.pages, (std::vector<std::string>{"Got Blade", "x3", "More"}));
    EXPECT_EQ(merged.page_colours,
              (std::vector<std::vector<bool>>{bits("000000000"), bits("00"), bits("1111")}));
    // Only 4721 and 4722 merge; a receipt without a page is refused too.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { item_receipt_message(s.state, 4723, "B", 1); },
                                                         event_error));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { item_receipt_message(s.state, 4724, "B", 1); },
                                                         event_error));
}

TEST(Messages, LoadMessageReadsMemberZero) {
    const Bytes file = test_support::event_container({one_message(40, CodedText().substitute(14).end())});
    // The message comes from member 0 of the container. Substitution 14 inserts the fourth
    // argument, "Kel".
    const auto out = load_message(file, 40, "Aren", "Kel");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pages, std::vector<std::string>{"Kel"});
}

}  // namespace
