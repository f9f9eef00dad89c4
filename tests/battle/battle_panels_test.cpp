/*
 * Draws parts of the battle HUD on a 1920 x 1080 software canvas and checks the result. The parts
 * are module strings and table words, single HUD slots, the command ring's column places and
 * pictures, the member panels' figures, portraits and bands, and the errors raised for cut tables
 * and for bad or empty slots. Each picture test starts from battle_hud_fixture, whose slots show
 * known flat colours (slot_rgb). It sometimes overwrites a slot with a two-coloured picture so
 * that flips and source rectangles show. It then draws and reads pixels back through Frame at
 * console coordinates. Faults are checked by exception type or by message, so the drawing code
 * must keep those messages.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_hud_access.hpp"
#include "battle/battle_panels.hpp"
#include "battle_picture.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "platform/screenshot.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/battle_layout_writer.hpp"
#include "support/expect_error.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sdl_target.hpp"

namespace {

using battle_picture::Canvas;
using battle_picture::expect_near;
using battle_picture::Frame;
using battle_picture::modulated;
using battle_picture::Rgb;
using battle_picture::rgb;
using battle_picture::slot_rgb;
using Bytes = std::vector<std::uint8_t>;

// These tests address module byte n as hud_base + n, so hud_base + 100 reads byte 100 of the
// module.
constexpr std::uint32_t hud_base = 0x516A80;

// Stores value little-endian, low byte first; at() throws std::out_of_range when at + 1 lies past
// the end.
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Only the ring's position and opening step are set; every other menu field keeps its default
// value.
BattleScene ring_scene(std::uint8_t ring_pos, std::uint8_t open_step) {
    BattleScene scene;
    scene.menu.ring_pos = ring_pos;
    scene.menu.open_step = open_step;
    return scene;
}

TEST(BattleModule, DiscStringsAndTableWords) {
    // 2000 zero bytes, so the word copied to 100 ends at the zero in byte 106.
    Bytes module(2000, 0);
    const std::string word = "Attack";
    std::copy(word.begin(), word.end(), module.begin() + 100);
    std::fill(module.begin() + 300, module.begin() + 600, 'x');
    std::fill(module.begin() + 1990, module.end(), 'y');
    const BattleHudTextures hud{nullptr, module, {}, {}, {}};
    EXPECT_EQ(disc_string(hud, hud_base + 100), "Attack");
    // Starting inside the word yields its tail, so byte 103 gives 'ack'.
    EXPECT_EQ(disc_string(hud, hud_base + 103), "ack");
    // Byte 106 is the terminating zero itself, so the result is empty.
    EXPECT_EQ(disc_string(hud, hud_base + 106), "");
    // 300 'x' bytes with no zero among them: the reader stops after 128 and returns them without
    // throwing.
    EXPECT_EQ(disc_string(hud, hud_base + 300), std::string(128, 'x')) << "at most 128 bytes";
    // Each address reads past or before the module's bytes; the ten 'y' bytes at 1990 have no
    // terminator, so the reader walks off the end before it reaches 128 bytes.
    const std::pair<std::uint32_t, const char*> faults[] = {
        {hud_base + 1990, "a string running off the end"},
        {hud_base + 2000, "a string at the end"},
        {hud_base - 1, "an address before the module"},
        {0, "address 0"},
    };
    for (const auto& [at, what] : faults) {
        const std::uint32_t address = at;
        EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { disc_string(hud, address); },
                                                            "invalid vector subscript"))
            << what;
    }

    // Five words at offsets 10 to 18: 100, 101, -7 (stored as 0xFFF9), 103 and 104; bytes 0 to 9
    // stay zero.
    Bytes words(20, 0);
    for (std::size_t i = 0; i < 5; ++i)
        put_u16(words, 10 + 2 * i, static_cast<std::uint16_t>(i == 2 ? -7 : 100 + i));
    const BattleHudTextures table{nullptr, words, {}, {}, {}};
    EXPECT_EQ(battle_hud_u16(table, 10), 100);
    EXPECT_EQ(battle_hud_u16(table, 18), 104);
    // The rectangle skips the word at its offset and reads the next four as signed: from 10 it
    // gives x 101, y -7, w 103, h 104.
    const SDL_FRect r = battle_hud_rect(table, 10);
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{101.0f, -7.0f, 103.0f, 104.0f}));
    // A word at 19 needs byte 20, one past the 20-byte table.
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { battle_hud_u16(table, 19); },
                                                        "invalid vector subscript"));
    // From offset 11 the four words sit at 13, 15, 17 and 19.
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { battle_hud_rect(table, 11); },
                                                        "invalid vector subscript"))
        << "the last i16 runs one byte past the end";
}

TEST(BattleHudSlot, DrawsTheSourceAtItsSizeWithAlphaAndFlip) {
    Canvas canvas;
    BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
    // Slot 70: a 20 x 10 picture, its left half red, its right half green.
    Atlas halves{20, 10, {}};
    // Pixels are row-major RGBA: pixel i lies in column i % 20, so columns 0 to 9 are red and 10
    // to 19 green.
    for (std::uint32_t i = 0; i < 200; ++i) {
        const bool left_half = i % 20 < 10;
        halves.pixels.insert(halves.pixels.end(),
                             {std::uint8_t(left_half ? 255 : 0), std::uint8_t(left_half ? 0 : 255), 0, 255});
    }
    store_hud_texture(hud, 70, halves);
    // The slot is drawn whole, then mirrored 50 units lower, then only its right half, then
    // fixture slot 60 at alpha 128.
    draw_battle_hud_slot(hud, 70, {0, 0, 20, 10}, 100, 100, 255, SDL_FLIP_NONE);
    draw_battle_hud_slot(hud, 70, {0, 0, 20, 10}, 100, 150, 255, SDL_FLIP_HORIZONTAL);
    draw_battle_hud_slot(hud, 70, {10, 0, 10, 10}, 200, 100, 255, SDL_FLIP_NONE);
    draw_battle_hud_slot(hud, 60, {0, 0, 8, 8}, 300, 100, 128, SDL_FLIP_NONE);
    Uint8 alpha = 0;
    // After an alpha-128 draw, the slot's alpha modulation must be back at 255, or later draws of
    // the same texture would stay faded.
    SDL_GetTextureAlphaMod(hud.slots[60], &alpha);
    EXPECT_EQ(alpha, 255) << "the texture's alpha goes back to 255";
    // The colour packs red in the lowest byte and alpha in the highest: 0x80FF0000 is blue 255 at
    // alpha 128, which gives 128 over black.
    fill_battle_rect(hud, platform::console_rect({400, 100, 10, 10}), 0x80FF0000u);

    const Frame frame(canvas.renderer);
    EXPECT_EQ(frame.at(101, 101), (Rgb{255, 0, 0}));
    EXPECT_EQ(frame.at(118.5f, 108.5f), (Rgb{0, 255, 0})) << "20 x 10 console units";
    // Just past the 20-unit width, and on the next line just below the 10-unit height, the black
    // background shows.
    EXPECT_EQ(frame.at(120.5f, 105), (Rgb{0, 0, 0}));
    EXPECT_EQ(frame.at(100, 111), (Rgb{0, 0, 0}));
    EXPECT_EQ(frame.at(101, 151), (Rgb{0, 255, 0})) << "mirrored";
    EXPECT_EQ(frame.at(118.5f, 151), (Rgb{255, 0, 0})) << "mirrored";
    // The source rectangle {10, 0, 10, 10} takes only the green half and draws it 10 units wide.
    EXPECT_EQ(frame.at(201, 101), (Rgb{0, 255, 0})) << "the source's own part";
    EXPECT_EQ(frame.at(211, 101), (Rgb{0, 0, 0}));
    // Alpha 128 over black scales each channel of slot 60's colour by 128/255, truncated, within
    // 1.
    const Rgb half = slot_rgb(60);
    expect_near(frame.at(304, 104),
                {Rgb{std::uint8_t(half[0] * 128 / 255), std::uint8_t(half[1] * 128 / 255),
                     std::uint8_t(half[2] * 128 / 255)}},
                1, "alpha 128 over black");
    expect_near(frame.at(405, 105), {0, 0, 128}, 1, "the fill, red in the low byte");

    // Slots 86 and -1 fall outside the slots array and fail on the array index; slot 79 is inside
    // it but holds no texture in the fixture.
    const std::pair<std::int64_t, const char*> faults[] = {
        {86, "invalid array<T, N> subscript"},
        {-1, "invalid array<T, N> subscript"},
        {79, "Missing battle HUD texture"},
    };
    for (const auto& [number, message] : faults) {
        const std::int64_t slot = number;
        EXPECT_TRUE(test_support::raises_by_message(
            [&] {
                draw_battle_hud_slot(hud, slot, {0, 0, 4, 4}, 0, 0, 255, SDL_FLIP_NONE);
            },
            message))
            << slot;
    }
}

TEST(CommandRing, ColumnPlaces) {
    // A place is x, y, shade and depth; RingPicture::draw draws the column of lower depth first.
    struct Case {
        const char* what;
        std::uint8_t ring_pos, open_step;
        std::int32_t column;
        MenuColumnPlace place;
    };
    // ring_pos picks each column's ring position: at ring_pos 0 column 1 is at position 7, at
    // ring_pos 1 at 8, and at ring_pos 7 it wraps to 0. Opening slides x left, by 94 units when
    // closed and 23.5 at step 4. The x is 7 minus that slide, truncated in floats, plus the
    // position's own truncated offset (21 at 7, -11.1 at 13), so column 1 at step 4 gives -16 + 21
    // = 5.
    const Case cases[] = {
        {"open, column 0 in front", 0, 8, 0, {7, 178, 255, 138}},
        {"open, column 1 behind", 0, 8, 1, {28, 190, 64, 128}},
        {"closed: 94 units further left", 0, 0, 0, {-87, 178, 255, 138}},
        {"half open: the slide term in floats, -16.5 cut to -16", 0, 4, 0, {-16, 178, 255, 138}},
        {"half open, column 1: 21 and -16 cut apart", 0, 4, 1, {5, 190, 64, 128}},
        {"one step round", 1, 8, 0, {20, 179, 227, 138}},
        {"one step round, column 1 at position 8", 1, 8, 1, {14, 188, 91, 128}},
        {"column 1 wraps round to position 0", 7, 8, 1, {7, 178, 255, 138}},
        {"position 13: -11.1 cut to -11", 13, 8, 0, {-4, 179, 227, 138}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_column_place(ring_scene(c.ring_pos, c.open_step), c.column), c.place) << c.what;
    // Position 14 lies past the table of positions, so column 0 at ring_pos 14 throws on the array
    // index.
    EXPECT_TRUE(test_support::raises<std::out_of_range>([] { menu_column_place(ring_scene(14, 8), 0); },
                                                        "invalid array<T, N> subscript"));
}

// A ring at ring_pos 0, fully open, on the fixture; in the default scene cell 1 is disabled, so
// its label comes out grey.
struct RingPicture {
    Canvas canvas;
    BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
    BattleScene scene = ring_scene(0, 8);

    RingPicture() {
        // Slot 62 (source 2, 18 x 12): left half one colour, right half another.
        Atlas halves{18, 12, {}};
        // Columns 0 to 8 are (250, 10, 10) and columns 9 to 17 are (10, 10, 250), so a mirrored
        // draw shows the blue half first.
        for (std::uint32_t i = 0; i < 18 * 12; ++i) {
            const bool left_half = i % 18 < 9;
            halves.pixels.insert(halves.pixels.end(), {std::uint8_t(left_half ? 250 : 10), 10,
                                                       std::uint8_t(left_half ? 10 : 250), 255});
        }
        store_hud_texture(hud, 62, halves);
    }
    void draw() {
        const MenuColumnContext context{scene, hud, canvas.glyphs.get(), command_label_addresses};
        // The column with the lower depth goes first so the nearer one lands on top; at ring_pos
        // 0, column 1 (depth 128) is drawn before column 0 (depth 138).
        const bool first = menu_column_place(scene, 1).depth < menu_column_place(scene, 0).depth;
        draw_menu_column(context, first ? 1 : 0);
        draw_menu_column(context, first ? 0 : 1);
    }
};

TEST(CommandRing, Picture) {
    RingPicture ring;
    ring.scene.menu.selected_cell = 1;
    ring.draw();
    const Frame frame(ring.canvas.renderer);
    // Column 0 at (7, 178) in full shade, column 1 at (28, 190) at shade 64.
    EXPECT_EQ(frame.at(30, 195), (Rgb{0, 0, 100})) << "column 0 over column 1 where both lie";
    expect_near(frame.at(125, 250), {0, 0, 150 * 64 / 255}, 1, "column 1's quad alone, alpha 64");
    EXPECT_EQ(frame.at(80, 215), (Rgb{40, 0, 0})) << "cell 0";
    EXPECT_EQ(frame.at(80, 223.5f), (Rgb{255, 255, 0})) << "the highlight over cell 1, 23 lower";
    EXPECT_EQ(frame.at(80, 200.5f), (Rgb{0, 0, 100})) << "no highlight at cell 0";
    // Each glyph-sheet cell is one flat colour, so a single pixel identifies a label's glyph; 'A'
    // at 18 and 't' at 26 are the first two letters.
    const Rgb attack = rgb(test_support::glyph_cell_colour('A' - 32));
    EXPECT_EQ(frame.at(18, 210), attack) << "cell 0's label, enabled";
    expect_near(frame.at(18, 233), modulated(rgb(test_support::glyph_cell_colour('G' - 32)), {112, 112, 112}),
                1, "cell 1's label, disabled: grey");
    EXPECT_EQ(frame.at(26, 210), rgb(test_support::glyph_cell_colour('t' - 32))) << "8 units a glyph";
    // Column 0's sprites at (67, 180), (77, 180), (87, 180): sources 0, 1, 2.
    EXPECT_EQ(frame.at(68, 181), slot_rgb(60));
    EXPECT_EQ(frame.at(78, 181), slot_rgb(61));
    // Red at 88 and blue at 104 show slot 62's halves in order, so column 0 draws this sprite
    // unflipped.
    EXPECT_EQ(frame.at(88, 181), (Rgb{250, 10, 10})) << "source 2 as it is";
    EXPECT_EQ(frame.at(104, 181), (Rgb{10, 10, 250}));
    Uint8 alpha = 0;
    // Column 1 drew at shade 64, yet slot 62's alpha modulation ends at 255.
    SDL_GetTextureAlphaMod(ring.hud.slots[62], &alpha);
    EXPECT_EQ(alpha, 255);
}

TEST(CommandRing, ColumnOneInFrontMirrorsItsMiddleSprite) {
    RingPicture ring;
    ring.scene.menu.ring_pos = 7;  // column 1 at (7, 178) in full shade, drawn last
    ring.scene.menu.selected_cell = 4;
    ring.draw();
    const Frame frame(ring.canvas.renderer);
    // Sprite 1 (source 2, 18 x 12) at x 7 + 8 instead of 7 + 70, mirrored.
    EXPECT_EQ(frame.at(16, 181), (Rgb{10, 10, 250})) << "the right half first";
    EXPECT_EQ(frame.at(32, 181), (Rgb{250, 10, 10})) << "the left half last";
    EXPECT_EQ(frame.at(68, 181), slot_rgb(61)) << "sprite 0: source 1";
    // Column 1 holds cells from 4 on, so its first row shows cell 4. With selected_cell 4, the
    // highlight sits at that first row.
    EXPECT_EQ(frame.at(80, 215), (Rgb{120, 0, 0})) << "cell 4";
    EXPECT_EQ(frame.at(80, 200.5f), (Rgb{255, 255, 0})) << "cell 4 selected";
    expect_near(frame.at(18, 210), modulated(rgb(test_support::glyph_cell_colour('M' - 32)), {112, 112, 112}),
                1, "cell 4's label, disabled");
}

TEST(CommandRing, ClosedRingSlidesLeft) {
    RingPicture ring;
    ring.scene.menu.open_step = 0;
    // Clearing every flag enables all labels, so cell 1's 'G' shows its plain sheet colour.
    ring.scene.menu.cell_disabled = {0, 0, 0, 0, 0, 0, 0, 0};
    ring.draw();
    const Frame frame(ring.canvas.renderer);
    // Column 0 at x -87: cell 1 (60, 0, 0) from -83 to 7, its label enabled.
    EXPECT_EQ(frame.at(5, 230), (Rgb{60, 0, 0}));
    // The label starts 11 units right of the column's x, so -87 + 11 = -76, as 7 + 11 = 18 for 'A'
    // when open.
    EXPECT_EQ(frame.at(-76, 233), rgb(test_support::glyph_cell_colour('G' - 32)));
}

// One leader panel: its HP, TP and EN, and the points to check in the drawn frame.
struct PanelCase {
    const char* what;
    std::int32_t hp;
    std::uint16_t tp;
    std::uint8_t en;
    // Console points and what they show: a digit's slot, or -1 for the panel's quad.
    std::vector<std::pair<SDL_FPoint, std::int32_t>> digits;
};

// The colour the fixture's panel quad shows where no digit or pip covers it.
constexpr Rgb panel_quad{10, 20, 30};

TEST(BattlePanels, Figures) {
    // HP digit i at (105 - 10 i, 356), TP digit i at (105 - 10 i, 371), EN at
    // (115, 386) and (125, 386); pips from (45, 398) 6 apart.
    const auto hp = [](int i) { return SDL_FPoint{109.0f - 10 * i, 362}; };
    const auto tp = [](int i) { return SDL_FPoint{109.0f - 10 * i, 377}; };
    // HP keeps its four lowest digits and TP its three, right-aligned with the units digit at 105.
    // Leading zeros are not drawn but inner ones are, and 0 or a negative HP shows a single 0. A
    // one-digit EN sits at 125; EN 10 puts its 1 at 115 and its 0 five units right of 125.
    const PanelCase cases[] = {
        {"HP 1234", 1234, 5, 3, {{hp(0), 4}, {hp(1), 3}, {hp(2), 2}, {hp(3), 1}, {tp(0), 5}, {tp(1), -1}}},
        {"HP 12345 shows 2345", 12345, 0, 3, {{hp(0), 5}, {hp(1), 4}, {hp(2), 3}, {hp(3), 2}, {tp(0), 0}}},
        {"HP 0 shows one 0", 0, 0, 3, {{hp(0), 0}, {hp(1), -1}}},
        {"HP 70 keeps its inner 0", 70, 0, 3, {{hp(0), 0}, {hp(1), 7}, {hp(2), -1}}},
        {"TP 1000 shows 000", 1, 1000, 3, {{tp(0), 0}, {tp(1), 0}, {tp(2), 0}, {hp(1), -1}}},
        {"TP 999", 1, 999, 3, {{tp(0), 9}, {tp(1), 9}, {tp(2), 9}}},
        {"EN 10: 1, then 0 shifted 5", 1, 0, 10, {{{118, 392}, 1}, {{136, 392}, 0}, {{127, 392}, -1}}},
        {"EN 0: the digit 0", 1, 0, 0, {{{129, 392}, 0}, {{118, 392}, -1}}},
        {"a negative HP shows 0", -5, 0, 3, {{hp(0), 0}, {hp(1), -1}}},
        {"EN 7", 1, 0, 7, {{{129, 392}, 7}, {{118, 392}, -1}}},
    };
    for (const PanelCase& c : cases) {
        // Each case gets a fresh canvas, so one case's digits cannot leave pixels in the next.
        Canvas canvas;
        const BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
        const field::UnitStatus status{.id = 0, .tp = c.tp, .hp = c.hp, .en = c.en};
        draw_battle_panels(hud, canvas.glyphs.get(), "Kay", status, 0);
        const Frame frame(canvas.renderer);
        for (const auto& [point, digit] : c.digits) {
            const Rgb want = digit < 0 ? panel_quad : slot_rgb(test_support::battle_digit_slot(digit));
            EXPECT_EQ(frame.at(point.x, point.y), want) << c.what << " at " << point.x << ", " << point.y;
        }
        // The EN gauge: pips 2 .. 1 + min(EN, 10).
        for (int pip = 0; pip < 10; ++pip) {
            // Pip p, at x 46 + 6p, shows slot 53 when p < EN and the quad otherwise; EN 10 fills
            // all ten.
            const Rgb want = pip < c.en ? slot_rgb(53) : panel_quad;
            EXPECT_EQ(frame.at(46.0f + 6 * pip, 400), want) << c.what << " pip " << pip;
        }
    }
}

TEST(BattlePanels, PortraitsBackgroundAndName) {
    struct Case {
        const char* what;
        std::int32_t member;
        std::uint16_t character;
        std::int64_t portrait;
    };
    // Members 0 and 1 take portrait slots 0 and 1 whatever their character. Member 2's portrait
    // depends on its character id: 1, 3, 4, 6 and 7 map to 80, 82, 83, 85 and 84, and any other id
    // to 81.
    const Case cases[] = {
        {"the leader", 0, 2, 0},         {"Drusk", 1, 2, 1},
        {"guest 1", 2, 1, 80},           {"guest 3", 2, 3, 82},
        {"guest 4", 2, 4, 83},           {"guest 6", 2, 6, 85},
        {"guest 7", 2, 7, 84},           {"guest 5, unlisted", 2, 5, 81},
        {"guest 0, unlisted", 2, 0, 81},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        const BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
        const field::UnitStatus status{.id = c.character, .tp = 0, .hp = 10, .en = 0};
        draw_battle_panels(hud, canvas.glyphs.get(), "Quin", status, c.member);
        const Frame frame(canvas.renderer);
        // Panels stand 166 units apart, with member 0's at x 0.
        const float panel_left = 166.0f * static_cast<float>(c.member);
        EXPECT_EQ(frame.at(panel_left + 30, 360), slot_rgb(c.portrait)) << c.what;
        // The name's first two glyphs, at 11 and 19, show 'Q' and 'u', 8 units apart.
        EXPECT_EQ(frame.at(panel_left + 11, 345), rgb(test_support::glyph_cell_colour('Q' - 32)))
            << c.what << ": name";
        EXPECT_EQ(frame.at(panel_left + 19, 345), rgb(test_support::glyph_cell_colour('u' - 32)))
            << c.what << ": name";
        // Slot 52 is drawn tinted (255, 128, 0) and checked with SDL's per-channel modulation.
        expect_near(frame.at(panel_left + 100, 420), modulated(slot_rgb(52), {255, 128, 0}), 1,
                    std::string(c.what) + ": tinted element");
        EXPECT_EQ(frame.at(panel_left + 100, 340), panel_quad) << c.what;
        // Only the leader's panel draws the shared background.
        if (c.member == 0) {
            EXPECT_EQ(frame.at(30, 430), slot_rgb(78)) << c.what;
            // Halfway down the lower band: (6.5, 15.5, 35) at alpha 207.5 over black.
            expect_near(frame.at(500, 433.5f), {5, 13, 28}, 2, c.what);
            // The upper band from nothing to (0, 0, 0, 115) stays black over black.
            EXPECT_EQ(frame.at(500, 400), (Rgb{0, 0, 0})) << c.what;
        } else {
            // Other members leave the background area black.
            EXPECT_EQ(frame.at(30, 430), (Rgb{0, 0, 0})) << c.what;
        }
    }
}

// The leader's panel lays its two bands across the whole canvas. On the
// software renderer every pixel row keeps, within 2, the shade SDL gave it
// when it drew the bands as two triangles each (the figures below are those
// pixels, read from that drawing over the same background), from the frame's
// left edge to its right.
TEST(BattlePanels, BandsKeepTheirShadesOnTheSoftwareRenderer) {
    Canvas canvas;
    // A non-black clear colour makes the bands' blending over it show in the shades.
    SDL_SetRenderDrawColor(canvas.renderer, 200, 160, 120, 255);
    SDL_RenderClear(canvas.renderer);
    const BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer);
    draw_battle_panels(hud, canvas.glyphs.get(), "Kay",
                       field::UnitStatus{.id = 0, .tp = 1, .hp = 10, .en = 3}, 0);
    const platform::SurfacePtr frame = platform::read_frame(canvas.renderer);
    struct Row {
        int y;  // in pixels of the 1920 x 1080 frame
        Rgb shade;
    };
    // Rows 769 and 1009 bound the upper band and 1010 starts the lower one, so a band edge moved
    // by one row changes a shade by far more than 2.
    const Row rows[] = {
        {768, {200, 160, 120}},  // above the bands
        {769, {200, 160, 120}},  // the upper band's first row, still clear
        {771, {198, 158, 119}}, {800, {187, 150, 112}}, {850, {169, 135, 101}}, {900, {150, 120, 90}},
        {950, {132, 105, 79}},  {1000, {113, 90, 67}},  {1009, {110, 88, 66}},  // the upper band's last row
        {1010, {58, 62, 81}},                                                   // the lower band's first row
        {1040, {44, 44, 54}},   {1079, {24, 19, 14}},  // the lower band's last row, the frame's last
    };
    for (const Row& row : rows) {
        // Four columns are checked across the frame, including both edges, so every row must keep
        // its shade over the full width.
        for (const int x : {0, 960, 1800, 1919}) {
            expect_near(test_support::rgb_at(frame.get(), x, row.y), row.shade, 2,
                        "pixel " + std::to_string(x) + ", " + std::to_string(row.y));
        }
    }
}

TEST(BattleHudErrors, CutTablesEmptySlotsAndSlotsOutOfRange) {
    const Bytes full = test_support::battle_module().bytes();
    // Keeps only the module's first `at` bytes, so the first table read that needs byte `at`
    // fails.
    const auto cut = [&](std::size_t at) {
        return Bytes(full.begin(), full.begin() + static_cast<long>(at));
    };
    // The whole module with one little-endian word replaced.
    const auto with_u16 = [&](std::size_t at, std::uint16_t value) {
        Bytes bytes = full;
        put_u16(bytes, at, value);
        return bytes;
    };
    // Cell 0's label as a module offset: its address less hud_base.
    const std::uint32_t label0 = command_label_addresses[0] - hud_base;
    struct Case {
        const char* what;
        Bytes module;
        std::function<void(BattleHudTextures&)> edit;
        const char* ring;   // column 0's error, or null when it draws
        const char* panel;  // the leader's panel's
    };
    const auto no_edit = [](BattleHudTextures&) {};
    // Each case gives the message that column 0 and the leader's panel raise, or null where each
    // must draw. A word of 32000 sends a ring sprite's source past the end, and 86 and -1 (0xFFFF)
    // fall outside the slots array. A panel digit sprite of -2 draws without error. Emptying slot
    // 60 breaks both, but the panel reports it as a missing vanguard sprite.
    const Case cases[] = {
        {"the whole module", full, no_edit, nullptr, nullptr},
        {"cut in column 0's first quad colour", cut(726'832 + 2), no_edit, "Invalid HUD table",
         "invalid vector subscript"},
        {"cut in the quad's rectangle", cut(726'832 + 18), no_edit, "invalid vector subscript",
         "invalid vector subscript"},
        {"cut in cell 0's label", cut(label0 + 3), no_edit, "invalid vector subscript", nullptr},
        {"cut in the panel quads", cut(730'096 + 30 + 3), no_edit, "invalid vector subscript",
         "invalid vector subscript"},
        {"cut in the panel elements", cut(730'552 + 5), no_edit, "invalid vector subscript",
         "invalid vector subscript"},
        {"a sprite source far past the end", with_u16(727'140, 32'000), no_edit, "invalid vector subscript",
         nullptr},
        {"ring sprite slot 86", with_u16(726'624, 86), no_edit, "invalid array<T, N> subscript", nullptr},
        {"ring sprite slot -1", with_u16(726'624, 0xFFFF), no_edit, "invalid array<T, N> subscript", nullptr},
        {"panel sprite slot 86", with_u16(729'682, 86), no_edit, nullptr, "invalid array<T, N> subscript"},
        {"panel sprite slot -1", with_u16(729'682, 0xFFFF), no_edit, nullptr,
         "invalid array<T, N> subscript"},
        {"panel digit sprite -2", with_u16(730'552 + 16 * 20 + 4, 0xFFFE), no_edit, nullptr, nullptr},
        {"an empty ring sprite slot", full, [](BattleHudTextures& h) { h.slots[60] = nullptr; },
         "Missing battle HUD texture", "Missing vanguard sprite"},
        {"an empty portrait slot", full, [](BattleHudTextures& h) { h.slots[0] = nullptr; }, nullptr,
         "Missing vanguard sprite"},
        {"an empty background slot", full, [](BattleHudTextures& h) { h.slots[78] = nullptr; }, nullptr,
         "Missing battle HUD texture"},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        BattleHudTextures hud = test_support::battle_hud_fixture(canvas.renderer, c.module);
        // Slots are emptied after the fixture has filled them, on this case's own canvas.
        c.edit(hud);
        const BattleScene scene = ring_scene(0, 8);
        const auto ring = [&] {
            draw_menu_column({scene, hud, canvas.glyphs.get(), command_label_addresses}, 0);
        };
        const auto panel = [&] {
            draw_battle_panels(hud, canvas.glyphs.get(), "Kay",
                               field::UnitStatus{.id = 0, .tp = 0, .hp = 5, .en = 3}, 0);
        };
        // Ring and panel run separately in each case, so a fault in one cannot hide the other's
        // result.
        if (c.ring) {
            EXPECT_TRUE(test_support::raises_by_message(ring, c.ring)) << c.what;
        } else {
            EXPECT_NO_THROW(ring()) << c.what;
        }
        if (c.panel) {
            EXPECT_TRUE(test_support::raises_by_message(panel, c.panel)) << c.what;
        } else {
            EXPECT_NO_THROW(panel()) << c.what;
        }
    }
}

}  // namespace
