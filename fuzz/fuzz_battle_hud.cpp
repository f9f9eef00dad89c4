#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/battle_hud_access.hpp"
#include "battle/battle_overlay.hpp"
#include "battle/battle_panels.hpp"
#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/battle_scene_fixture.hpp"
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
constexpr std::array<Region, 7> fuzzed_regions{{
    {726'624, 727'236},  // ring sprite sources, cells, highlight, column quads and sprites
    {729'672, 731'032},  // panel sprite sources, quads and elements
    {751'016, 751'096},  // command labels
    {720'184, 720'334},  // amount glyph records
    {729'648, 729'668},  // intent labels
    {750'704, 750'736},  // damage wording
    {812'344, 812'807},  // help lines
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

// What the input sets of the battle the overlay shows.
struct OverlayHeader {
    std::uint8_t phase, party;  // party: bit 0 Drusk, bit 1 the guest, bit 2 a single foe
    std::int8_t pilot, target_pilot, list_cursor, target_cursor;
    std::uint8_t weapon_count, action_count, action_index, kind, target, counter;
    std::uint16_t item;
    std::int32_t amount;
    std::uint8_t first_action_class, enemy_en;
    std::int32_t enemy_hp, leader_hp, money;
    float clock;
    std::array<float, 7> camera;  // eye x, y, z, yaw, pitch, focal, near
    std::array<float, 6> points;  // the pilot's, the enemy's
};

Bytes seed(Header header, OverlayHeader overlay) {
    Bytes input(sizeof header + sizeof overlay);
    std::memcpy(input.data(), &header, sizeof header);
    std::memcpy(input.data() + sizeof header, &overlay, sizeof overlay);
    for (const Region& r : fuzzed_regions)
        input.insert(input.end(), test_module().begin() + static_cast<long>(r.begin),
                     test_module().begin() + static_cast<long>(r.end));
    return input;
}

fuzz_seeds::Seeds make_seeds() {
    const auto full = static_cast<std::uint32_t>(test_module().size());
    const std::array<float, 7> camera{0, 0, 0, 0, 0, 384, 1};
    const std::array<float, 6> points{50, 0, -100, 0, 0, -100};
    const auto overlay = [&](std::uint8_t phase, std::uint8_t party, std::uint8_t kind, float clock) {
        return OverlayHeader{phase, party, 0,   2, 1, 1,  2,   1,   0,     kind,   7,
                             0,     100,   -42, 1, 5, 80, 150, 200, clock, camera, points};
    };
    return {seed({0, 8, 0, 0xFE, 255, 1, 1000, 1234, 10, full}, overlay(0, 3, 1, 0)),
            seed({7, 4, 5, 0x00, 255, 5, 7, 12345, 0, full}, overlay(1, 1, 1, 0)),
            seed({3, 0, 2, 0x0F, 60, 3, 0, 0, 3, full}, overlay(3, 3, 1, 1.5f)),
            seed({0, 8, 0, 0, 255, 0, 0, 5, 3, 730'600}, overlay(3, 4, 12, 1.5f)),
            seed({0, 8, 0, 0, 255, 0, 0, 5, 3, full}, overlay(2, 3, 1, 0)),
            seed({0, 8, 0, 0, 255, 0, 0, 5, 3, full}, overlay(4, 4, 1, 0)),
            seed({0, 8, 0, 0, 255, 0, 0, 5, 3, full}, overlay(6, 3, 1, 0)),
            seed({0, 8, 0, 0, 255, 0, 0, 5, 3, full}, overlay(8, 2, 1, 0))};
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

BattleScene start_scene(const field::BattleSetup& setup) {
    BattleScene scene;
    reset_battle_scene(scene, setup, battle_start_seed, false);
    return scene;
}

// The battle the overlay shows: the test party against enemies 1 to 3, or
// the single foe, with the input's phase, cursors, figures, timeline and
// clock.
BattleScene overlay_scene(const OverlayHeader& h) {
    static const BattleScene party = start_scene(test_support::party_setup({0xFFFF, 1, 2, 3, 0xFFFF}));
    static const BattleScene single = start_scene(test_support::single_foe_setup());
    BattleScene scene = (h.party & 4) != 0 ? single : party;
    field::BattleSetup& setup = scene.setup;
    if ((h.party & 1) == 0) setup.member2.id = 0xFFFF;
    if ((h.party & 2) == 0) setup.guest.id = 0xFFFF;
    scene.phase = h.phase % 10;
    scene.pilot = h.pilot;
    scene.target_pilot = h.target_pilot;
    scene.list_cursor = h.list_cursor;
    scene.target_cursor = h.target_cursor;
    setup.weapon_counts.fill(h.weapon_count % 8);
    setup.first_action_class = h.first_action_class;
    setup.leader.hp = h.leader_hp;
    setup.money = h.money;
    for (field::UnitStatus& enemy : setup.enemy_units) {
        enemy.hp = h.enemy_hp;
        enemy.en = h.enemy_en;
    }
    auto& units = scene.turn_result.units;
    units[0].hp = h.leader_hp;
    for (std::size_t u = 1; u < units.size(); ++u) units[u].hp = u == 2 || u == 3 ? h.leader_hp : h.enemy_hp;

    BattleAction action;
    action.target = h.target;
    action.kind = h.kind;
    action.item = h.item;
    action.amount = h.amount;
    action.counter = h.counter & 1;
    action.close_combat = h.counter >> 1 & 1;
    action.label = "Name acts";
    scene.turn_result.actions.assign(h.action_count % 4, action);
    scene.action_index = h.action_index;
    scene.clock = h.clock;
    return scene;
}

FieldCamera overlay_camera(const OverlayHeader& h) {
    FieldCamera camera;
    camera.eye = {h.camera[0], h.camera[1], h.camera[2]};
    camera.yaw = h.camera[3];
    camera.pitch = h.camera[4];
    camera.focal = h.camera[5];
    camera.near = h.camera[6];
    return camera;
}

platform::Vector3 point(const OverlayHeader& h, std::size_t first) {
    return {h.points[first], h.points[first + 1], h.points[first + 2]};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// A `Header` and an `OverlayHeader`, then the bytes of `fuzzed_regions` one
// after the other (the test module's own where the input ends); the module is
// then cut to the header's length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Input in{data, size};
    const Header header = in.take<Header>();
    const OverlayHeader overlay = in.take<OverlayHeader>();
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
    const BattleScene battle = overlay_scene(overlay);
    expect_only_known_errors([&] {
        draw_battle_overlay(t.hud, t.glyphs.get(), "Name", battle, overlay_camera(overlay), point(overlay, 0),
                            point(overlay, 3));
    });

    if (header.empty_slot < battle_hud_slot_count) std::swap(emptied, t.hud.slots[header.empty_slot]);
    return 0;
}
