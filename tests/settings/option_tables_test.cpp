/*
 * Tests load_game_options, which reads seven option counts and seven defaults from fixed offsets
 * in archive entry 5 and checks them. It then takes the current values from a text options file
 * when that file is valid, storing everything in g_option_tables and the file's path in
 * options_path. A valid file is VFCONFIG1 followed by one word of exactly seven digits, each below
 * its option's count, with no nonzero value repeated among options 1 to 3. Faulty tables throw and
 * leave every earlier value in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "settings/option_tables.hpp"
#include "support/expect_error.hpp"
#include "support/file_call_script.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Counts take the 7 bytes from counts_at, and defaults take the 7 bytes from defaults_at, 16 bytes
// later; the last byte read is at 221,078.
constexpr std::size_t counts_at = 221'056;
constexpr std::size_t defaults_at = 221'072;

// Archive entry 5 holds the option counts and defaults at fixed offsets.
std::vector<std::uint8_t> entry5(OptionValues counts = {3, 4, 4, 4, 2, 2, 2},
                                 OptionValues defaults = {1, 0, 0, 0, 1, 0, 0}) {
    // 221,088 bytes in all: every byte outside the two tables holds 0xEE, and 9 bytes follow the
    // defaults.
    std::vector<std::uint8_t> bytes(defaults_at + 7 + 9, 0xEE);
    std::copy(counts.begin(), counts.end(), bytes.begin() + counts_at);
    std::copy(defaults.begin(), defaults.end(), bytes.begin() + defaults_at);
    return bytes;
}

class OptionTablesTest : public ::testing::Test {
  protected:
    test_support::TempDir dir;
    std::filesystem::path cfg = dir / "game.cfg";
};

TEST_F(OptionTablesTest, OptionsFileIsTakenOnlyWhenValid) {
    const OptionValues defaults{1, 0, 0, 0, 1, 0, 0};
    struct Case {
        const char* text;
        OptionValues expected;
    };
    // With counts 3, 4, 4, 4, 2, 2, 2, '3000000' puts option 0 out of range. The seven digits may
    // follow a newline and be followed by other words, and the magic is case-sensitive.
    const Case cases[] = {
        {"VFCONFIG1 0123001\n", {0, 1, 2, 3, 0, 0, 1}},
        {"VFCONFIG1 0000000", {0, 0, 0, 0, 0, 0, 0}},
        {"VFCONFIG1\n2000001 extra words\n", {2, 0, 0, 0, 0, 0, 1}},
        {"VFCONFIG1 0110000", defaults},   // option 2 repeats option 1
        {"VFCONFIG1 0101000", defaults},   // option 3 repeats option 1
        {"VFCONFIG1 0012200", defaults},   // option 3 repeats option 2
        {"VFCONFIG1 3000000", defaults},   // option 0 has three values
        {"VFCONFIG1 000000", defaults},    // six digits
        {"VFCONFIG1 00000000", defaults},  // eight digits
        {"VFCONFIG1 00a0000", defaults},
        {"VFCONFIG1 00/0000", defaults},  // below '0' wraps round
        {"vfconfig1 0000000", defaults},
        {"VFCONFIG1", defaults},
        {"", defaults},
    };
    for (const Case& c : cases) {
        test_support::write_file(cfg, std::string_view(c.text));
        load_game_options(entry5(), cfg);
        EXPECT_EQ(g_option_tables.current, c.expected) << c.text;
        EXPECT_EQ(g_option_tables.defaults, defaults);
        // The mono flag follows option 6, and options_path records the file even when its contents
        // are refused.
        EXPECT_EQ(g_option_tables.mono.load(), c.expected[6] != 0) << c.text;
        EXPECT_EQ(options_path, cfg);
    }
}

TEST_F(OptionTablesTest, MissingOrUnnamedFileKeepsDefaults) {
    test_support::write_file(cfg, std::string_view("VFCONFIG1 0000001"));
    load_game_options(entry5(), cfg);
    ASSERT_TRUE(g_option_tables.mono.load());

    // An empty path resets current to the defaults and mono to false, replacing what the previous
    // load set, and records no path.
    load_game_options(entry5(), {});
    EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
    EXPECT_FALSE(g_option_tables.mono.load());
    EXPECT_TRUE(options_path.empty());

    load_game_options(entry5(), dir / "absent.cfg");
    EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
}

// Only a file is read: a named pipe nobody writes to in its place would
// stall the start for ever, a folder cannot be read; both leave the defaults.
TEST_F(OptionTablesTest, WhatIsNotAFileKeepsDefaults) {
    ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0);
    fs::create_directory(dir / "folder.cfg");
    EXPECT_TRUE(test_support::holds_in_child([&] {
        bool defaults = true;
        // options_path is still set to each path, though neither one is read.
        for (const fs::path& path : {cfg, dir / "folder.cfg"}) {
            load_game_options(entry5(), path);
            defaults =
                defaults && g_option_tables.current == g_option_tables.defaults && options_path == path;
        }
        return defaults;
    }));
}

TEST_F(OptionTablesTest, BadTablesAreRejected) {
    // Each of these is refused with the same message: a count of 3 for the last option, the
    // nonzero default 1 on both options 1 and 2, and a default of 3 where option 0 has 3 values.
    const std::pair<OptionValues, OptionValues> bad[] = {
        {{3, 4, 4, 4, 2, 2, 3}, {0, 0, 0, 0, 0, 0, 0}},  // wrong count
        {{3, 4, 4, 4, 2, 2, 2}, {0, 1, 1, 0, 0, 0, 0}},  // colliding defaults
        {{3, 4, 4, 4, 2, 2, 2}, {3, 0, 0, 0, 0, 0, 0}},  // default out of range
    };
    for (const auto& [counts, defaults] : bad) {
        try {
            load_game_options(entry5(counts, defaults), {});
            ADD_FAILURE() << "accepted bad tables";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid SUB config tables");
        }
    }
}

TEST_F(OptionTablesTest, ShortEntryIsOutOfRange) {
    // The entry must reach 221,079 bytes, the end of the defaults. 221,078 bytes throw
    // out_of_range while 221,079 load, so the 9 trailing bytes are not needed.
    std::vector<std::uint8_t> bytes = entry5();
    bytes.resize(defaults_at + 6);  // one byte short of 221,079
    try {
        load_game_options(bytes, {});
        ADD_FAILURE() << "read past the entry";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    bytes = entry5();
    bytes.resize(defaults_at + 7);
    EXPECT_NO_THROW(load_game_options(bytes, {}));
}

// After a good load, each faulty entry throws, and the counts, defaults, current values, mono flag
// and options_path keep what the good load set. other.cfg is never recorded, so none of the tested
// state changes on failure.
TEST_F(OptionTablesTest, FaultyEntryLeavesTheTablesInUse) {
    test_support::write_file(cfg, std::string_view("VFCONFIG1 0123001"));
    load_game_options(entry5(), cfg);
    const OptionValues current{0, 1, 2, 3, 0, 0, 1};
    ASSERT_EQ(g_option_tables.current, current);

    std::vector<std::uint8_t> short_entry = entry5();
    short_entry.resize(defaults_at + 3);  // counts whole, defaults cut off
    const std::pair<std::vector<std::uint8_t>, std::string> faulty[] = {
        {entry5({3, 4, 4, 4, 2, 2, 3}, {0, 0, 0, 0, 0, 0, 0}), "Invalid SUB config tables"},  // wrong count
        {entry5({3, 4, 4, 4, 2, 2, 2}, {0, 2, 2, 0, 0, 0, 0}),
         "Invalid SUB config tables"},  // colliding defaults
        {short_entry, "invalid vector subscript"},
    };
    for (const auto& row : faulty) {
        const auto& bytes = row.first;
        EXPECT_TRUE(test_support::raises_by_message([&] { load_game_options(bytes, dir / "other.cfg"); },
                                                    row.second));
        EXPECT_EQ(g_option_tables.counts, (OptionValues{3, 4, 4, 4, 2, 2, 2}));
        EXPECT_EQ(g_option_tables.defaults, (OptionValues{1, 0, 0, 0, 1, 0, 0}));
        EXPECT_EQ(g_option_tables.current, current);
        EXPECT_TRUE(g_option_tables.mono.load());
        EXPECT_EQ(options_path, cfg);
        // The menus' rule still judges by the counts in use.
        EXPECT_TRUE(options_valid({2, 3, 0, 0, 1, 1, 1}));
    }
}

}  // namespace
