/*
 * Drives the save and load screen through its button handler and its drawing code, then checks the
 * state, sounds, slot files and pixels that result. SaveScreenTest feeds button masks through
 * save_screen_input against real slot files in a SaveStorage, pressing through the card choice,
 * file list, yes/no prompt and messages in the order a player would. The screen's sub_state is 1
 * at the card choice, 2 in the file list and 3 at the prompt, and it becomes 0 once the screen
 * finishes or is left. SaveScreenPicture draws onto a small canvas over a flat background and
 * reads the frame back to check boxes, outlines and glyphs at fixed positions.
 */
#include "menus/save_screen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/archive.hpp"
#include "data/pictures.hpp"
#include "menu_fixture.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/save_files.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sound_log.hpp"

namespace {

namespace fs = std::filesystem;
using menu_test::blend;
using menu_test::Canvas;
using menu_test::near;
using menu_test::rgb;
using test_support::Rgb;

using menu_test::cancel;
using menu_test::confirm;
using menu_test::down;
using menu_test::left;
using menu_test::up;
// An extra button bit. CancelStepsBackOneLevelAtATime shows the screen treats it as cancel, so
// when it is pressed with confirm the screen still steps back a level.
constexpr std::uint32_t run = 0x80;

// A record the save rules accept: a start-of-game record on map 3.
ResumeRecord saved_game(std::string name) {
    ResumeRecord record = base_resume_record();
    record.name = std::move(name);
    return record;
}

// Each test gets a fresh 16 by 16 software target, save storage, screen and sound log. The slot
// files written with save() are what the screen scans when a card opens.
class SaveScreenTest : public ::testing::Test {
  protected:
    test_support::SoftwareTarget target = test_support::make_software_target(16, 16);
    SaveStorage storage{true};
    SaveScreen screen;
    test_support::SoundLog sounds;

    // Card and file 0-based.
    fs::path slot(std::int32_t card, std::int32_t file) const { return slot_path(storage, card, file).path; }
    void save(std::int32_t card, std::int32_t file, const std::string& name) {
        ASSERT_TRUE(write_checkpoint(slot_path(storage, card, file), saved_game(name)));
    }
    // Drains the sound log after opening, so heard() returns only the sounds of later presses.
    void open(std::optional<ResumeRecord> record = std::nullopt) {
        begin_save_screen(screen, target.renderer.get(), menu_test::test_archive(), {}, std::move(record));
        sounds.take();
    }
    // Passes each mask to one call and returns only the last call's result. A test that expects 2
    // or 1 therefore says nothing about the presses before the last one.
    std::int32_t feed(const std::vector<std::uint32_t>& presses) {
        std::int32_t result = 0;
        for (const std::uint32_t buttons : presses) result = save_screen_input(screen, storage, buttons);
        return result;
    }
    std::vector<std::int32_t> heard() { return sounds.take(); }
};

TEST_F(SaveScreenTest, AnEmptySecondCardOpensOnItsFirstFile) {
    save(0, 4, "Tavrin");
    // These are stale cursor values. Opening the screen leaves them alone, and only opening a card
    // resets them.
    screen.file = 9;
    screen.top = 7;
    open();
    EXPECT_EQ(screen.file, 9);  // kept until a card opens
    // Right moves the card cursor to the second card and confirm opens it. Card 2 holds no files,
    // so the cursor and window start at file 0, even though card 1 has a save at file 4.
    EXPECT_EQ(feed({menu_test::right, confirm}), 0);
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{252, 253}));
    EXPECT_EQ(screen.sub_state, 2);
    EXPECT_EQ(screen.card_cursor, 1);
    EXPECT_EQ(screen.file, 0);
    EXPECT_EQ(screen.top, 0);
    // In load mode every unused file is labelled "Unused file".
    for (std::size_t f = 0; f < 16; ++f) {
        EXPECT_FALSE(screen.used[f]) << f;
        EXPECT_EQ(screen.labels[f], "Unused file") << f;
    }
}

