/*
 * Drives the name-entry screen built from the test disc. It checks what building and resetting
 * set, then feeds the screen frames of pad bits through name_entry_input and compares the buffer,
 * cursors, page, prompt, played sounds and return value. Last, it draws the screen on a software
 * canvas and reads pixels back. The input tests share one NameEntry and one SoundLog per fixture
 * and reset the entry before each table case. The picture tests swap in a glyph sheet whose cells
 * each have a flat colour, so a sampled pixel names the character drawn there.
 */
#include "menus/name_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.hpp"
#include "menus/hud_drawing.hpp"
#include "support/expect_error.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sound_log.hpp"

namespace {

using menu_test::blend;
using menu_test::Canvas;
using menu_test::near;
using menu_test::rgb;
using test_support::Rgb;

using menu_test::cancel;
using menu_test::confirm;
using menu_test::down;
using menu_test::left;
using menu_test::right;
using menu_test::up;
// Pad bits this screen reads beyond the shared ones in menu_fixture.hpp; cases press them alone or
// ORed together.
constexpr std::uint32_t erase = 0x80, done = 0x800, next_page = 2, cursor_left = 4, cursor_right = 8;

// One call's input: fresh presses and everything held (repeats included).
struct Frame {
    // pressed holds bits new this frame and held holds every bit that is down, so a repeat or a
    // long hold shows only in held.
    std::uint32_t pressed = 0;
    std::uint32_t held = 0;
};
// press marks bits as both fresh and held, like the first frame of a button; hold leaves pressed
// empty, so only the code that reads held sees it.
Frame press(std::uint32_t bits) {
    return {bits, bits};
}
Frame hold(std::uint32_t bits) {
    return {0, bits};
}

// Every test builds from the archive that test_archive() writes once per program run, with an
// empty last argument.
NameEntry build(SDL_Renderer* renderer) {
    return build_name_entry(renderer, menu_test::test_archive(), {});
}

// Copies the whole fixed buffer, trailing spaces included, so comparisons see the padding, as in
// "Tavrin      " (twelve bytes).
std::string buffer_of(const NameEntry& entry) {
    return std::string(entry.buffer.begin(), entry.buffer.end());
}

// The text must match the buffer length exactly; on a mismatch the ASSERT returns from this helper
// before copying and marks the test failed.
void set_buffer(NameEntry& entry, std::string_view text) {
    ASSERT_EQ(text.size(), entry.buffer.size());
    std::copy(text.begin(), text.end(), entry.buffer.begin());
}

// Checks the built state: the three keyboard pages match the disc's table, the buffer holds the
// padded default name, mode is 6 (the value the input tests pair with a closed prompt) and the
// prompt defaults to Yes.
TEST(NameEntry, BuildsFromTheTestDisc) {
    const auto target = test_support::make_software_target(16, 16);
    NameEntry entry = build(target.renderer.get());
    const auto pages = test_support::test_keyboard_pages();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(entry.pages[i].begin(), entry.pages[i].end()), pages[i]);
    }
    EXPECT_EQ(buffer_of(entry), "Tavrin      ");
    EXPECT_EQ(entry.mode, 6);
    EXPECT_TRUE(entry.prompt_yes);
    EXPECT_TRUE(entry.name.empty());
    struct Size {
        SDL_Texture* texture;
        int width, height;
    };
    // The backdrop is widened; the glyph sheet is page 0 of the test font.
    for (const Size& size : {Size{entry.backdrop.get(), 684, 448}, Size{entry.portrait.get(), 64, 64},
                             Size{entry.glyphs.get(), 256, 256}}) {
        // Only width and height are queried: 684 x 448 is the widened backdrop, 64 x 64 the
        // portrait and 256 x 256 the glyph page.
        int w = 0, h = 0;
        ASSERT_EQ(SDL_QueryTexture(size.texture, nullptr, nullptr, &w, &h), 0);
        EXPECT_EQ(w, size.width);
        EXPECT_EQ(h, size.height);
    }

    // Disturbs every field that reset_name_entry restores. The reset must bring back the built
    // values rather than just zero them: the buffer gets the default name again and prompt_yes
    // returns to true.
    entry.key_column = 15;
    entry.key_row = 4;
    entry.text_cursor = 7;
    entry.page = 2;
    entry.buffer.fill('x');
    entry.name = "x";
    entry.closing = 2;
    entry.closing_frames = 3;
    entry.prompt_open = true;
    entry.prompt_yes = false;
    reset_name_entry(entry);
    EXPECT_EQ(buffer_of(entry), "Tavrin      ");
    EXPECT_EQ(entry.name, "");
    // Each of these is 0 after the reset, so their sum is 0.
    EXPECT_EQ(entry.key_column + entry.key_row + entry.text_cursor + entry.page, 0);
    EXPECT_EQ(entry.closing + entry.closing_frames, 0);
    EXPECT_FALSE(entry.prompt_open);
    EXPECT_TRUE(entry.prompt_yes);
}

