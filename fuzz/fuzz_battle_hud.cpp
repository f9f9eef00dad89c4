#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "battle/battle_hud_access.hpp"
#include "battle/battle_panels.hpp"
#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/fixture_edits.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sdl_target.hpp"
#include "support/world_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The parts of the test module the input overwrites, in input order. A new
// drawer adds the tables and texts it reads here.
struct Region {
    std::size_t begin, end;
};
constexpr std::array<Region, 3> fuzzed_regions{{
    {726'624, 727'236},  // ring sprite sources, cells, highlight, column quads and sprites
    {729'672, 731'032},  // panel sprite sources, quads and elements
    {751'016, 751'096},  // command labels
}};

const Bytes& test_module() {
    static const Bytes module = test_support::battle_module().bytes();
    return module;
}

// One HUD over one module image for the whole process: each input damages
// the image in place and gives it back, since a fresh copy of the module an
// input cost far more than the drawing.
struct Target {
    test_support::SoftwareTarget target = test_support::make_software_target(64, 36);
    platform::TexturePtr glyphs;
    BattleHudTextures hud;

    Target() {
        platform::set_canvas_presentation(target.renderer.get());
        glyphs = make_texture(target.renderer.get(), test_support::glyph_sheet());
        hud = test_support::battle_hud_fixture(target.renderer.get(), test_module());
    }
};

Target& target() {
    static Target t;
    return t;
}

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid HUD table" || message == "invalid vector subscript" ||
           message == "invalid array<T, N> subscript" || message == "Missing battle HUD texture" ||
           message == "Missing vanguard sprite";
}

// What the input sets besides the module's bytes.
struct Header {
    std::uint8_t ring_pos, open_step, selected_cell, disabled_cells, empty_slot;
    std::uint16_t character, tp;
    std::int32_t hp;
    std::uint8_t en;
    std::uint32_t module_length;
};

Bytes seed(Header header) {
    Bytes input(sizeof header);
    std::memcpy(input.data(), &header, sizeof header);
    for (const Region& r : fuzzed_regions)
        input.insert(input.end(), test_module().begin() + static_cast<long>(r.begin),
                     test_module().begin() + static_cast<long>(r.end));
    return input;
}

fuzz_seeds::Seeds make_seeds() {
    const auto full = static_cast<std::uint32_t>(test_module().size());
    return {seed({0, 8, 0, 0xFE, 255, 1, 1000, 1234, 10, full}),
            seed({7, 4, 5, 0x00, 255, 5, 7, 12345, 0, full}), seed({3, 0, 2, 0x0F, 60, 3, 0, 0, 3, full}),
            seed({0, 8, 0, 0, 255, 0, 0, 5, 3, 730'600})};
}

// Draws everything built on the battle module with the input's state; each
// piece stops at its first error, which must be one of the expected ones.
template <typename Draw>
void expect_only_known_errors(Draw draw) {
    try {
        draw();
    } catch (const std::exception& e) {
        if (!expected_error(e)) std::abort();
    }
}

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// A `Header`, then the bytes of `fuzzed_regions` one after the other (the
// test module's own where the input ends); the module is then cut to the
// header's length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Input in{data, size};
    const Header header = in.take<Header>();
    std::array<test_support::Damage::Patch, fuzzed_regions.size()> patches;
    for (std::size_t i = 0; i < fuzzed_regions.size(); ++i) {
        const std::size_t n = std::min(in.size, fuzzed_regions[i].end - fuzzed_regions[i].begin);
        patches[i] = {fuzzed_regions[i].begin, {in.data, n}};
        in.data += n;
        in.size -= n;
    }

    Target& t = target();
    const test_support::Damage damage(t.hud.battle_table, patches, header.module_length);
    SDL_Texture* emptied = nullptr;
    if (header.empty_slot < battle_hud_slot_count) std::swap(emptied, t.hud.slots[header.empty_slot]);

    BattleScene scene;
    scene.menu.ring_pos = header.ring_pos;
    scene.menu.open_step = header.open_step;
    scene.menu.selected_cell = header.selected_cell;
    for (std::size_t k = 0; k < 8; ++k)
        scene.menu.cell_disabled[k] = (header.disabled_cells >> k & 1) != 0 ? -1 : 0;
    const field::UnitStatus status{.id = header.character, .tp = header.tp, .hp = header.hp, .en = header.en};

    const MenuColumnContext context{scene, t.hud, t.glyphs.get(), command_label_addresses};
    for (const std::int32_t column : {0, 1})
        expect_only_known_errors([&] { draw_menu_column(context, column); });
    for (const std::int32_t member : {0, 1, 2}) {
        expect_only_known_errors([&] { draw_battle_panels(t.hud, t.glyphs.get(), "Name", status, member); });
    }

    if (header.empty_slot < battle_hud_slot_count) std::swap(emptied, t.hud.slots[header.empty_slot]);
    return 0;
}