TEST_F(SaveScreenTest, TheCursorGoesToTheOnlyFile) {
    save(0, 8, "Tavrin");
    open(saved_game("Other"));
    feed({confirm});
    // A card opens on its one used file, with the window starting two rows above it so the cursor
    // sits in the middle of five rows: file 8 gives top 6.
    EXPECT_EQ(screen.file, 8);
    EXPECT_EQ(screen.top, 6);  // files 7 to 11 in the window
    EXPECT_TRUE(screen.used[8]);
    // A used file's label is the record name padded with spaces, followed by the same caption that
    // loading later sets as the screen's message.
    EXPECT_EQ(screen.labels[8], "Tavrin    KHOROS 01 / 3");
    // With a record passed to open, the screen is in save mode, where unused files read "New
    // data".
    EXPECT_EQ(screen.labels[0], "New data");
}

TEST_F(SaveScreenTest, TheNewestFileWinsAndTheFirstOfEqualTimes) {
    save(0, 1, "Old");
    save(0, 3, "Tied");
    save(0, 5, "Tied too");
    save(0, 12, "Newest");
    // Write times choose the cursor. The newest file wins, and between files 3 and 5, both an hour
    // old, the lower index wins once file 12 is pushed back.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(slot(0, 1), now - std::chrono::hours(2));
    fs::last_write_time(slot(0, 3), now - std::chrono::hours(1));
    fs::last_write_time(slot(0, 5), now - std::chrono::hours(1));
    fs::last_write_time(slot(0, 12), now);
    open();
    feed({confirm});
    EXPECT_EQ(screen.file, 12);
    // Top is the file minus two rows, so file 12 gives 10 and file 3 gives 1.
    EXPECT_EQ(screen.top, 10);

    fs::last_write_time(slot(0, 12), now - std::chrono::hours(3));
    // Cancel returns to the card choice, and confirm reopens the card, which reads the write times
    // again.
    feed({cancel, confirm});
    EXPECT_EQ(screen.file, 3);
    EXPECT_EQ(screen.top, 1);
}

TEST_F(SaveScreenTest, TheFileCursorWrapsAndScrollsTheWindow) {
    open();
    feed({confirm});
    heard();
    struct Step {
        std::uint32_t buttons;
        std::int32_t file, top;
    };
    // Up from file 0 wraps to 15, with the window clamped at top 11 to show the last five rows.
    // Right and left step like down and up. Moving down scrolls only once the cursor passes the
    // bottom row, so reaching file 5 brings top to 1; moving up scrolls only past the top row.
    const Step steps[] = {{up, 15, 11}, {menu_test::right, 0, 0},
                          {down, 1, 0}, {down, 2, 0},
                          {down, 3, 0}, {down, 4, 0},
                          {down, 5, 1}, {left, 4, 1},
                          {up, 3, 1},   {up, 2, 1},
                          {up, 1, 1},   {up, 0, 0}};
    for (const Step& step : steps) {
        feed({step.buttons});
        EXPECT_EQ(screen.file, step.file);
        EXPECT_EQ(screen.top, step.top);
    }
    // Every step, wraps included, is heard as one 252.
    EXPECT_EQ(heard(), std::vector<std::int32_t>(std::size(steps), 252));
}

TEST_F(SaveScreenTest, SavingOnAnUnusedFileAsksNothing) {
    open(saved_game("Saved"));
    EXPECT_TRUE(screen.save_mode);
    // Down picks card 2, confirm opens it, two downs reach file 2, and the last confirm writes the
    // record straight away and returns 2. The saving confirm adds no sound.
    EXPECT_EQ(feed({down, confirm, down, down, confirm}), 2);
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{252, 253, 252, 252}));
    EXPECT_EQ(screen.sub_state, 0);
    std::string caption;
    const auto written = read_checkpoint(slot_path(storage, 1, 2), caption);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->name, "Saved");
}

