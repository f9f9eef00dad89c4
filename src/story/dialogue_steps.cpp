/*
 * Checks the event-script bytes that showed a dialogue page and copies three fields from them into
 * its EventRecord: the speaker code into value, a picture number into presentation[1] and a word
 * into presentation[11]. List-scheme steps find the speaker call through fixed offset tables per
 * message and check fixed word and picture lists below it. Triple-scheme steps take a row of
 * speaker, word and picture offsets, either listed or found by scanning the member, and
 * run_triple_step checks it. In every step apply comes last, after its require checks, so the
 * three fields are written together. Members come from mrg_entry as entry 1 or 2 of the given
 * file.
 */
#include "story/dialogue_steps.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "platform/bytes.hpp"
#include "story/event_state.hpp"
#include "story/script_patterns.hpp"
#include "world/event_record.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;
using Offsets = std::span<const std::uint32_t>;

// A message without an offset in a step's table.
constexpr std::uint32_t none = 0;

// The two speaker call forms differ in where the code and the message id sit.
enum class Speaker { s19, s101 };

// How much of an S101 call's message id a step compares: the whole byte hi,
// its low five bits, or only lo. An S19 call's hi is always compared whole,
// as one of its first four bytes.
enum class IdCompare { whole, bits13, lo_only };

struct SpeakerForm {
    Speaker call = Speaker::s19;
    IdCompare id = IdCompare::whole;
    bool c0_compared = false;  // the C0 before an S19 call's code
};

// Splits a message id into the two bytes the scripts compare: m = 710 gives hi 0xC0 + 2 = 0xC2 and
// lo 710 % 256 = 198.
std::uint8_t hi_of(std::int32_t m) {
    return static_cast<std::uint8_t>(0xC0 + m / 256);
}
std::uint8_t lo_of(std::int32_t m) {
    return static_cast<std::uint8_t>(m % 256);
}

// Compares `pattern` byte by byte from `at`, with negative entries as wildcards. It is false when
// platform::in_bounds fails for the pattern's length, so no byte past the member is read.
bool matches(Bytes member, std::uint64_t at, std::initializer_list<std::int32_t> pattern) {
    if (!platform::in_bounds(member, at, pattern.size())) return false;
    std::size_t i = 0;
    for (const std::int32_t expected : pattern) {
        if (expected >= 0 && member[at + i] != expected) return false;
        ++i;
    }
    return true;
}

// Wildcard entry for matches().
constexpr std::int32_t any = -1;

// The speaker call of `m` at `d` as the step compares it; its code.
std::int32_t check_speaker(Bytes member, std::uint64_t d, std::int32_t m, SpeakerForm form) {
    // S19 has its id in bytes 3 and 4, an optional C0 at 5 and the code in byte 6. S101 has its
    // code in byte 4 and its id in bytes 5 and 6.
    if (form.call == Speaker::s19) {
        require(matches(member, d, {0x20, 0xC0, 0x13, hi_of(m), lo_of(m)}));
        if (form.c0_compared) require(script_byte(member, d + 5) == 0xC0);
        return script_byte(member, d + 6);
    }
    require(matches(member, d, {0x20, 0xC0, 0x65, 0xC0}));
    const std::uint8_t hi = script_byte(member, d + 5);
    const std::uint8_t lo = script_byte(member, d + 6);
    switch (form.id) {
        case IdCompare::whole:
            require(hi == hi_of(m) && lo == lo_of(m));
            break;
        case IdCompare::bits13:
            // Compares the low five bits of hi above lo: hi 0xC2 or 0xE2 with lo 198 both give (2
            // << 8) | 198 = 710.
            require(((hi & 0x1F) << 8 | lo) == m);
            break;
        case IdCompare::lo_only:
            require(lo == lo_of(m));
            break;
    }
    return script_byte(member, d + 4);
}

// The picture of the call 13 at `h`. A call in the long form (E0) is a
// picture call only where the step allows that form; elsewhere it is none,
// as the row finder takes it, and the step fails rather than read a picture
// out of its operand's first bytes.
std::int32_t picture_at(Bytes member, std::uint64_t h, bool long_form_allowed) {
    require(picture_call_at(member, h));
    // Long form takes the big-endian pair at h + 7 and h + 8. Short form takes the low five bits
    // of h + 5 above h + 6, so bytes 0xC1 0x2A give 0x12A = 298.
    if (script_byte(member, h + 5) == 0xE0) {
        require(long_form_allowed);
        return script_byte(member, h + 7) << 8 | script_byte(member, h + 8);
    }
    return (script_byte(member, h + 5) & 0x1F) << 8 | script_byte(member, h + 6);
}

// The values a step copies, set together once every check has passed.
struct DialogueWords {
    // The speaker code, or for message 890 of the triple scheme the picture's slot.
    std::int32_t value = 0;
    // The picture, written to presentation[1].
    std::int32_t w1 = 0;
    // The word, written to presentation[11].
    std::int32_t w11 = 0;
};

