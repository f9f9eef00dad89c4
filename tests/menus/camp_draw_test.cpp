#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "menu_fixture.hpp"
#include "menus/camp_drawing.hpp"
#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/hud_primitives.hpp"
#include "settings/option_tables.hpp"
#include "support/battle_data.hpp"
#include "support/camp_layout_writer.hpp"
#include "support/expect_error.hpp"
#include "support/glbdata_writer.hpp"
#include "support/glyph_sheet.hpp"

namespace {

using menu_test::blend;
using menu_test::Canvas;
using menu_test::near;
using menu_test::rgb;
using test_support::camp_texture_colour;
using test_support::CampLayoutWriter;
using test_support::glyph_cell_colour;
using test_support::raises;
using test_support::Rgb;

constexpr const char* vector_error = "invalid vector subscript";
const Rgb white{255, 255, 255};
const Rgb pure_black{0, 0, 0};

// The battle game data with names for the pages: the leader's Vectorframe
// (part 600, "Frame"), items 1 to 27 named "A" onwards, item 877, item 4 and
// Vectorframe 10 for the garage.
test_support::Bytes drawing_glbdata() {
    test_support::GlbdataWriter g = test_support::battle_glbdata();
    g.items[600].name = "Frame";
    g.items[600].type = 2;
    for (std::uint32_t id = 1; id <= 27; ++id)
        g.items[id].name = std::string(1, static_cast<char>('A' + id - 1));
    g.items[877].name = "Kit";
    g.items[852].name = "Repair Kit";
    g.items[888].name = "Booster";
    g.items[4].name = "Hangar";
    g.characters[10].frame_name = "Tender";
    g.pilots[2].level = 6;
    g.pilots[2].fifth = 4;
    return g.bytes();
}

// A colour multiplied by a tint, as texture colour modulation does.
Rgb tinted(const Rgb& colour, const Rgb& tint) {
    Rgb out{};
    for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(colour[c] * tint[c] / 255);
    return out;
}

// A camp menu drawing on a full-HD canvas cleared to white, with the flat
// camp textures and the glyph sheet.
struct DrawFixture : ::testing::Test {
    Canvas canvas;
    platform::TexturePtr glyphs = make_texture(canvas.renderer, test_support::glyph_sheet());
    test_support::Bytes glbdata = drawing_glbdata();
    InventoryBlock inventory;
    std::uint8_t leader_level = 1;
    std::string name = "Tavrin";
    std::unique_ptr<CampMenu> menu = std::make_unique<CampMenu>(canvas.renderer, glyphs.get(), glbdata,
                                                                &inventory, &leader_level, &name, false);