TEST_F(SaveScreenTest, SavingOverAUsedFileAsksWithNoPreselected) {
    save(0, 0, "Before");
    open(saved_game("After"));
    // Confirm opens card 1. Confirm on the used file 0 then opens the overwrite prompt with No
    // selected.
    EXPECT_EQ(feed({confirm, confirm}), 0);
    EXPECT_EQ(screen.sub_state, 3);
    EXPECT_FALSE(screen.yes_selected);
    EXPECT_EQ(feed({confirm}), 0);  // No
    EXPECT_EQ(screen.sub_state, 2);
    // Confirm on No returns to the list. Asking again and pressing left selects Yes, and the
    // confirm after that overwrites the file and returns 2.
    EXPECT_EQ(feed({confirm, left}), 0);
    EXPECT_TRUE(screen.yes_selected);
    EXPECT_EQ(feed({confirm}), 2);
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{253, 253, 253, 253, 252}));
    std::string caption;
    EXPECT_EQ(read_checkpoint(slot_path(storage, 0, 0), caption)->name, "After");
}

TEST_F(SaveScreenTest, LoadingAsksWithYesPreselectedAndRefusesUnusedFiles) {
    save(0, 0, "Loaded");
    open();
    EXPECT_FALSE(screen.save_mode);
    // In load mode, confirm on the empty file 1 is refused with 255, and the list stays open.
    EXPECT_EQ(feed({confirm, down, confirm}), 0);
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{253, 252, 255}));
    EXPECT_EQ(screen.sub_state, 2);
    // Back on the used file, the prompt opens with Yes already selected.
    EXPECT_EQ(feed({up, confirm}), 0);
    EXPECT_TRUE(screen.yes_selected);
    // Loading returns 2, keeps the read record on the screen and sets message to the record's
    // caption.
    EXPECT_EQ(feed({confirm}), 2);
    ASSERT_TRUE(screen.record.has_value());
    EXPECT_EQ(screen.record->name, "Loaded");
    EXPECT_EQ(screen.message, "KHOROS 01 / 3");
    EXPECT_EQ(screen.sub_state, 0);
}

TEST_F(SaveScreenTest, CancelStepsBackOneLevelAtATime) {
    save(0, 0, "Kept");
    open();
    // Opens card 1 and the prompt for file 0, so the steps start at sub_state 3.
    feed({confirm, confirm});
    struct Step {
        std::uint32_t buttons;
        std::int32_t result, sub_state;
    };
    // A cancel bit beats the direction and confirm pressed with it.
    const Step steps[] = {{cancel | up, 0, 2}, {run | confirm, 0, 1}, {cancel, 1, 0}, {cancel, 0, 0}};
    // Each cancel steps back one level and plays 254: prompt to list, list to card choice, then
    // out of the screen with result 1. A cancel once sub_state is 0 returns 0 and plays nothing.
    for (const Step& step : steps) {
        EXPECT_EQ(feed({step.buttons}), step.result);
        EXPECT_EQ(screen.sub_state, step.sub_state);
    }
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{253, 253, 254, 254, 254}));
}

TEST_F(SaveScreenTest, AFailedSaveShowsItsMessageUntilTheNextButton) {
    open(saved_game(""));  // a record the writer refuses
    // Confirm opens card 1. The save on unused file 0 fails, so instead of returning 2 the list
    // stays open with the message, 255 plays, and no slot file is created.
    EXPECT_EQ(feed({confirm, confirm}), 0);
    EXPECT_EQ(screen.message, "Unable to save the game.");
    EXPECT_EQ(screen.sub_state, 2);
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{253, 255}));
    EXPECT_FALSE(fs::exists(slot(0, 0)));
    // A call with no buttons leaves the message in place; the next real press clears it.
    EXPECT_EQ(feed({0}), 0);
    EXPECT_EQ(screen.message, "Unable to save the game.");
    feed({down});
    EXPECT_EQ(screen.message, "");
}