// Drops the last byte of the keyboard table in a copy of the disc's archive. Building from that
// file must throw runtime_error with the truncation message instead of reading past the table.
TEST(NameEntry, AShortKeyboardTableIsRefused) {
    const test_support::TempDir folder;
    test_support::AfsWriter archive = test_support::test_disc().archive;
    std::vector<std::uint8_t> keys = test_support::keyboard_table_entry();
    keys.pop_back();
    archive.sd0_entry(0, keys);
    archive.write(folder / "short.afs");
    const auto target = test_support::make_software_target(16, 16);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { build_name_entry(target.renderer.get(), folder / "short.afs", {}); },
        "Title keyboard table is truncated"));
}

// Each test gets a fresh 16 x 16 target and a freshly built entry. Nothing is drawn here; the
// target only supplies the renderer that building needs.
class NameEntryInput : public ::testing::Test {
  protected:
    test_support::SoftwareTarget target = test_support::make_software_target(16, 16);
    NameEntry entry = build(target.renderer.get());
    test_support::SoundLog sounds;

    // Calls name_entry_input once per frame and returns only the last call's result, so a test
    // sees what its final frame reported.
    std::int32_t feed(const std::vector<Frame>& frames) {
        std::int32_t result = 0;
        for (const Frame& frame : frames) result = name_entry_input(entry, frame.pressed, frame.held);
        return result;
    }
};