// Starts from the record's own fields, so a step that finds no matching word keeps the record's
// earlier word.
DialogueWords words_of(const EventRecord& record) {
    return {record.value, record.presentation[1], record.presentation[11]};
}

void apply(EventRecord& record, const DialogueWords& words) {
    record.value = words.value;
    record.presentation[1] = words.w1;
    record.presentation[11] = words.w11;
}

// A scratch record for the shared pattern checks, which write into records.
EventRecord scratch_record(const EventRecord& record, std::int32_t value) {
    // Only the presentation words and the value are carried over; the real record changes only
    // through apply.
    EventRecord scratch;
    scratch.presentation = record.presentation;
    scratch.value = value;
    return scratch;
}

std::uint32_t table_offset(Offsets table, std::int32_t first, std::int32_t m) {
    // Indexes the table with m - first; a message outside the table, or one whose entry is none,
    // fails. In step 295's table, m = 304 sits at index 9, which is none.
    require(m >= first && static_cast<std::uint64_t>(m - first) < table.size());
    const std::uint32_t d = table[static_cast<std::size_t>(m - first)];
    require(d != none);
    return d;
}

bool one_of(std::int32_t v, std::initializer_list<std::int32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Every offset of the word and picture lists a step uses lies inside the
// member, those from D on too, though only the ones below D are compared.
void require_lists_inside(Bytes member, std::initializer_list<Offsets> lists) {
    // Tests each offset against the size only; whether a whole call fits is left to the later byte
    // checks.
    for (const Offsets list : lists)
        for (const std::uint64_t o : list) require(o < member.size());
}

// Every listed offset below D holds the call's first four bytes and a fifth
// byte as stated; where the selector matches, the step takes its value.
void check_every_word(Bytes member, std::uint64_t d, Offsets words, std::int32_t selector,
                      std::int32_t& w11) {
    for (const std::uint64_t o : words) {
        // Of the offsets below D, the last one in list order whose selector byte matches sets w11.
        if (o >= d) continue;
        require(word_call_at(member, o) && script_byte(member, o + 5) == 0xC0);
        if (script_byte(member, o + 4) == selector) w11 = script_byte(member, o + 6);
    }
}

void check_every_picture(Bytes member, std::uint64_t d, Offsets pictures, std::int32_t slot,
                         std::int32_t& w1) {
    for (const std::uint64_t o : pictures) {
        if (o >= d) continue;
        // Offsets below D must be short-form picture calls, with hi from 0xC0 to 0xDF. The last
        // one whose slot matches sets w1, and picture_at runs with the long form refused.
        require(picture_call_at(member, o) && (script_byte(member, o + 5) & 0xE0) == 0xC0);
        if (script_byte(member, o + 4) == slot) w1 = picture_at(member, o, false);
    }
}

// ---------------------------------------------------------------------------
// Rows found in the scripts.

struct MessageRange {
    // first and last are inclusive, entry is the member number passed to mrg_entry, and call is
    // the speaker form of the range's messages.
    std::int32_t first;
    std::int32_t last;
    std::uint32_t entry;
    Speaker call;
};

// long_pictures is a bit mask tested against a range's entry: 3 allows both entries, 2 only entry
// 2, and 0 neither.
struct GroupInfo {
    std::span<const MessageRange> ranges;
    std::span<const ListedDialogueRow> listed;
    // Which member may hold long pictures: 0 none, 3 both.
    std::uint32_t long_pictures;
};

// Gaps such as 755, and 779 to 797, have no range, so dialogue_entry and derive_dialogue_row fail
// on them.
constexpr MessageRange ranges_710[] = {
    {734, 754, 2, Speaker::s101}, {756, 778, 1, Speaker::s101}, {780, 783, 2, Speaker::s101},
    {784, 793, 1, Speaker::s101}, {798, 810, 1, Speaker::s101},
};
// With this group's mask of 2, messages 832 to 875 in entry 2 may use long pictures and 876 to 905
// in entry 1 may not.
constexpr MessageRange ranges_832[] = {{832, 875, 2, Speaker::s19}, {876, 905, 1, Speaker::s19}};
constexpr MessageRange ranges_1002[] = {
    {1002, 1016, 1, Speaker::s19}, {1074, 1081, 2, Speaker::s19}, {1191, 1209, 1, Speaker::s19},
    {1293, 1306, 1, Speaker::s19}, {1349, 1362, 1, Speaker::s19}, {1363, 1371, 2, Speaker::s19},
    {1506, 1515, 1, Speaker::s19}, {1516, 1516, 2, Speaker::s19}, {1517, 1519, 2, Speaker::s101},
};
constexpr MessageRange ranges_1217[] = {
    {1217, 1238, 1, Speaker::s101}, {1239, 1239, 2, Speaker::s19},  {1240, 1254, 1, Speaker::s101},
    {1255, 1257, 2, Speaker::s19},  {1267, 1292, 1, Speaker::s101},
};
constexpr MessageRange ranges_1522[] = {
    {1522, 1527, 2, Speaker::s101}, {1533, 1543, 1, Speaker::s101}, {1545, 1572, 1, Speaker::s101},
    {1573, 1582, 2, Speaker::s101}, {1583, 1598, 1, Speaker::s101}, {1603, 1629, 1, Speaker::s101},
    {1631, 1634, 1, Speaker::s101},
};

// The rows the game lists, in its order. Message 876's row, whose G is 0
// (none), lists no D: it is found like the rows not listed.
constexpr ListedDialogueRow listed_710[] = {
    {734, {215, 182, 201}},    {735, {574, 548, 357}},    {736, {642, 610, 628}},
    {780, {2251, 2116, 2132}}, {781, {2283, 2084, 2100}},
};
constexpr ListedDialogueRow listed_832[] = {
    {832, {2119, 2086, 2112}}, {833, {2160, 2127, 2153}}, {834, {2201, 2175, 2025}},
    {877, {1137, 1104, 1013}}, {878, {1185, 1152, 1020}}, {896, {516, 475, 450}},
    {897, {538, 457, 531}},    {898, {560, 466, 553}},    {899, {859, 814, 789}},
    {900, {881, 805, 782}},    {901, {903, 796, 896}},    {902, {382, 336, 320}},
    {903, {397, 327, 313}},    {904, {426, 336, 419}},    {905, {448, 327, 313}},
};
constexpr ListedDialogueRow listed_1002[] = {{1002, {2962, 2805, 2821}}};
constexpr ListedDialogueRow listed_1217[] = {
    {1217, {267, 81, 97}}, {1218, {282, 81, 97}}, {1219, {307, 113, 129}}};
constexpr ListedDialogueRow listed_1522[] = {
    {1522, {407, 211, 393}}, {1523, {446, 243, 432}}, {1524, {525, 484, 511}}, {1525, {547, 493, 432}},
    {1526, {569, 484, 555}}, {1527, {591, 493, 432}}, {1533, {288, 197, 281}}, {1573, {1058, 862, 878}},
};

GroupInfo group_info(DialogueGroup group) {
    switch (group) {
        case DialogueGroup::step_710:
            return {ranges_710, listed_710, 3};
        case DialogueGroup::step_832:
            return {ranges_832, listed_832, 2};
        case DialogueGroup::step_1002:
            return {ranges_1002, listed_1002, 0};
        case DialogueGroup::step_1217:
            return {ranges_1217, listed_1217, 0};
        case DialogueGroup::step_1522:
            return {ranges_1522, listed_1522, 0};
    }
    // Reached only for a value outside the enum.
    require(false);
    return {};
}

// Returns the first range holding m, or null.
const MessageRange* range_of(DialogueGroup group, std::int32_t m) {
    for (const MessageRange& range : group_info(group).ranges)
        if (m >= range.first && m <= range.last) return &range;
    return nullptr;
}

// A speaker call of `m` at `at`, matched whole; its code.
std::optional<std::int32_t> speaker_call_at(Bytes member, std::uint64_t at, std::int32_t m, Speaker call) {
    // Stricter than check_speaker: S19 needs the C0 at byte 5, and S101 compares hi and lo whole.
    if (call == Speaker::s19) {
        if (!matches(member, at, {0x20, 0xC0, 0x13, hi_of(m), lo_of(m), 0xC0, any})) return std::nullopt;
        return member[at + 6];
    }
    if (!matches(member, at, {0x20, 0xC0, 0x65, 0xC0, any, hi_of(m), lo_of(m)})) return std::nullopt;
    return member[at + 4];
}

// The word call whose selector sits at byte 4 and whose word sits at byte 6, as run_triple_step
// reads them.
bool whole_word_call_at(Bytes member, std::uint64_t at) {
    return matches(member, at, {0x21, 0xC0, 0x22, 0xC0, any, 0xC0, any});
}

// The length of a picture call at `at` (0 for none).
std::uint64_t picture_call_length(Bytes member, std::uint64_t at, bool long_form_allowed) {
    // A short picture is seven bytes, with hi from 0xC0 to 0xDF. A long one (hi 0xE0) is nine
    // bytes, only when allowed and when both extra bytes lie inside. Any other hi counts as no
    // picture.
    if (!matches(member, at, {0x20, 0xC0, 0x0D, 0xC0, any, any, any})) return 0;
    const std::uint8_t hi = member[at + 5];
    if (hi >= 0xC0 && hi <= 0xDF) return 7;
    if (long_form_allowed && hi == 0xE0 && platform::in_bounds(member, at, 9)) return 9;
    return 0;
}

// s(v): calibrated by the first listed row of the member whose speaker call
// stands at its D with code v, else v - 1.
std::int32_t selector_for(Bytes member, DialogueGroup group, std::uint32_t entry, std::int32_t v) {
    // Tries only rows of the same member that have a G. A row counts when the speaker call at its
    // D has code v and a word call stands at its G, and that call's selector byte is returned.
    // With no such row the result is v - 1, so v = 3 gives 2.
    for (const ListedDialogueRow& listed : group_info(group).listed) {
        const MessageRange* range = range_of(group, listed.m);
        if (range->entry != entry || !listed.row.g) continue;
        if (speaker_call_at(member, listed.row.d, listed.m, range->call) != v) continue;
        if (!whole_word_call_at(member, *listed.row.g)) continue;
        return member[*listed.row.g + 4];
    }
    return v - 1;
}

}  // namespace

