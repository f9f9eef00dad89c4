/*
 * Checks how LauncherSettings become text, reach disk and change keys. format_launcher_settings
 * writes a header line of a tag and five numbers, the quoted disc folder, one line of key
 * scancodes each followed by a space, then one quoted line per enabled pack.
 * save_launcher_settings replaces the file through a table of POSIX calls, which the tests copy
 * and partly override to inject failures, and load_launcher_settings must read back an equal
 * record. assign_key moves a scancode to an action and swaps with whichever action held it.
 */
#include "launcher/settings_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "support/expect_error.hpp"
#include "support/settings_writer.hpp"  // prints records in failures
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::raises;

// Every field differs from the defaults in the next test's header line (1080 1 0 0 1), and the
// folder and second pack hold a quote and a backslash so escaping is exercised.
LauncherSettings sample_settings() {
    LauncherSettings settings;
    settings.render_height = 720;
    settings.msaa_samples = 4;
    settings.bilinear_filtering = true;
    settings.borderless_fullscreen = false;
    settings.loose_files_enabled = true;
    settings.disc_folder = R"(/games/my "disc"\folder)";
    settings.enabled_packs = {"Pack One", "b\"q"};
    return settings;
}

// Quotes come out as \" and the backslash as \\; the key line holds all 31 default scancodes in
// action order.
TEST(SettingsWriter, WritesTheExactBytes) {
    const std::string expected =
        "VFPC2 720 4 1 0 1\n"
        R"("/games/my \"disc\"\\folder")"
        "\n"
        "82 81 80 79 40 41 29 6 225 20 8 12 14 46 45 21 62 68 47 48 42 43 59 26 22 4 7 229 44 27 16 \n"
        "\"Pack One\"\n"
        R"("b\"q")"
        "\n";
    EXPECT_EQ(format_launcher_settings(sample_settings()), expected);
}

// With no packs the empty folder still takes a line as "", so only the header, folder and key
// lines remain.
TEST(SettingsWriter, WithoutPacksOrFolderTheFileHasThreeLines) {
    const std::string text = format_launcher_settings(LauncherSettings{});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_TRUE(text.starts_with("VFPC2 1080 1 0 0 1\n\"\"\n82 "));
    EXPECT_TRUE(text.ends_with(" 16 \n"));
}

TEST(SettingsWriter, ReadsBackToTheSameRecord) {
    test_support::TempDir dir;
    LauncherSettings settings = sample_settings();
    // Action 4 takes scancode 20, which action 9 holds by default, so the two swap (4 gets 20, 9
    // gets 40) and a non-default key line is saved.
    assign_key(settings, 4, 20);
    save_launcher_settings(dir / "launcher.cfg", settings);
    EXPECT_EQ(load_launcher_settings(dir / "launcher.cfg"), settings);
    EXPECT_EQ(test_support::read_file(dir / "launcher.cfg"), format_launcher_settings(settings));
}

TEST(SettingsWriter, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Each pass makes one call fail with EIO; the launcher message must surface, the old bytes
    // must stay, and the folder must hold only launcher.cfg, so no temporary file survives.
    for (const char* failing : {"write", "fsync", "rename"}) {
        SCOPED_TRACE(failing);
        test_support::TempDir dir;
        const fs::path path = dir / "launcher.cfg";
        const std::string old_text = format_launcher_settings(LauncherSettings{});
        test_support::write_file(path, old_text);

        platform::FileReplaceCalls calls = platform::posix_file_calls();
        const auto fail = [](auto&&...) {
            errno = EIO;
            return -1;
        };
        // write returns ssize_t, so the int-returning fail is wrapped in a lambda of that type.
        if (failing == std::string_view("write")) calls.write = [&](auto&&...) -> ssize_t { return fail(); };
        if (failing == std::string_view("fsync")) calls.fsync = fail;
        if (failing == std::string_view("rename")) calls.rename = fail;

        EXPECT_TRUE(
            raises<std::runtime_error>([&] { save_launcher_settings(path, sample_settings(), calls); },
                                       "Cannot save launcher settings."));
        EXPECT_EQ(test_support::read_file(path), old_text);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// Handles opened with O_DIRECTORY are remembered and only their fsync fails; the save still
// throws, yet the new settings are already in place and load back.
TEST(SettingsWriter, AFailedFolderFlushReportsButKeepsTheNewFile) {
    test_support::TempDir dir;
    const platform::FileReplaceCalls& posix = platform::posix_file_calls();
    platform::FileReplaceCalls calls = posix;
    int folder_fd = -1;
    calls.open = [&](const char* path, int flags, mode_t mode) {
        const int fd = posix.open(path, flags, mode);
        if (flags & O_DIRECTORY) folder_fd = fd;
        return fd;
    };
    calls.fsync = [&](int fd) { return fd == folder_fd ? -1 : posix.fsync(fd); };
    EXPECT_TRUE(raises<std::runtime_error>(
        [&] { save_launcher_settings(dir / "launcher.cfg", sample_settings(), calls); },
        "Cannot save launcher settings."));
    EXPECT_EQ(load_launcher_settings(dir / "launcher.cfg"), sample_settings());
}

TEST(AssignKey, SwapsWithTheActionThatHeldTheKey) {
    const auto defaults = default_key_bindings();
    struct Case {
        std::size_t action;
        std::int32_t scancode;
        std::size_t other;  // the action whose key changes too, or the target
        std::int32_t other_key;
    };
    const Case cases[] = {
        {4, defaults[9], 9, defaults[4]},  // action 9's key to action 4: they swap
        {4, 19, 4, 19},                    // a key nobody holds: only the target changes
        {4, defaults[4], 4, defaults[4]},  // its own key: nothing changes
    };
    // other is set before action, so where both are the same index the target's new scancode wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        LauncherSettings settings;
        assign_key(settings, c.action, c.scancode);
        auto expected = defaults;
        expected[c.other] = c.other_key;
        expected[c.action] = c.scancode;
        EXPECT_EQ(settings.key_bindings, expected);
    }
    LauncherSettings settings;
    EXPECT_TRUE(
        raises<std::out_of_range>([&] { assign_key(settings, 31, 19); }, "invalid array<T, N> subscript"));
    EXPECT_EQ(settings.key_bindings, defaults);
}

}  // namespace