// Each case starts from a reset entry with its own buffer and cursors, feeds its frames, and
// compares the end state, the sounds and whether the prompt opened.
TEST_F(NameEntryInput, KeySequences) {
    // Index 29 is row 1, column 14 on a 15-key row (1 * 15 + 14); the case-button case types that
    // page-1 key over the 'T'.
    const std::string switched = test_support::test_keyboard_pages()[1][29] + std::string("avrin      ");
    struct Start {
        std::string_view buffer = "Tavrin      ";
        std::int32_t text_cursor = 0, key_row = 0, key_column = 0;
    };
    // End's defaults mirror an untouched reset entry, so a case lists only the fields its frames
    // change.
    struct End {
        std::string_view buffer = "Tavrin      ";
        std::int32_t text_cursor = 0, key_row = 0, key_column = 0, page = 0;
        std::vector<std::int32_t> sounds;
        bool prompt = false;
    };
    struct Case {
        const char* what;
        Start start;
        std::vector<Frame> frames;
        End end;
    };
    // Keys in columns 0 to 14 have rows 0 to 2, and column 15 is a side column with rows 0 to 4.
    // In that column, row 1 switches the page, row 3 deletes and row 4 acts as done. Moves play
    // 252, accepted actions 253, deletes and cancel 254, and the refused done 255. The three
    // next_page presses return to page 0, so there are three pages. In the held-Down case, rows 0
    // to 1 to 2 take two sounds, the third hold stays at row 2, and the fresh press wraps to 0.
    const Case cases[] = {
        {"a key replaces the byte at the cursor",
         {},
         {press(confirm)},
         {.buffer = "Aavrin      ", .text_cursor = 1, .sounds = {253}}},
        {"typing at the last place keeps the cursor",
         {.text_cursor = 11},
         {press(confirm)},
         {.buffer = "Tavrin     A", .text_cursor = 11, .sounds = {253}}},
        {"done asks for confirmation", {}, {press(done)}, {.sounds = {253}, .prompt = true}},
        {"done on spaces is refused",
         {.buffer = "            "},
         {press(done)},
         {.buffer = "            ", .sounds = {255}}},
        {"Enter on the side column acts as done",
         {.key_row = 4, .key_column = 15},
         {press(confirm)},
         {.key_row = 4, .key_column = 15, .sounds = {253}, .prompt = true}},
        {"delete at the last place of a full buffer blanks it",
         {.buffer = "ABCDEFGHIJKL", .text_cursor = 11},
         {press(erase)},
         {.buffer = "ABCDEFGHIJK ", .text_cursor = 11, .sounds = {254}}},
        {"delete inside the text closes the gap",
         {.text_cursor = 1},
         {press(erase)},
         {.buffer = "Tvrin       ", .text_cursor = 1, .sounds = {254}}},
        {"delete past the text steps back and blanks",
         {.text_cursor = 6},
         {press(erase)},
         {.buffer = "Tavri       ", .text_cursor = 5, .sounds = {254}}},
        {"delete at place 0 of spaces stays",
         {.buffer = "            "},
         {press(erase)},
         {.buffer = "            ", .sounds = {254}}},
        {"the side column's Delete plays accepted",
         {.text_cursor = 1, .key_row = 3, .key_column = 15},
         {press(confirm)},
         {.buffer = "Tvrin       ", .text_cursor = 1, .key_row = 3, .key_column = 15, .sounds = {253}}},
        {"held Down stops at the last row, a fresh press wraps",
         {},
         {hold(down), hold(down), hold(down), press(down)},
         {.sounds = {252, 252, 252}}},
        {"a fresh Up wraps within the side column",
         {.key_column = 15},
         {press(up)},
         {.key_row = 4, .key_column = 15, .sounds = {252}}},
        {"leaving the side column clamps the row to 2",
         {.key_row = 4, .key_column = 15},
         {press(right)},
         {.key_row = 2, .sounds = {252}}},
        {"entering the side column keeps the row",
         {.key_row = 2, .key_column = 14},
         {hold(right), press(left), press(left)},
         {.key_row = 2, .key_column = 13, .sounds = {252, 252, 252}}},
        {"a held direction at an edge is the frame's whole input",
         {},
         {{.pressed = confirm, .held = left}},
         {}},
        {"the text cursor stops at both ends",
         {},
         {press(cursor_left), press(cursor_right), press(cursor_right)},
         {.text_cursor = 2, .sounds = {252, 252}}},
        {"the first pressed bit acts",
         {.text_cursor = 3},
         {press(cursor_left | done | confirm)},
         {.text_cursor = 2, .sounds = {252}}},
        {"pages cycle and the side column keeps its row",
         {.key_row = 4, .key_column = 15},
         {press(next_page), press(next_page), press(next_page)},
         {.key_row = 4, .key_column = 15, .sounds = {252, 252, 252}}},
        {"a case button switches the page",
         {.key_row = 1, .key_column = 15},
         {press(confirm), press(left), press(confirm)},
         {.buffer = switched,
          .text_cursor = 1,
          .key_row = 1,
          .key_column = 14,
          .page = 1,
          .sounds = {253, 252, 253}}},
    };
    // Resets first so no case inherits another's page, prompt or closing state. The buffer and
    // cursors are set after the reset because the reset restores the default name, and take()
    // empties the log of earlier sounds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_name_entry(entry);
        set_buffer(entry, c.start.buffer);
        entry.text_cursor = c.start.text_cursor;
        entry.key_row = c.start.key_row;
        entry.key_column = c.start.key_column;
        sounds.take();
        // Every case expects 0, since none of them finishes or cancels the screen.
        EXPECT_EQ(feed(c.frames), 0);
        EXPECT_EQ(buffer_of(entry), c.end.buffer);
        EXPECT_EQ(entry.text_cursor, c.end.text_cursor);
        EXPECT_EQ(entry.key_row, c.end.key_row);
        EXPECT_EQ(entry.key_column, c.end.key_column);
        EXPECT_EQ(entry.page, c.end.page);
        EXPECT_EQ(sounds.take(), c.end.sounds);
        EXPECT_EQ(entry.prompt_open, c.end.prompt);
        // The mode follows the prompt: 7 while it is open, 6 while editing.
        EXPECT_EQ(entry.mode, c.end.prompt ? 7 : 6);
    }
}

// The self-test's own sequence: confirm the first key, ask, back out, ask again
// and accept.
TEST_F(NameEntryInput, TheConfirmedNameArrivesOnTheSixthCall) {
    // Confirm types 'A' over 'T', done opens the prompt, and cancel closes it again without
    // leaving the screen, so pending stays 0.
    EXPECT_EQ(feed({press(confirm), press(done), press(cancel)}), 0);
    EXPECT_FALSE(entry.prompt_open);
    EXPECT_EQ(entry.mode, 6);
    EXPECT_EQ(entry.pending, 0);
    // Reopening done starts on Yes again, and the confirm that follows accepts: the name is the
    // buffer without trailing spaces, "Aavrin".
    EXPECT_EQ(feed({press(done)}), 0);
    EXPECT_TRUE(entry.prompt_yes);
    EXPECT_EQ(feed({press(confirm)}), 0);
    EXPECT_EQ(entry.name, "Aavrin");
    // The typed key and the two dones give the three 253s; cancelling the prompt and accepting Yes
    // add no sound.
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{253, 253, 253}));
    // While closing, the screen returns 0 for five calls even with confirm pressed and plays
    // nothing. The sixth and seventh calls both return 1, by which time closing_frames has reached
    // 7.
    for (int call = 1; call <= 5; ++call) EXPECT_EQ(feed({press(confirm)}), 0) << call;
    EXPECT_EQ(feed({{}}), 1);
    EXPECT_EQ(feed({{}}), 1);
    EXPECT_EQ(entry.closing_frames, 7);
    EXPECT_TRUE(sounds.take().empty());
}