// The member of `group` that holds m; fails for a message in no range.
std::uint32_t dialogue_entry(DialogueGroup group, std::int32_t m) {
    const MessageRange* range = range_of(group, m);
    require(range != nullptr);
    return range->entry;
}

bool in_dialogue_group(DialogueGroup group, std::int32_t m) {
    return range_of(group, m) != nullptr;
}

std::optional<std::int32_t> dialogue_speaker_at(Bytes member, std::int32_t m, DialogueGroup group,
                                                std::uint64_t offset) {
    const MessageRange* range = range_of(group, m);
    require(range != nullptr);
    return speaker_call_at(member, offset, m, range->call);
}

std::span<const ListedDialogueRow> listed_dialogue_rows(DialogueGroup group) {
    return group_info(group).listed;
}

// Finds D as the first offset where m's speaker call matches whole, then scans every offset before
// it. G becomes the last matching word call and H the last matching picture call, so the calls
// nearest D win.
DialogueRow derive_dialogue_row(Bytes member, std::int32_t m, DialogueGroup group) {
    const MessageRange* range = range_of(group, m);
    require(range != nullptr);
    DialogueRow row;
    std::optional<std::int32_t> code;
    for (std::uint64_t at = 0; at < member.size() && !code; ++at) {
        code = speaker_call_at(member, at, m, range->call);
        if (code) row.d = at;
    }
    require(code.has_value());
    row.code = *code;
    // These two messages have no word or picture call; their row keeps only D and the code.
    if (m == 855 || m == 876) return row;

    const std::int32_t selector = selector_for(member, group, range->entry, row.code);
    const bool long_form_allowed = (group_info(group).long_pictures & range->entry) != 0;
    // at + 7 <= D keeps a seven-byte call wholly before the speaker call; a nine-byte long picture
    // is held to at + 9 <= D below.
    for (std::uint64_t at = 0; at + 7 <= row.d; ++at) {
        if (whole_word_call_at(member, at) && member[at + 4] == selector) row.g = at;
        const std::uint64_t length = picture_call_length(member, at, long_form_allowed);
        // Message 890 takes the last picture call of any slot; other messages need the slot to
        // equal the speaker code.
        if (length != 0 && at + length <= row.d && (m == 890 || member[at + 4] == row.code)) row.h = at;
    }
    return row;
}

