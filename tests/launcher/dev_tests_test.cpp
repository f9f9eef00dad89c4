/*
 * Tests the launcher's Developer Tools tab and key settings. dev_tab_layout gives the fixed layout
 * of each mode. dev_tab_for_mode and list_test_targets add the targets that build_test_catalogue
 * reads from the archive in the disc folder. dev_test_arguments turns the chosen target, option
 * and party into a command line. A fixture writes one small archive per suite for the catalogue
 * tests to share, and the last test covers key names, the sorted picker entries and how the picker
 * follows the selected binding row.
 */
#include "launcher/dev_tests.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/controls.hpp"
#include "support/afs_writer.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::raises;

// Shown in place of a description when a mode needs the archive and no folder supplies one.
constexpr const char* folder_hint = "Select your extracted US disc folder above to read the test list.";

// A disc folder whose archive holds the sound module (two tracks) and the
// field module (one map name): enough for modes 1, 4, 5 and 6.
class DevTabTest : public ::testing::Test {
  protected:
    // Runs once per suite, and the directory lives until TearDownTestSuite, so every TEST_F reads
    // the same archive.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test_support::TempDir>();
        test_support::AfsWriter afs;
        afs.sd0_entry(8, test_support::field_module({{3, 17489, "FM_town"}}).bytes())
            .sd0_entry(10, test_support::sound_module({0xFFFF, 5, 6}).bytes());
        afs.write(*dir_ / "afslist0.afs");  // found whatever its case
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static fs::path folder() { return dir_->path(); }

    static inline std::unique_ptr<test_support::TempDir> dir_;
};

TEST_F(DevTabTest, EachModeLaysOutTheTab) {
    struct Case {
        int mode;
        bool target, option, party;
        const char* label;
        std::size_t options, parties;
        TestOptionVisibility shown;  // on the Developer Tools tab
    };
    // The layout alone never enables Run, because only dev_tab_for_mode fills in targets. Modes 2
    // and 7 share the arena layout with 7 options and 3 parties, and mode 6 lists 156 stages.
    // Visibility for tab 2 is empty in every mode.
    const Case cases[] = {
        {0, false, false, false, "Options", 0, 0, {}},
        {1, true, false, false, "Options", 0, 0, {}},
        {2, true, true, true, "Arena / party", 7, 3, {true, true, true}},
        {3, true, false, false, "Options", 0, 0, {}},
        {4, true, false, false, "Options", 0, 0, {}},
        {5, true, false, false, "Options", 0, 0, {}},
        {6, true, true, false, "Story stage", 156, 0, {true, true, false}},
        {7, true, true, true, "Arena / party", 7, 3, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const DevTab tab = dev_tab_layout(c.mode);
        EXPECT_EQ(tab.target_enabled, c.target);
        EXPECT_EQ(tab.option_enabled, c.option);
        EXPECT_EQ(tab.party_enabled, c.party);
        EXPECT_FALSE(tab.run_enabled);
        EXPECT_EQ(tab.options_label, c.label);
        EXPECT_EQ(tab.options.size(), c.options);
        EXPECT_EQ(tab.parties.size(), c.parties);
        EXPECT_FALSE(tab.description.empty());
        EXPECT_EQ(test_option_visibility(c.mode, developer_tab), c.shown);
        EXPECT_EQ(test_option_visibility(c.mode, 2), TestOptionVisibility{});
    }
    const DevTab battle = dev_tab_layout(7);
    EXPECT_EQ(battle.options.front(), "Terrain 1");
    EXPECT_EQ(battle.parties, (std::vector<std::string>{"VK solo", "VK + Drusk", "VK + Drusk + Iluin"}));
    EXPECT_EQ(dev_tab_layout(6).options.back(), "Stage 156");
    EXPECT_EQ(dev_tab_layout(4).description,
              "Left and Right change tracks. Space pauses or resumes playback. Escape exits.");
}

TEST_F(DevTabTest, TargetsComeFromTheDiscCatalogue) {
    // Run becomes enabled once the catalogue has filled the targets.
    const DevTab music = dev_tab_for_mode(4, folder());
    EXPECT_EQ(music.targets, build_test_catalogue(4, folder() / "afslist0.afs"));
    EXPECT_FALSE(music.targets.empty());
    EXPECT_TRUE(music.run_enabled);

    // Mode 0 lists nothing and keeps both the target control and Run off.
    const DevTab off = dev_tab_for_mode(0, folder());
    EXPECT_TRUE(off.targets.empty());
    EXPECT_FALSE(off.target_enabled);
    EXPECT_FALSE(off.run_enabled);
}

TEST_F(DevTabTest, WithoutAFolderOnlyTheArchiveToolsShowTheHint) {
    test_support::TempDir empty;
    // An empty path and an empty folder behave the same. Modes 2, 4, 5 and 7 read the archive and
    // fall back to the hint with no targets, while modes 1, 3 and 6 still list theirs.
    for (const fs::path& no_disc : {fs::path(), empty.path()}) {
        for (int mode = 1; mode <= 7; ++mode) {
            SCOPED_TRACE(mode);
            const DevTab tab = dev_tab_for_mode(mode, no_disc);
            if (mode == 2 || mode == 4 || mode == 5 || mode == 7) {
                EXPECT_EQ(tab.description, folder_hint);
                EXPECT_TRUE(tab.targets.empty());
                EXPECT_FALSE(tab.run_enabled);
            } else {
                // The room and scene lists need no archive.
                EXPECT_FALSE(tab.targets.empty());
                EXPECT_TRUE(tab.run_enabled);
            }
        }
    }
}

TEST_F(DevTabTest, AGarbageArchiveRaisesTheCatalogueError) {
    test_support::TempDir dir;
    test_support::write_file(dir / "AFSLIST0.AFS", std::string_view("garbage, no archive"));
    // The map explorer lists its rooms without an archive, but reads one that is there.
    for (const int mode : {1, 4}) {
        SCOPED_TRACE(mode);
        // The expected message comes from build_test_catalogue itself, so the test checks that
        // list_test_targets passes the same error on rather than a fixed text.
        std::string expected;
        try {
            build_test_catalogue(mode, dir / "AFSLIST0.AFS");
        } catch (const std::exception& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        DevTab tab = dev_tab_layout(mode);
        EXPECT_TRUE(raises<std::runtime_error>([&] { list_test_targets(tab, mode, dir.path()); }, expected));
        // After the throw, the tab keeps no targets and Run stays off.
        EXPECT_TRUE(tab.targets.empty());
        EXPECT_FALSE(tab.run_enabled);
    }
}

TEST(DevTestArguments, NumbersOfTheChosenTest) {
    const std::vector<TestTarget> targets{{17, "first"}, {42, "second"}};
    using Args = std::vector<std::string>;
    // Target index 1 sends its id, 42. The option index is sent plus one (3 becomes 4, 155 becomes
    // 156), the party index is sent as is, and a missing option or party sends 0.
    EXPECT_EQ(dev_test_arguments(2, targets, 1, 3, 2), (Args{"--dev", "2", "42", "4", "2"}));
    EXPECT_EQ(dev_test_arguments(2, targets, 0, 0, 0), (Args{"--dev", "2", "17", "1", "0"}));
    EXPECT_EQ(dev_test_arguments(4, targets, 0, std::nullopt, std::nullopt),
              (Args{"--dev", "4", "17", "0", "0"}));
    EXPECT_EQ(dev_test_arguments(6, targets, 1, 155, std::nullopt), (Args{"--dev", "6", "42", "156", "0"}));
    // Both a missing target and index 2, one past the end of the two targets, raise.
    for (const std::optional<std::size_t> target :
         {std::optional<std::size_t>(), std::optional<std::size_t>(2)}) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { dev_test_arguments(4, targets, target, 0, 0); },
                                               "Choose a test target."));
    }
}

