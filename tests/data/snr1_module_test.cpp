/*
 * Tests find_module_export and load_room_names on SNR1 modules built with Snr1Writer and
 * test_support::field_module. find_module_export returns the value of a named symbol.
 * load_room_names uses the FMAP_glb_map2fileId and num2mapname exports to append stored map names
 * to the labels of a TestTarget catalogue, in the form "label   /   name (map)". The tests pin
 * which symbol entries, relocations, record places and map numbers count, and how stored name
 * bytes are filtered into the shown name. They also pin which bad reads fail with
 * std::out_of_range and which with std::runtime_error.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/snr1_module.hpp"
#include "support/byte_writer.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/snr1_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::raises;
using test_support::Snr1Writer;
using test_support::text_bytes;

// These are the messages the tests expect. The first comes with std::out_of_range on reads past
// the module; the other two come with std::runtime_error.
constexpr const char* subscript_error = "invalid vector subscript";
constexpr const char* invalid_module = "Invalid SNR1 test module";
constexpr const char* missing = "Missing developer export sndFileTbl";

// Reserves 0x80 bytes so the default value 0x40 falls inside the module, and gives each symbol
// that same value with its own kind.
Snr1Writer module_with(std::initializer_list<std::pair<const char*, std::uint8_t>> symbols,
                       std::uint32_t value = 0x40) {
    Snr1Writer m;
    m.reserve(0x80);
    for (const auto& [name, kind] : symbols) m.symbol(name, value, kind);
    return m;
}

TEST(Snr1Module, FindsExports) {
    Snr1Writer two;
    // The first entry's value lies outside the module, so the search passes over it and returns
    // the second entry's 0x48.
    two.reserve(0x80).symbol("sndFileTbl", 0xFFFF'0000).symbol("sndFileTbl", 0x48);
    Snr1Writer at_end;  // a value equal to the module's size is outside it
    // This module is built like at_end but with zero values, to measure the size that at_end then
    // stores as its first value. It relies on the values not changing the module's size.
    Bytes sized = Snr1Writer().reserve(0x80).symbol("sndFileTbl", 0).symbol("sndFileTbl", 0).bytes();
    at_end.reserve(0x80)
        .symbol("sndFileTbl", static_cast<std::uint32_t>(sized.size()))
        .symbol("sndFileTbl", 0x50);
    Snr1Writer kinds;
    // Kind 1 is passed over and kind 2 is taken, giving 0x4C. The kind 1 error case below shows
    // that kind 1 alone is not found.
    kinds.reserve(0x80).symbol("sndFileTbl", 0x44, 1).symbol("sndFileTbl", 0x4C, 2);
    Snr1Writer many;  // the match comes before the count runs past the table
    many.reserve(0x80).symbol("sndFileTbl", 0x54).symbol_count(0xFFFF'FFFF);

    const std::pair<Bytes, std::uint32_t> cases[] = {
        {module_with({{"other", 2}, {"sndFileTbl", 2}}).bytes(), 0x40},
        {two.bytes(), 0x48},
        {at_end.bytes(), 0x50},
        {kinds.bytes(), 0x4C},
        {many.bytes(), 0x54},
    };
    for (const auto& [module, value] : cases) EXPECT_EQ(find_module_export(module, "sndFileTbl"), value);
}

TEST(Snr1Module, ExportErrors) {
    const Bytes good = module_with({{"sndFileTbl", 2}}).bytes();
    const auto size = static_cast<std::uint32_t>(good.size());
    // These are the first 47 bytes of a valid module. With the right magic they fail on a read
    // past their end, but with one magic byte changed (wrong_short) they fail as invalid, so the
    // magic is checked before that read.
    Bytes short_magic(good.begin(), good.begin() + 47);
    Bytes wrong_short = short_magic;
    wrong_short[3] = '2';

    // The second entry's kind byte would be the first byte past the module.
    Snr1Writer kind_past_end;
    // Tables at 0x40 with 12 + 10 bytes after them end the module where the comment says. The
    // count claims two entries, though only one was written.
    kind_past_end.tables_at(0x40).reserve(0x40 + 12 + 10).symbol_at(0x40, 0x40).symbol_count(2);

    // A name stored as the module's last bytes without its terminator.
    Snr1Writer unterminated;
    // The name fills the module's last bytes from 0x80 with no 0 after it, so it is never matched.
    unterminated.tables_at(0x40).reserve(0x80).data(0x80, text_bytes("sndFileTbl")).symbol_at(0x80, 0x40);

    struct Case {
        Bytes module;
        const char* error;
        bool range;
    };
    // The first three modules are too short for the reads made. Length fields one above and one
    // below the real size are both refused, so the field must equal the byte count. Names must
    // match exactly, including case. A value of 0xFFFFFFFF, or a name offset of 0xFFFFFFF0, counts
    // as not found rather than as a read error.
    const Case cases[] = {
        {Bytes{'S', 'N', 'R'}, subscript_error, true},
        {Bytes{'A', 'B', 'C'}, subscript_error, true},
        {short_magic, subscript_error, true},
        {wrong_short, invalid_module, false},
        {module_with({{"sndFileTbl", 2}}).magic("SNR0").bytes(), invalid_module, false},
        {module_with({{"sndFileTbl", 2}}).length_field(size + 1).bytes(), invalid_module, false},
        {module_with({{"sndFileTbl", 2}}).length_field(size - 1).bytes(), invalid_module, false},
        {module_with({{"sndFileTblX", 2}}).bytes(), missing, false},
        {module_with({{"sndFile", 2}}).bytes(), missing, false},
        {module_with({{"SNDFILETBL", 2}}).bytes(), missing, false},
        {module_with({{"sndFileTbl", 1}}).bytes(), missing, false},
        {module_with({{"sndFileTbl", 2}}, 0xFFFF'FFFF).bytes(), missing, false},
        {module_with({}).bytes(), missing, false},
        {Snr1Writer().reserve(0x80).symbol_at(0xFFFF'FFF0, 0x40).bytes(), missing, false},
        {unterminated.bytes(), missing, false},
        {module_with({{"other", 2}}).symbol_count(2).bytes(), subscript_error, true},
        {module_with({{"other", 2}}).symbol_count(0xFFFF'FFFF).bytes(), subscript_error, true},
        {kind_past_end.bytes(), subscript_error, true},
    };
    // std::out_of_range derives from std::logic_error, not from std::runtime_error, so each case
    // states which type raises must see.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto find = [&] { find_module_export(c.module, "sndFileTbl"); };
        if (c.range) {
            EXPECT_TRUE(raises<std::out_of_range>(find, c.error)) << "case " << i;
        } else {
            EXPECT_TRUE(raises<std::runtime_error>(find, c.error)) << "case " << i;
        }
    }
}

// A catalogue with room entries for the names to land on.
std::vector<TestTarget> rooms() {
    // Gives ids 1 to 7 and two town ids. Each test takes a fresh copy because load_room_names
    // changes the labels in place.
    return {{1, "one"}, {2, "two"},   {3, "three"},    {4, "four"},          {5, "five"},
            {6, "six"}, {7, "seven"}, {17489, "town"}, {17491, "other town"}};
}

// Returns the label of the first entry with the id, or "(none)" when there is no such entry, so a
// dropped entry is visible in the failure.
std::string label(const std::vector<TestTarget>& list, std::int32_t id) {
    for (const TestTarget& t : list) {
        if (t.id == id) return t.label;
    }
    return "(none)";
}

TEST(RoomNames, NamesReachTheirRooms) {
    std::vector<TestTarget> list = rooms();
    // Each triple is a map number, a stored room id and a stored name. Maps 7 and 8 share room
    // 17489, so both names are appended in turn. Map 9's empty name still adds its " (9)" part.
    load_room_names(list, test_support::field_module({
                                                         {0, 18407, "FM_A_one"},
                                                         {1, 18409, "two"},
                                                         {2, 18411, "x_three"},
                                                         {3, 17355, "WLD_COAST"},
                                                         {4, 17937, "in\tn_er"},
                                                         {5, 17669, "de sert"},
                                                         {656, 18647, "rav_ine"},
                                                         {7, 17489, "T_first"},
                                                         {8, 17489, "T_second"},
                                                         {9, 17491, ""},
                                                         {10, 17493, "T_nobody"},  // no catalogue entry
                                                         {657, 17491, "T_high"},   // past the map numbers
                                                     })
                              .bytes());
    // The expected list shows which catalogue entry each stored room id reaches; for example,
    // 18407 lands on entry 1. Bytes outside 0x21 to 0x7E are dropped, and an underscore clears
    // what was kept so far, so "in\tn_er" shows "er" and "de sert" shows "desert".
    const std::vector<TestTarget> expected{
        {1, "one   /   one (0)"},         {2, "two   /   two (1)"},
        {3, "three   /   three (2)"},     {4, "four   /   COAST (3)"},
        {5, "five   /   er (4)"},         {6, "six   /   desert (5)"},
        {7, "seven   /   ine (656)"},     {17489, "town   /   first (7)   /   second (8)"},
        {17491, "other town   /    (9)"},
    };
    EXPECT_EQ(list, expected);
}

TEST(RoomNames, NameTextRules) {
    // Printable bytes, 0x21 to 0x7E, are taken and count toward a cap of 32, while other bytes are
    // passed over without counting. An underscore is taken but clears the name so far. In the
    // third case, 30 taken bytes plus the underscore make 31, so only the t fits.
    const std::pair<std::string, std::string> cases[] = {
        {"NOUNDERSCORE", "NOUNDERSCORE"},
        {"abcdefghijklmnopqrstuvwxyz0123456789_tail", "abcdefghijklmnopqrstuvwxyz012345"},
        {"abcdefghijklmnopqrstuvwxyz0123_tail", "t"},  // the 32nd taken is the t
        {std::string(40, '\x01') + "ok", "ok"},
        {"a b\x7F\x80\xFF_c d", "cd"},
        {"trailing_", ""},
        {"\x20!x~\x7F", "!x~"},  // the printable range is 0x21 to 0x7E inclusive
    };
    for (const auto& [stored, shown] : cases) {
        std::vector<TestTarget> list = rooms();
        // Map 20 of room 17489 is used each time, so the expected label differs only in the shown
        // text.
        load_room_names(list, test_support::field_module({{20, 17489, stored}}).bytes());
        EXPECT_EQ(label(list, 17489), "town   /   " + shown + " (20)") << stored;
    }
}

TEST(RoomNames, NameMayStartInsideBytesThatArePassedOver) {
    using test_support::map_name_text_offset;
    using test_support::map_names_offset;
    // Forty passed-over bytes come first, then "A_b", which shows as "b".
    Snr1Writer m = test_support::field_module({{20, 17489, std::string(40, '\x02') + "A_b"}});
    // Record 1, map 21 of room 17491, names the same text from its 11th byte.
    m.u32(map_names_offset + 12, 21)
        .u16(test_support::map_room_ids_offset + 42, 17491)
        .relocation(map_names_offset + 8, map_name_text_offset + 10);
    std::vector<TestTarget> list = rooms();
    load_room_names(list, m.bytes());
    EXPECT_EQ(label(list, 17489), "town   /   b (20)");
    EXPECT_EQ(label(list, 17491), "other town   /   b (21)");
}

TEST(RoomNames, OnlyAddressRelocationsOfRecordStartsCount) {
    using test_support::map_name_text_offset;
    using test_support::map_names_offset;
    // Record 0 holds a proper name; records 1 and 2 carry map 20 but are
    // reached only through relocations that must be passed over.
    Snr1Writer m =
        test_support::field_module({{20, 17489, "T_good"}, {20, 17489, "T_bad"}, {20, 17489, "T_bad"}});
    // None of these four relocations may count, so the label keeps only record 0's name. A second
    // "   /   " part in the label would show that one of them was taken.
    m.relocation(map_names_offset + 8 + 4, map_name_text_offset + 7)        // 4 bytes into a record
        .relocation(map_names_offset + 16, map_name_text_offset + 7, 1)     // not an address
        .relocation(map_names_offset - 8, map_name_text_offset + 7)         // before the table
        .relocation(map_names_offset + 710 * 8, map_name_text_offset + 7);  // past it
    Bytes bytes = m.bytes();
    // Drop the writer's own relocations of records 1 and 2 by making them type 0.
    const std::uint32_t table = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
    bytes[table + 12 + 4] = 0;
    bytes[table + 24 + 4] = 0;

    std::vector<TestTarget> list = rooms();
    load_room_names(list, bytes);
    EXPECT_EQ(label(list, 17489), "town   /   good (20)");
}

TEST(RoomNames, RelocationMustBeAnAddressAtARecordStart) {
    // Every candidate place holds map number 20 (room 17489) in the u32 after
    // it, so only the place's position in "num2mapname" and the relocation
    // type decide whether the name is taken.
    constexpr std::uint32_t room_ids = 0x100;
    // The offset is signed so the cases can use negative places before the cast to u32.
    constexpr std::int64_t records = 0x800;
    constexpr std::uint32_t name = 0x3000;
    struct Case {
        std::int64_t place;  // from the start of "num2mapname"
        std::uint32_t type;
        bool named;
    };
    // Only type 2 at a multiple of 8 from 0 to 709 * 8 names the room. The table holds 710
    // eight-byte records, so -8 and 710 * 8 lie outside it, and offsets 1, 4 and -4 fall inside a
    // record.
    const Case cases[] = {
        {0, 2, true},   {709 * 8, 2, true}, {-8, 2, false}, {710 * 8, 2, false},
        {-4, 2, false}, {4, 2, false},      {1, 2, false},  {709 * 8 + 4, 2, false},
        {0, 1, false},  {0, 3, false},      {0, 0, false},
    };
    for (const Case& c : cases) {
        const auto place = static_cast<std::uint32_t>(records + c.place);
        Snr1Writer m;
        // The room-id table holds 17489 at entry 20 (offset 2 * 20), and "N_hit" shows as "hit".
        m.reserve(0x4000)
            .u16(room_ids + 2 * 20, 17489)
            .text(name, "N_hit")
            .u32(place + 4, 20)
            .relocation(place, name, c.type)
            .symbol("FMAP_glb_map2fileId", room_ids)
            .symbol("num2mapname", static_cast<std::uint32_t>(records));
        std::vector<TestTarget> list = rooms();
        load_room_names(list, m.bytes());
        EXPECT_EQ(label(list, 17489), c.named ? "town   /   hit (20)" : "town")
            << "place " << c.place << " type " << c.type;
    }
}

TEST(RoomNames, MapNumberMustBeBelow657) {
    // The room-id table holds 17489 for map 656 and, in the u16 after its
    // last used entry, for map 657 as well.
    constexpr std::uint32_t room_ids = 0x100;
    constexpr std::uint32_t records = 0x800;
    // 656 is the highest map number accepted. 657 is refused even though its room-id entry holds
    // 17489, and 0xFFFFFFFF is refused as well.
    const std::pair<std::uint32_t, bool> cases[] = {{656, true}, {657, false}, {0xFFFF'FFFF, false}};
    for (const auto& [map, named] : cases) {
        Snr1Writer m;
        m.reserve(0x4000)
            .u16(room_ids + 2 * 656, 17489)
            .u16(room_ids + 2 * 657, 17489)
            .text(0x3000, "hit")
            .u32(records + 4, map)
            .relocation(records, 0x3000)
            .symbol("FMAP_glb_map2fileId", room_ids)
            .symbol("num2mapname", records);
        std::vector<TestTarget> list = rooms();
        load_room_names(list, m.bytes());
        EXPECT_EQ(label(list, 17489), named ? fmt::format("town   /   hit ({})", map) : "town") << map;
    }
}

TEST(RoomNames, OnlyTheFirstEntryOfARoomIsNamed) {
    // Two entries share 17489, and only the first of them gains the name.
    std::vector<TestTarget> list{{17489, "first"}, {17491, "other"}, {17489, "second"}};
    load_room_names(list, test_support::field_module({{20, 17489, "T_town"}}).bytes());
    const std::vector<TestTarget> expected{
        {17489, "first   /   town (20)"}, {17491, "other"}, {17489, "second"}};
    EXPECT_EQ(list, expected);
}

TEST(RoomNames, ThirtyTwoTakenBytesNeedNoTerminator) {
    using test_support::map_names_offset;
    // The name is the module's last 32 bytes: taking the 32nd ends the name
    // before any byte past the module is read.
    const std::string stored = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    const std::uint32_t end = test_support::map_name_text_offset;
    Snr1Writer m = test_support::field_module({});
    // Record 0 gets map 20, and entry 20 (offset 40) of the room-id table gets 17489; the
    // relocation below points at the text.
    m.tables_at(0x40).u32(map_names_offset + 4, 20).u16(test_support::map_room_ids_offset + 40, 17489);
    m.data(end, text_bytes(stored)).relocation(map_names_offset, end);
    const Bytes module = m.bytes();
    // The module ends right after the 32 name bytes, so reading a 33rd byte would go past it.
    ASSERT_EQ(module.size(), end + stored.size());
    std::vector<TestTarget> list = rooms();
    load_room_names(list, module);
    EXPECT_EQ(label(list, 17489), "town   /   " + stored + " (20)");
}

TEST(RoomNames, Errors) {
    using test_support::map_names_offset;
    std::vector<TestTarget> list = rooms();

    // The name of record 0 runs to the module's end without a terminator.
    Snr1Writer unterminated = test_support::field_module({});
    // This is the same record 0 setup as the 32-byte test, but "T_open" has far fewer than 32
    // taken bytes and no terminator, so reading runs past the module's end.
    unterminated.tables_at(0x40).u32(map_names_offset + 4, 20).u16(0x100 + 40, 17489);
    const std::uint32_t end = test_support::map_name_text_offset;
    unterminated.data(end, text_bytes("T_open")).relocation(map_names_offset, end);

    // A name of bytes that are passed over up to the module's end, its
    // record naming it from inside that run.
    Snr1Writer open_run = test_support::field_module({});
    open_run.tables_at(0x40).u32(map_names_offset + 4, 20).u16(0x100 + 40, 17489);
    // Forty 0x05 bytes are all passed over without counting, so the read starting 5 bytes in runs
    // to the end.
    open_run.data(end, Bytes(40, 0x05)).relocation(map_names_offset, end + 5);

    // The map-number table sits at the module's end, so map 656 is outside.
    Snr1Writer short_ids;
    // The room-id table starts 2 bytes before the end, so entry 656 would be read at 0x2000 - 2 +
    // 2 * 656, well past it.
    short_ids.tables_at(0x40).reserve(0x2000).u32(0x400 + 4, 656).relocation(0x400, 0x400);
    short_ids.symbol("FMAP_glb_map2fileId", 0x2000 - 2).symbol("num2mapname", 0x400);

    // "num2mapname" close to the end: a record's map number lies outside.
    Snr1Writer short_records;
    // The relocation marks the record at 0x2000 - 4, so its map number would be read at 0x2000,
    // the first byte past the module.
    short_records.tables_at(0x40).reserve(0x2000).relocation(0x2000 - 4, 0x400);
    short_records.symbol("FMAP_glb_map2fileId", 0x400).symbol("num2mapname", 0x2000 - 4);

    // The last two cases claim more relocations than were written, so reading the count's worth of
    // entries goes past the module.
    const Bytes range_cases[] = {
        unterminated.bytes(),
        open_run.bytes(),
        short_ids.bytes(),
        short_records.bytes(),
        test_support::field_module({{20, 17489, "x"}}).relocation_count(2).bytes(),
        test_support::field_module({}).relocation_count(0xFFFF'FFFF).bytes(),
    };
    for (std::size_t i = 0; i < std::size(range_cases); ++i) {
        // The catalogue is reset so each case starts from unmodified labels.
        list = rooms();
        EXPECT_TRUE(
            raises<std::out_of_range>([&] { load_room_names(list, range_cases[i]); }, subscript_error))
            << "case " << i;
    }
    // Only the room-id table is present, so the lookup of num2mapname fails.
    const Bytes no_records = Snr1Writer().reserve(0x80).symbol("FMAP_glb_map2fileId", 0x40).bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_names(list, no_records); },
                                           "Missing developer export num2mapname"));
    const Bytes no_ids = Snr1Writer().reserve(0x80).symbol("num2mapname", 0x40).bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_names(list, no_ids); },
                                           "Missing developer export FMAP_glb_map2fileId"));
    // The room-id table is looked up first.
    const Bytes neither = Snr1Writer().reserve(0x80).bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_names(list, neither); },
                                           "Missing developer export FMAP_glb_map2fileId"));
}

}  // namespace