// What cannot be read shows as corrupt, is still chosen with a prompt, and
// fails to load.
TEST_F(SaveScreenTest, DamagedFilesAndFoldersAreCorruptData) {
    save(0, 0, "Good");
    test_support::write_file(slot(0, 1), std::string_view("not a save file"));
    // A directory standing where a slot file belongs reads as damaged, just like the garbage file.
    fs::create_directory(slot(0, 2));
    open();
    feed({confirm});
    // The one readable file gets the cursor.
    EXPECT_EQ(screen.file, 0);
    for (const std::size_t f : {1, 2}) {
        EXPECT_TRUE(screen.used[f]);
        EXPECT_EQ(screen.labels[f], "Corrupt data");
    }
    for (const std::int32_t f : {1, 2}) {
        screen.file = f;
        // Each corrupt file is chosen like a used one, with Yes preselected. The load then fails,
        // setting a message and leaving no record.
        EXPECT_EQ(feed({confirm}), 0);
        EXPECT_TRUE(screen.yes_selected);
        EXPECT_EQ(feed({confirm}), 0);
        EXPECT_EQ(screen.sub_state, 2);
        EXPECT_EQ(screen.message, "Unable to load this file.");
        EXPECT_FALSE(screen.record.has_value());
    }
    heard();

    // In save mode the damaged file is asked about, then overwritten.
    open(saved_game("Mended"));
    feed({confirm});
    screen.file = 1;
    // In save mode, up moves the prompt to Yes, as left does above. The confirm then overwrites
    // the damaged file and returns 2.
    EXPECT_EQ(feed({confirm, up, confirm}), 2);
    std::string caption;
    EXPECT_EQ(read_checkpoint(slot_path(storage, 0, 1), caption)->name, "Mended");
}