// ---------------------------------------------------------------------------
// The steps of the triple scheme.

namespace {

// A listed row is used in place of a derived one for the same message.
std::optional<DialogueRow> listed_row(DialogueGroup group, std::int32_t m) {
    for (const ListedDialogueRow& listed : group_info(group).listed)
        if (listed.m == m) return listed.row;
    return std::nullopt;
}

void run_triple_step(DialogueFile file, EventRecord& record, DialogueGroup group, SpeakerForm form) {
    const std::int32_t m = record.message_id;
    const std::uint32_t entry = dialogue_entry(group, m);
    const Bytes member = mrg_entry(file, entry);
    const std::optional<DialogueRow> listed = listed_row(group, m);
    const DialogueRow row = listed ? *listed : derive_dialogue_row(member, m, group);

    // Checked for listed rows too, using the step's own form, which may compare less of the id
    // than the search did.
    const std::int32_t v = check_speaker(member, row.d, m, form);
    // The two messages the script shows without a word or picture call of
    // their own keep the record as it is. Every other one needs both: a row
    // found without them is a script the step does not know.
    if (m == 855 || m == 876) return;
    require(row.g.has_value() && row.h.has_value());
    const std::uint64_t g = *row.g;
    const std::uint64_t h = *row.h;
    require(word_call_at(member, g));
    const bool long_form_allowed = (group_info(group).long_pictures & entry) != 0;
    const std::int32_t picture = picture_at(member, h, long_form_allowed);
    const std::int32_t slot = script_byte(member, h + 4);
    // For 890 the slot need not match the speaker, and it becomes the value in place of v.
    if (m != 890) require(slot == v);
    // In 1002 to 1016 the word call's selector must be one below the speaker code, as
    // selector_for's fallback gives.
    if (m >= 1002 && m <= 1016) require(script_byte(member, g + 4) + 1 == v);
    // Step 710's group refuses picture 0.
    if (group == DialogueGroup::step_710) require(picture != 0);
    apply(record, {m == 890 ? slot : v, picture, script_byte(member, g + 6)});
}

// S19 with the id compared whole; the C0 at byte 5 is compared only when asked.
SpeakerForm s19_form(bool c0_compared = false) {
    return {Speaker::s19, IdCompare::whole, c0_compared};
}

SpeakerForm s101_form(IdCompare id) {
    return {Speaker::s101, id, false};
}

}  // namespace

// ---------------------------------------------------------------------------
// The steps of the list scheme.

