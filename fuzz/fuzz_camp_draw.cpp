#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "camp_patches.hpp"
#include "fuzz_seeds.hpp"
#include "menus/camp_drawing.hpp"
#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/hud_primitives.hpp"
#include "platform/canvas.hpp"
#include "settings/option_tables.hpp"
#include "support/battle_data.hpp"
#include "support/camp_layout_writer.hpp"
#include "support/fixture_edits.hpp"
#include "support/glbdata_writer.hpp"
#include "support/sdl_target.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The battle game data with names for every page: items, the garage's item
// 4 and Vectorframe 10, the kits.
const Bytes& base_glbdata() {
    static const Bytes image = [] {
        test_support::GlbdataWriter g = test_support::battle_glbdata();
        g.items[600].name = "Frame";
        g.items[600].type = 2;
        g.items[852] = {.name = "Repair Kit", .type = 0, .index = 3, .price = 10};
        g.items[858] = {.name = "Restart Kit", .type = 0, .index = 4, .price = 10};
        g.items[877] = {.name = "Medicine", .type = 1, .index = 5};
        g.items[888] = {.name = "Booster", .type = 0, .index = 6};
        g.items[4].name = "Hangar";
        g.characters[10].frame_name = "Tender";
        return g.bytes();
    }();
    return image;
}