// Builds a one-colour atlas by appending the colour's bytes once per pixel, so the pixels run row
// after row for width * height pixels.
Atlas flat_atlas(std::uint32_t width, std::uint32_t height, const test_support::Rgba& colour) {
    Atlas atlas{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
        atlas.pixels.insert(atlas.pixels.end(), colour.begin(), colour.end());
    return atlas;
}

// These pictures are drawn on a quarter-size target; the full-HD screen is
// compared between the software and OpenGL renderers on its own.
constexpr int picture_width = 480, picture_height = 270;

// The background's middle, the disc picture, is half clear; the widened bands
// beside it are opaque.
TEST(SaveScreenBackground, FillsTheCanvasWithTheMiddleOfTheWidenedPicture) {
    Canvas canvas(picture_width, picture_height);
    SaveScreen screen;
    begin_save_screen(screen, canvas.renderer, menu_test::test_archive(), {}, std::nullopt);
    const platform::TexturePtr glyphs = make_texture(canvas.renderer, test_support::glyph_sheet());
    draw_save_screen(screen, canvas.renderer, glyphs.get());
    canvas.read();
    // The canvas is compared with the same asset widened to 684 columns. Samples outside the
    // half-clear middle must match its pixels.
    const Atlas widened =
        widen_512_to_684(mrg_image(read_asset(menu_test::test_archive(), {}, 25737), 0), false);
    // Canvas x maps to picture column 0.67 + 0.8x.
    const int row = 300;  // canvas row 320
    // Column 0.67 + 0.8 * 95 = 76.67 truncates to 76, and 0.67 + 0.8 * 760 = 608.67 truncates to
    // 608.
    EXPECT_TRUE(near(canvas.at(95, 320), rgb(test_support::pixel(widened, 76, row))));
    EXPECT_TRUE(near(canvas.at(760, 320), rgb(test_support::pixel(widened, 608, row))));
    // The gradient at canvas row 320 uses integer maths. For red, 69 * 320 / 479 = 46, so the
    // value is 190 - 46 = 144.
    const Rgb gradient{static_cast<std::uint8_t>(190 - 69 * 320 / 479),
                       static_cast<std::uint8_t>(183 - 77 * 320 / 479),
                       static_cast<std::uint8_t>(177 - 85 * 320 / 479)};
    // Inside the clear middle, the canvas shows the test card colour at alpha 128 over the
    // gradient.
    for (const float x : {112.0f, 400.0f, 740.0f}) {
        EXPECT_TRUE(
            near(canvas.at(x, 320), blend(rgb(test_support::test_card_background_colour), 128, gradient)))
            << x;
    }
}

// The other pictures take a flat background, a colour at half alpha over the
// gradient.
class SaveScreenPicture : public ::testing::Test {
  protected:
    Canvas canvas{picture_width, picture_height};
    SaveStorage storage{true};
    SaveScreen screen;
    platform::TexturePtr glyphs = make_texture(canvas.renderer, test_support::glyph_sheet());
    test_support::SoundLog sounds;

    // SDL multiplies each glyph pixel by the colour mod, so drawn text keeps only its green
    // channel.
    SaveScreenPicture() { SDL_SetTextureColorMod(glyphs.get(), 0, 255, 0); }
    void open(std::optional<ResumeRecord> record = std::nullopt) {
        begin_save_screen(screen, canvas.renderer, menu_test::test_archive(), {}, std::move(record));
        // Replaces the loaded background with a flat 684 by 448 atlas of one colour. Every backing
        // pixel is then that colour at half alpha over the gradient.
        screen.background =
            make_texture(canvas.renderer, flat_atlas(684, 448, test_support::test_card_background_colour));
    }
    void draw() {
        draw_save_screen(screen, canvas.renderer, glyphs.get());
        canvas.read();
    }
    // Linear in the canvas row with integer division: row 0 gives 190, 183, 177 and row 479 gives
    // 121, 106, 92.
    static Rgb gradient(int row) {
        return {static_cast<std::uint8_t>(190 - 69 * row / 479),
                static_cast<std::uint8_t>(183 - 77 * row / 479),
                static_cast<std::uint8_t>(177 - 85 * row / 479)};
    }
    // The background over the gradient at a canvas row, away from its edges.
    static Rgb backing(int row) {
        return blend(rgb(test_support::test_card_background_colour), 128, gradient(row));
    }
    // Glyph cells are indexed from the space character, so 'A' (65) is cell 33.
    Rgb cell(char c) const { return rgb(test_support::glyph_cell_colour(c - 32)); }

    // Fill and outline colours of the highlighted box and of the other boxes.
    static constexpr Rgb active_fill{37, 96, 129}, plain_fill{16, 38, 56};
    static constexpr Rgb active_line{255, 218, 119}, plain_line{129, 169, 188};
    // Whether a pixel next to the one at a canvas point (a one-unit line
    // falls on one of them, by SDL's rounding) has the colour.
    bool line_at(float x, float y, const Rgb& colour) const {
        // Truncates units to frame pixels, then checks that pixel and its eight neighbours.
        const int px = static_cast<int>(x * canvas.pixels_per_unit),
                  py = static_cast<int>(y * canvas.pixels_per_unit);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (test_support::rgb_at(canvas.frame.get(), px + dx, py + dy) == colour) return true;
            }
        }
        return false;
    }
    // A box's fill right of its text, its top and left outline and its first
    // glyph.
    void expect_box(float y, bool active, char first) {
        SCOPED_TRACE(y);
        // The fill is sampled five units below the top, at x 690, beyond any text. It is the box
        // colour at alpha 235 over the backing.
        EXPECT_TRUE(
            near(canvas.at(690, y + 5), blend(active ? active_fill : plain_fill, 235, backing(int(y) + 5))));
        EXPECT_TRUE(line_at(690, y, active ? active_line : plain_line));
        EXPECT_TRUE(line_at(box_left, y + 20, active ? active_line : plain_line));
        // Finding nothing four units inside the left edge keeps the outline to one unit wide.
        EXPECT_FALSE(line_at(box_left + 4, y + 20, active ? active_line : plain_line));
        // The first glyph is drawn at x 179, 23 units below the box top.
        EXPECT_EQ(canvas.at(179, y + 23), cell(first));
    }
    static constexpr float box_left = 154.66666f;
};

