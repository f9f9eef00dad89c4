/*
 * Tests the launcher settings record, which parse_launcher_settings reads from
 * whitespace-separated text and load_launcher_settings reads from a path. The text holds a magic
 * word, render height, sample count, three flags, a quoted disc folder, the key bindings and any
 * pack names. Test support's launcher_cfg_text writes the same text, so most tests alter a written
 * record and check what reads back. Any fault yields the complete defaults, while a record with
 * the older VFPC1 magic gets its party key derived. The last test checks where the file lives
 * under the per-user data folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "settings/launcher_settings.hpp"
#include "support/file_call_script.hpp"
#include "support/settings_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::launcher_cfg_text;

LauncherSettings parse(const std::string& text) {
    std::istringstream in(text);
    return parse_launcher_settings(in);
}

// Every field differs from the defaults, so a round trip that dropped or defaulted one would show.
// The folder holds backslashes and quotes to test escaping, and the two bindings trade their
// default values so no scancode repeats.
LauncherSettings sample_settings() {
    LauncherSettings s;
    s.render_height = 720;
    s.msaa_samples = 4;
    s.bilinear_filtering = true;
    s.borderless_fullscreen = true;
    s.loose_files_enabled = false;
    s.disc_folder = R"(C:\Games\"disc")";
    s.enabled_packs = {"HD textures", "fixes"};
    s.key_bindings[0] = 26;   // Up on W
    s.key_bindings[23] = 82;  // W's action on Up
    return s;
}

TEST(LauncherSettings, DefaultsMatchTheKeyTable) {
    LauncherSettings d = default_launcher_settings();
    EXPECT_EQ(d.render_height, 1080);
    EXPECT_EQ(d.msaa_samples, 1);
    EXPECT_FALSE(d.bilinear_filtering);
    EXPECT_FALSE(d.borderless_fullscreen);
    EXPECT_TRUE(d.loose_files_enabled);
    EXPECT_TRUE(d.disc_folder.empty());
    EXPECT_TRUE(d.enabled_packs.empty());
    // The bindings come in key_actions order; index 30 is the party key that the older form
    // derives.
    const std::array<std::int32_t, 31> expected{82, 81, 80, 79, 40, 41,  29, 6,  225, 20, 8,
                                                12, 14, 46, 45, 21, 62,  68, 47, 48,  42, 43,
                                                59, 26, 22, 4,  7,  229, 44, 27, 16};
    EXPECT_EQ(d.key_bindings, expected);
    // The process-wide record starts out holding the defaults.
    EXPECT_EQ(g_launcher_settings, d);
}

TEST(LauncherSettings, WrittenRecordReadsBack) {
    LauncherSettings s = sample_settings();
    EXPECT_EQ(parse(launcher_cfg_text(s)), s);
}

TEST(LauncherSettings, ReadsFromFileAndMissingFileGivesDefaults) {
    test_support::TempDir dir;
    LauncherSettings s = sample_settings();
    test_support::write_file(dir / "launcher.cfg", launcher_cfg_text(s));
    EXPECT_EQ(load_launcher_settings(dir / "launcher.cfg"), s);
    // A missing file is not an error; it reads as the defaults.
    EXPECT_EQ(load_launcher_settings(dir / "missing.cfg"), default_launcher_settings());
}

// A named pipe given as the settings file is not opened (nobody may ever
// write to it, and the start would wait for ever); like a folder, it reads as
// a missing file.
TEST(LauncherSettings, WhatIsNotAFileGivesDefaults) {
    test_support::TempDir dir;
    // mkfifo puts a named pipe with no writer where the settings file would be.
    ASSERT_EQ(::mkfifo((dir / "launcher.cfg").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.cfg");
    EXPECT_TRUE(test_support::holds_in_child([&] {
        return load_launcher_settings(dir / "launcher.cfg") == default_launcher_settings() &&
               load_launcher_settings(dir / "folder.cfg") == default_launcher_settings();
    }));
}

// Each newline becomes CR LF plus a tab, and each space becomes a newline plus two spaces, so the
// parse must treat any run of these characters as one separator.
TEST(LauncherSettings, LayoutDoesNotMatterOnlyWhiteSpace) {
    LauncherSettings s = sample_settings();
    s.enabled_packs = {"HD-textures", "fixes"};  // no blanks inside quotes, which the reflow would change
    std::string text = launcher_cfg_text(s);
    std::string reflowed;
    for (char c : text) {
        if (c == '\n') {
            reflowed += "\r\n\t";
        } else if (c == ' ') {
            reflowed += "\n  ";
        } else {
            reflowed += c;
        }
    }
    EXPECT_EQ(parse(reflowed), s);
}

// Every one of these must give the complete defaults, never a mix.
TEST(LauncherSettings, FaultyRecordsGiveCompleteDefaults) {
    LauncherSettings s = sample_settings();
    const std::string good = launcher_cfg_text(s);
    // Only the first occurrence is replaced: 'VFPC2 720' and '720 4' edit the header, and '26 '
    // edits the first binding.
    auto replace_first = [&](std::string from, std::string to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto with_binding = [&](std::size_t index, std::int32_t value) {
        LauncherSettings copy = s;
        copy.key_bindings[index] = value;
        return launcher_cfg_text(copy);
    };
    // Each case must be refused. The height is 768 where 720 and 1080 read, and 3 samples where 1
    // and 4 read. Other cases use a flag of 2, a byte-order mark before the magic, bindings cut
    // after the first '82 ', and a second 26. The rest use the scancodes 0, 512 and the unnamed
    // 0x1FF, or a word where a number belongs.
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"other magic", replace_first("VFPC2", "VFPC3")},
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"height 768", replace_first("VFPC2 720", "VFPC2 768")},
        {"msaa 3", replace_first("720 4", "720 3")},
        {"flag 2", replace_first("720 4 1", "720 4 2")},
        {"unclosed disc folder", "VFPC2 720 4 1 1 0 \"C:\\Games"},
        {"truncated bindings", good.substr(0, good.find("82 ") + 3)},
        {"duplicate binding", with_binding(1, 26)},
        {"binding 0", with_binding(5, 0)},
        {"binding 512", with_binding(5, 512)},
        {"unnamed scancode", with_binding(5, 0x1FF)},
        {"word among bindings", replace_first("26 ", "W ")},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(parse(text), default_launcher_settings()) << name;
    }
}

// The disc folder field as it stands in the file, and the folder it names. A
// backslash takes the next character literally, so an escaped backslash
// before the closing quote does not hide the quote.
TEST(LauncherSettings, QuotedStringsAndBareWords) {
    const std::string good = launcher_cfg_text(default_launcher_settings());
    // In the defaults record, the empty disc folder is a pair of quotes alone on a line. field is
    // the offset of its opening quote, so replacing 2 characters there swaps the whole field.
    const std::size_t line_end = good.find("\n\"\"\n");
    ASSERT_NE(line_end, std::string::npos);
    const std::size_t field = line_end + 1;
    // Inside quotes a backslash keeps the next character and drops itself, so \x reads as x, and
    // tabs and newlines stay part of the name. An unquoted word is taken as it stands, and leading
    // blanks are skipped.
    const std::pair<std::string, std::string> cases[] = {
        {R"("")", ""},
        {R"("C:\\Games\\")", R"(C:\Games\)"},
        {R"("say \"hi\"")", R"(say "hi")"},
        {R"("\x\\y")", R"(x\y)"},
        {"\"two words\ton\nlines\"", "two words\ton\nlines"},
        {"/games/disc", "/games/disc"},
        {"\t  \"/games/disc\"", "/games/disc"},
    };
    for (const auto& [written, expected] : cases) {
        std::string text = good;
        text.replace(field, 2, written);
        LauncherSettings read = parse(text);
        EXPECT_EQ(read.disc_folder, std::filesystem::path(expected)) << written;
        // Unchanged bindings show that the field ended where expected and the rest of the record
        // still parsed.
        EXPECT_EQ(read.key_bindings, default_launcher_settings().key_bindings) << written;
    }
    // An escaped closing quote leaves the string open to the end of the file.
    std::string open_string = good;
    open_string.replace(field, 2, R"("C:\Games\")");
    EXPECT_EQ(parse(open_string), default_launcher_settings());
}

// The older record has no party binding, so index 30 is derived as the first of 16, 19, 60 and 61
// not taken by the bindings read. The first four bindings take these in turn.
TEST(LauncherSettings, OlderFormDerivesThePartyKey) {
    struct Case {
        const char* name;
        std::array<std::int32_t, 4> taken;  // scancodes put on the first four actions
        std::int32_t expected;
    };
    const Case cases[] = {
        {"16 free", {82, 81, 80, 79}, 16},
        {"16 and 19 taken", {16, 19, 80, 79}, 60},
        {"16, 19 and 60 taken", {16, 19, 60, 79}, 61},
        // With all four migration keys taken, the lowest free named scancode
        // from 4 up wins; the defaults hold 4, 6, 7 and 8, so 5 is free.
        {"all four taken", {16, 19, 60, 61}, 5},
    };
    for (const Case& c : cases) {
        LauncherSettings s;
        for (std::size_t i = 0; i < 4; ++i) s.key_bindings[i] = c.taken[i];
        // launcher_cfg_text writes the record with the older magic given here.
        std::string text = launcher_cfg_text(s, "VFPC1");
        LauncherSettings read = parse(text);
        EXPECT_EQ(read.key_bindings[30], c.expected) << c.name;
        EXPECT_EQ(read.key_bindings[0], c.taken[0]) << c.name;
    }
}

// The defaults put 4 on index 25. Moving index 25 to 82, which is free because index 0 is now 16,
// leaves 4 free, and 4 is chosen, so the fallback search does not start above 4.
TEST(LauncherSettings, OlderFormFallbackSearchStartsAtFour) {
    LauncherSettings s;
    const std::int32_t taken[] = {16, 19, 60, 61};
    for (std::size_t i = 0; i < 4; ++i) s.key_bindings[i] = taken[i];
    s.key_bindings[25] = 82;  // "Move left (alternate)" leaves 4 for the Up arrow
    LauncherSettings read = parse(launcher_cfg_text(s, "VFPC1"));
    EXPECT_EQ(read.key_bindings[25], 82);
    EXPECT_EQ(read.key_bindings[30], 4);
}

// In the older form, the first word after the thirtieth binding is read as a pack name, not as a
// 31st binding.
TEST(LauncherSettings, OlderFormTakesTheWordAfterThirtyBindingsAsAPack) {
    LauncherSettings s;
    s.enabled_packs = {"pack"};
    LauncherSettings read = parse(launcher_cfg_text(s, "VFPC1"));
    ASSERT_EQ(read.enabled_packs.size(), 1u);
    EXPECT_EQ(read.enabled_packs[0], "pack");
}

TEST(LauncherSettings, PackNamesAreFilteredOneByOne) {
    LauncherSettings s;
    std::string text = launcher_cfg_text(s);
    // Dropped are the empty name, '.', '..', a name with a colon, one with a slash and one that
    // unescapes to a backslash. Kept, in file order, are a bare word, a blank inside quotes and a
    // repeat of 'first'.
    text += "\"first\"\n\"\"\n\"..\"\n\".\"\n\"c:drive\"\n\"a/b\"\n\"a\\\\b\"\nbare\n\"first\"\n\"sp ace\"\n";
    LauncherSettings read = parse(text);
    const std::vector<std::filesystem::path> expected{"first", "bare", "first", "sp ace"};
    EXPECT_EQ(read.enabled_packs, expected);
}

// Packs before an unclosed quote are kept and the list ends there, unlike an unclosed disc folder,
// which throws away the whole record.
TEST(LauncherSettings, UnclosedPackNameEndsThePackList) {
    LauncherSettings s;
    std::string text = launcher_cfg_text(s) + "\"kept\"\n\"unclosed";
    LauncherSettings read = parse(text);
    EXPECT_EQ(read.enabled_packs, std::vector<std::filesystem::path>{"kept"});
}

TEST(LauncherSettings, PathIsInThePerUserFolder) {
    test_support::TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    std::filesystem::path path = launcher_settings_path();
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, home.path() / "Ostrane" / "OstranePC" / "launcher.cfg");
    EXPECT_EQ(path.filename(), "launcher.cfg");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
}

}  // namespace