void dialogue_step_295(DialogueFile file, EventRecord& record) {
    // Speaker call offsets in member 2 for 295 to 320; 304 has none and fails.
    static constexpr std::uint32_t speakers[] = {3204, 3245, 3267, 3282, 3354, 3506, 3528, 3550, 3579,
                                                 none, 3594, 3623, 3714, 3757, 3779, 3801, 3816, 3831,
                                                 3846, 3868, 3890, 4026, 4055, 4093, 4134, 4156};
    static constexpr std::uint32_t words[] = {3171, 3212, 3321, 3440, 3449, 3652,
                                              3725, 3954, 3970, 4077, 4101};
    static constexpr std::uint32_t pictures[] = {3130, 3144, 3158, 3197, 3238, 3467, 3474, 3499, 3521, 3572,
                                                 3675, 3682, 3707, 3839, 3933, 3940, 3947, 4086, 4127};
    const Bytes member = mrg_entry(file, 2);
    // A shorter member is refused before any listed offset is read.
    require(member.size() >= 4400);
    const std::int32_t m = record.message_id;
    const std::uint32_t d = table_offset(speakers, 295, m);
    require_lists_inside(member, {words, pictures});
    DialogueWords out = words_of(record);
    out.value = check_speaker(member, d, m, s19_form(true));
    // Code 1 to 3 picks the word selector from {0, 2, 1}: v = 2 takes selector 2 and v = 3 takes
    // selector 1. The picture slot is v itself.
    require(out.value >= 1 && out.value <= 3);
    static constexpr std::int32_t selectors[] = {0, 2, 1};
    check_every_word(member, d, words, selectors[out.value - 1], out.w11);
    check_every_picture(member, d, pictures, out.value, out.w1);
    // The page must end with a picture; the word may stay as it was.
    require(out.w1 != 0);
    apply(record, out);
}

void dialogue_step_395(DialogueFile file, EventRecord& record) {
    // Speaker call offsets in member 1 for 395 to 405.
    static constexpr std::uint32_t speakers[] = {819, 860, 868, 883, 891, 920, 928, 969, 998, 1027, 1056};
    static constexpr std::uint32_t pictures[] = {708, 738, 768, 812, 876, 913, 1020, 1049};
    const Bytes member = mrg_entry(file, 1);
    require(member.size() >= 1175);
    const std::int32_t m = record.message_id;
    const std::uint32_t d = table_offset(speakers, 395, m);
    require_lists_inside(member, {pictures});
    DialogueWords out = words_of(record);
    out.value = check_speaker(member, d, m, s101_form(IdCompare::whole));
    // This step clears the word and copies only a picture.
    out.w11 = 0;
    check_every_picture(member, d, pictures, out.value, out.w1);
    require(out.w1 != 0);
    apply(record, out);
}

