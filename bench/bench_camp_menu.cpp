// The camp menu's pages drawn whole: the item list with 26 items, the status
// page and the options page, on SDL's software renderer at full HD and on a
// 64 x 36 target, where little but our own share is left (the table reads,
// the texts and the calls into SDL).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "menus/camp_drawing.hpp"
#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "settings/option_tables.hpp"
#include "support/battle_data.hpp"
#include "support/camp_layout_writer.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sdl_target.hpp"

namespace {

// Item 600 is named "Frame" with type 2. Items 1 to 26 each get a distinct name, so every row of
// the item list has text to draw.
test_support::Bytes named_glbdata() {
    test_support::GlbdataWriter g = test_support::battle_glbdata();
    g.items[600].name = "Frame";
    g.items[600].type = 2;
    for (std::uint32_t id = 1; id <= 26; ++id) g.items[id].name = "Item number " + std::to_string(id);
    return g.bytes();
}

// A layout table with every text the three pages read, and a status panel
// of digits.
test_support::Bytes full_layout() {
    // The table holds six panel rectangles and three gradients. It also holds 34 elements placed 8
    // apart, from x = 0 to 264, and 24 frames whose codes cycle through 61 to 70. One description
    // and nine option rows of four choices each complete it.
    test_support::CampLayoutWriter layout;
    for (std::uint32_t i = 0; i < 6; ++i)
        layout.panel_rects[i] = {.colour = 0xC0402010, .x = 4, .width = 90, .height = 8};
    for (std::uint32_t k = 0; k < 3; ++k)
        layout.gradients[k] = {.left = 0xFF0000FF, .right = 0xFFFF0000, .y = 20, .width = 90, .height = 6};
    for (std::uint32_t e = 0; e < 34; ++e)
        layout.elements[e] = {
            .tint = 0xFFFFFFFF, .frame = 14, .x = static_cast<std::uint16_t>(8 * e), .y = 40};
    for (std::uint32_t f = 0; f < 24; ++f)
        layout.frames[f] = {.code = static_cast<std::uint16_t>(61 + f % 10), .width = 8, .height = 12};
    layout.descriptions[0] = "A description of the item under the cursor";
    for (std::uint32_t m = 0; m < 9; ++m)
        layout.option_rows[m] = {"Option row", {"Off", "On", "Fast", "Slow"}};
    return layout.bytes();
}

// The menu receives the addresses of inventory, leader_level, name and progress. Declaring the
// menu last means it is destroyed before those members, and glbdata is already filled when the
// constructor body passes it in.
struct CampBench {
    test_support::SoftwareTarget target;
    platform::TexturePtr glyphs;
    test_support::Bytes glbdata = named_glbdata();
    InventoryBlock inventory;
    std::uint8_t leader_level = 3;
    std::string name = "Tavrin";
    ProgressBlock progress = test_support::progress_at(40, true, 2);
    std::unique_ptr<CampMenu> menu;

    CampBench(int width, int height, std::int32_t state)
        : target(test_support::make_software_target(width, height)) {
        // The canvas presentation is set on the renderer before any texture is made from it.
        platform::set_canvas_presentation(target.renderer.get());
        glyphs = make_texture(target.renderer.get(), test_support::glyph_sheet());
        menu = std::make_unique<CampMenu>(target.renderer.get(), glyphs.get(), glbdata, &inventory,
                                          &leader_level, &name, false);
        for (const Atlas& picture : test_support::flat_camp_pictures())
            menu->textures.push_back(make_texture(target.renderer.get(), picture));
        menu->layout_table = full_layout();
        menu->progress = &progress;
        // The item list is replaced by ids 1 to 26, each held 12 times. The cursor at 25 points at
        // the last of them.
        menu->items.clear();
        for (std::uint32_t id = 1; id <= 26; ++id) {
            inventory.counts[id] = 12;
            menu->items.push_back(id);
        }
        menu->item_cursor = 25;
        menu->state = state;
        // This sets the global option tables' seven counts, which the options page reads.
        g_option_tables.counts = {3, 4, 4, 4, 2, 2, 2};
    }
};

void BM_DrawCampMenu(benchmark::State& state) {
    const auto page = static_cast<std::int32_t>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    // The height keeps 16:9, so 1920 gives 1080 and 64 gives 36.
    CampBench bench(width, width * 9 / 16, page);
    for (auto _ : state) {
        draw_camp_menu(*bench.menu, 17953);
        // ClobberMemory keeps the draw's writes from being treated as unused.
        benchmark::ClobberMemory();
    }
    // Page 2 is the item list, 5 the status page, and any other page (here 9) the options.
    state.SetLabel(page == 2 ? "item list" : page == 5 ? "status" : "options");
}
// The product of three pages and two widths gives six runs.
BENCHMARK(BM_DrawCampMenu)
    ->ArgNames({"page", "width"})
    ->ArgsProduct({{2, 5, 9}, {1920, 64}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
