/*
 * Checks the bitmap-text drawing calls by drawing onto a canvas, reading it back and comparing
 * pixels with the flat colour of each glyph-sheet cell. Every test expects each byte to move the
 * target rectangle right by one glyph width, whether or not it draws a glyph.
 */
#include "menus/bitmap_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menu_fixture.hpp"
#include "menus/hud_drawing.hpp"
#include "support/expect_error.hpp"
#include "support/glyph_sheet.hpp"

namespace {

using menu_test::Canvas;
using menu_test::rgb;
using test_support::glyph_cell_colour;
using test_support::Rgb;

// The colour each test expects where no glyph was drawn.
const Rgb black{0, 0, 0};

struct GlyphCanvas : Canvas {
    // The sheet is made on the canvas's own renderer, so copies from it land on the canvas that is
    // read back.
    platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
};

// Which cell each byte draws, if any.
TEST(BitmapText, EachByteDrawsItsCellOrNothing) {
    struct Case {
        int byte;
        std::optional<int> cell;
    };
    // Bytes below 32 draw nothing; 32 to 127 use cell byte − 32 (65 → 33); 128 to 255 use byte −
    // 64 (200 → 136), so 128 to 159 repeat cells 64 to 95.
    const Case cases[] = {{0, {}},   {10, {}},  {31, {}},  {32, 0},    {65, 33},   {96, 64},  {127, 95},
                          {128, 64}, {159, 95}, {160, 96}, {200, 136}, {223, 159}, {255, 191}};
    for (const Case& c : cases) {
        GlyphCanvas canvas;
        SDL_FRect target{100, 100, 9, 22};
        // Bytes above 127 become negative on a signed char, so the table also shows that they are
        // read as 0 to 255.
        const char byte = static_cast<char>(c.byte);
        draw_bitmap_text(canvas.renderer, canvas.glyphs.get(), target, std::string_view(&byte, 1));
        canvas.read();
        // Even a byte with no glyph moves x by the width: 100 + 9 = 109.
        EXPECT_FLOAT_EQ(target.x, 109) << c.byte;
        const Rgb expected = c.cell ? rgb(glyph_cell_colour(*c.cell)) : black;
        // (104, 111) is the centre of the 9 × 22 cell at (100, 100).
        EXPECT_EQ(canvas.at(104, 111), expected) << "byte " << c.byte;
    }
}

TEST(BitmapText, ControlBytesLeaveAGapAndEveryByteAdvances) {
    GlyphCanvas canvas;
    SDL_FRect target{50, 200, 12, 24};
    draw_bitmap_text(canvas.renderer, canvas.glyphs.get(), target, "A\nB");
    // Three bytes at width 12 give 50 + 3 × 12 = 86; the newline starts no new line.
    EXPECT_FLOAT_EQ(target.x, 86);
    EXPECT_FLOAT_EQ(target.y, 200);
    // A second call continues the line.
    draw_bitmap_text(canvas.renderer, canvas.glyphs.get(), target, "C");
    EXPECT_FLOAT_EQ(target.x, 98);
    canvas.read();
    // Samples sit at the centres of cells 50, 62, 74 and 86, so 68 is the newline's empty cell.
    EXPECT_EQ(canvas.at(56, 212), rgb(glyph_cell_colour(33)));
    EXPECT_EQ(canvas.at(68, 212), black);
    EXPECT_EQ(canvas.at(80, 212), rgb(glyph_cell_colour(34)));
    EXPECT_EQ(canvas.at(92, 212), rgb(glyph_cell_colour(35)));
    // "C" ends at 98, so 99 is past the last glyph.
    EXPECT_EQ(canvas.at(99, 212), black);
    EXPECT_EQ(canvas.at(56, 225), black);  // below the 24 units of height
}

TEST(BitmapText, EmptyTextDrawsNothing) {
    GlyphCanvas canvas;
    SDL_FRect target{50, 200, 12, 24};
    draw_bitmap_text(canvas.renderer, canvas.glyphs.get(), target, "");
    EXPECT_FLOAT_EQ(target.x, 50);
    canvas.read();
    EXPECT_EQ(canvas.at(56, 212), black);
}

// Console (16, 13) lies at canvas (126.67, 13.93); glyphs are 11.25 x 23.57.
TEST(BitmapText, ConsoleVariantPlacesScaledGlyphs) {
    GlyphCanvas canvas;
    draw_console_bitmap_text(canvas.renderer, canvas.glyphs.get(), 16, 13, "AB");
    canvas.read();
    // "A" spans 126.67 to 137.92 and "B" follows it, so each pair samples just inside a glyph's
    // top-left and bottom-right.
    EXPECT_EQ(canvas.at(127.2f, 14.5f), rgb(glyph_cell_colour(33)));
    EXPECT_EQ(canvas.at(137.0f, 36.5f), rgb(glyph_cell_colour(33)));
    EXPECT_EQ(canvas.at(138.4f, 14.5f), rgb(glyph_cell_colour(34)));
    EXPECT_EQ(canvas.at(148.3f, 36.5f), rgb(glyph_cell_colour(34)));
    EXPECT_EQ(canvas.at(126.0f, 20.0f), black);
    EXPECT_EQ(canvas.at(149.8f, 20.0f), black);
    EXPECT_EQ(canvas.at(130.0f, 13.2f), black);
    EXPECT_EQ(canvas.at(130.0f, 38.0f), black);
}

TEST(BitmapText, AGlyphThatCannotBeDrawnRaisesSdlsError) {
    GlyphCanvas canvas;
    SDL_FRect target{0, 0, 9, 22};
    // A null texture makes the draw throw with SDL's own error text.
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { draw_bitmap_text(canvas.renderer, nullptr, target, "A"); }, "Parameter 'texture' is invalid"));
}

}  // namespace