void dialogue_step_446(DialogueFile file, EventRecord& record) {
    // One table covers 446 to 515 across two members; 483, 484 and 496 to 500 have no offset and
    // fail.
    static constexpr std::uint32_t speakers[] = {
        5276, 5310, 5351, 5366, 5388, 5410, 5418, 5433,       // 446..453
        299,  324,  349,  364,  386,  408,  430,  445,  467,  // 454..462
        337,  369,  433,  448,  470,  533,  562,  584,  599,  628,  657,
        679,  701,  723,  752,  781,                                       // 463..478
        1120, 1168, 1209, 1238,                                            // 479..482
        none, none,                                                        // 483, 484
        953,  1005, 1013, 1028, 1050, 1058, 1080, 1095, 1129, 1203, 1225,  // 485..495
        none, none, none, none, none,                                      // 496..500
        216,  1010, 1069, 1084, 1106, 1184, 1199, 1214, 1243, 1279, 1301,
        1330, 1345, 1374, 1403};  // 501..515
    struct Lists {
        std::int32_t first;
        std::int32_t last;
        std::span<const std::uint32_t> words;
        std::span<const std::uint32_t> pictures;
    };
    static constexpr std::uint32_t words_446[] = {5243, 5291, 5318};
    static constexpr std::uint32_t pictures_446[] = {5190, 5213, 5236, 5381, 5426};
    static constexpr std::uint32_t words_454[] = {239, 248, 257};
    static constexpr std::uint32_t pictures_454[] = {217, 224, 231, 292, 317, 342, 438, 460};
    static constexpr std::uint32_t words_463[] = {282, 291, 392, 401, 488, 497, 506};
    static constexpr std::uint32_t pictures_463[] = {260, 267, 274, 555, 592, 745};
    static constexpr std::uint32_t words_479[] = {1094, 1135, 1183};
    static constexpr std::uint32_t pictures_479[] = {1072, 1079, 1086, 1231};
    static constexpr std::uint32_t words_485[] = {894, 964, 973, 1106, 1140};
    static constexpr std::uint32_t pictures_485[] = {863, 870, 998, 1021, 1043, 1073, 1122};
    static constexpr std::uint32_t words_501[] = {81, 957, 1028, 1037, 1135, 1144, 1153};
    static constexpr std::uint32_t pictures_501[] = {62, 207, 908, 915, 922, 1018, 1062, 1294, 1338, 1367};
    static const Lists lists[] = {
        {446, 453, words_446, pictures_446}, {454, 462, words_454, pictures_454},
        {463, 478, words_463, pictures_463}, {479, 482, words_479, pictures_479},
        {485, 500, words_485, pictures_485}, {501, 515, words_501, pictures_501},
    };

    const std::int32_t m = record.message_id;
    const std::uint32_t d = table_offset(speakers, 446, m);
    // Messages 446 to 453 and 463 to 482 sit in member 2, the rest in member 1.
    const bool in_entry_2 = (m >= 446 && m <= 453) || (m >= 463 && m <= 482);
    const Bytes member = mrg_entry(file, in_entry_2 ? 2 : 1);
    // Guarantees only the seven bytes that check_speaker reads, up to d + 6.
    require(member.size() >= std::uint64_t{d} + 7);
    // Messages 446 to 453 use S101 comparing only lo; later ones use S19 without the C0.
    const SpeakerForm form = m <= 453 ? s101_form(IdCompare::lo_only) : s19_form();
    const std::int32_t v = check_speaker(member, d, m, form);
    // Code 43 is accepted only from 485 on.
    require(one_of(v, {1, 2, 3}) || (m >= 485 && v == 43));
    std::int32_t selector = 0;
    // Each band maps the speaker code to a selector its own way. At m = 470 with v = 3 the
    // selector is 1; at m = 490, v = 43 gives 1 and any other code 0; message 501 always takes 0.
    if (m <= 453) {
        selector = v == 1 ? 1 : v == 2 ? 3 : 2;
    } else if (m <= 484) {
        selector = v == 1 ? 0 : v == 3 ? 1 : 2;
    } else if (m <= 500) {
        selector = v == 43 ? 1 : 0;
    } else {
        selector = m == 501 || v == 1 ? 0 : v == 3 ? 1 : 2;
    }
    // Every message that table_offset accepted lies in one of these bands, so the search always
    // finds one.
    const Lists* list = std::find_if(std::begin(lists), std::end(lists),
                                     [&](const Lists& l) { return m >= l.first && m <= l.last; });
    require_lists_inside(member, {list->words, list->pictures});
    // copy_selected_words writes into the scratch copy; the record changes only through apply
    // below.
    EventRecord scratch = scratch_record(record, v);
    copy_selected_words(member, d, selector, scratch, list->words, list->pictures);
    require(scratch.presentation[1] != 0);
    // Messages 479 to 482 may have no word; all others need both a word and a picture.
    if (m < 479 || m > 482) require(scratch.presentation[11] != 0);
    apply(record, {v, scratch.presentation[1], scratch.presentation[11]});
}

void dialogue_step_545(DialogueFile file, EventRecord& record) {
    // Speaker call offsets for 545 to 596.
    static constexpr std::uint32_t speakers[] = {
        437,  461,  476,  491,  506,  521,  543,  153,  389,  411,  426,  441,  861,
        883,  930,  968,  1109, 1141, 1179, 1187, 1195, 1217, 1232, 1254, 1283, 1305,
        1335, 1343, 1378, 1586, 1604, 1626, 1896, 1918, 1940, 1962, 1977, 1999, 2021,
        2043, 2065, 2087, 2109, 2138, 2153, 2168, 2190, 2212, 2227, 2256, 2278, 2307};
    const std::int32_t m = record.message_id;
    const std::uint32_t d = table_offset(speakers, 545, m);
    // Messages 552 to 556 are read from member 1, the rest from member 2.
    const Bytes member = mrg_entry(file, m >= 552 && m <= 556 ? 1 : 2);
    const std::int32_t v = check_speaker(member, d, m, s19_form());

    // G and H are fixed offsets chosen by message and speaker code. For m = 558 with v = 1 they
    // are 727 and 743; for m = 559 with v = 2 they are 766 and 923.
    std::uint64_t g = 0;
    std::uint64_t h = 0;
    if (m <= 551) {
        g = v == 2 ? 382 : 343;
        h = v == 2 ? 398 : 359;
    } else if (m == 552) {
        g = 87;
        h = 146;
    } else if (m <= 556) {
        g = v == 3 ? 284 : 238;
        h = v == 3 ? 300 : 404;
    } else if (m <= 560) {
        g = v == 1 ? 727 : 766;
        h = v == 1 ? 743 : m == 559 ? 923 : 854;
    } else if (m <= 576) {
        if (m == 573) {
            g = 1354;
        } else if (m <= 562) {
            g = v == 1 ? 1043 : 1061;
        } else if (m <= 572) {
            g = v == 1 ? 1152 : 1161;
        } else {
            g = v == 1 ? 1425 : 1434;
        }
        // For 561 to 576, every code other than 1 shares H 1077; code 1 uses 1134 before 568 and
        // 1247 from 568.
        h = v != 1 ? 1077 : m < 568 ? 1134 : 1247;
    } else {
        // From 577 on, G follows code 1, code 2 or any other. With code 1, H depends on the
        // message: 577 takes 1247, 579 takes 1933, others below 591 take 1970 and later ones 2183.
        g = v == 1 ? 1757 : v == 2 ? 1782 : 1821;
        if (v == 3) {
            h = 1911;
        } else if (v == 2) {
            h = 2102;
        } else {
            h = m == 577 ? 1247 : m == 579 ? 1933 : m < 591 ? 1970 : 2183;
        }
    }
    require(word_call_at(member, g));
    const std::int32_t picture = picture_at(member, h, false);
    // The picture's slot must be the speaker code.
    require(script_byte(member, h + 4) == v);
    apply(record, {v, picture, script_byte(member, g + 6)});
}