TEST_F(SaveScreenPicture, CardChoice) {
    open();
    draw();
    for (const int row : {0, 20, 150, 300, 479}) {
        // Each sampled row at x 400, rows 0 and 479 included, shows only the backing.
        EXPECT_TRUE(near(canvas.at(400, float(row) + 0.4f), backing(row))) << row;
    }
    // The title box at 31 is plain, the first card box at 177 is highlighted, and the second card
    // box at 237 is plain.
    expect_box(31, false, 'L');
    // Glyphs advance 11 units. Index 8 of "Load Game" is 'e', and index 10 lies past the text,
    // where the box fill shows.
    EXPECT_EQ(canvas.at(179 + 11 * 8, 54), cell('e'));  // "Load Game"
    EXPECT_TRUE(near(canvas.at(179 + 11 * 10, 54), blend(plain_fill, 235, backing(54))));
    expect_box(177, true, 'M');
    expect_box(237, false, 'M');
    // Character 17 of each card label is the card number.
    EXPECT_EQ(canvas.at(179 + 11 * 17, 200), cell('1'));
    EXPECT_EQ(canvas.at(179 + 11 * 17, 260), cell('2'));
    EXPECT_TRUE(near(canvas.at(400, 420), backing(420)));  // no message box

    // Moving the card cursor and turning on save mode moves the highlight and makes the title
    // start with 'S'.
    screen.card_cursor = 1;
    screen.save_mode = true;
    draw();
    EXPECT_EQ(canvas.at(179, 54), cell('S'));
    expect_box(177, false, 'M');
    expect_box(237, true, 'M');
}

TEST_F(SaveScreenPicture, FileListPromptAndMessage) {
    ASSERT_TRUE(write_checkpoint(slot_path(storage, 1, 8), saved_game("Tavrin")));
    open();
    screen.card_cursor = 1;
    // Listing card 2 puts the cursor on its only used file, 8, so the window starts at 6.
    list_card_files(screen, storage);
    draw();
    // "Load Game", seven spaces, "MEMORY CARD slot 2".
    EXPECT_EQ(canvas.at(179 + 11 * 16, 54), cell('M'));
    EXPECT_EQ(canvas.at(179 + 11 * 33, 54), cell('2'));
    // Files 7 to 11, the cursor on file 9.
    for (int row = 0; row < 5; ++row) {
        // Rows are 59 units apart, starting at y 99. Each label starts with the file's one-based
        // two-digit number, 07 to 11, so the highlighted third row is 09.
        const float y = float(99 + 59 * row);
        expect_box(y, row == 2, row >= 3 ? '1' : '0');
        EXPECT_EQ(canvas.at(179 + 11, y + 23), cell(std::string("789"
                                                                "01")[std::size_t(row)]));
    }
    // Index 6 is the first character after the number and four spaces.
    EXPECT_EQ(canvas.at(179 + 11 * 6, 217 + 23), cell('T'));  // "09    Tavrin    ..."
    EXPECT_EQ(canvas.at(179 + 11 * 6, 158 + 23), cell('U'));  // "08    Unused file"
    EXPECT_TRUE(near(canvas.at(400, 420), backing(420)));

    // The prompt box at y 405 is highlighted. In load mode [Yes] starts at index 21; in save mode
    // the question changes and [No] starts at index 34.
    screen.sub_state = 3;
    screen.yes_selected = true;
    draw();
    expect_box(405, true, 'L');
    EXPECT_EQ(canvas.at(179 + 11 * 21, 428), cell('['));  // "Load this file?      [Yes]    No"
    screen.yes_selected = false;
    screen.save_mode = true;
    draw();
    EXPECT_EQ(canvas.at(179, 428), cell('O'));
    EXPECT_EQ(canvas.at(179 + 11 * 34, 428), cell('['));  // "Overwrite this file?       Yes    [No]"

    // A message in the list is drawn in an unhighlighted box at the same place.
    screen.sub_state = 2;
    screen.message = "Unable to save the game.";
    draw();
    expect_box(405, false, 'U');
}

}  // namespace
