#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "story/check_rows.hpp"
#include "story/story_effects.hpp"
#include "support/expect_error.hpp"
#include "support/story_file_builder.hpp"

namespace {

// Rows parsed in constant expressions, as the step tables are.
constexpr CheckRow step_26_row = parse_row("e1+1981: 21 C0 2E C1 5B FF FF FF FF C0 00");
constexpr CheckRow step_24_row = parse_row("A e1+1143: 20 C0 2F C3 ?? C0 ??");
constexpr CheckRow cards_row = parse_row("e1+86: 1F C0 14 C0 C1 ?? 3C 16 21 C0 2E C0 E4");
constexpr CheckRow length_row = parse_row("len(e1) >= 512");
// "> 250" is stored as a minimum of 251, so both length forms are checked the same way.
constexpr CheckRow battle_length_row = parse_row("len(S e0) > 250");

std::vector<int> bytes_of(const CheckRow& row) {
    std::vector<int> out;
    // Uncompared bytes come out as -1, so one list shows both the bytes and the mask.
    for (std::size_t i = 0; i < row.size; ++i) out.push_back(row.compared[i] ? row.bytes[i] : -1);
    return out;
}

TEST(CheckRows, ParsedFieldByField) {
    EXPECT_EQ(step_26_row.file, 'A');
    EXPECT_EQ(step_26_row.entry, 1);
    EXPECT_EQ(step_26_row.offset, 1981u);
    EXPECT_EQ(bytes_of(step_26_row),
              (std::vector<int>{0x21, 0xC0, 0x2E, 0xC1, 0x5B, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0x00}));
    EXPECT_FALSE(step_26_row.is_length());

    EXPECT_EQ(step_24_row.file, 'A');
    EXPECT_EQ(step_24_row.offset, 1143u);
    EXPECT_EQ(bytes_of(step_24_row), (std::vector<int>{0x20, 0xC0, 0x2F, 0xC3, -1, 0xC0, -1}));

    EXPECT_EQ(cards_row.offset, 86u);
    EXPECT_EQ(bytes_of(cards_row),
              (std::vector<int>{0x1F, 0xC0, 0x14, 0xC0, 0xC1, -1, 0x3C, 0x16, 0x21, 0xC0, 0x2E, 0xC0, 0xE4}));

    EXPECT_TRUE(length_row.is_length());
    EXPECT_EQ(length_row.entry, 1);
    EXPECT_EQ(length_row.min_length, 512u);
    EXPECT_EQ(battle_length_row.file, 'S');
    EXPECT_EQ(battle_length_row.entry, 0);
    EXPECT_EQ(battle_length_row.min_length, 251u);
}

TEST(CheckRows, MalformedRowsAreRefusedAtRunTime) {
    // Refused: empty text, no bytes, odd hex digits, doubled or trailing spaces, a missing "+", a
    // file letter other than 'A' or 'S' or in lower case, 25 bytes, a zero or missing length, "="
    // in place of ">=", an offset of 1234567890, an entry that is not a number, and lower-case
    // hex.
    for (const char* text :
         {"", "e1+12:", "e1+12: 2", "e1+12: 2G", "e1+12:  29", "e1+12: 29 ", "e1 12: 29", "E e1+12: 29",
          "a e1+1: 29", "e1+12: 29 06 C0 11 29 16 C0 00 29 06 C0 11 29 16 C0 00 29 06 C0 11 29 16 C0 00 7F",
          "len(e1) >= ", "len(e1) >= 0", "len(e1) = 4", "len(e1) >= 12 ", "ex+1: 00", "e1+1234567890: 00",
          "e1+5: 29 06 c0"})
        EXPECT_TRUE(test_support::raises<std::invalid_argument>([&] { (void)parse_row(text); },
                                                                "Malformed story check row"))
            << '"' << text << '"';
}

TEST(CheckRows, CheckingComparesInOrder) {
    // Member 1 holds 29 06 C0 11 at 4; the rows compare it and a length.
    const std::vector<std::uint8_t> file = test_support::StoryFileBuilder::container(
        {{}, {0xEE, 0xEE, 0xEE, 0xEE, 0x29, 0x06, 0xC0, 0x11, 0xEE}});
    // Member 1 is 9 bytes long. So "len >= 10" fails, and 4 bytes read from offset 6 run past its
    // end. 07 does not match the 06 at offset 5, and there is no member 2. Each failing table gets
    // its own step name, shown if it does not raise.
    static constexpr auto table = checks({{'A', 1}}, {"len(e1) >= 9", "e1+4: 29 ?? C0 11"});
    EXPECT_NO_THROW(check_rows(table, {file}));
    static constexpr auto too_long = checks({{'A', 1}}, {"len(e1) >= 10"});
    static constexpr auto past_end = checks({{'A', 1}}, {"e1+6: C0 11 EE 00"});
    static constexpr auto wrong = checks({{'A', 1}}, {"e1+4: 29 07"});
    static constexpr auto missing_member = checks({{'A', 1}}, {"e2+0: 00"});
    for (const CheckTable& bad :
         {too_long.view("a"), past_end.view("b"), wrong.view("c"), missing_member.view("d")})
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { check_rows(bad, {file}); },
                                                             "Unsupported Khoros 01 event data"))
            << bad.step;
}

}  // namespace