void dialogue_step_599(DialogueFile file, EventRecord& record) {
    // Speaker call offsets for 599 to 633; 603 to 606 and 626 have none.
    static constexpr std::uint32_t speakers[] = {
        321, 361, 397, 419, none, none, none, none, 325, 358,  434,  463,  492,  534,  556,  578,  600, 615,
        637, 652, 674, 709, 731,  753,  775,  810,  825, none, 1041, 1073, 1105, 1120, 1173, 1195, 1270};
    static constexpr std::uint32_t words_599[] = {219, 237, 372};
    static constexpr std::uint32_t pictures_599[] = {289, 296, 347, 390, 412};
    static constexpr std::uint32_t words_607[] = {201, 219, 237, 377, 786, 997, 1006, 1015};
    static constexpr std::uint32_t pictures_607[] = {267, 274, 281, 420, 449, 520, 564,  630,
                                                     667, 695, 724, 739, 768, 818, 1098, 1256};
    const std::int32_t m = record.message_id;
    const std::uint32_t d = table_offset(speakers, 599, m);
    // Messages 599 to 602 read member 2 with the short lists; later ones read member 1 with the
    // long lists.
    const bool early = m <= 602;
    const Bytes member = mrg_entry(file, early ? 2 : 1);
    const std::int32_t v = check_speaker(member, d, m, s19_form());
    require(one_of(v, {1, 3, 4}));
    // Code 1 takes selector 0 and code 3 selector 1. Code 4 takes 1 for the early messages and 2
    // later, so v = 4 gives 1 at m = 601 and 2 at m = 610.
    const std::int32_t selector = v == 1 ? 0 : v == 3 || early ? 1 : 2;
    const Offsets words = early ? Offsets(words_599) : Offsets(words_607);
    const Offsets pictures = early ? Offsets(pictures_599) : Offsets(pictures_607);
    require_lists_inside(member, {words, pictures});
    EventRecord scratch = scratch_record(record, v);
    copy_selected_words_short(member, d, selector, scratch, words, pictures);
    require(scratch.presentation[1] != 0);
    apply(record, {v, scratch.presentation[1], scratch.presentation[11]});
}

void dialogue_step_634(DialogueFile file, EventRecord& record) {
    // Speaker call offsets for 634 to 660.
    static constexpr std::uint32_t speakers[] = {1565, 1597, 1615, 1637, 1659, 1477, 1499, 1528, 1550,
                                                 1579, 1601, 1623, 1638, 1660, 1682, 1704, 1726, 1756,
                                                 1778, 1807, 1829, 1865, 1887, 5702, 5717, 5725, 5740};
    static constexpr std::uint32_t pictures_634[] = {1526, 1533, 1540, 1623, 1645};
    static constexpr std::uint32_t pictures_639[] = {1269, 1308, 1347, 1386, 1470, 1572, 1616, 1675,
                                                     1719, 1749, 1771, 1800, 1822, 1858, 1880};
    static constexpr std::uint32_t pictures_657[] = {5622, 5661};
    const std::int32_t m = record.message_id;
    const std::uint32_t d = table_offset(speakers, 634, m);
    // Messages 639 to 656 read member 1, the rest member 2.
    const Bytes member = mrg_entry(file, m >= 639 && m <= 656 ? 1 : 2);
    const std::int32_t v = check_speaker(member, d, m, s19_form(true));
    require(v >= 1 && v <= 4);
    Offsets pictures = pictures_657;
    // p is an offset given to copy_choice_words, chosen by band and code. 634 to 638 use 1424 +
    // 18v (v = 2 gives 1460), 639 to 656 use 1214 + 39v (v = 3 gives 1331), and 657 to 660 use
    // 5606 for code 1 and 5645 otherwise.
    std::uint64_t p = v == 1 ? 5606 : 5645;
    if (m <= 638) {
        pictures = pictures_634;
        p = 1424 + 18 * std::uint64_t(v);
    } else if (m <= 656) {
        pictures = pictures_639;
        p = 1214 + 39 * std::uint64_t(v);
    }
    require_lists_inside(member, {pictures});
    EventRecord scratch = scratch_record(record, v);
    copy_choice_words(member, scratch, d, p, pictures);
    require(scratch.presentation[1] != 0);
    apply(record, {v, scratch.presentation[1], scratch.presentation[11]});
}