    DrawFixture() {
        for (const Atlas& picture : test_support::flat_camp_pictures()) {
            menu->textures.push_back(make_texture(canvas.renderer, picture));
        }
        SDL_SetRenderDrawColor(canvas.renderer, 255, 255, 255, 255);
        SDL_RenderClear(canvas.renderer);
    }
    Rgb texture(int index) const { return rgb(camp_texture_colour(index)); }
};

using HudPrimitives = DrawFixture;

TEST_F(HudPrimitives, PanelFrameLayersShadowBorderBodyAndLight) {
    draw_panel_frame(*menu, 100, 100, 200, 100);
    canvas.read();
    const Rgb border{44, 64, 111};
    const Rgb body = blend({9, 20, 44}, 236, border);
    struct Case {
        float x, y;
        Rgb expected;
    };
    const Case cases[] = {
        {100.5f, 150, border},                             // the border's left edge
        {150, 150, body},                                  // the body over the border
        {150, 102.5f, blend({108, 142, 172}, 210, body)},  // the light line over the body
        {301.5f, 150, blend(pure_black, 115, white)},      // the shadow past the right edge
        {301.5f, 101.5f, white},                           // the shadow starts 3 down
        {99, 150, white},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(canvas.at_console(c.x, c.y), c.expected)) << c.x << ", " << c.y;
}

TEST_F(HudPrimitives, GradientRunsFromLeftToRight) {
    fill_hud_gradient(*menu, 0, 200, 512, 20, hud_colour(200, 0, 40), hud_colour(0, 200, 240));
    fill_hud_rect(*menu, 0, 300, 10, 10, hud_colour(10, 20, 30, 255));
    canvas.read();
    EXPECT_TRUE(near(canvas.at_console(0.5f, 210), {200, 0, 40}));
    EXPECT_TRUE(near(canvas.at_console(256, 205), {100, 100, 140}));
    EXPECT_TRUE(near(canvas.at_console(511.5f, 219), {0, 200, 240}));
    EXPECT_NE(menu->scratch.shaded, nullptr) << "painted into the menu's kept tile, not SDL's triangles";
    EXPECT_EQ(canvas.at_console(5, 305), (Rgb{10, 20, 30}));
    EXPECT_EQ(canvas.at_console(11, 305), white);
}

TEST_F(HudPrimitives, TextureRegionTintedAtTheConsolePoint) {
    // Texture 3 with a dark right half: the region from x 64 shows it.
    Atlas halves = test_support::flat_camp_pictures()[3];
    for (std::uint32_t y = 0; y < 128; ++y) {
        for (std::uint32_t x = 64; x < 128; ++x) {
            std::fill_n(halves.pixels.begin() + (y * 128 + x) * 4, 3, std::uint8_t{20});
        }
    }
    menu->textures[3] = make_texture(canvas.renderer, halves);
    draw_hud_texture(*menu, 3, 10, 10, 32, 32, 0, 0, hud_colour(255, 128, 64, 0));
    draw_hud_texture(*menu, 3, 100, 10, 32, 32, 64, 0, hud_colour(255, 255, 255));
    canvas.read();
    EXPECT_TRUE(near(canvas.at_console(26, 26), tinted(texture(3), {255, 128, 64})));
    EXPECT_EQ(canvas.at_console(43, 26), white);
    EXPECT_TRUE(near(canvas.at_console(116, 26), {20, 20, 20}));

    for (const std::int32_t index : {-1, 65}) {
        EXPECT_TRUE(raises<std::out_of_range>([&] { draw_hud_texture(*menu, index, 0, 0, 8, 8, 0, 0, 0); },
                                              vector_error))
            << index;
    }
}

TEST_F(HudPrimitives, StatLineValueEndsAtX472) {
    struct Case {
        std::int32_t value;
        std::string text;
    };
    const Case cases[] = {{-12, "-12"}, {0, "0"}, {31415, "31415"}};
    const Rgb value_tint{248, 248, 252};
    for (const Case& c : cases) {
        SDL_RenderClear(canvas.renderer);
        draw_stat_line(*menu, 100, "HP", c.value);
        canvas.read();
        const float start = 472 - 9 * static_cast<float>(c.text.size());
        EXPECT_TRUE(
            near(canvas.at_console(203, 110), tinted(rgb(glyph_cell_colour('H' - 32)), {128, 215, 250})));
        EXPECT_TRUE(near(canvas.at_console(start + 4, 110),
                         tinted(rgb(glyph_cell_colour(c.text.front() - 32)), value_tint)))
            << c.value;
        EXPECT_TRUE(
            near(canvas.at_console(467, 110), tinted(rgb(glyph_cell_colour(c.text.back() - 32)), value_tint)))
            << c.value;
        EXPECT_EQ(canvas.at_console(473, 110), white) << c.value;
        EXPECT_EQ(canvas.at_console(start - 1, 110), white) << c.value;
    }
}

// Element 4 sits at (20, 30) from the panel's corner (118, 47), tinted
// yellow; its default frame 2 shows texture code 0 (the leader's picture,
// texture 33), frame 21 (the digit 7) texture code 66 (texture 5).
CampLayoutWriter element_layout() {
    CampLayoutWriter layout;
    layout.elements[4] = {.tint = hud_colour(255, 255, 0), .frame = 2, .x = 20, .y = 30};
    layout.frames[2] = {.code = 0, .source_x = 0, .source_y = 0, .width = 40, .height = 20};
    layout.frames[21] = {.code = 66, .source_x = 8, .source_y = 8, .width = 10, .height = 12};
    layout.frames[22] = {.code = 5, .width = 10, .height = 10};
    return layout;
}

TEST_F(HudPrimitives, ElementDrawsItsDefaultFrameOrADigit) {
    menu->layout_table = element_layout().bytes();
    draw_hud_element(*menu, 4, -1);
    canvas.read();
    EXPECT_TRUE(near(canvas.at_console(138 + 39, 77 + 19), tinted(texture(33), {255, 255, 0})));
    EXPECT_EQ(canvas.at_console(138 + 41, 77 + 10), white);

    SDL_RenderClear(canvas.renderer);
    draw_hud_element(*menu, 4, 7);
    canvas.read();
    EXPECT_TRUE(near(canvas.at_console(138 + 9, 77 + 11), tinted(texture(5), {255, 255, 0})));
    EXPECT_EQ(canvas.at_console(138 + 11, 77 + 5), white);
}

TEST_F(HudPrimitives, ElementFaults) {
    CampLayoutWriter layout = element_layout();
    menu->layout_table = layout.bytes();
    // Texture code 5 names texture -56.
    EXPECT_TRUE(raises<std::out_of_range>([&] { draw_hud_element(*menu, 4, 8); }, vector_error));
    // Records past the table: an element, a frame.
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { draw_hud_element(*menu, 60'000, -1); }, "Invalid HUD table"));
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { draw_hud_element(*menu, 4, 2'000'000'000); }, "Invalid HUD table"));
    menu->layout_table.resize(192'504 + 16 * 4 + 5);
    EXPECT_TRUE(raises<std::runtime_error>([&] { draw_hud_element(*menu, 4, -1); }, "Invalid HUD table"));
}

// A hostile table must not make the renderer scale a copy through a scratch
// image of a huge size: pieces larger than the canvas are left out, whole.
TEST_F(HudPrimitives, LayoutPiecesLargerThanTheCanvasAreLeftOut) {
    CampLayoutWriter layout = element_layout();
    layout.frames[2] = {.code = 0, .width = 60'000, .height = 60'000};
    layout.panel_rects[0] = {
        .colour = hud_colour(255, 0, 0), .x = 10, .y = 10, .width = 65'535, .height = 30};
    layout.gradients[2] = {.left = hud_colour(0, 255, 0),
                           .right = hud_colour(0, 255, 0),
                           .x = 10,
                           .y = 100,
                           .width = 40,
                           .height = 65'535};
    menu->layout_table = layout.bytes();
    EXPECT_NO_THROW(draw_hud_element(*menu, 4, -1));
    canvas.read();
    EXPECT_EQ(canvas.at_console(140, 80), white);
    EXPECT_NO_THROW(draw_status_panel(*menu));
    canvas.read();
    EXPECT_EQ(canvas.at_console(130, 65), white);
    EXPECT_EQ(canvas.at_console(130, 150), white);
    // A texture outside the list is still the vector's error.
    layout.frames[2].code = 5;
    menu->layout_table = layout.bytes();
    EXPECT_TRUE(raises<std::out_of_range>([&] { draw_hud_element(*menu, 4, -1); }, vector_error));
}

}  // namespace

namespace {

TEST(CampDrawing, PlaceNames) {
    struct Case {
        std::int32_t map_id;
        std::string name;
    };
    const Case cases[] = {{17982, "Town"},
                          {18180, "Town"},
                          {2, "Khoros 01 / 2"},
                          {18041, "Kovrin Base / 1"},
                          {17999, "Mining Base / 10"},
                          {4, "World Map"},
                          {7, "Dungeon"},
                          {18181, "DN10 / 2"},
                          {17953, "Quellspire / 1"}};
    for (const Case& c : cases) EXPECT_EQ(place_name(c.map_id), c.name) << c.map_id;
}

TEST(CampDrawing, BandGlyphWidth) {
    EXPECT_FLOAT_EQ(band_glyph_width(0), 9);
    EXPECT_FLOAT_EQ(band_glyph_width(1), 9);
    EXPECT_FLOAT_EQ(band_glyph_width(60), 8);
    EXPECT_FLOAT_EQ(band_glyph_width(20), 9);
}

// The top menu with its texts, and the leader's TP shown from element 17,
// whose digit frames are texture 5.
CampLayoutWriter top_menu_layout() {
    CampLayoutWriter layout;
    for (std::uint32_t m = 0; m < 6; ++m) layout.top_menu[m] = "E";
    layout.texts[304'328] = "Hi";
    layout.elements[17] = {.tint = hud_colour(255, 255, 255), .frame = 0, .x = 300, .y = 330};
    layout.elements[13] = {.tint = hud_colour(255, 255, 255), .frame = 0, .x = 300, .y = 260};
    for (std::uint32_t digit = 0; digit < 10; ++digit) {
        layout.frames[14 + digit] = {.code = 61, .width = 4, .height = 4};
    }
    layout.frames[21] = {.code = 66, .width = 10, .height = 10};
    return layout;
}

struct TopMenu : DrawFixture {
    ProgressBlock progress = test_support::party_progress();
    TopMenu() {
        menu->layout_table = top_menu_layout().bytes();
        menu->state = 1;
    }
    Rgb background() const { return tinted(texture(9), {248, 248, 252}); }
};

TEST_F(TopMenu, BackgroundBandAndHelp) {
    draw_camp_menu(*menu, 4);
    canvas.read();
    // The sides of the canvas, outside the console's 640 x 480, show the background.
    EXPECT_TRUE(near(canvas.at(20, 300), background()));
    EXPECT_TRUE(near(canvas.at(840, 460), background()));
    EXPECT_TRUE(near(canvas.at(20, 25 * platform::console_scale_y), blend({3, 9, 20}, 195, background())));
    EXPECT_TRUE(near(canvas.at(845, 25 * platform::console_scale_y), blend({3, 9, 20}, 195, background())));
    // The help text, 9 wide, white.
    EXPECT_TRUE(near(canvas.at_console(20, 26), tinted(rgb(glyph_cell_colour('H' - 32)), {248, 248, 252})));
    EXPECT_TRUE(near(canvas.at_console(29, 26), tinted(rgb(glyph_cell_colour('i' - 32)), {248, 248, 252})));
    // The tint is off the glyphs afterwards.
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetTextureColorMod(glyphs.get(), &r, &g, &b);
    EXPECT_EQ((Rgb{r, g, b}), white);
}

TEST_F(TopMenu, EntryCoversAndPanels) {
    struct Case {
        const char* what;
        std::uint16_t stage;
        bool party;
        bool drusk_panel, third_panel;
    };
    const Case cases[] = {{"outside party mode", 40, false, false, true},
                          {"two-slot stage", 20, true, true, false},
                          {"three-slot stage", 40, true, true, true}};
    const Rgb plate = tinted(texture(2), {145, 162, 160});
    const Rgb body = blend({9, 20, 44}, 236, {44, 64, 111});
    for (const Case& c : cases) {
        progress.stage = c.stage;
        progress.party_mode = c.party ? 2 : 0;
        menu->progress = &progress;
        draw_camp_menu(*menu, 4);
        canvas.read();
        EXPECT_TRUE(near(canvas.at_console(100, 62 + 12), blend({139, 14, 0}, 242, plate))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(100, 62 + 3 * 32 + 12), blend({12, 26, 52}, 128, plate)))
            << c.what;
        EXPECT_TRUE(near(canvas.at_console(100, 62 + 32 + 12), blend({12, 26, 52}, 198, plate))) << c.what;
        const Rgb entry2 = blend({12, 26, 52}, c.party ? 128 : 198, plate);
        EXPECT_TRUE(near(canvas.at_console(100, 62 + 2 * 32 + 12), entry2)) << c.what;
        EXPECT_TRUE(near(canvas.at_console(480, 215), c.drusk_panel ? body : background())) << c.what;
        EXPECT_TRUE(near(canvas.at_console(480, 290), c.third_panel ? body : background())) << c.what;
    }
}

TEST_F(TopMenu, StatusPanelDrawsTheDigitSevenWithFrame21) {
    menu->stats[0].tp = 7;
    menu->progress = &progress;
    progress.wear[0] = 0;
    draw_camp_menu(*menu, 4);
    canvas.read();
    // Element 17 at (300 + 118, 330 + 47), below the panels.
    EXPECT_TRUE(near(canvas.at_console(418 + 8, 377 + 8), texture(5)));
}

// Element 13 shows the TP left after wear; a menu without progress has none.
TEST_F(TopMenu, NullProgressReadsAsNoWear) {
    menu->stats[0].tp = 7;
    menu->progress = nullptr;
    draw_camp_menu(*menu, 4);
    canvas.read();
    EXPECT_TRUE(near(canvas.at_console(418 + 8, 307 + 8), texture(5)));

    menu->progress = &progress;
    progress.wear[0] = 3;
    draw_camp_menu(*menu, 4);
    canvas.read();
    EXPECT_TRUE(near(canvas.at_console(418 + 2, 307 + 2), texture(0)));
    EXPECT_TRUE(near(canvas.at_console(418 + 8, 307 + 8), background()));
}

}  // namespace

namespace {

const Rgb border{44, 64, 111};
const Rgb panel_body = blend({9, 20, 44}, 236, border);
const Rgb bar_on_body = blend({139, 14, 0}, 242, panel_body);
const Rgb white_text{248, 248, 252};
const Rgb yellow_text{255, 232, 127};
const Rgb light_blue_text{128, 215, 250};
const Rgb grey_text{145, 155, 171};

// The colour of glyph `c` in a tint.
Rgb glyph(char c, const Rgb& tint) {
    return tinted(rgb(glyph_cell_colour(c - 32)), tint);
}

// A page's picture: the menu on page `state`, read back. Pixels are read in
// console units; a glyph is checked at its cell's centre.
struct Page : DrawFixture {
    ProgressBlock progress = test_support::progress_at(40, true, 2);
    CampLayoutWriter layout;

    Rgb background() const { return tinted(texture(9), {248, 248, 252}); }
    void draw(std::int32_t state) {
        menu->layout_table = layout.bytes();
        menu->state = state;
        draw_camp_menu(*menu, 4);
        canvas.read();
    }
    // The band text's first glyph, at (16, 15), 22 high and at most 9 wide.
    Rgb band_start() const { return canvas.at_console(17, 26); }
};

TEST(CampDrawing, FormationFrameHeights) {
    struct Case {
        std::uint16_t stage;
        float height;
    };
    const Case cases[] = {{59, 147}, {60, 217}, {81, 264}, {108, 264}, {146, 242}, {147, 264}, {151, 296}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(formation_frame_height(c.stage), c.height) << c.stage;
}

using ItemListPage = Page;

// Items 1 to 27 named "A" to "[", with the part 600 at index 3 and item 877
// at index 4; index 26 holds item 27, whose table index 0 has a description.
TEST_F(ItemListPage, ScrollsOneRowForTheLastItemAndGreysParts) {
    menu->items.clear();
    for (std::uint32_t id = 1; id <= 27; ++id) menu->items.push_back(id);
    menu->items[3] = 600;
    menu->items[4] = 877;
    for (const std::uint32_t id : menu->items) inventory.counts[id] = 5;
    layout.descriptions[0] = "Desc";
    menu->item_cursor = 26;
    menu->progress = &progress;
    draw(2);

    // Fourteen rows of items, thirteen shown: the frame ends at 56 + 13 x 24 + 64.
    EXPECT_TRUE(near(canvas.at_console(495, 429), panel_body));
    EXPECT_TRUE(near(canvas.at_console(300, 437), background()));
    // The first row shows indices 2 and 3: "C" and the grey part with icon 26.
    EXPECT_TRUE(near(canvas.at_console(43, 106), glyph('C', white_text)));
    EXPECT_TRUE(near(canvas.at_console(28, 107), tinted(texture(12), white_text)));
    EXPECT_TRUE(near(canvas.at_console(283, 106), glyph('F', grey_text)));
    EXPECT_TRUE(near(canvas.at_console(268, 107), tinted(texture(26), white_text)));
    // Index 4, item 877, has its own icon; counts end at x + 202.
    EXPECT_TRUE(near(canvas.at_console(28, 131), tinted(texture(13), white_text)));
    EXPECT_TRUE(near(canvas.at_console(237, 106), glyph('5', yellow_text)));
    EXPECT_TRUE(near(canvas.at_console(242, 106), panel_body));
    // Index 26 on the thirteenth row, under the cursor's bar.
    EXPECT_TRUE(near(canvas.at_console(43, 394), glyph('[', white_text)));
    EXPECT_TRUE(near(canvas.at_console(180, 405), bar_on_body));
    // The sort key's name, and the cursor item's description on the band.
    EXPECT_TRUE(near(canvas.at_console(268, 74), glyph('T', {94, 217, 146})));
    EXPECT_TRUE(near(band_start(), glyph('D', white_text)));
}

// With the cursor at the top, 26 of the 27 items show: index 26 would be a
// fourteenth row, inside the frame's last stretch, and is left out.
TEST_F(ItemListPage, ShowsAtMost26Items) {
    menu->items.clear();
    for (std::uint32_t id = 1; id <= 27; ++id) menu->items.push_back(id);
    for (const std::uint32_t id : menu->items) inventory.counts[id] = 5;
    menu->item_cursor = 0;
    draw(2);
    EXPECT_TRUE(near(canvas.at_console(43, 106), glyph('A', white_text)));
    EXPECT_TRUE(near(canvas.at_console(283, 394), glyph('Z', white_text)));
    EXPECT_TRUE(near(canvas.at_console(43, 418), panel_body));
    EXPECT_TRUE(near(canvas.at_console(28, 419), panel_body));
}

TEST_F(ItemListPage, EmptyListShowsNoDescription) {
    menu->items.clear();
    draw(2);
    EXPECT_TRUE(near(band_start(), blend({3, 9, 20}, 195, background())));
    // The frame with no rows: 64 high.
    EXPECT_TRUE(near(canvas.at_console(495, 117), panel_body));
    EXPECT_TRUE(near(canvas.at_console(495, 124), background()));
}

TEST_F(ItemListPage, SortPanelOverTheList) {
    menu->items = {1, 2};
    inventory.counts[1] = inventory.counts[2] = 1;
    layout.texts[223'448] = "Kind";
    layout.texts[300'192] = "Sort help";
    menu->sort_order = 2;
    draw(3);
    // Order 2 at y 159 under its bar, the others on the panel's body.
    EXPECT_TRUE(near(canvas.at_console(173.5f, 169), glyph('K', white_text)));
    EXPECT_TRUE(near(canvas.at_console(340, 170), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(340, 145), panel_body));
    EXPECT_TRUE(near(band_start(), glyph('S', white_text)));
}

}  // namespace

namespace {

using StatusPage = Page;

// The leader's pilot page: equipment Blade and Rifle in slots 0 and 1, and
// the salvaged gun, which the leader holds, after them.
TEST_F(StatusPage, PilotPageMovesTheEquipmentDownWhenSlotFourIsEmpty) {
    struct Case {
        const char* what;
        std::uint16_t slot4;
        float heading_y, other_y, first_item_y;
        SDL_FPoint salvage;
    };
    // The salvaged gun continues the count: third or fourth, on the rows
    // below slot 4's place.
    const Case cases[] = {{"slot 4 empty", 0xFFFF, 336, 317, 363, {203, 394}},
                          {"slot 4 held", 202, 317, 336, 339, {346, 394}}};
    progress.carrier_478 = 1;
    progress.carrier_550 = 2;
    menu->progress = &progress;
    for (const Case& c : cases) {
        menu->stats[0].items[4] = c.slot4;
        draw(5);
        EXPECT_TRUE(near(canvas.at_console(495, 415), panel_body)) << c.what;
        EXPECT_TRUE(near(canvas.at_console(300, 99.5f), {98, 133, 170})) << c.what;
        EXPECT_TRUE(near(canvas.at_console(29, 79), glyph('T', yellow_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(204, 79), glyph('F', light_blue_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(360, 77), glyph('U', light_blue_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(90, 160), tinted(texture(34), white_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(203.5f, c.heading_y + 10), glyph('M', yellow_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(203.5f, c.other_y + 2), panel_body)) << c.what;
        EXPECT_TRUE(near(canvas.at_console(203, c.first_item_y + 8), glyph('B', white_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(346, c.first_item_y + 8), glyph('R', white_text))) << c.what;
        EXPECT_TRUE(near(canvas.at_console(c.salvage.x, c.salvage.y), glyph('S', white_text))) << c.what;
        EXPECT_TRUE(near(band_start(), glyph('P', white_text))) << c.what;
    }
}

// Drusk's pilot page shows his row's level and fifth value; his Vectorframe
// page the maximum HP at his level 3 (150 + 20 x 3) and his parts, the gap of
// an empty part kept.
TEST_F(StatusPage, DrusksPages) {
    menu->progress = &progress;
    menu->slot_cursor = 1;
    draw(5);
    EXPECT_TRUE(near(canvas.at_console(90, 160), tinted(texture(37), white_text)));
    EXPECT_TRUE(near(canvas.at_console(467.5f, 126), glyph('6', white_text)));
    EXPECT_TRUE(near(canvas.at_console(467.5f, 300), glyph('4', white_text)));
    EXPECT_TRUE(near(canvas.at_console(203, 411), glyph('E', light_blue_text)));

    menu->status_page = 1;
    draw(5);
    EXPECT_TRUE(near(canvas.at_console(449.5f, 121), glyph('2', white_text)));
    EXPECT_TRUE(near(canvas.at_console(203, 291), glyph('F', white_text)));
    EXPECT_TRUE(near(canvas.at_console(203, 311), panel_body));
    EXPECT_TRUE(near(canvas.at_console(203.5f, 267), glyph('V', yellow_text)));
    EXPECT_TRUE(near(band_start(), glyph('V', white_text)));
}

using TargetPage = Page;

// "HP     old  >  new" at (137, 194), 9 wide: the old value's middle digit
// is the 9th glyph, the new value's the 17th.
TEST_F(TargetPage, HpBeforeAndAfter) {
    struct Case {
        const char* what;
        std::int32_t state;
        std::uint32_t item;
        bool party;
        std::int32_t slot, target_hp;
        std::uint8_t level;
        char old_digit, new_digit, band;
        bool pointer;
    };
    const Case cases[] = {
        // Drusk at 150 of 210: the kit's 150 stops at his maximum.
        {"kit on Drusk", 4, 852, true, 1, 150, 1, '5', '1', 'U', true},
        // The leader's level has grown to 2: 170 then 190.
        {"upgrade done", 6, 888, false, 0, 0, 2, '7', '9', 'D', false},
        // Outside party mode the leader counts as whole: nothing changes.
        {"kit unusable", 4, 852, false, 0, 100, 1, '0', '0', 'S', true},
        // Chosen at level 2: 190 now, 210 one level up.
        {"upgrade chosen", 4, 888, false, 0, 0, 2, '9', '1', 'S', true},
        // Level 8 takes no more: 310 stays 310.
        {"upgrade at the top level", 4, 888, false, 0, 0, 8, '1', '1', 'S', true},
    };
    for (const Case& c : cases) {
        progress = test_support::progress_at(40, c.party, 2);
        menu->progress = &progress;
        leader_level = c.level;
        menu->chosen_item = c.item;
        menu->chosen_is_kit = c.item != 888;
        menu->slot_cursor = c.slot;
        menu->target_hp = c.target_hp;
        draw(c.state);
        EXPECT_TRUE(near(canvas.at_console(495, 225), panel_body)) << c.what;
        EXPECT_TRUE(near(canvas.at_console(141.5f, 174), glyph(c.item == 888 ? 'B' : 'R', yellow_text)))
            << c.what;
        EXPECT_TRUE(near(canvas.at_console(137 + 72 + 4.5f, 204.5f), glyph(c.old_digit, white_text)))
            << c.what;
        EXPECT_TRUE(near(canvas.at_console(137 + 144 + 4.5f, 204.5f), glyph(c.new_digit, white_text)))
            << c.what;
        EXPECT_TRUE(near(canvas.at_console(334.5f, 174), c.party ? glyph('D', light_blue_text) : panel_body))
            << c.what;
        const Rgb pointer = tinted(texture(7), white_text);
        EXPECT_TRUE(near(canvas.at_console(105, c.slot == 0 ? 85 : 185), c.pointer ? pointer : background()))
            << c.what;
        EXPECT_TRUE(near(band_start(), glyph(c.band, white_text))) << c.what;
    }
}

using PartsPage = Page;

// The salvaged gun is owned and carried by Drusk; the axe, chosen, is in
// the bag with none in the inventory, and is being given to the leader.
TEST_F(PartsPage, RowsOwnersAndTheChosenWeapon) {
    inventory.counts[478] = 1;
    inventory.counts[550] = 0;
    progress.carrier_478 = 2;
    progress.carrier_550 = 0;
    menu->progress = &progress;
    menu->parts_row = 1;
    menu->parts_owner = 1;
    draw(7);
    EXPECT_TRUE(near(canvas.at_console(495, 360), panel_body));
    EXPECT_TRUE(near(canvas.at_console(300, 192), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(300, 160), panel_body));
    EXPECT_TRUE(near(canvas.at_console(29, 149), glyph('S', white_text)));
    EXPECT_TRUE(near(canvas.at_console(29, 181), glyph('S', grey_text)));
    EXPECT_TRUE(near(canvas.at_console(239, 149), glyph('D', white_text)));
    EXPECT_TRUE(near(canvas.at_console(239, 181), glyph('B', white_text)));
    EXPECT_TRUE(near(canvas.at_console(374, 181), glyph('T', yellow_text)));
    EXPECT_TRUE(near(canvas.at_console(374, 149), panel_body));
    // "Power 70    Accuracy 95%    EN 1" from the axe's weapon row 13.
    EXPECT_TRUE(near(canvas.at_console(24 + 54 + 4.5f, 227), glyph('7', light_blue_text)));
    EXPECT_TRUE(near(canvas.at_console(24 + 189 + 4.5f, 227), glyph('9', light_blue_text)));
    EXPECT_TRUE(near(canvas.at_console(24 + 279 + 4.5f, 227), glyph('1', light_blue_text)));
    // Built-in: the leader's "Blade / Rifle" and Drusk's Blade.
    EXPECT_TRUE(near(canvas.at_console(160, 300), glyph('B', white_text)));
    EXPECT_TRUE(near(canvas.at_console(160 + 64, 300), glyph('R', white_text)));
    EXPECT_TRUE(near(canvas.at_console(160, 330), glyph('B', white_text)));
    EXPECT_TRUE(near(band_start(), glyph('U', white_text)));
}

using FormationPage = Page;

TEST_F(FormationPage, DruskAwayOffersTheThirdPilots) {
    // Stage 150: Drusk away, four third pilots, the fourth Jorvo (guest 5).
    progress = test_support::progress_at(150, true, 5);
    menu->progress = &progress;
    menu->slot_cursor = 3;
    draw(8);
    EXPECT_TRUE(near(canvas.at_console(420, 388), panel_body));
    EXPECT_TRUE(near(canvas.at_console(300, 398), background()));
    EXPECT_TRUE(near(canvas.at_console(111, 156), glyph('D', yellow_text)));
    // Lissel's row under the bar; "Current" on Jorvo's.
    EXPECT_TRUE(near(canvas.at_console(400, 308), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(114.5f, 297), glyph('L', white_text)));
    EXPECT_TRUE(near(canvas.at_console(114.5f, 361), glyph('J', white_text)));
    EXPECT_TRUE(near(canvas.at_console(332, 359.5f), glyph('C', yellow_text)));
    EXPECT_TRUE(near(canvas.at_console(332, 295.5f), bar_on_body));
    // The garage lines where Drusk's rows would be.
    EXPECT_TRUE(near(canvas.at_console(114.5f, 194), glyph('G', light_blue_text)));
    EXPECT_TRUE(near(canvas.at_console(114.5f, 221), glyph('G', light_blue_text)));
    EXPECT_TRUE(near(band_start(), glyph('C', white_text)));
}

TEST_F(FormationPage, DruskInReserveBeforeStage60) {
    progress = test_support::progress_at(59, true, 0);
    progress.formation = 1;
    menu->progress = &progress;
    menu->slot_cursor = 0;
    draw(8);
    EXPECT_TRUE(near(canvas.at_console(420, 271), panel_body));
    EXPECT_TRUE(near(canvas.at_console(300, 281), background()));
    EXPECT_TRUE(near(canvas.at_console(400, 200), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(114.5f, 197), glyph('A', white_text)));
    EXPECT_TRUE(near(canvas.at_console(332, 227.5f), glyph('C', yellow_text)));
    EXPECT_TRUE(near(canvas.at_console(332, 195.5f), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(111, 156), glyph('D', yellow_text)));
}

// The options in use for one test, given back afterwards.
struct ScopedOptions {
    OptionValues current = g_option_tables.current;
    OptionValues counts = g_option_tables.counts;
    ~ScopedOptions() {
        g_option_tables.current = current;
        g_option_tables.counts = counts;
    }
};

using OptionsPageDrawing = Page;

// Row 1 (the first battle shortcut) chosen and showing value 3, the key of
// "Turn camera right"; the shortcut in use is value 2, "Turn camera left".
TEST_F(OptionsPageDrawing, RowsValuesAndTheUnderline) {
    const ScopedOptions kept;
    g_option_tables.counts = {3, 4, 4, 4, 2, 2, 2};
    g_option_tables.current = {1, 2, 0, 0, 1, 1, 0};
    layout.option_rows[0] = {"Text", {"Off", "B", "C"}};
    layout.option_rows[1] = {"Shortcut", {"Off", "x", "x", "x"}};
    menu->config_row = 1;
    menu->config_value = 3;
    draw(9);
    const Rgb row_bar = blend({30, 51, 83}, 240, panel_body);
    const Rgb box = blend({18, 35, 64}, 244, panel_body);
    EXPECT_TRUE(near(canvas.at_console(495, 415), panel_body));
    EXPECT_TRUE(near(canvas.at_console(160, 127), row_bar));
    EXPECT_TRUE(near(canvas.at_console(26.5f, 138), glyph('T', white_text)));
    EXPECT_TRUE(near(canvas.at_console(160, 157), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(26.5f, 168), glyph('S', yellow_text)));
    EXPECT_TRUE(near(canvas.at_console(256, 127), box));
    EXPECT_TRUE(near(canvas.at_console(203, 168), glyph('O', grey_text)));
    EXPECT_TRUE(near(canvas.at_console(375.5f, 168), glyph('Q', white_text)));
    EXPECT_TRUE(near(canvas.at_console(350, 180), light_blue_text));
    EXPECT_TRUE(near(canvas.at_console(420, 157), bar_on_body));
    EXPECT_TRUE(near(canvas.at_console(457.5f, 168), glyph('E', yellow_text)));
    EXPECT_TRUE(near(canvas.at_console(23.5f, 405), glyph('U', light_blue_text)));
    EXPECT_TRUE(near(band_start(), glyph('U', white_text)));
}

// A value text narrows to fit its 79-wide box: 74 / length, at most 8.5,
// centred. Row 0 is not chosen and shows value 0, so these two are grey.
TEST_F(OptionsPageDrawing, ValueTextsNarrowToFitTheirBox) {
    const ScopedOptions kept;
    g_option_tables.counts = {3, 4, 4, 4, 2, 2, 2};
    g_option_tables.current = {0, 0, 0, 0, 0, 0, 0};
    layout.option_rows[0] = {"Text", {"Off", "Everything", "Q"}};
    menu->config_row = 8;
    draw(9);
    const Rgb box = blend({18, 35, 64}, 244, panel_body);
    struct Case {
        const char* text;
        float box_x, width;
    };
    // "Everything" is 7.4 wide from 256.5; "Q" keeps 8.5 from 371.25.
    const Case cases[] = {{"Everything", 254, 7.4f}, {"Q", 336, 8.5f}};
    for (const Case& c : cases) {
        const std::string text = c.text;
        const float length = static_cast<float>(text.size());
        const float start = c.box_x + (79 - length * c.width) / 2;
        EXPECT_TRUE(near(canvas.at_console(start + c.width / 2, 138), glyph(text.front(), grey_text)))
            << c.text;
        EXPECT_TRUE(
            near(canvas.at_console(start + (length - 0.5f) * c.width, 138), glyph(text.back(), grey_text)))
            << c.text;
        EXPECT_TRUE(near(canvas.at_console(start + length * c.width + 1.5f, 138), box)) << c.text;
        EXPECT_TRUE(near(canvas.at_console(start - 1.5f, 138), box)) << c.text;
    }
}

// The pages that show the leader's panel need its records: a table cut
// before them is the table's error.
TEST_F(Page, TableCutBeforeThePanelRecords) {
    layout.top_menu[0] = "E";
    for (const std::int32_t state : {1, 4, 6}) {
        menu->layout_table = layout.bytes();
        menu->layout_table.resize(192'504);
        menu->state = state;
        EXPECT_TRUE(raises<std::runtime_error>([&] { draw_camp_menu(*menu, 4); }, "Invalid HUD table"))
            << state;
    }
}

}  // namespace