// Done opens the prompt on Yes, and Down, Up, Down leave it on No. Confirming No closes the prompt
// back to editing without closing the screen or setting a name.
TEST_F(NameEntryInput, ThePromptTogglesAndNoReturnsToEditing) {
    feed({press(done), press(down), press(up), press(down)});
    EXPECT_FALSE(entry.prompt_yes);
    EXPECT_EQ(feed({press(confirm)}), 0);
    EXPECT_FALSE(entry.prompt_open);
    EXPECT_EQ(entry.mode, 6);
    EXPECT_EQ(entry.closing, 0);
    EXPECT_TRUE(entry.name.empty());
}

// Only trailing spaces are trimmed; the inner runs of one and two spaces stay in the accepted
// name.
TEST_F(NameEntryInput, TheNameKeepsInnerSpacesOnly) {
    set_buffer(entry, "Ta in  x    ");
    feed({press(done), press(confirm)});
    EXPECT_EQ(entry.name, "Ta in  x");
}

// Cancel while editing plays 254 and sets closing to 2. The sixth call then returns that same 2,
// with no name set.
TEST_F(NameEntryInput, CancelReportsTwoOnTheSixthCall) {
    EXPECT_EQ(feed({press(cancel)}), 0);
    EXPECT_EQ(sounds.take(), (std::vector<std::int32_t>{254}));
    EXPECT_EQ(entry.closing, 2);
    for (int call = 1; call <= 5; ++call) EXPECT_EQ(feed({{}}), 0) << call;
    EXPECT_EQ(feed({{}}), 2);
    EXPECT_TRUE(entry.name.empty());
}

// Pictures: every picture of the test disc is one flat colour and the glyph
// sheet has one colour per cell, so each drawn pixel can be worked out.
class NameEntryPicture : public ::testing::Test {
  protected:
    Canvas canvas;
    NameEntry entry = build(canvas.renderer);
    const Rgb backdrop = rgb(test_support::test_backdrop_colour);

    // Puts the test glyph sheet in place and leaves a red colour mod on it. The picture checks
    // expect exact cell colours, so they fail unless drawing resets the mod.
    NameEntryPicture() {
        entry.glyphs = make_texture(canvas.renderer, test_support::glyph_sheet());
        // A tint left by another screen must not colour these texts.
        SDL_SetTextureColorMod(entry.glyphs.get(), 255, 0, 0);
    }
    void draw() {
        draw_name_entry(entry);
        canvas.read();
    }
    // Tests pass a character minus 32, so cell 0 is the space character.
    Rgb cell(int index) const { return rgb(test_support::glyph_cell_colour(index)); }
};