void dialogue_step_710(DialogueFile file, EventRecord& record) {
    const std::int32_t m = record.message_id;
    // Messages in step 710's group use the triple scheme. S101 compares thirteen bits of the id up
    // to 778 and the whole id after.
    if (in_dialogue_group(DialogueGroup::step_710, m)) {
        run_triple_step(file, record, DialogueGroup::step_710,
                        s101_form(m <= 778 ? IdCompare::bits13 : IdCompare::whole));
        return;
    }
    static constexpr std::uint32_t speakers_710[] = {2283, 2312, 2341, 2363, 2378, 2400, 2415, 2437,
                                                     2459, 2481, 2503, 2525, 2547, 2569, 2591};
    static constexpr std::uint32_t pictures_710[] = {2086, 2125, 2164, 2203, 2334, 2393,
                                                     2408, 2430, 2518, 2540, 2562};
    static constexpr std::uint32_t speakers_726[] = {160, 194, 223, 265, 287, 324, 346, 375};
    static constexpr std::uint32_t pictures_726[] = {63, 86, 109, 209, 273, 332};
    static constexpr std::uint32_t speakers_827[] = {6178, 6200, 6222, 6244, 6409};
    static constexpr std::uint32_t words_827[] = {6018, 5979, 6096, 6057, 6354};
    static constexpr std::uint32_t pictures_827[] = {5995, 6034, 6073, 6112, 6171, 6193, 6237, 6370, 6402};

    EventRecord scratch = scratch_record(record, 0);
    std::int32_t v = 0;
    // For 710 to 724, member 1 holds the word at 2037 + 39v, so v = 2 reads 2115; the picture
    // comes from copy_value_word.
    if (m >= 710 && m <= 724) {
        const Bytes member = mrg_entry(file, 1);
        const std::uint32_t d = table_offset(speakers_710, 710, m);
        v = check_speaker(member, d, m, s19_form());
        require(v >= 1 && v <= 4);
        scratch.presentation[11] = script_byte(member, 2037 + 39 * std::uint64_t(v));
        scratch.value = v;
        require_lists_inside(member, {pictures_710});
        copy_value_word(member, scratch, pictures_710, d);
    } else if (m >= 726 && m <= 733) {
        const Bytes member = mrg_entry(file, 1);
        const std::uint32_t d = table_offset(speakers_726, 726, m);
        v = check_speaker(member, d, m, s101_form(IdCompare::whole));
        require(one_of(v, {1, 3, 4}));
        scratch.presentation[11] = script_byte(member, 6 + (v == 1 ? 246 : v == 3 ? 168 : 127));
        scratch.value = v;
        require_lists_inside(member, {pictures_726});
        copy_value_word(member, scratch, pictures_726, d);
    } else {
        const Bytes member = mrg_entry(file, 2);
        const std::uint32_t d = table_offset(speakers_827, 827, m);
        const std::uint64_t g = words_827[m - 827];
        v = check_speaker(member, d, m, s19_form());
        require(word_call_at(member, g));
        // The word call's selector must be one below the code, and here the code may run up to 5.
        require(v >= 1 && v <= 5 && script_byte(member, g + 4) + 1 == v);
        scratch.presentation[11] = script_byte(member, g + 6);
        scratch.value = v;
        require_lists_inside(member, {pictures_827});
        copy_value_word(member, scratch, pictures_827, d);
    }
    // Every path needs a picture.
    require(scratch.presentation[1] != 0);
    apply(record, {v, scratch.presentation[1], scratch.presentation[11]});
}

void dialogue_step_832(DialogueFile file, EventRecord& record) {
    // All of 832 to 905 use S19 without the C0; 855 and 876 leave the record as it was after the
    // speaker check.
    run_triple_step(file, record, DialogueGroup::step_832, s19_form());
}

void dialogue_step_1002(DialogueFile file, EventRecord& record) {
    const std::int32_t m = record.message_id;
    // Only 1517 to 1519 use S101, comparing lo alone, to match the group's last range.
    run_triple_step(file, record, DialogueGroup::step_1002,
                    m >= 1517 ? s101_form(IdCompare::lo_only) : s19_form());
}

void dialogue_step_1217(DialogueFile file, EventRecord& record) {
    const std::int32_t m = record.message_id;
    // Messages 1239 and 1255 to 1257 are the S19 rows of member 2 and compare the C0; the rest use
    // S101 with a whole id.
    const bool in_entry_2 = m == 1239 || (m >= 1255 && m <= 1257);
    run_triple_step(file, record, DialogueGroup::step_1217,
                    in_entry_2 ? s19_form(true) : s101_form(IdCompare::whole));
}

void dialogue_step_1522(DialogueFile file, EventRecord& record) {
    const std::int32_t m = record.message_id;
    // Up to 1527 only lo is compared; later messages compare thirteen bits of the id.
    run_triple_step(file, record, DialogueGroup::step_1522,
                    m <= 1527 ? s101_form(IdCompare::lo_only) : s101_form(IdCompare::bits13));
}
