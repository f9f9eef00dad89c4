#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "menus/camp_drawing.hpp"
#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/hud_primitives.hpp"
#include "platform/canvas.hpp"
#include "support/battle_data.hpp"
#include "support/camp_layout_writer.hpp"
#include "support/fixture_edits.hpp"
#include "support/glbdata_writer.hpp"
#include "support/sdl_target.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& base_glbdata() {
    static const Bytes image = [] {
        test_support::GlbdataWriter g;
        g.pilots[8] = {};
        g.characters[8] = {};
        g.items[852] = {.name = "Repair Kit", .type = 0, .index = 3, .price = 10};
        return g.bytes();
    }();
    return image;
}

// A layout table with the top menu's texts and the status panel's records.
const Bytes& base_layout() {
    static const Bytes table = [] {
        test_support::CampLayoutWriter layout;
        for (std::uint32_t m = 0; m < 6; ++m) layout.top_menu[m] = "Entry";
        for (const std::uint64_t at : {304'328, 304'312, 304'264, 303'944, 303'536, 303'376}) {
            layout.texts[at] = "Help";
        }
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
    }
};

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid HUD table" || message == "Invalid battle table in glbdata" ||
           message == "invalid array<T, N> subscript" || message == "invalid vector subscript";
}

fuzz_seeds::Seeds make_seeds() {
    return {{1, 0, 0, 0x45, 0x46}, {1, 2, 1, 0x00, 0x00, 1, 0x10, 0xF0, 0x02, 0, 0x30, 0}, {0}};
}

struct Undo {
    Bytes* image;
    std::size_t offset;
    std::uint8_t first;
    std::uint8_t second;
};

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// Bytes: the page, the top-menu cursor, the progress (bit 0 set: a progress
// block, bit 1 party mode, the rest the stage), the map id (16 bits), then
// patches of six bytes: the image (even: game data, odd: layout table), a
// 24-bit offset and a 16-bit value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    static Target target;
    static Bytes glbdata = test_support::exact(base_glbdata());
    static Bytes layout = test_support::exact(base_layout());
    std::vector<Undo> undo;
    for (std::size_t at = 5; at + 6 <= size; at += 6) {
        Bytes& image = (data[at] & 1) == 0 ? glbdata : layout;
        const std::size_t offset =
            (data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16) % (image.size() - 1);
        undo.push_back({&image, offset, image[offset], image[offset + 1]});
        image[offset] = data[at + 4];
        image[offset + 1] = data[at + 5];
    }
    InventoryBlock inventory;
    std::uint8_t level = 1;
    const std::string name = "Tavrin";
    ProgressBlock progress = test_support::party_progress();
    progress.party_mode = (data[2] & 2) != 0 ? 2 : 0;
    progress.stage = static_cast<std::uint16_t>(data[2] >> 2);
    try {
        CampMenu menu(target.target.renderer.get(), target.glyphs.get(), glbdata, &inventory, &level, &name,
                      true);
        // Lent to the menu for this input and taken back below.
        menu.textures = std::move(target.textures);
        target.textures.clear();
        menu.layout_table.swap(layout);
        menu.state = data[0] % 12;
        menu.top_cursor = static_cast<std::int8_t>(data[1]);
        if ((data[2] & 1) != 0) menu.progress = &progress;
        try {
            draw_camp_menu(menu, data[3] | data[4] << 8);
        } catch (...) {
            menu.layout_table.swap(layout);
            target.textures = std::move(menu.textures);
            throw;
        }
        menu.layout_table.swap(layout);
        target.textures = std::move(menu.textures);
    } catch (const std::exception& e) {
        if (!expected_error(e)) std::abort();
    }
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
        (*u->image)[u->offset] = u->first;
        (*u->image)[u->offset + 1] = u->second;
    }
    return 0;
}