TEST(Controls, KeyNamesAndThePicker) {
    // Scancode 20 shows as Q and 40 as Return, while 0 and the out-of-range 1000 have no name.
    EXPECT_EQ(key_display_name(20), "Q");
    EXPECT_EQ(key_display_name(40), "Return");
    EXPECT_EQ(key_display_name(0), "");
    EXPECT_EQ(key_display_name(1000), "");

    const std::vector<KeyChoice> entries = key_picker_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().scancode, 4);
    EXPECT_EQ(entries.back().scancode, 231);
    // The entries run in strictly ascending scancode order from 4 to 231, and every one has a
    // name.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_FALSE(entries[i].name.empty());
        if (i > 0) {
            EXPECT_LT(entries[i - 1].scancode, entries[i].scancode);
        }
    }

    LauncherSettings settings;
    // Row 9 of the default bindings is Q.
    EXPECT_EQ(key_column(settings)[9], "Q");
    // The last argument is the picker's current selection. With no row chosen the picker is
    // disabled, and with row 9 it selects the entry for scancode 20.
    const KeyPickerState none = sync_key_picker(settings, std::nullopt, entries, 5);
    EXPECT_FALSE(none.enabled);
    const KeyPickerState q = sync_key_picker(settings, 9, entries, 5);
    EXPECT_TRUE(q.enabled);
    ASSERT_TRUE(q.selection);
    EXPECT_EQ(entries[*q.selection].scancode, 20);
    // A key without a name: an empty cell, and the picker keeps its entry.
    settings.key_bindings[9] = 0;
    EXPECT_EQ(key_column(settings)[9], "");
    EXPECT_EQ(sync_key_picker(settings, 9, entries, 5).selection, 5u);
}

}  // namespace
