/*
 * Checks `read_command_line`: options take the next argument as their value, a repeated option
 * keeps its last value, `--dev` fills the global developer selection, and refused arguments raise
 * their messages. The fixture clears that selection and the probe variable before and after each
 * test so no test sees another's.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "data/dev_selection.hpp"
#include "support/expect_error.hpp"

namespace {

using test_support::raises;

// Puts the program name first, as a real command line has, so the cases list only options.
CommandLine read(std::vector<std::string> args) {
    args.insert(args.begin(), "OstranePC");
    CommandLine line;
    read_command_line(args, line);
    return line;
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_dev_selection = {};
        unsetenv("OSTRANE_DEV_PROBE");
    }
    void TearDown() override {
        g_dev_selection = {};
        unsetenv("OSTRANE_DEV_PROBE");
    }
};

TEST_F(CommandLineTest, OptionsTakeTheirValuesAndTheLaterValueWins) {
    const CommandLine line = read(
        {"--data", "first", "--smoke", "--mods", "m", "--data", "--fonts", "--settings", "s.cfg", "--smoke"});
    // `--data` took `--fonts` as its value, so the fonts switch stays off; the second `--smoke` is
    // harmless.
    EXPECT_EQ(line.data, "--fonts");  // a value is taken whatever it looks like
    EXPECT_EQ(line.mods, "m");
    EXPECT_EQ(line.settings, "s.cfg");
    EXPECT_TRUE(line.smoke);
    EXPECT_FALSE(line.fonts);
    // Without `--dev` the selection stays cleared.
    EXPECT_EQ(g_dev_selection.tool, 0);

    const CommandLine none = read({});
    EXPECT_TRUE(none.data.empty());
    EXPECT_TRUE(none.mods.empty());
    EXPECT_FALSE(none.smoke);
}

TEST_F(CommandLineTest, DeveloperRunGoesToTheSelection) {
    read({"--dev", "7", "00042", "99999", "3"});
    EXPECT_EQ(g_dev_selection.tool, 7);
    // Leading zeros are read as decimal; five digits are accepted, while six are refused below.
    EXPECT_EQ(g_dev_selection.target, 42);
    EXPECT_EQ(g_dev_selection.option, 99999);
    EXPECT_EQ(g_dev_selection.party, 3);
    EXPECT_FALSE(g_dev_selection.probe);

    setenv("OSTRANE_DEV_PROBE", "", 1);  // any value, even an empty one
    read({"--dev", "1", "17489", "0", "0"});
    EXPECT_TRUE(g_dev_selection.probe);
}

// Each case must raise with its own message: a missing value, a wrong-case option or bare word,
// too few `--dev` values, tool 0, then developer values with a sign, a space, empty text, hex or
// too many digits.
TEST_F(CommandLineTest, RefusedArgumentsRaiseTheirMessages) {
    const std::string usage = "Usage: OstranePC --data <disc folder> [--mods <folder>] [--smoke] [--fonts]";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--data"}, usage},
        {{"--smoke", "--mods"}, usage},
        {{"--settings"}, usage},
        {{"--Data", "x"}, usage},
        {{"data"}, usage},
        {{"--dev", "1", "1", "0"}, usage},
        {{"--dev", "0", "1", "1", "0"}, "Select a developer tool"},
        {{"--dev", "1", "123456", "1", "0"}, "Invalid developer argument"},
        {{"--dev", "-1", "1", "1", "0"}, "Invalid developer argument"},
        {{"--dev", "1", "+1", "1", "0"}, "Invalid developer argument"},
        {{"--dev", "1", "1", " 1", "0"}, "Invalid developer argument"},
        {{"--dev", "1", "1", "1", ""}, "Invalid developer argument"},
        {{"--dev", "1", "1", "1", "0x1"}, "Invalid developer argument"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { read(c.first); }, c.second))
            << ::testing::PrintToString(c.first);
    }
}

TEST_F(CommandLineTest, ARefusedArgumentLeavesWhatWasReadBeforeIt) {
    std::vector<std::string> args{"OstranePC", "--smoke", "--data", "d", "--oops", "--fonts"};
    CommandLine line;
    // Options are applied as they are read, so those before the unknown one stay set and the later
    // `--fonts` is never reached.
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_command_line(args, line); }, usage_text));
    EXPECT_TRUE(line.smoke);
    EXPECT_EQ(line.data, "d");
    EXPECT_FALSE(line.fonts);
}

}  // namespace