// With the text cursor at place 1, samples points whose colour is known: the backdrop, the
// translucent title bar, the portrait, the text panel, typed letters, underlines, keys and the
// footer. The translucent parts are blends over the flat backdrop.
TEST_F(NameEntryPicture, Editing) {
    entry.text_cursor = 1;
    draw();
    EXPECT_EQ(canvas.at(3, 300), backdrop);  // the backdrop spans the whole canvas
    EXPECT_EQ(canvas.at(850, 150), backdrop);
    const Rgb bar = blend({8, 14, 27}, 210, backdrop);
    EXPECT_TRUE(near(canvas.at(2, 20), bar));  // the title bar too
    EXPECT_TRUE(near(canvas.at(850, 20), bar));
    EXPECT_EQ(canvas.at_console(18, 18), cell('E' - 32));  // the title text, untinted
    EXPECT_EQ(canvas.at(240, 90), rgb(test_support::test_portrait_colour));
    const Rgb panel = blend({13, 22, 38}, 220, backdrop);
    EXPECT_TRUE(near(canvas.at_console(170, 80), panel));
    // Letters of the buffer step 12 console units apart: 'T' at 187, 'a' at 199.
    EXPECT_EQ(canvas.at_console(187, 90), cell('T' - 32));
    EXPECT_EQ(canvas.at_console(199, 90), cell('a' - 32));
    EXPECT_EQ(canvas.at_console(188, 109), (Rgb{124, 155, 176}));  // underline away from the cursor
    EXPECT_EQ(canvas.at_console(200, 109), (Rgb{255, 215, 85}));   // and at it
    EXPECT_TRUE(near(canvas.at_console(188, 112), panel));
    // Key (0, 0) under the keyboard cursor, key (0, 1) beside it.
    EXPECT_EQ(canvas.at_console(24, 182), (Rgb{60, 99, 198}));
    // The glyph sits 6 units into its 24-unit key. At x 48, key (0, 1) shows the unselected fill,
    // with its 'B' at 54.
    EXPECT_EQ(canvas.at_console(30, 182), cell('A' - 32));
    EXPECT_TRUE(near(canvas.at_console(48, 182), blend({18, 27, 41}, 204, backdrop)));
    EXPECT_EQ(canvas.at_console(54, 182), cell('B' - 32));
    // Key (2, 14) is the last sign of the page; column groups of five add 8.
    EXPECT_EQ(canvas.at_console(2 * 8 + 24 * 14 + 29, 28 * 2 + 180), cell('/' - 32));
    // The previous check lands at x = 16 + 336 + 29 = 381 and y = 2 * 28 + 180 = 236. At x 414 the
    // side column's first key shows the unselected fill, and its label starts with 'U'.
    EXPECT_TRUE(near(canvas.at_console(414, 180), blend({18, 27, 41}, 204, backdrop)));
    EXPECT_EQ(canvas.at_console(420, 184), cell('U' - 32));  // "Upr Case"
    // The footer band appears both at the console point and at canvas (2, 470), so it reaches the
    // canvas edge.
    EXPECT_TRUE(near(canvas.at_console(5, 440), blend({8, 14, 27}, 220, backdrop)));
    EXPECT_TRUE(near(canvas.at(2, 470), blend({8, 14, 27}, 220, backdrop)));
}

// Side-column rows step 32 units, so row 4 is at y = 32 * 4 + 180 = 308. Key (0, 0) then loses the
// cursor colour.
TEST_F(NameEntryPicture, SideColumnCursor) {
    entry.key_column = 15;
    entry.key_row = 4;
    draw();
    EXPECT_EQ(canvas.at_console(414, 32 * 4 + 180), (Rgb{60, 99, 198}));
    EXPECT_TRUE(near(canvas.at_console(24, 182), blend({18, 27, 41}, 204, backdrop)));
}

// The open prompt dims the whole canvas with black at alpha 150 and draws its box at alpha 248
// over that. The bar marks Yes at y 200, and it moves to No at y 228 once prompt_yes is cleared.
TEST_F(NameEntryPicture, Prompt) {
    entry.prompt_open = true;
    draw();
    const Rgb dimmed = blend({0, 0, 0}, 150, backdrop);
    EXPECT_TRUE(near(canvas.at_console(20, 140), dimmed));
    EXPECT_TRUE(near(canvas.at(3, 140), dimmed));  // across the whole canvas
    const Rgb box = blend({9, 25, 55}, 248, dimmed);
    EXPECT_TRUE(near(canvas.at_console(115, 95), box));
    EXPECT_EQ(canvas.at_console(127, 112), cell('B' - 32));
    EXPECT_EQ(canvas.at_console(127, 150), cell('T' - 32));
    EXPECT_EQ(canvas.at_console(300, 200), (Rgb{49, 77, 161}));  // the bar on Yes
    EXPECT_EQ(canvas.at_console(128, 198), cell('Y' - 32));
    EXPECT_TRUE(near(canvas.at_console(300, 228), box));

    entry.prompt_yes = false;
    draw();
    EXPECT_TRUE(near(canvas.at_console(300, 200), box));
    EXPECT_EQ(canvas.at_console(300, 228), (Rgb{49, 77, 161}));
    EXPECT_EQ(canvas.at_console(128, 226), cell('N' - 32));
}

// Two closing frames give black at alpha 102, or 51 per frame. At 6 frames a wrapped alpha would
// be 306 - 256 = 50, so the expected full black, even over the cursor underline, shows that the
// fade stays at its darkest.
TEST_F(NameEntryPicture, ClosingFadesToBlackAndStaysThere) {
    entry.closing = 1;
    entry.closing_frames = 2;
    draw();
    EXPECT_TRUE(near(canvas.at(3, 300), blend({0, 0, 0}, 102, backdrop)));
    entry.closing_frames = 6;  // 51 x 6 would wrap past 255
    draw();
    EXPECT_EQ(canvas.at(3, 300), (Rgb{0, 0, 0}));
    EXPECT_EQ(canvas.at_console(200, 109), (Rgb{0, 0, 0}));
}

}  // namespace