// A layout table with the texts of every page and the status panel's records.
const Bytes& base_layout() {
    static const Bytes table = [] {
        test_support::CampLayoutWriter layout;
        for (std::uint32_t m = 0; m < 6; ++m) layout.top_menu[m] = "Entry";
        for (const std::uint64_t at : {304'328, 304'312, 304'264, 303'944, 303'536, 303'376, 300'192}) {
            layout.texts[at] = "Help";
        }
        for (const std::uint64_t at :
             {223'480, 223'464, 223'448, 223'432, 223'416, 223'400, 223'384, 223'360, 223'344}) {
            layout.texts[at] = "Order";
        }
        for (std::uint32_t index = 0; index < 8; ++index) layout.descriptions[index] = "About";
        for (std::uint32_t m = 0; m < 9; ++m) layout.option_rows[m] = {"Row", {"Off", "On", "A", "B"}};
        for (std::uint32_t e = 0; e < 34; ++e)
            layout.elements[e] = {.tint = hud_colour(255, 255, 255), .frame = 3};
        for (std::uint32_t f = 0; f < 24; ++f) layout.frames[f] = {.code = 62, .width = 8, .height = 8};
        for (std::uint32_t i = 0; i < 6; ++i)
            layout.panel_rects[i] = {.colour = 0xFF00FF00, .width = 9, .height = 3};
        for (std::uint32_t k = 0; k < 3; ++k) layout.gradients[k] = {.left = 0xFF0000FF, .right = 0xFFFF0000};
        return layout.bytes();
    }();
    return table;
}

struct Target {
    test_support::SoftwareTarget target = test_support::make_software_target(64, 36);
    platform::TexturePtr glyphs;
    std::vector<platform::TexturePtr> textures;
    Target() {
        platform::set_canvas_presentation(target.renderer.get());
        Atlas sheet{.width = 252, .height = 154, .pixels = std::vector<std::uint8_t>(252 * 154 * 4, 200)};
        glyphs = make_texture(target.renderer.get(), sheet);
        for (const Atlas& picture : test_support::flat_camp_pictures()) {
            textures.push_back(make_texture(target.renderer.get(), picture));
        }
        g_option_tables.counts = {3, 4, 4, 4, 2, 2, 2};
    }
};

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid HUD table" || message == "Invalid battle table in glbdata" ||
           message == "invalid array<T, N> subscript" || message == "invalid vector subscript" ||
           message == SDL_GetError();
}

constexpr std::size_t header = 17;

fuzz_seeds::Seeds make_seeds() {
    fuzz_seeds::Seeds seeds;
    // Every page, in party mode at stages 40 and 150 and without progress.
    for (std::uint8_t page = 1; page <= 9; ++page) {
        for (const std::uint8_t stage : {40, 150}) {
            seeds.push_back({page, 3, 3, stage, 2, 0x45, 0x46, 3, 1, 0x0A, 2, 1, 0x54, 0x03, 100, 8, 1});
        }
        seeds.push_back({page, 0, 0, 1, 0, 0x04, 0x00, 0, 0, 0, 0, 0, 0x78, 0x03, 0, 3, 0});
    }
    // Page 7 with a patched weapon row, page 2 with a patched item name.
    seeds.push_back({7, 0, 3, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0x10, 0x00, 0x00, 0xFF, 0xFF});
    seeds.push_back({2, 0, 1, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0xF0, 0x02, 0x00, 0x41, 0x41});
    // The top menu with the layout table cut before the element records.
    seeds.push_back({1, 0, 3, 40, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0xF8, 0xEF, 0x02, 0, 0});
    return seeds;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// Bytes: the page; the top-menu cursor; the progress (bit 0: a progress block,
// bit 1: party mode); the stage; the guest id; the map id (16 bits); the item
// cursor; the slot cursor; the status page (bit 0), parts row (bits 1-2),
// parts owner (bits 3-4) and a message (bit 5); the sort order; the options
// row (low nibble) and value (high nibble); the chosen item (16 bits); the
// target HP; the list's length (up to 31) and the first id of the list,
// whose ids step by 13; then patches of six bytes: the image (bit 0 clear:
// game data, set: layout table), a 24-bit offset and a 16-bit value, or with
// bit 1 set a cut of the image at that offset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < header) return 0;
    static Target target;
    static Bytes glbdata = test_support::exact(base_glbdata());
    static Bytes layout = test_support::exact(base_layout());
    const CampPatches patches(glbdata, layout, std::span(data, size).subspan(header), true);
    const std::optional<std::size_t> glbdata_end = patches.glbdata_end, layout_end = patches.layout_end;
    // A cut image is an exact copy of its first bytes, so that a read past its
    // end reaches AddressSanitizer's guard.
    const Bytes glbdata_cut =
        glbdata_end ? test_support::exact(std::span(glbdata).first(*glbdata_end)) : Bytes{};
    const std::span<const std::uint8_t> game_data = glbdata_end ? std::span(glbdata_cut) : std::span(glbdata);
    InventoryBlock inventory;
    std::uint8_t level = 1;
    const std::string name = "Tavrin";
    ProgressBlock progress = test_support::progress_at(data[3], (data[2] & 2) != 0, data[4] % 8);
    progress.carrier_478 = data[9] & 3;
    progress.carrier_550 = (data[9] >> 3) & 3;
    try {
        CampMenu menu(target.target.renderer.get(), target.glyphs.get(), game_data, &inventory, &level, &name,
                      true);
        // Lent to the menu for this input and taken back below.
        menu.textures = std::move(target.textures);
        target.textures.clear();
        if (layout_end) {
            menu.layout_table = test_support::exact(std::span(layout).first(*layout_end));
        } else {
            menu.layout_table.swap(layout);
        }
        menu.state = data[0] % 12;
        menu.top_cursor = static_cast<std::int8_t>(data[1]);
        if ((data[2] & 1) != 0) menu.progress = &progress;
        menu.item_cursor = static_cast<std::int8_t>(data[7]);
        menu.slot_cursor = static_cast<std::int8_t>(data[8]);
        menu.status_page = data[9] & 1;
        menu.parts_row = (data[9] >> 1) & 3;
        menu.parts_owner = (data[9] >> 3) & 3;
        if ((data[9] & 0x20) != 0) menu.message = "Refused.";
        menu.sort_order = static_cast<std::int8_t>(data[10]);
        menu.config_row = data[11] & 15;
        menu.config_value = data[11] >> 4;
        menu.chosen_item = data[12] | data[13] << 8;
        menu.target_hp = static_cast<std::int8_t>(data[14]);
        menu.items.clear();
        for (std::uint32_t i = 0; i < (data[15] & 31u); ++i) {
            const std::uint32_t id = (data[16] + 13 * i) % 990;
            if (id < inventory.counts.size()) inventory.counts[id] = static_cast<std::uint8_t>(i + 1);
            menu.items.push_back(id);
        }
        try {
            draw_camp_menu(menu, data[5] | data[6] << 8);
        } catch (...) {
            if (!layout_end) menu.layout_table.swap(layout);
            target.textures = std::move(menu.textures);
            throw;
        }
        if (!layout_end) menu.layout_table.swap(layout);
        target.textures = std::move(menu.textures);
    } catch (const std::exception& e) {
        if (!expected_error(e)) std::abort();
    }
    return 0;
}
