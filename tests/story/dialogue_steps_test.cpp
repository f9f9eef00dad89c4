/*
 * Tests the dialogue steps. Each step takes a dialogue file and an event record for one message,
 * and either writes the record's value and presentation words 1 and 11 or throws the event-data
 * error. Inputs are synthetic script members, built by placing encoded word, picture, long
 * picture, S19 and S101 calls at fixed byte offsets and packing them as entries 1 and 2 of a
 * dialogue file. check_case is the shared check: it runs a step on a fresh record and expects
 * either exactly three words with no other field touched, or the error with the record unchanged.
 * The list-scheme table probes each step's own rules. The triple-scheme fixtures tie each listed
 * row's speaker, word and picture offsets and code to derive_dialogue_row, listed_dialogue_rows
 * and the step. The last fixture runs the row-checking program on a temporary disc folder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "story/dialogue_steps.hpp"
#include "story/event_state.hpp"
#include "story_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/dialogue_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "world/event_record.hpp"

namespace {

using test_support::Bytes;
using test_support::dialogue_file;
using test_support::long_picture_call;
using test_support::picture_call;
using test_support::s101_call;
using test_support::s19_call;
using test_support::script_member;
using test_support::with_byte;
using test_support::word_call;

using story_test::event_error;

using Step = void (*)(DialogueFile, EventRecord&);

// What a step leaves in the record: its value, word 1 and word 11.
struct Words {
    // The record's value after the step. In the passing cases here it equals the code from the
    // speaker call, except for 890, which takes the picture's slot.
    std::int32_t value = 0;
    // Presentation word 1. The passing cases expect the picture call's argument, e.g. 104 for
    // message 295, or 0x2345 where a long picture is taken.
    std::int32_t w1 = 0;
    // Presentation word 11. The passing cases expect the word call's argument, a lone byte (710,
    // 726), or 0 where the step sets it to zero (395 to 399).
    std::int32_t w11 = 0;
    // The defaulted equality compares all three fields, so one EXPECT_EQ checks a whole outcome.
    bool operator==(const Words&) const = default;
};

// gtest picks up this PrintTo overload, so a failing comparison of Words prints the three numbers
// rather than raw object bytes.
void PrintTo(const Words& w, std::ostream* out) {
    *out << "(value " << w.value << ", w1 " << w.w1 << ", w11 " << w.w11 << ")";
}

// A fresh record of message m, as the dialogue runner hands it over, but with
// value -1 so that a record the step left alone shows.
EventRecord fresh_record(std::int32_t m) {
    // Every other field keeps its default, so check_case can compare the whole record against a
    // copy of this starting state.
    EventRecord record;
    record.message_id = m;
    // No passing case expects value -1 except untouched, so a step that returns without writing is
    // told apart from one that writes.
    record.value = -1;
    return record;
}

// What the step leaves in a fresh record when it does nothing.
constexpr Words untouched{-1, 0, 0};

// One row of a table-driven test: a named case feeding a step a whole dialogue file for message m.
struct StepCase {
    // Label put into SCOPED_TRACE, so any failure names the case it came from.
    std::string what;
    // The step under test, called as step(file, record).
    Step step;
    // The complete dialogue file, with both entries, handed to the step as a DialogueFile.
    Bytes file;
    // Message id written into the fresh record before the step runs.
    std::int32_t m;
    // nullopt means the step must throw the event-data error. untouched means it must return
    // normally without writing.
    std::optional<Words> expected;  // none: the event-data error, the record left as it was
};

// Runs one case with non-fatal checks only, so a loop over a table keeps going and reports every
// failing case, not just the first.
void check_case(const StepCase& c) {
    SCOPED_TRACE(c.what + ", message " + std::to_string(c.m));
    EventRecord record = fresh_record(c.m);
    // Snapshot taken before the step. It serves both the error branch and the check for stray
    // writes after a success.
    const EventRecord before = record;
    if (!c.expected) {
        // The step must throw std::runtime_error recognised by event_error. No exception, or
        // another kind, fails the case.
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { c.step(c.file, record); }, event_error));
        // A step that throws must leave no partial writes, so the record is compared whole against
        // the snapshot.
        EXPECT_TRUE(record == before) << "a failed step changed the record";
        return;
    }
    // An exception in the success branch is caught and reported with its message, so it does not
    // escape and end the caller's loop.
    try {
        c.step(c.file, record);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "raised \"" << e.what() << "\"";
        return;
    }
    // Only the three checked words are compared here. The lines below check everything else.
    EXPECT_EQ((Words{record.value, record.presentation[1], record.presentation[11]}), *c.expected);
    // Copy the result and put the three allowed fields back to their starting values; what remains
    // must equal the snapshot. For example, a step that also set presentation[2] fails here.
    EventRecord rest = record;
    rest.value = before.value;
    rest.presentation[1] = before.presentation[1];
    rest.presentation[11] = before.presentation[11];
    EXPECT_TRUE(rest == before) << "the step changed more than value, w1 and w11";
}

// ---------------------------------------------------------------------------
// The list scheme: one fixture per step, a few messages each.

// Changes map an offset to the bytes placed there instead (none: filler).
Bytes entry_295(const std::map<std::uint64_t, Bytes>& changes = {}) {
    std::vector<test_support::PlacedCall> placed{
        {3130, picture_call(1, 101)}, {3144, picture_call(2, 102)}, {3158, picture_call(3, 103)},
        {3171, word_call(0, 11)},     {3197, picture_call(1, 104)}, {3204, s19_call(295, 1)},
        {3212, word_call(2, 12)},     {3238, picture_call(2, 105)}, {3245, s19_call(296, 2)},
        {3267, s19_call(297, 3)},     {3282, s19_call(298, 4)},     {3321, word_call(1, 13)},
        {3354, s19_call(299, 3)},
    };
    // Only offsets that already hold a placed call can be changed. A key that matches no placement
    // has no effect.
    for (test_support::PlacedCall& p : placed)
        if (const auto change = changes.find(p.at); change != changes.end()) p.bytes = change->second;
    // The member is 4400 bytes. The case cut to 4399 bytes expects the error, so 4400 is a size
    // that still passes for 295.
    return script_member(placed, 4400);
}

// Entry 1 is empty and entry 2 holds the 295 member, so dialogue_step_295 must read the second
// entry.
Bytes file_295() {
    return dialogue_file({}, entry_295());
}

// Messages 395 to 399 sit in entry 1, 1175 bytes long. The S101 call for 396 has byte 5 set to
// 0xC9, and the 396 case expects the error because this step compares that byte whole.
Bytes file_395() {
    return dialogue_file(script_member({{708, picture_call(2, 201)},
                                        {738, picture_call(1, 202)},
                                        {768, picture_call(3, 203)},
                                        {812, picture_call(2, 204)},
                                        {819, s101_call(2, 395)},
                                        {860, with_byte(s101_call(3, 396), 5, 0xC9)},
                                        {868, s101_call(1, 397)},
                                        {876, picture_call(4, 205)},
                                        {883, s101_call(5, 398)},
                                        {891, s101_call(4, 399)}},
                                       1175),
                         {});
}

// Entry 2 for 446 to 449. 446's S101 call has byte 5 set to 0xC7 and still matches, and it takes
// the long picture at 5213, giving w1 0x2345. Its speaker call sits at 5276, so D + 7 is 5283, and
// the cut to 5282 bytes expects the error.
Bytes entry2_446() {
    return script_member({{5190, picture_call(3, 301)},
                          {5213, long_picture_call(1, 0x2345)},
                          {5236, picture_call(2, 302)},
                          {5243, word_call(1, 31)},
                          {5276, with_byte(s101_call(1, 446), 5, 0xC7)},
                          {5291, word_call(3, 32)},
                          {5310, s101_call(2, 447)},
                          {5351, s101_call(4, 448)},
                          {5366, s101_call(3, 449)}},
                         5427);
}

// Entry 1 for the S19 messages of the same step (490, 491 and 512), 1368 bytes long. Cutting it to
// 1140 bytes turns 490 into the error case.
Bytes entry1_446() {
    return script_member({{863, picture_call(43, 401)},
                          {894, word_call(1, 41)},
                          {964, word_call(0, 42)},
                          {1058, s19_call(490, 43)},
                          {1073, picture_call(2, 402)},
                          {1080, s19_call(491, 2)},
                          {1135, word_call(0, 51)},
                          {1294, picture_call(1, 501)},
                          {1330, s19_call(512, 1)}},
                         1368);
}

// Entry 1 holds 552 and 553; entry 2 holds 545 to 547 and 561. The slot-1 picture at 359 carries
// 0, so 545 ends with w1 0. 547's speaker call has code 3 but no slot-3 picture is placed, and
// that case expects the error.
Bytes file_545() {
    return dialogue_file(script_member({{87, word_call(9, 63)},
                                        {146, picture_call(5, 602)},
                                        {153, s19_call(552, 5)},
                                        {238, word_call(2, 64)},
                                        {389, s19_call(553, 1)},
                                        {404, picture_call(1, 603)}}),
                         script_member({{343, word_call(0, 61)},
                                        {359, picture_call(1, 0)},
                                        {382, word_call(5, 62)},
                                        {398, picture_call(2, 601)},
                                        {437, s19_call(545, 1)},
                                        {461, s19_call(546, 2)},
                                        {476, s19_call(547, 3)},
                                        {1043, word_call(0, 65)},
                                        {1109, s19_call(561, 1)}}));
}

// Both entries have fixed sizes: 599 to 601 in entry 2 (413 bytes) and 607 in entry 1 (1257
// bytes). Entry 2 cut to 412 bytes turns 599 into an error.
Bytes file_599() {
    return dialogue_file(script_member({{201, word_call(2, 73)},
                                        {219, word_call(1, 74)},
                                        {267, picture_call(4, 705)},
                                        {325, s19_call(607, 4)}},
                                       1257),
                         script_member({{219, word_call(1, 71)},
                                        {237, word_call(0, 72)},
                                        {289, picture_call(4, 701)},
                                        {296, picture_call(3, 702)},
                                        {321, s19_call(599, 4)},
                                        {361, s19_call(600, 2)},
                                        {390, picture_call(3, 704)},
                                        {397, s19_call(601, 3)}},
                                       413));
}

// Offsets follow the case names. For 634 (v = 2), 1424 + 18 * 2 = 1460 holds the word call; for
// 635 (v = 3), 1478 holds none. For 639 in entry 1 (v = 1), 1214 + 39 = 1253 holds one. 636's call
// has byte 5 set to 0xC1.
Bytes file_634() {
    return dialogue_file(
        script_member({{1253, word_call(3, 83)}, {1269, picture_call(1, 803)}, {1477, s19_call(639, 1)}},
                      1881),
        script_member({{1460, word_call(9, 81)},
                       {1526, picture_call(2, 801)},
                       {1565, s19_call(634, 2)},
                       {1597, s19_call(635, 3)},
                       {1615, with_byte(s19_call(636, 2), 5, 0xC1)},
                       {1637, s19_call(637, 5)},
                       {5606, word_call(0, 82)},
                       {5622, picture_call(1, 802)},
                       {5702, s19_call(657, 1)}}));
}

// Entry 1 for 710 and for 726 to 756. The lone bytes 0x44 at 252 and 0x33 at 2076 are what 726 and
// 710 take as w11; 2076 is 2037 + 39 * 1 for 710's code 1.
Bytes entry1_710() {
    return script_member({{63, picture_call(1, 902)},
                          {160, s101_call(1, 726)},
                          {194, s101_call(2, 727)},
                          {252, {0x44}},
                          {300, word_call(0, 5)},
                          {309, picture_call(1, 906)},
                          {316, s101_call(1, 755)},
                          {323, s101_call(1, 756)},
                          {2076, {0x33}},
                          {2086, picture_call(1, 901)},
                          {2283, s19_call(710, 1)}},
                         2563);
}

// Entry 2 for 827 and 828. The word call at 6018 has selector 1 by default, so 827 with code 2
// meets selector + 1 = 2. Passing 2 gives 3, and that case expects the error.
Bytes entry2_710(std::uint8_t selector_6018 = 1) {
    return script_member({{5995, picture_call(2, 903)},
                          {6018, word_call(selector_6018, 0x55)},
                          {6178, s19_call(827, 2)},
                          {6200, s19_call(828, 3)}},
                         6403);
}

// resize truncates, or pads with zero bytes when size is larger. Every cut in this file shortens
// its input.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Copies member 1 or 2 out of a built dialogue file, so a case can cut or edit one entry and
// repack the file.
Bytes mrg_bytes(const Bytes& file, std::uint32_t index) {
    const auto member = mrg_entry(file, index);
    return Bytes(member.begin(), member.end());
}

// Each shared file is built once and copied into its cases. A case that alters its input builds
// its own file inline.
std::vector<StepCase> list_scheme_cases() {
    const Bytes f295 = file_295();
    const Bytes f395 = file_395();
    const Bytes f446 = dialogue_file(entry1_446(), entry2_446());
    const Bytes f545 = file_545();
    const Bytes f599 = file_599();
    const Bytes f634 = file_634();
    const Bytes f710 = dialogue_file(entry1_710(), entry2_710());
    return {
        {"code 1 takes selector 0 and the later picture of slot 1", dialogue_step_295, f295, 295,
         Words{1, 104, 11}},
        {"code 2 takes selector 2", dialogue_step_295, f295, 296, Words{2, 105, 12}},
        {"no word call of selector 1 below D keeps w11", dialogue_step_295, f295, 297, Words{3, 103, 0}},
        {"code 3 takes selector 1", dialogue_step_295, f295, 299, Words{3, 103, 13}},
        {"code 4", dialogue_step_295, f295, 298, std::nullopt},
        {"no speaker call listed", dialogue_step_295, f295, 304, std::nullopt},
        {"outside the step", dialogue_step_295, f295, 294, std::nullopt},
        {"outside the step", dialogue_step_295, f295, 321, std::nullopt},
        {"a non-call at a listed picture offset below D, of another slot", dialogue_step_295,
         dialogue_file({}, entry_295({{3144, {}}})), 295, std::nullopt},
        {"a word call at a listed picture offset below D", dialogue_step_295,
         dialogue_file({}, entry_295({{3144, word_call(2, 1)}})), 295, std::nullopt},
        {"a non-call at a listed word offset below D", dialogue_step_295,
         dialogue_file({}, entry_295({{3171, {}}})), 295, std::nullopt},
        {"a long picture below D", dialogue_step_295,
         dialogue_file({}, entry_295({{3130, long_picture_call(1, 101)}})), 295, std::nullopt},
        {"no C0 before the code", dialogue_step_295,
         dialogue_file({}, entry_295({{3204, with_byte(s19_call(295, 1), 5, 0xC1)}})), 295, std::nullopt},
        {"an entry of 4399 bytes", dialogue_step_295, dialogue_file({}, cut(entry_295(), 4399)), 295,
         std::nullopt},

        {"the last picture of slot 2; w11 := 0", dialogue_step_395, f395, 395, Words{2, 204, 0}},
        {"hi is compared whole", dialogue_step_395, f395, 396, std::nullopt},
        {"code 1", dialogue_step_395, f395, 397, Words{1, 202, 0}},
        {"code 5 is no fault, but its picture is missing", dialogue_step_395, f395, 398, std::nullopt},
        {"code 4, outside 1 to 3, is taken", dialogue_step_395, f395, 399, Words{4, 205, 0}},
        {"an entry of 1174 bytes", dialogue_step_395, dialogue_file(cut(mrg_bytes(f395, 1), 1174), {}), 395,
         std::nullopt},

        {"S101 whose hi is not compared; the long picture", dialogue_step_446, f446, 446,
         Words{1, 0x2345, 31}},
        {"code 2 takes selector 3", dialogue_step_446, f446, 447, Words{2, 302, 32}},
        {"code 4", dialogue_step_446, f446, 448, std::nullopt},
        {"w11 must end non-zero", dialogue_step_446, f446, 449, std::nullopt},
        {"code 43 takes selector 1", dialogue_step_446, f446, 490, Words{43, 401, 41}},
        {"code 2 takes selector 0", dialogue_step_446, f446, 491, Words{2, 402, 42}},
        {"S19 with hi C2", dialogue_step_446, f446, 512, Words{1, 501, 51}},
        {"no speaker call listed", dialogue_step_446, f446, 483, std::nullopt},
        {"a listed word offset from D on beyond the entry", dialogue_step_446,
         dialogue_file(cut(entry1_446(), 1140), entry2_446()), 490, std::nullopt},
        {"outside the step", dialogue_step_446, f446, 516, std::nullopt},
        {"an entry shorter than D + 7", dialogue_step_446,
         dialogue_file(entry1_446(), cut(entry2_446(), 5282)), 446, std::nullopt},

        {"w1 may end 0", dialogue_step_545, f545, 545, Words{1, 0, 61}},
        {"code 2 has its own word and picture", dialogue_step_545, f545, 546, Words{2, 601, 62}},
        {"the picture's slot is not the code", dialogue_step_545, f545, 547, std::nullopt},
        {"entry 1", dialogue_step_545, f545, 552, Words{5, 602, 63}},
        {"a picture after D", dialogue_step_545, f545, 553, Words{1, 603, 64}},
        {"a listed picture offset beyond the entry", dialogue_step_545, f545, 561, std::nullopt},
        {"a picture in the long form, which the step does not allow", dialogue_step_545,
         dialogue_file({}, script_member({{343, word_call(0, 61)},
                                          {359, long_picture_call(1, 0x1F05)},
                                          {437, s19_call(545, 1)}})),
         545, std::nullopt},

        {"code 4 up to 602 takes selector 1", dialogue_step_599, f599, 599, Words{4, 701, 71}},
        {"code 2", dialogue_step_599, f599, 600, std::nullopt},
        {"code 3 takes selector 1", dialogue_step_599, f599, 601, Words{3, 704, 71}},
        {"code 4 from 607 takes selector 2", dialogue_step_599, f599, 607, Words{4, 705, 73}},
        {"no speaker call listed", dialogue_step_599, f599, 603, std::nullopt},
        {"a listed picture offset from D on beyond the entry", dialogue_step_599,
         dialogue_file(mrg_bytes(f599, 1), cut(mrg_bytes(f599, 2), 412)), 599, std::nullopt},

        {"the word call at 1424 + 18v", dialogue_step_634, f634, 634, Words{2, 801, 81}},
        {"no word call at 1424 + 18v", dialogue_step_634, f634, 635, std::nullopt},
        {"no C0 before the code", dialogue_step_634, f634, 636, std::nullopt},
        {"code 5", dialogue_step_634, f634, 637, std::nullopt},
        {"entry 1, the word call at 1214 + 39v", dialogue_step_634, f634, 639, Words{1, 803, 83}},
        {"the word call at 5606 for code 1", dialogue_step_634, f634, 657, Words{1, 802, 82}},

        {"w11 from the byte at 2037 + 39v", dialogue_step_710, f710, 710, Words{1, 901, 0x33}},
        {"w11 from the byte at 252", dialogue_step_710, f710, 726, Words{1, 902, 0x44}},
        {"code 2 in 726 to 733", dialogue_step_710, f710, 727, std::nullopt},
        {"word 11's byte beyond the entry", dialogue_step_710,
         dialogue_file(cut(entry1_710(), 200), entry2_710()), 726, std::nullopt},
        {"selector + 1 = v", dialogue_step_710, f710, 827, Words{2, 903, 0x55}},
        {"no word call at 5979", dialogue_step_710, f710, 828, std::nullopt},
        {"selector + 1 is not v", dialogue_step_710, dialogue_file(entry1_710(), entry2_710(2)), 827,
         std::nullopt},
        {"a derived row beside 755", dialogue_step_710, f710, 756, Words{1, 906, 5}},
        {"755, though its calls stand", dialogue_step_710, f710, 755, std::nullopt},
        {"outside the step", dialogue_step_710, f710, 709, std::nullopt},
        {"outside the step", dialogue_step_710, f710, 725, std::nullopt},
        {"outside the step", dialogue_step_710, f710, 779, std::nullopt},
        {"outside the step", dialogue_step_710, f710, 794, std::nullopt},
        {"outside the step", dialogue_step_710, f710, 826, std::nullopt},
        {"outside the step", dialogue_step_710, f710, 832, std::nullopt},
    };
}

// All list-scheme cases run inside one test; check_case's scoped trace tells them apart in the
// output.
TEST(DialogueSteps, ListScheme) {
    for (const StepCase& c : list_scheme_cases()) check_case(c);
}

// ---------------------------------------------------------------------------
// The triple scheme: the listed rows at their offsets, each found again by the
// derivation. Where the rows imply decoys (a call that one row passes over and
// another takes), the codes and selectors differ accordingly.

struct ListedCase {
    // Message id of the listed row.
    std::int32_t m;
    // Expected derive_dialogue_row result: speaker call offset d, word call offset g, picture
    // offset h and code. The tool's output line prints the fields in that order.
    DialogueRow row;
    // What the step must write for m when it uses this row.
    Words words;
};

struct GroupFixture {
    // Passed to dialogue_entry, derive_dialogue_row and listed_dialogue_rows for every row of the
    // fixture.
    DialogueGroup group;
    Step step;
    Bytes file;
    // Every row must be derived from the file and must also appear in the group's own listed
    // table.
    std::vector<ListedCase> rows;
};

// Five rows, all in entry 2. 734 takes the long picture at 201, so its w1 is 0x1F01. 735 uses the
// picture at 357, which lies before its word call at 548.
GroupFixture fixture_710() {
    // Entry 2 only. 780 (code 1, selector 5) and 781 (code 2, selector 6)
    // pass over each other's calls.
    return {DialogueGroup::step_710,
            dialogue_step_710,
            dialogue_file({}, script_member({{182, word_call(5, 11)},
                                             {201, long_picture_call(1, 0x1F01)},
                                             {215, s101_call(1, 734)},
                                             {357, picture_call(1, 702)},
                                             {548, word_call(5, 12)},
                                             {574, s101_call(1, 735)},
                                             {610, word_call(5, 13)},
                                             {628, picture_call(1, 703)},
                                             {642, s101_call(1, 736)},
                                             {2084, word_call(6, 14)},
                                             {2100, picture_call(2, 704)},
                                             {2116, word_call(5, 15)},
                                             {2132, picture_call(1, 705)},
                                             {2251, s101_call(1, 780)},
                                             {2283, s101_call(2, 781)}})),
            {{734, {215, 182, 201, 1}, {1, 0x1F01, 11}},
             {735, {574, 548, 357, 1}, {1, 702, 12}},
             {736, {642, 610, 628, 1}, {1, 703, 13}},
             {780, {2251, 2116, 2132, 1}, {1, 705, 15}},
             {781, {2283, 2084, 2100, 2}, {2, 704, 14}}}};
}

// Eleven rows across both entries, all run through dialogue_step_832. g and h may come in either
// order: 896 has h 450 before g 475, while 901 has h 896 after g 796.
GroupFixture fixture_832() {
    // Entry 2 (long pictures allowed): 834's picture at 2025 has slot 2,
    // which the pictures at 2112 and 2153 lack. Entry 1: 877 and 878, and
    // 896 to 901, with codes 1, 2, 3 and selectors 7, 8, 9.
    return {DialogueGroup::step_832,
            dialogue_step_832,
            dialogue_file(
                script_member(
                    {{450, picture_call(1, 896)},  {457, word_call(8, 97)},      {466, word_call(9, 98)},
                     {475, word_call(7, 96)},      {516, s19_call(896, 1)},      {531, picture_call(2, 897)},
                     {538, s19_call(897, 2)},      {553, picture_call(3, 898)},  {560, s19_call(898, 3)},
                     {782, picture_call(2, 900)},  {789, picture_call(1, 899)},  {796, word_call(9, 101)},
                     {805, word_call(8, 100)},     {814, word_call(7, 99)},      {859, s19_call(899, 1)},
                     {881, s19_call(900, 2)},      {896, picture_call(3, 901)},  {903, s19_call(901, 3)},
                     {1013, picture_call(1, 877)}, {1020, picture_call(2, 878)}, {1104, word_call(7, 77)},
                     {1137, s19_call(877, 1)},     {1152, word_call(8, 78)},     {1185, s19_call(878, 2)}}),
                script_member({{2025, long_picture_call(2, 0x1F34)},
                               {2086, word_call(7, 32)},
                               {2112, picture_call(1, 832)},
                               {2119, s19_call(832, 1)},
                               {2127, word_call(7, 33)},
                               {2153, picture_call(1, 833)},
                               {2160, s19_call(833, 1)},
                               {2175, word_call(8, 34)},
                               {2201, s19_call(834, 2)}})),
            {{832, {2119, 2086, 2112, 1}, {1, 832, 32}},
             {833, {2160, 2127, 2153, 1}, {1, 833, 33}},
             {834, {2201, 2175, 2025, 2}, {2, 0x1F34, 34}},
             {877, {1137, 1104, 1013, 1}, {1, 877, 77}},
             {878, {1185, 1152, 1020, 2}, {2, 878, 78}},
             {896, {516, 475, 450, 1}, {1, 896, 96}},
             {897, {538, 457, 531, 2}, {2, 897, 97}},
             {898, {560, 466, 553, 3}, {3, 898, 98}},
             {899, {859, 814, 789, 1}, {1, 899, 99}},
             {900, {881, 805, 782, 2}, {2, 900, 100}},
             {901, {903, 796, 896, 3}, {3, 901, 101}}}};
}

// Four rows, two of which reuse others' calls: 904 takes 902's word call at 336, and 905 takes
// both of 903's calls. Their expected words therefore repeat.
GroupFixture fixture_902() {
    // 902 to 905 overlap 896 to 901 (905's speaker call covers 896's
    // picture), so they stand in another companion file.
    return {DialogueGroup::step_832,
            dialogue_step_832,
            dialogue_file(script_member({{313, picture_call(2, 903)},
                                         {320, picture_call(1, 902)},
                                         {327, word_call(8, 103)},
                                         {336, word_call(7, 102)},
                                         {382, s19_call(902, 1)},
                                         {397, s19_call(903, 2)},
                                         {419, picture_call(1, 904)},
                                         {426, s19_call(904, 1)},
                                         {448, s19_call(905, 2)}}),
                          {}),
            {{902, {382, 336, 320, 1}, {1, 902, 102}},
             {903, {397, 327, 313, 2}, {2, 903, 103}},
             {904, {426, 336, 419, 1}, {1, 904, 102}},
             {905, {448, 327, 313, 2}, {2, 903, 103}}}};
}

// A single row in entry 1. ListedRowsAreUsedAsListed builds the same three calls, altering one at
// a time.
GroupFixture fixture_1002() {
    return {DialogueGroup::step_1002,
            dialogue_step_1002,
            dialogue_file(
                script_member(
                    {{2805, word_call(1, 20)}, {2821, picture_call(2, 1002)}, {2962, s19_call(1002, 2)}}),
                {}),
            {{1002, {2962, 2805, 2821, 2}, {2, 1002, 20}}}};
}

// 1218 reuses 1217's word call and picture (g 81, h 97), so both expect {1, 1217, 17}.
GroupFixture fixture_1217() {
    // 1219 (code 2, selector 5) passes over 1217's calls and 1218 over 1219's.
    return {DialogueGroup::step_1217,
            dialogue_step_1217,
            dialogue_file(script_member({{81, word_call(4, 17)},
                                         {97, picture_call(1, 1217)},
                                         {113, word_call(5, 19)},
                                         {129, picture_call(2, 1219)},
                                         {267, s101_call(1, 1217)},
                                         {282, s101_call(1, 1218)},
                                         {307, s101_call(2, 1219)}}),
                          {}),
            {{1217, {267, 81, 97, 1}, {1, 1217, 17}},
             {1218, {282, 81, 97, 1}, {1, 1217, 17}},
             {1219, {307, 113, 129, 2}, {2, 1219, 19}}}};
}

// Entry 1 holds 1533 and entry 2 the rest. 1525 and 1527 share the picture at 432 and the word
// call at 493, and 1526 shares 1524's word call at 484.
GroupFixture fixture_1522() {
    // Codes 4, 1, 2, 3 with selectors 10, 11, 12, 13: the word calls at 484
    // and 493 differ in selector.
    return {DialogueGroup::step_1522,
            dialogue_step_1522,
            dialogue_file(
                script_member(
                    {{197, word_call(11, 33)}, {281, picture_call(1, 1533)}, {288, s101_call(1, 1533)}}),
                script_member({{211, word_call(10, 22)},
                               {243, word_call(11, 23)},
                               {393, picture_call(4, 1522)},
                               {407, s101_call(4, 1522)},
                               {432, picture_call(1, 1523)},
                               {446, s101_call(1, 1523)},
                               {484, word_call(12, 24)},
                               {493, word_call(11, 25)},
                               {511, picture_call(2, 1524)},
                               {525, s101_call(2, 1524)},
                               {547, s101_call(1, 1525)},
                               {555, picture_call(2, 1526)},
                               {569, s101_call(2, 1526)},
                               {591, s101_call(1, 1527)},
                               {862, word_call(13, 73)},
                               {878, picture_call(3, 1573)},
                               {1058, s101_call(3, 1573)}})),
            {{1522, {407, 211, 393, 4}, {4, 1522, 22}},
             {1523, {446, 243, 432, 1}, {1, 1523, 23}},
             {1524, {525, 484, 511, 2}, {2, 1524, 24}},
             {1525, {547, 493, 432, 1}, {1, 1523, 25}},
             {1526, {569, 484, 555, 2}, {2, 1526, 24}},
             {1527, {591, 493, 432, 1}, {1, 1523, 25}},
             {1533, {288, 197, 281, 1}, {1, 1533, 33}},
             {1573, {1058, 862, 878, 3}, {3, 1573, 73}}}};
}

// For each fixture row, the derivation must find the listed offsets, the step must write the
// listed words, and the row must appear in the group's table.
TEST(DialogueSteps, DerivationFindsEveryListedRow) {
    std::size_t listed = 0;
    for (const GroupFixture& fixture :
         {fixture_710(), fixture_832(), fixture_902(), fixture_1002(), fixture_1217(), fixture_1522()}) {
        // SCOPED_TRACE names the message, so a failure inside derivation or check_case points at
        // its row.
        for (const ListedCase& c : fixture.rows) {
            SCOPED_TRACE("message " + std::to_string(c.m));
            // dialogue_entry picks which member holds m for the group, and mrg_entry extracts it,
            // so the derivation sees one entry rather than the whole file.
            const auto entry = mrg_entry(fixture.file, dialogue_entry(fixture.group, c.m));
            // Comparing whole rows also checks the code and that g and h are present.
            EXPECT_EQ(derive_dialogue_row(entry, c.m, fixture.group), c.row);
            // Running the step as well ties the derived offsets to what the step actually writes.
            check_case({"listed row", fixture.step, fixture.file, c.m, c.words});
            ++listed;
        }
        // Each listed row is in the group's own table.
        for (const ListedCase& c : fixture.rows) {
            // A row matches on m, d, g and h; the code is not compared here.
            bool found = false;
            for (const ListedDialogueRow& row : listed_dialogue_rows(fixture.group))
                found = found || (row.m == c.m && row.row.d == c.row.d && row.row.g == c.row.g &&
                                  row.row.h == c.row.h);
            // Streaming c.m names the row that is missing from the table.
            EXPECT_TRUE(found) << c.m;
        }
    }
    // 5 + 11 + 4 + 1 + 3 + 8 = 32 rows, so a fixture that silently loses a row is caught.
    EXPECT_EQ(listed, 32u);
}

TEST(DialogueSteps, ListedRowsAreUsedAsListed) {
    // The 1002 cases keep its offsets but change the picture slot to 3, or move the speaker call
    // from 2962 to 2970; both expect the error. The 1522, 734 and 780 cases vary byte 5 of the
    // speaker call, and 734's 0xE2 still matches.
    const std::vector<StepCase> cases{
        {"the picture at H has another slot", dialogue_step_1002,
         dialogue_file(
             script_member(
                 {{2805, word_call(1, 20)}, {2821, picture_call(3, 1002)}, {2962, s19_call(1002, 2)}}),
             {}),
         1002, std::nullopt},
        {"the speaker call stands elsewhere", dialogue_step_1002,
         dialogue_file(
             script_member(
                 {{2805, word_call(1, 20)}, {2821, picture_call(2, 1002)}, {2970, s19_call(1002, 2)}}),
             {}),
         1002, std::nullopt},
        {"1522's hi is not compared", dialogue_step_1522,
         dialogue_file({}, script_member({{211, word_call(10, 22)},
                                          {393, picture_call(4, 1522)},
                                          {407, with_byte(s101_call(4, 1522), 5, 0xC1)}})),
         1522, Words{4, 1522, 22}},
        {"734's message id is compared as 13 bits", dialogue_step_710,
         dialogue_file({}, script_member({{182, word_call(5, 11)},
                                          {201, picture_call(1, 0x100)},
                                          {215, with_byte(s101_call(1, 734), 5, 0xE2)}})),
         734, Words{1, 0x100, 11}},
        {"780's hi is compared whole", dialogue_step_710,
         dialogue_file({}, script_member({{2116, word_call(5, 15)},
                                          {2132, picture_call(1, 705)},
                                          {2251, with_byte(s101_call(1, 780), 5, 0xE3)}})),
         780, std::nullopt},
        // The long picture form where the row's range allows it, and where it
        // does not: there the call at H is no picture call of the step's form.
        {"834's picture in the long form, which 832 to 875 allow", dialogue_step_832,
         dialogue_file({}, script_member({{2025, long_picture_call(2, 0x1F34)},
                                          {2175, word_call(8, 34)},
                                          {2201, s19_call(834, 2)}})),
         834, Words{2, 0x1F34, 34}},
        {"877's picture in the long form, which 876 to 895 do not allow", dialogue_step_832,
         dialogue_file(
             script_member(
                 {{1013, long_picture_call(1, 0x1F01)}, {1104, word_call(7, 77)}, {1137, s19_call(877, 1)}}),
             {}),
         877, std::nullopt},
        {"1002's picture in the long form, which 1002's step does not allow", dialogue_step_1002,
         dialogue_file(
             script_member(
                 {{2805, word_call(1, 20)}, {2821, long_picture_call(2, 0x1F02)}, {2962, s19_call(1002, 2)}}),
             {}),
         1002, std::nullopt},
    };
    for (const StepCase& c : cases) check_case(c);
}

// ---------------------------------------------------------------------------
// Further derivation cases: mostly message 1540 (S101, entry 1, no long
// pictures, no listed row of code 2, so s(2) = 1).

struct DerivationCase {
    // Label for the scoped trace, passed on to check_case.
    std::string what;
    Step step;
    std::int32_t m;
    // Bytes of entry 1, or {} when the message's entry is the other one.
    Bytes entry1;
    // Bytes of entry 2, or {} when unused.
    Bytes entry2;
    std::optional<Words> expected;
};

// The first bytes of a call; the next placement supplies the byte after them.
Bytes head(Bytes call, std::size_t size) {
    // Dropping the call's tail makes the next placement's first byte complete it. For example,
    // head(word_call(1, 0x20), 6) at 16 with the speaker call at 22 takes byte 22 as its seventh
    // byte, so the word call runs across D.
    call.resize(size);
    return call;
}

// Each case places a word call at 0, a picture at 9 and the speaker call at 16 or later, then
// varies one thing. In the passing cases the expected {2, 40, 5} is the speaker's code, p's
// picture and w's word.
TEST(DialogueSteps, DerivationCases) {
    // Shared pieces. w's selector 1 is s(2) from the section comment, and p's slot 2 equals the
    // speaker's code 2.
    const Bytes speaker = s101_call(2, 1540);
    const Bytes w = word_call(1, 5);
    const Bytes p = picture_call(2, 40);
    const std::vector<DerivationCase> cases{
        {"the plain case",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {9, p}, {16, speaker}}),
         {},
         Words{2, 40, 5}},
        {"the first of two speaker calls wins",
         dialogue_step_1522,
         1540,
         script_member({{0, w},
                        {9, p},
                        {16, speaker},
                        {23, word_call(1, 6)},
                        {32, picture_call(2, 41)},
                        {39, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a word call of another selector and a picture of another slot nearer D",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {9, p}, {16, word_call(3, 6)}, {25, picture_call(1, 41)}, {32, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a long picture where the group forbids it",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {9, p}, {16, long_picture_call(2, 41)}, {25, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a long picture in entry 1 of 832, which forbids it",
         dialogue_step_832,
         880,
         script_member({{0, w}, {9, p}, {16, long_picture_call(2, 41)}, {25, s19_call(880, 2)}}),
         {},
         Words{2, 40, 5}},
        {"a long picture in entry 1 of 710, which allows it",
         dialogue_step_710,
         756,
         script_member({{0, w}, {9, long_picture_call(2, 0x1234)}, {18, s101_call(2, 756)}}),
         {},
         Words{2, 0x1234, 5}},
        // The speaker call's first byte, 0x20, completes the call before it.
        {"a word call that overlaps D",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {9, p}, {16, head(word_call(1, 0x20), 6)}, {22, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a picture call that overlaps D",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {9, p}, {16, head(picture_call(2, 0x120), 6)}, {22, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a long picture that overlaps D where the group allows long pictures",
         dialogue_step_832,
         840,
         {},
         script_member({{0, w}, {9, p}, {16, head(long_picture_call(2, 0x120), 8)}, {24, s19_call(840, 2)}}),
         Words{2, 40, 5}},
        {"a call with 1517's lo under another hi is not 1517's, though the step compares lo only",
         dialogue_step_1002,
         1517,
         {},
         script_member({{0, w},
                        {9, p},
                        {16, with_byte(s101_call(2, 1517), 5, 0xC1)},
                        {23, word_call(1, 6)},
                        {32, picture_call(2, 41)},
                        {39, s101_call(2, 1517)}}),
         Words{2, 41, 6}},
        {"no speaker call of the message",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {9, p}, {16, with_byte(speaker, 5, 0xC1)}}),
         {},
         std::nullopt},
        {"no word call of s(v), and no picture",
         dialogue_step_1522,
         1540,
         script_member({{0, word_call(3, 5)}, {16, speaker}}),
         {},
         std::nullopt},
        {"a picture of slot v without a word call of s(v)",
         dialogue_step_1522,
         1540,
         script_member({{0, word_call(3, 5)}, {9, p}, {16, speaker}}),
         {},
         std::nullopt},
        {"a picture without a word call where 832 finds its rows",
         dialogue_step_832,
         880,
         script_member({{9, p}, {16, s19_call(880, 2)}}),
         {},
         std::nullopt},
        {"a word call without a picture",
         dialogue_step_1522,
         1540,
         script_member({{0, w}, {16, speaker}}),
         {},
         std::nullopt},
        {"855 stops at its speaker call",
         dialogue_step_832,
         855,
         {},
         script_member({{0, w}, {9, p}, {16, s19_call(855, 2)}}),
         untouched},
        {"876 stops at its speaker call",
         dialogue_step_832,
         876,
         script_member({{0, w}, {9, p}, {16, s19_call(876, 2)}}),
         {},
         untouched},
        {"855 without its speaker call",
         dialogue_step_832,
         855,
         {},
         script_member({{0, w}, {9, p}}),
         std::nullopt},
        {"890 takes a picture of any slot, and its slot as the value",
         dialogue_step_832,
         890,
         script_member({{0, w}, {9, picture_call(3, 40)}, {16, s19_call(890, 2)}}),
         {},
         Words{3, 40, 5}},
        {"the listed row of 1533 (code 2, selector 9) calibrates s(2)",
         dialogue_step_1522,
         1540,
         script_member({{197, word_call(9, 33)},
                        {281, picture_call(2, 1533)},
                        {288, s101_call(2, 1533)},
                        {295, w},
                        {304, word_call(9, 7)},
                        {313, p},
                        {320, speaker}}),
         {},
         Words{2, 40, 7}},
        {"a listed row whose speaker call does not stand calibrates nothing",
         dialogue_step_1522,
         1540,
         script_member({{197, word_call(9, 33)},
                        {281, picture_call(2, 1533)},
                        {295, w},
                        {304, word_call(9, 7)},
                        {313, p},
                        {320, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a listed row without a word call at its G calibrates nothing",
         dialogue_step_1522,
         1540,
         script_member({{281, picture_call(2, 1533)},
                        {288, s101_call(2, 1533)},
                        {295, w},
                        {304, word_call(9, 7)},
                        {313, p},
                        {320, speaker}}),
         {},
         Words{2, 40, 5}},
        {"a derived 710 row with picture 0",
         dialogue_step_710,
         760,
         script_member({{0, w}, {9, picture_call(2, 0)}, {16, s101_call(2, 760)}}),
         {},
         std::nullopt},
        {"a derived 1002 row whose calibrated selector + 1 is not v",
         dialogue_step_1002,
         1003,
         script_member({{2805, word_call(4, 20)},
                        {2821, picture_call(2, 1002)},
                        {2962, s19_call(1002, 2)},
                        {2970, word_call(4, 21)},
                        {2979, picture_call(2, 1003)},
                        {2986, s19_call(1003, 2)}}),
         {},
         std::nullopt},
    };
    // Each case's two entries are packed into a file here; these cases test the step's results,
    // while DerivationFindsEveryListedRow compares derived rows.
    for (const DerivationCase& c : cases)
        check_case({c.what, c.step, dialogue_file(c.entry1, c.entry2), c.m, c.expected});
}

TEST(DialogueSteps, DerivedRowsOfMessagesWithRulesOfTheirOwn) {
    // 876 derives a row with speaker offset 16 but no word or picture offset. This matches the
    // derivation case where 876 leaves the record untouched.
    const Bytes entry1 =
        script_member({{0, word_call(1, 5)}, {9, picture_call(3, 40)}, {16, s19_call(876, 2)}});
    EXPECT_EQ(derive_dialogue_row(entry1, 876, DialogueGroup::step_832),
              (DialogueRow{16, std::nullopt, std::nullopt, 2}));
    const Bytes entry1_890 =
        script_member({{0, word_call(1, 5)}, {9, picture_call(3, 40)}, {16, s19_call(890, 2)}});
    // 890's row takes g 0 and h 9 with code 2, even though its picture has slot 3.
    EXPECT_EQ(derive_dialogue_row(entry1_890, 890, DialogueGroup::step_832), (DialogueRow{16, 0, 9, 2}));
    // The derivation throws the event-data error for a message outside step_832's group.
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { derive_dialogue_row(entry1, 1000, DialogueGroup::step_832); }, event_error))
        << "a message outside the group";
}

// ---------------------------------------------------------------------------
// The developer tool that checks the derivation on a disc.

class DialogueRowsTool : public ::testing::Test {
  protected:
    // A disc folder whose companion 17136 is `companion`; the other event
    // files hold no script entries.
    test_support::ProcessResult run_on(const Bytes& companion) {
        // The twelve other event entries each get a container holding a single 0x7F byte, and
        // 17136 holds the file under test.
        test_support::AfsWriter archive;
        for (std::uint32_t entry :
             {17133u, 17137u, 17147u, 17158u, 17187u, 17191u, 17195u, 17242u, 17243u, 17248u, 17249u, 17256u})
            archive.sd0_entry(entry, test_support::event_container({{0x7F}}));
        archive.sd0_entry(17136, companion);
        // The archive is written as AFSLIST0.AFS inside the temporary folder.
        archive.write(dir_ / "AFSLIST0.AFS");
        // The program gets the folder path as its argument and runs with it as its working
        // directory.
        return test_support::run_process(OSTRANE_DIALOGUE_ROWS_PROGRAM, {dir_.path().string()}, dir_.path());
    }

    // A fresh folder for each test, since gtest constructs the fixture anew for every TEST_F.
    test_support::TempDir dir_;
};

// On fixture_832's file the program exits 0 and prints one line per row as "17136 m d g h code",
// e.g. "17136 832 2119 2086 2112 1".
TEST_F(DialogueRowsTool, PrintsTheRowsAndChecksTheListedOnes) {
    const GroupFixture fixture = fixture_832();
    const auto good = run_on(fixture.file);
    EXPECT_EQ(good.exit_code, 0) << good.err;
    for (const ListedCase& c : fixture.rows) {
        const std::string line = "17136 " + std::to_string(c.m) + " " + std::to_string(c.row.d) + " " +
                                 std::to_string(*c.row.g) + " " + std::to_string(*c.row.h) + " " +
                                 std::to_string(c.row.code) + "\n";
        // The output is searched per line, so the order of the printed rows is not checked.
        EXPECT_NE(good.out.find(line), std::string::npos) << line << good.out;
    }

    // 877's word call moved from 1104 to 1120.
    Bytes entry1 = mrg_bytes(fixture.file, 1);
    const Bytes moved = word_call(7, 77);
    std::fill_n(entry1.begin() + 1104, moved.size(), std::uint8_t{0xEE});
    std::copy(moved.begin(), moved.end(), entry1.begin() + 1120);
    const auto bad = run_on(dialogue_file(entry1, mrg_bytes(fixture.file, 2)));
    // Exit code 1 marks a listed row the derivation does not reproduce.
    EXPECT_EQ(bad.exit_code, 1) << bad.err;
    // stdout still prints the row as found, with g 1120, while stderr names both the listed and
    // the found offsets.
    EXPECT_NE(bad.out.find("17136 877 1137 1120 1013 1\n"), std::string::npos) << bad.out;
    EXPECT_NE(bad.err.find("17136 877 listed 1137 1104 1013, found 1137 1120 1013"), std::string::npos)
        << bad.err;
}

}  // namespace
