/*
 * Tests that saving game options updates the global option tables, writes a file only when the
 * values differ from the defaults, refuses invalid values and changes nothing when the write
 * fails. The fixture loads the tables with a file in a temporary folder. Its destructor reloads
 * them with no file, so no test inherits another's values or path.
 */
#include "menus/game_settings.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

namespace fs = std::filesystem;

// Defaults {1, 0, 0, 0, 1, 1, 0}, counts {3, 4, 4, 4, 2, 2, 2}.
class GameSettings : public ::testing::Test {
  protected:
    test_support::TempDir folder;
    fs::path file = folder / "game.cfg";
    std::vector<std::uint8_t> entry5 = test_support::option_tables_entry();

    GameSettings() { load_game_options(entry5, file); }
    ~GameSettings() override { load_game_options(entry5, {}); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t files_in_folder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path()), {}));
    }
};

TEST_F(GameSettings, ChangedValuesAreWrittenAndReadBack) {
    const OptionValues values{2, 1, 2, 3, 0, 0, 1};
    ASSERT_TRUE(save_game_settings(values));
    // The file holds a fixed word and then one digit per option, in order: {2, 1, 2, 3, 0, 0, 1}
    // gives "2123001".
    EXPECT_EQ(contents(file), "VFCONFIG1 2123001\n");
    EXPECT_EQ(g_option_tables.current, values);
    // The mono flag follows the seventh value, 1 here.
    EXPECT_TRUE(g_option_tables.mono.load());
    // Only the settings file remains, so no temporary file is left behind.
    EXPECT_EQ(files_in_folder(), 1u);

    load_game_options(entry5, file);
    EXPECT_EQ(g_option_tables.current, values);
}

TEST_F(GameSettings, UnchangedValuesWriteNothing) {
    ASSERT_TRUE(save_game_settings(g_option_tables.defaults));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(GameSettings, WithoutAFileTheValuesChangeForTheRunOnly) {
    load_game_options(entry5, {});
    // With an empty path the values still change for the run, but no file appears.
    ASSERT_TRUE(save_game_settings({0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(g_option_tables.current[6], 1);
    EXPECT_TRUE(g_option_tables.mono.load());
    EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(GameSettings, InvalidValuesAreRefused) {
    // The first set is out of range, since 3 is not below that option's count of 3; the others are
    // refused although each value is within its count.
    for (const OptionValues& values : {OptionValues{3, 0, 0, 0, 0, 0, 0}, OptionValues{0, 2, 2, 0, 0, 0, 0},
                                       OptionValues{0, 1, 0, 1, 0, 0, 1}}) {
        EXPECT_FALSE(save_game_settings(values));
        EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
        EXPECT_FALSE(g_option_tables.mono.load());
        EXPECT_FALSE(fs::exists(file));
    }
}

// A rename that fails keeps the old file, the values and the mono flag, and
// leaves no temporary file.
TEST_F(GameSettings, AFailedWriteChangesNothing) {
    ASSERT_TRUE(save_game_settings({0, 1, 2, 3, 0, 0, 0}));
    const std::string before = contents(file);
    platform::FileReplaceCalls calls = platform::posix_file_calls();
    // Only the rename fails, after the temporary file has been written.
    calls.rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(save_game_settings({1, 3, 2, 1, 1, 1, 1}, calls));
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(g_option_tables.current, (OptionValues{0, 1, 2, 3, 0, 0, 0}));
    EXPECT_FALSE(g_option_tables.mono.load());
    EXPECT_EQ(files_in_folder(), 1u);
}

}  // namespace
