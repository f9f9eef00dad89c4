/*
 * Tests the plain functions behind the launcher dialog. They cover the resolution and
 * anti-aliasing choice lists, the round trip between a settings record and the dialog's choices,
 * and the game command line built by game_start. They also check the disc-folder test, which must
 * raise one message for both a missing folder and a folder without disc files.
 */
#include "launcher/launch.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/expect_error.hpp"
#include "support/settings_writer.hpp"  // prints records in failures
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

namespace fs = std::filesystem;

TEST(DialogValues, LabelsAndIndexes) {
    EXPECT_EQ(resolution_labels(), (std::vector<std::string>{"960 x 540", "1280 x 720", "1600 x 900",
                                                             "1920 x 1080", "2560 x 1440", "3840 x 2160"}));
    // Each sample count must survive a trip from settings to choices and back, and its label must
    // begin with its digit, or 'O' for 1; so 4 gives a label starting '4'.
    for (std::int32_t samples : {1, 2, 4, 8}) {
        LauncherSettings settings;
        settings.msaa_samples = samples;
        const DialogChoices choices = dialog_choices(settings);
        EXPECT_EQ(msaa_labels[choices.msaa].front(), samples == 1 ? 'O' : '0' + samples);
        EXPECT_EQ(settings_from_choices(settings, choices, {}).msaa_samples, samples);
    }
}

TEST(DialogValues, TheRecordSavedIsTheControlsOverTheRecord) {
    LauncherSettings settings;
    settings.key_bindings[4] = 19;
    settings.enabled_packs = {"old"};
    // Resolution index 1 is "1280 x 720", so the saved height is 720; MSAA index 3 is the fourth
    // count in the list, 8.
    const DialogChoices choices{.folder_text = "relative/disc",
                                .resolution = 1,
                                .window_mode = 1,
                                .msaa = 3,
                                .filtering = 1,
                                .loose_files = false};
    // Fields with no control here, such as the key bindings, pass through from the old record
    // unchanged, while the enabled packs are replaced by the list given to settings_from_choices.
    LauncherSettings expected = settings;
    // A relative folder text is made absolute against the current working folder.
    expected.disc_folder = fs::current_path() / "relative/disc";
    expected.render_height = 720;
    expected.borderless_fullscreen = true;
    expected.msaa_samples = 8;
    expected.bilinear_filtering = true;
    expected.loose_files_enabled = false;
    expected.enabled_packs = {"new"};
    EXPECT_EQ(settings_from_choices(settings, choices, {"new"}), expected);
    // Turning the record back into choices shows the absolute folder, not the relative text that
    // was typed.
    EXPECT_EQ(dialog_choices(expected).folder_text, expected.disc_folder.string());

    EXPECT_EQ(disc_folder_from_text(""), fs::path());
    EXPECT_EQ(disc_folder_from_text("/a/b"), fs::path("/a/b"));
}

TEST(GameStart, ArgumentListsWithoutACommandLine) {
    EXPECT_EQ(game_start("/opt/ostrane", "/discs/us/"),
              (ProgramStart{"/opt/ostrane/OstranePC", {"--data", "/discs/us/"}}));
    EXPECT_EQ(game_start("/opt/ostrane", "/d", {"--dev", "4", "5", "0", "0"}),
              (ProgramStart{"/opt/ostrane/OstranePC", {"--data", "/d", "--dev", "4", "5", "0", "0"}}));
}

TEST(GameStart, TheDiscFolderIsRequired) {
    const std::string text =
        "Select the folder containing CORE_417.26 and AFSLIST0.AFS from the US disc. Extract the ISO first. "
        "If the "
        "files are already there, check the region and file sizes.";
    test_support::TempDir dir;
    // An empty path and an existing but empty folder both fail with the same text.
    for (const fs::path& folder : {fs::path(), dir.path()}) {
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { require_disc_folder(folder); }, text));
    }
    // Once the test disc files are written, the same folder passes.
    test_support::write_test_disc(dir.path());
    EXPECT_NO_THROW(require_disc_folder(dir.path()));
}

}  // namespace
