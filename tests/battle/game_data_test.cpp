/*
 * Tests the readers of the packed game data image. character_stats and character_row combine a
 * character's parts, items and levels into stats and into a row of slot kinds and items. Also
 * covered are max_hp_of, battle_table's member bounds in the MRG container, and the guest lookups
 * on a ProgressBlock. Each image is built with GlbdataWriter from part, weapon, pilot and
 * character rows, altered per case, and turned into bytes before the call. Expected values are
 * worked by hand from the row numbers, including wraparound in 16-bit and 8-bit fields, and
 * malformed tables must raise std::out_of_range or std::runtime_error with the shared messages.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "battle/game_data.hpp"
#include "battle_values.hpp"
#include "support/byte_writer.hpp"
#include "support/expect_error.hpp"
#include "support/glbdata_writer.hpp"
#include "support/picture_writer.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::Bytes;
using test_support::ByteWriter;
using test_support::CharacterRowSpec;
using test_support::GlbdataWriter;
using test_support::PartRow;
using test_support::raises;
using test_support::WeaponRow;

using battle_test::invalid_table;
using battle_test::none;
using battle_test::out_of_range;

// Parts: 100 the main part, 104 an optional one, 101 to 103 the three
// required ones. Weapons: 200 (kind 0), 201 (kind 1), 210 (kind 3), 211 (kind
// 4), 300 and 500 (kind 0, the built-in items used below), 608 to 618 (kind
// 1).
GlbdataWriter base_glbdata() {
    GlbdataWriter g;
    // The second argument is the table row: parts[1] is part 100, parts[2] part 101 (the +88 part
    // of later tests), parts[3] part 102 (the +90 part), parts[4] part 103 and parts[5] part 104.
    g.part(100, 1,
           PartRow{.hp = 300,
                   .en = 3,
                   .melee_attack = 40,
                   .ranged_attack = 60,
                   .defence = 10,
                   .speed_bonus = 25,
                   .builtin_item = 300})
        .part(104, 5,
              PartRow{
                  .hp = 10, .en = -1, .melee_attack = 1, .ranged_attack = 1, .defence = 1, .speed_bonus = 1})
        .part(101, 2,
              PartRow{.hp = 50,
                      .en = 1,
                      .melee_attack = 5,
                      .ranged_attack = 6,
                      .defence = 7,
                      .speed_bonus = 8,
                      .builtin_item = 500})
        .part(
            102, 3,
            PartRow{.hp = 40, .en = 1, .melee_attack = 2, .ranged_attack = 2, .defence = 2, .speed_bonus = 2})
        .part(103, 4, PartRow{.hp = 20, .en = 1});
    // Weapon rows follow the same scheme: item 200 sits in row 1, 500 in row 2 and 300 in row 3,
    // which later tests index directly.
    g.weapon(200, 1, WeaponRow{.melee_bonus = 3, .defence_bonus = 2, .speed_bonus = 1, .slot_kind = 0})
        .weapon(201, 6, WeaponRow{.slot_kind = 1})
        .weapon(210, 7, WeaponRow{.slot_kind = 3})
        .weapon(211, 8, WeaponRow{.slot_kind = 4})
        .weapon(300, 3, WeaponRow{.speed_bonus = 5, .slot_kind = 0})
        .weapon(500, 2, WeaponRow{.melee_bonus = 1, .slot_kind = 0});
    for (std::uint16_t item = 608; item <= 618; ++item) {
        // Items 608 to 618 take rows 28 to 38, for example 608 - 580 = 28.
        g.weapon(item, static_cast<std::uint16_t>(item - 580), WeaponRow{.slot_kind = 1});
    }
    // Pilot 0's tp passes straight through to CharacterStats::tp.
    g.pilots[0].tp = 33;
    // Levels 2, 3 and 4 are the hp, attack and speed multipliers in the hand-worked stats below.
    // Item 200 is the only item placed by hand; built-ins fill the rest.
    g.characters[0] =
        CharacterRowSpec{.frame_name = "Aldo's frame",
                         .hp_level = 2,
                         .attack_level = 3,
                         .speed_level = 4,
                         .stored_stats = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
                         .items = {200, none, none, none, none, none},
                         .main_part = 100,
                         .optional_parts = {104, none},
                         .required_parts = {101, 102, 103}};
    return g;
}

TEST(CharacterStats, HandComputed) {
    const Bytes image = base_glbdata().bytes();
    const CharacterStats stats = character_stats(image, 0);
    CharacterStats expected;
    // Order: main part, the two optional parts (one empty), then the three required parts.
    expected.parts = {100, 104, none, 101, 102, 103};
    // Slot 1 takes the +88 part's built-in 500 (kind 3), slot 2 the main
    // part's built-in 300 (kind 5).
    expected.items = {200, 500, 300, none, none, none};
    // 420 is the hp of all five parts summed (300 + 10 + 50 + 40 + 20). The main part's 300 hp
    // adds 300 / 10 + 10 = 40 per hp level, 80 at level 2, for 500.
    expected.base_hp = 420 + (300 / 10 + 10) * 2;
    // 48 is the parts' melee summed (40 + 1 + 5 + 2 + 0). Level 3 adds 3 × (40 / 20 + 3) = 15,
    // then item 200 adds 3 and item 500 adds 1, giving 67.
    expected.melee_attack = 48 + 3 * (40 / 20 + 3) + 3 + 1;
    // 69 is the parts' ranged summed (60 + 1 + 6 + 2). Level 3 adds 3 × (60 / 20 + 3) = 18, giving
    // 87; no item here has a ranged bonus.
    expected.ranged_attack = 69 + 3 * (60 / 20 + 3);
    // The parts' defence sums to 20 (10 + 1 + 7 + 2), and item 200 adds 2.
    expected.defence = 20 + 2;
    // The parts' speed sums to 36. Speed level 4 adds 4 × (200 / 100 + 2) = 16, then item 200 adds
    // 1 and item 300 adds 5, giving 58.
    expected.speed_bonus = 36 + (25 * 8 / 100 + 2) * 4 + 1 + 5;
    expected.tp = 33;
    // EN sums over the parts, including part 104's -1, giving 5.
    expected.en = 3 - 1 + 1 + 1 + 1;
    expected.hp_growth = 300;
    EXPECT_EQ(stats, expected);
    EXPECT_EQ(max_hp_of(stats, 0), 500);
    // Level 3 adds trunc(300 × 10 / 100 × 3 + 30) = 120 on top of base_hp.
    EXPECT_EQ(max_hp_of(stats, 3), 500 + 120);

    ItemLookup lookup;
    // character_row fills lookup as it reads, so the tables can be inspected afterwards.
    const CharacterRow row = character_row(image, lookup, 0);
    // Each slot is 4 bytes from offset 34: a little-endian kind, then the item id. Slots 0 to 2
    // hold kinds 0, 3 and 5, and slot 3 is empty.
    const std::vector<std::pair<std::size_t, std::uint16_t>> kinds{{34, 0}, {38, 3}, {42, 5}, {46, none}};
    for (auto [at, kind] : kinds) EXPECT_EQ(row[at] | row[at + 1] << 8, kind) << at;
    // item_index maps an item id to its weapon row; 500 was written to row 2.
    EXPECT_EQ(lookup.item_index[500], 2);
    // Part row 5 is part 104, whose EN of -1 must survive as a signed value.
    EXPECT_EQ(lookup.parts[5].en, -1);
    EXPECT_EQ(lookup.weapons[1].melee_bonus, 3);
}

TEST(CharacterStats, MaximumHpFormula) {
    CharacterStats stats;
    stats.base_hp = 100;
    stats.hp_growth = 25;
    EXPECT_EQ(max_hp_of(stats, 3), 137);  // trunc(25 x 10.0 / 100.0 x 3.0 + 30.0)
    EXPECT_EQ(max_hp_of(stats, 0), 100);
}

TEST(CharacterStats, MaximumHpHeldInsideItsRange) {
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t base, growth, level, expected;
    };
    // Results beyond the int32 range are clamped to its limits rather than wrapped. In the last
    // case the level term is 37, so -100 + 37 = -63.
    const Case cases[] = {
        {100, top, 1000, top},         // growth past the range
        {-100, bottom, 1000, bottom},  // growth below it
        {top, 25, 3, top},             // the sum past the range
        {bottom, 0, -5, bottom},       // a negative level from a damaged save
        {-100, 25, 3, -63},            // in range: unchanged
    };
    for (const Case& c : cases) {
        CharacterStats stats;
        stats.base_hp = c.base;
        stats.hp_growth = c.growth;
        EXPECT_EQ(max_hp_of(stats, c.level), c.expected) << c.base << " " << c.growth << " " << c.level;
    }
}

struct SlotCase {
    const char* what;
    std::array<std::uint16_t, 6> items;
    // Written into the character's slot_kinds; an empty {} leaves all six at 0.
    std::array<std::uint16_t, 6> disc_kinds;
    std::array<std::uint16_t, 6> expected_items;
    std::array<std::uint16_t, 6> expected_kinds;
};

void check_slots(const GlbdataWriter& base, const std::vector<SlotCase>& cases) {
    for (const SlotCase& c : cases) {
        // Each case starts from a fresh copy of base, so no case's items or kinds leak into the
        // next.
        GlbdataWriter g = base;
        g.characters[0].items = c.items;
        g.characters[0].slot_kinds = c.disc_kinds;
        const Bytes image = g.bytes();
        ItemLookup lookup;
        const CharacterRow row = character_row(image, lookup, 0);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(row[34 + 4 * i] | row[35 + 4 * i] << 8, c.expected_kinds[i]) << c.what << " slot " << i;
            EXPECT_EQ(row[36 + 4 * i] | row[37 + 4 * i] << 8, c.expected_items[i]) << c.what << " slot " << i;
        }
    }
}

// Without built-in items, so that only the slot rules show.
GlbdataWriter plain_glbdata() {
    GlbdataWriter g = base_glbdata();
    // Clears the built-ins of the main part (300) and of part 101 (500), so the rows show only the
    // kinds of the items placed by hand.
    g.parts[1].builtin_item = -1;
    g.parts[2].builtin_item = -1;
    return g;
}

TEST(CharacterRow, PairedKindsDependOnSlotOrder) {
    // Weapon 210 (kind 3) keeps kind 3 when a kind-4 weapon precedes it, or when a filled slot
    // (its own or a later one) has disc kind 4. Otherwise it is written as kind 4, even with 211
    // after it.
    check_slots(plain_glbdata(), {
                                     {"kind 3 first",
                                      {210, 211, none, none, none, none},
                                      {},
                                      {210, 211, none, none, none, none},
                                      {4, 4, none, none, none, none}},
                                     {"kind 3 after a kind 4",
                                      {211, 210, none, none, none, none},
                                      {},
                                      {211, 210, none, none, none, none},
                                      {4, 3, none, none, none, none}},
                                     {"later slot's disc kind counts",
                                      {210, 201, none, none, none, none},
                                      {0, 4, 0, 0, 0, 0},
                                      {210, 201, none, none, none, none},
                                      {3, 1, none, none, none, none}},
                                     {"own disc kind counts",
                                      {210, none, none, none, none, none},
                                      {4, 0, 0, 0, 0, 0},
                                      {210, none, none, none, none, none},
                                      {3, none, none, none, none, none}},
                                     {"empty slot's disc kind does not",
                                      {210, none, none, none, none, none},
                                      {0, 4, 0, 0, 0, 0},
                                      {210, none, none, none, none, none},
                                      {4, none, none, none, none, none}},
                                 });
}

TEST(CharacterRow, KindFiveByClassAndBuiltIns) {
    // Item 220 is a kind-5 weapon; from class 31 to 34 its kind depends on
    // whether it is the built-in item of the +90 part (102) or the +88 part
    // (101). Built-in items are not placed again when a slot of their kind
    // comes before the first empty one.
    struct Case {
        std::uint8_t weapon_class;
        std::int16_t builtin_88, builtin_90;
        SlotCase slots;
    };
    // Classes 2 and 35 give kind 0 and class 10 gives kind 5. Within 31 to 34, a +88 built-in
    // gives kind 3 and a +90 built-in kind 4. With both set, 220 ahead of 211 becomes kind 4 and
    // the +88 built-in is placed again as kind 3 in slot 2; behind 211 it stays kind 3 and nothing
    // is added.
    const std::vector<Case> cases{
        {2,
         -1,
         -1,
         {"class 2 is plain 0",
          {220, none, none, none, none, none},
          {},
          {220, none, none, none, none, none},
          {0, none, none, none, none, none}}},
        {35,
         -1,
         -1,
         {"class 35 is plain 0",
          {220, none, none, none, none, none},
          {},
          {220, none, none, none, none, none},
          {0, none, none, none, none, none}}},
        {10,
         -1,
         -1,
         {"class 10 is plain 5",
          {220, none, none, none, none, none},
          {},
          {220, none, none, none, none, none},
          {5, none, none, none, none, none}}},
        {31,
         -1,
         -1,
         {"class 31, no built-in",
          {220, none, none, none, none, none},
          {},
          {220, none, none, none, none, none},
          {5, none, none, none, none, none}}},
        {31,
         220,
         -1,
         {"class 31, the +88 built-in",
          {220, none, none, none, none, none},
          {},
          {220, none, none, none, none, none},
          {3, none, none, none, none, none}}},
        {31,
         -1,
         220,
         {"class 31, the +90 built-in",
          {220, none, none, none, none, none},
          {},
          {220, none, none, none, none, none},
          {4, none, none, none, none, none}}},
        {34,
         220,
         220,
         {"class 34, both, first",
          {220, 211, none, none, none, none},
          {},
          {220, 211, 220, none, none, none},
          {4, 4, 3, none, none, none}}},
        {34,
         220,
         220,
         {"class 34, both, after a kind 4",
          {211, 220, none, none, none, none},
          {},
          {211, 220, none, none, none, none},
          {4, 3, none, none, none, none}}},
    };
    for (const Case& c : cases) {
        GlbdataWriter g = plain_glbdata();
        // Added to a fresh copy each case, in row 20, with the class under test.
        g.weapon(220, 20, WeaponRow{.slot_kind = 5, .weapon_class = c.weapon_class});
        // parts[2] is the +88 part and parts[3] the +90 part; -1 means no built-in.
        g.parts[2].builtin_item = c.builtin_88;
        g.parts[3].builtin_item = c.builtin_90;
        check_slots(g, {c.slots});
    }
}

TEST(CharacterRow, BuiltInOfThe88PartNeedsNoEarlierKind3) {
    // Main part without a built-in, so slot 2 shows only the +88 rule.
    GlbdataWriter g = plain_glbdata();
    g.parts[1].builtin_item = -1;
    g.parts[2].builtin_item = 500;
    // Without a kind-3 weapon in the slots, 500 goes into the first empty slot as kind 3. When 210
    // already holds kind 3, it is not added.
    check_slots(g, {
                       {"no kind 3 before",
                        {200, 201, none, none, none, none},
                        {},
                        {200, 201, 500, none, none, none},
                        {0, 1, 3, none, none, none}},
                       {"a kind 3 before",
                        {211, 210, none, none, none, none},
                        {},
                        {211, 210, none, none, none, none},
                        {4, 3, none, none, none, none}},
                   });
    // The +90 part's built-in likewise, with kind 4.
    GlbdataWriter h = plain_glbdata();
    h.parts[1].builtin_item = -1;
    h.parts[3].builtin_item = 500;
    // Without a kind-4 weapon, 500 goes into the first empty slot as kind 4. When 211 already
    // holds kind 4, it is not added.
    check_slots(h, {
                       {"no kind 4 before",
                        {201, 200, none, none, none, none},
                        {},
                        {201, 200, 500, none, none, none},
                        {1, 0, 4, none, none, none}},
                       {"a kind 4 before",
                        {211, none, none, none, none, none},
                        {},
                        {211, none, none, none, none, none},
                        {4, none, none, none, none, none}},
                   });
}

TEST(CharacterRow, BuiltInOrder) {
    // +88 (kind 3), then +90 (kind 4), then the main part (kind 5), each into
    // the first slot still empty.
    GlbdataWriter g = plain_glbdata();
    g.parts[1].builtin_item = 300;
    g.parts[2].builtin_item = 500;
    g.parts[3].builtin_item = 201;
    // 300 of the main part is placed last, after 500 (+88) and 201 (+90). With all six slots full,
    // no built-in is placed and nothing is overwritten.
    check_slots(g, {{"all three",
                     {200, none, none, none, none, none},
                     {},
                     {200, 500, 201, 300, none, none},
                     {0, 3, 4, 5, none, none}},
                    {"no room left",
                     {200, 200, 200, 200, 200, 200},
                     {},
                     {200, 200, 200, 200, 200, 200},
                     {0, 0, 0, 0, 0, 0}}});
}

TEST(CharacterRow, Item608) {
    GlbdataWriter g = plain_glbdata();
    g.parts[2].builtin_item = 608;
    // With 608 as the +88 built-in, the first item from 609 to 617 is replaced by 608 written as
    // kind 0, and 612 after it is left alone. Item 618, or an existing 608, leaves 608 to be added
    // in the first empty slot as kind 0, while the kind-0 item 200 in an earlier slot prevents
    // both.
    check_slots(g, {
                       {"replaces 609",
                        {609, none, none, none, none, none},
                        {},
                        {608, none, none, none, none, none},
                        {0, none, none, none, none, none}},
                       {"replaces 617",
                        {201, 617, 612, none, none, none},
                        {},
                        {201, 608, 612, none, none, none},
                        {1, 0, 1, none, none, none}},
                       {"618 is not replaced",
                        {618, none, none, none, none, none},
                        {},
                        {618, 608, none, none, none, none},
                        {1, 0, none, none, none, none}},
                       {"a kind-0 item below 609 stops it",
                        {200, 609, none, none, none, none},
                        {},
                        {200, 609, none, none, none, none},
                        {0, 1, none, none, none, none}},
                       {"608 of another kind does not stop it",
                        {608, none, none, none, none, none},
                        {},
                        {608, 608, none, none, none, none},
                        {1, 0, none, none, none, none}},
                   });
}

TEST(CharacterStats, DerivedValuesWrapInTheirFields) {
    GlbdataWriter g = plain_glbdata();
    // The parts are set so that sums exceed their fields: hp 20000 + 20000 = 40000 overflows 16
    // bits, and EN 3 × 127 = 381 overflows 8 bits.
    g.parts[1] = PartRow{.hp = 20000, .en = 127, .melee_attack = -30, .speed_bonus = 32767};
    g.parts[2] = PartRow{.hp = 20000, .en = 127};
    g.parts[3] = PartRow{.en = 127};
    g.parts[4] = PartRow{};
    // With no optional parts, part 104 adds nothing to the sums.
    g.characters[0].optional_parts = {none, none};
    // Hp and speed level 0 remove their level terms, so only raw sums are checked; attack level 1
    // keeps one melee term.
    g.characters[0].hp_level = 0;
    g.characters[0].attack_level = 1;
    g.characters[0].speed_level = 0;
    g.weapons[1].speed_bonus = 1;  // item 200 in slot 0
    const CharacterStats stats = character_stats(g.bytes(), 0);
    EXPECT_EQ(stats.base_hp, 40000 - 65536);
    // 381 wraps modulo 256 in the signed 8-bit field, giving 125.
    EXPECT_EQ(stats.en, 381 - 256);
    // The main part's 32767 plus 1 from item 200 is 32768, which wraps to -32768.
    EXPECT_EQ(stats.speed_bonus, -32768);
    EXPECT_EQ(stats.melee_attack, -30 + (-30 / 20 + 3) + 3);  // division toward zero
}

TEST(CharacterRow, Faults) {
    struct Case {
        const char* what;
        void (*change)(GlbdataWriter&);
        std::string message;
    };
    // The first five cases point an item, a row index or a built-in outside the lookup tables. The
    // slot-kind case puts an unknown kind in a weapon row, and the last three shrink members 2, 4
    // and 5 to zero-filled buffers of the given lengths.
    const std::vector<Case> cases{
        {"item 983", [](GlbdataWriter& g) { g.characters[0].items[3] = 983; }, out_of_range},
        {"weapon row 440", [](GlbdataWriter& g) { g.items[201].index = 440; }, out_of_range},
        {"part row 412", [](GlbdataWriter& g) { g.items[102].index = 412; }, out_of_range},
        {"required part missing", [](GlbdataWriter& g) { g.characters[0].required_parts[2] = none; },
         out_of_range},
        {"built-in not a weapon",
         [](GlbdataWriter& g) {
             g.parts[2].builtin_item = 982;
             g.items[982].index = 500;
         },
         out_of_range},
        {"slot kind 6", [](GlbdataWriter& g) { g.weapons[1].slot_kind = 6; }, invalid_table},
        {"no character rows", [](GlbdataWriter& g) { g.characters.clear(); }, invalid_table},
        {"item table short", [](GlbdataWriter& g) { g.other_members[2] = Bytes(39316, 0); }, invalid_table},
        {"weapon table short", [](GlbdataWriter& g) { g.other_members[4] = Bytes(14076, 0); }, invalid_table},
        {"part table short", [](GlbdataWriter& g) { g.other_members[5] = Bytes(8236, 0); }, invalid_table},
    };
    for (const Case& c : cases) {
        GlbdataWriter g = base_glbdata();
        // Item 201 in slot 1 puts weapon row 440 and weapon kind 6 on the read path of their
        // cases.
        g.characters[0].items[1] = 201;
        c.change(g);
        const Bytes image = g.bytes();
        auto call = [&] { character_stats(image, 0); };
        // The expected exception type follows from the message: out_of_range for a failed
        // subscript, runtime_error for the table message.
        if (c.message == out_of_range) {
            EXPECT_TRUE(raises<std::out_of_range>(call, c.message)) << c.what;
        } else {
            EXPECT_TRUE(raises<std::runtime_error>(call, c.message)) << c.what;
        }
    }
}

TEST(CharacterStats, PilotRowMustExist) {
    GlbdataWriter g = base_glbdata();
    // Character 1's row is a copy of a valid one, so the error must come from what differs for
    // index 1, not from its character data.
    g.characters[1] = g.characters[0];
    const Bytes image = g.bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { character_stats(image, 1); }, invalid_table));
}

TEST(CharacterRow, ContainerChecks) {
    const std::vector<Bytes> members = base_glbdata().members();
    std::vector<std::pair<const char*, Bytes>> cases;
    // Only the unaltered container may read; a member count off by one, a total length off by one,
    // a bad magic byte or a truncated header must each raise the table error.
    cases.emplace_back("count 11", test_support::MrgContainer{.members = members, .count = 11}.bytes());
    cases.emplace_back("count 13", test_support::MrgContainer{.members = members, .count = 13}.bytes());
    Bytes good = test_support::MrgContainer{.members = members}.bytes();
    const auto size = static_cast<std::uint32_t>(good.size());
    cases.emplace_back("length + 1",
                       test_support::MrgContainer{.members = members, .total_length = size + 1}.bytes());
    cases.emplace_back("length - 1",
                       test_support::MrgContainer{.members = members, .total_length = size - 1}.bytes());
    Bytes magic = good;
    // The fourth magic byte is NUL in a valid image ("MRG\0").
    magic[3] = ' ';
    cases.emplace_back("magic", magic);
    cases.emplace_back("three bytes", Bytes{'M', 'R', 'G'});
    cases.emplace_back("header only", Bytes{'M', 'R', 'G', 0, 8, 0, 0, 0});
    for (const auto& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { character_stats(c.second, 0); }, invalid_table))
            << c.first;
    }
    EXPECT_NO_THROW(character_stats(good, 0));
}

TEST(BattleTable, MemberBounds) {
    // Members 0 and 1 of 4 bytes each; member 1 ends at the first word of
    // member 0's data, member 2 at its second word.
    ByteWriter w;
    // This gives 28 bytes: the magic, total length 28, count 3, and four offsets at bytes 12, 16,
    // 20 and 24. Member i spans offset i to offset i + 1, so member 0 is bytes 20 to 23, member 1
    // is bytes 24 to 27, and member 2 is empty at 28.
    w.text(std::string_view("MRG\0", 4)).u32(28).u32(3).u32(20).u32(24).u32(28).u32(28);
    const Bytes image = w.take();
    struct Case {
        std::uint32_t member;
        std::uint64_t min_size;
        bool ok;
    };
    // A min_size above the member's length fails. Index 3 has no following offset, and 0xFFFFFFFF
    // is far past the count.
    for (const Case& c : std::vector<Case>{{0, 4, true},
                                           {0, 5, false},
                                           {1, 4, true},
                                           {2, 0, true},
                                           {2, 1, false},
                                           {3, 0, false},
                                           {0xFFFFFFFF, 0, false}}) {
        if (c.ok) {
            const auto member = battle_table(image, c.member, c.min_size);
            // Each passing min_size equals the member's full length.
            EXPECT_EQ(member.size(), c.min_size);
        } else {
            EXPECT_TRUE(
                raises<std::runtime_error>([&] { battle_table(image, c.member, c.min_size); }, invalid_table))
                << c.member << " " << c.min_size;
        }
    }
    // The result points into the image at the member's start offset rather than holding a copy.
    EXPECT_EQ(battle_table(image, 1, 4).data(), image.data() + 24);

    Bytes reversed = image;
    // Swaps offsets 0 and 1, so member 0 would end (20) before it starts (24).
    reversed[12] = 24;
    reversed[16] = 20;
    EXPECT_TRUE(raises<std::runtime_error>([&] { battle_table(reversed, 0, 0); }, invalid_table));
    Bytes past_end = image;
    // Member 0's end becomes 29, one byte past the 28-byte image.
    past_end[16] = 29;
    EXPECT_TRUE(raises<std::runtime_error>([&] { battle_table(past_end, 0, 0); }, invalid_table));
}

TEST(GuestHp, ByIdAndStage) {
    ProgressBlock p;
    // Distinct hp values 1 to 6 make each guest slot identifiable in the results.
    p.guest_a.hp = 1;  // character 8
    p.guest_b.hp = 2;  // character 1
    p.guest_c.hp = 3;  // character 3
    p.guest_d.hp = 4;  // character 4
    p.guest_e.hp = 5;  // character 7
    p.guest_f.hp = 6;  // character 6
    struct Case {
        std::uint16_t id;
        std::uint16_t at29, at30;
        std::uint32_t character29, character30;
    };
    // Ids 1 to 4 pick guests c to f at either stage. Id 0 picks guest a at stage 29 and guest b at
    // 30, id 5 picks guest a at both, and id 6 or the empty id fall back to guest c.
    const std::vector<Case> cases{{0, 1, 2, 8, 1}, {1, 3, 3, 3, 3}, {2, 4, 4, 4, 4}, {3, 5, 5, 7, 7},
                                  {4, 6, 6, 6, 6}, {5, 1, 1, 8, 8}, {6, 3, 3, 3, 3}, {none, 3, 3, 3, 3}};
    for (const Case& c : cases) {
        p.guest_id = c.id;
        p.stage = 29;
        EXPECT_EQ(guest_hp_value(p), c.at29) << c.id;
        EXPECT_EQ(guest_character(p), c.character29) << c.id;
        p.stage = 30;
        EXPECT_EQ(guest_hp_value(p), c.at30) << c.id;
        EXPECT_EQ(guest_character(p), c.character30) << c.id;
    }
    p.guest_id = 4;
    // guest_triple returns a reference into the block; for id 4 it is guest_f, so writing through
    // it changes the block.
    guest_triple(p).level = 7;
    EXPECT_EQ(p.guest_f.level, 7);
}

}  // namespace
