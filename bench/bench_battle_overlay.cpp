// The 2D layer of one battle frame: the three party panels and the overlay in
// the command phase, the weapon list and playback, on SDL's software renderer
// at full HD and on a 64 x 36 target, where SDL's pixel work is small and the
// figure is the overlay's own share (module reads, texts, draw calls).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "battle/battle_controller.hpp"
#include "battle/battle_overlay.hpp"
#include "battle/battle_panels.hpp"
#include "battle/battle_playback.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/glyph_sheet.hpp"
#include "support/sdl_target.hpp"

namespace {

BattleScene scene_in_phase(std::int32_t phase) {
    BattleScene scene;
    reset_battle_scene(scene, test_support::party_setup({0xFFFF, 1, 2, 3, 0xFFFF}), 1035848009u, false);
    scene.menu.open_step = 8;
    scene.phase = phase;
    if (phase == 3) {
        BattleAction strike;
        strike.actor = 0;
        strike.target = 7;
        strike.kind = 1;
        strike.item = 100;
        strike.amount = -142;
        strike.target_hp = 38;
        strike.label = "Kay strikes";
        scene.turn_result.actions = {strike};
        // Halfway through the amount's flight.
        scene.clock = action_number_time(strike) + 0.5f;
    }
    return scene;
}

void BM_BattleOverlayFrame(benchmark::State& state) {
    const auto phase = static_cast<std::int32_t>(state.range(0));
    const auto width = static_cast<int>(state.range(1));
    const bool panels = state.range(2) != 0;
    const test_support::SoftwareTarget target = test_support::make_software_target(width, width * 9 / 16);
    SDL_Renderer* renderer = target.renderer.get();
    platform::set_canvas_presentation(renderer);
    const platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
    const BattleHudTextures hud = test_support::battle_hud_fixture(renderer);
    const BattleScene scene = scene_in_phase(phase);
    FieldCamera camera;
    camera.focal = 384;
    camera.near = 1;
    camera.far = 1000;
    const field::UnitStatus member{.id = 0, .tp = 12, .hp = 140, .en = 5};
    for (auto _ : state) {
        if (panels) {
            for (std::int32_t m = 0; m < 3; ++m) draw_battle_panels(hud, glyphs.get(), "Kay", member, m);
        }
        draw_battle_overlay(hud, glyphs.get(), "Kay", scene, camera, {50, 0, -100}, {0, 0, -100});
        SDL_RenderFlush(renderer);
    }
    state.SetLabel(std::string(phase == 0   ? "command ring"
                               : phase == 1 ? "weapon list"
                                            : "playback") +
                   (panels ? " and panels" : ", overlay alone"));
}
BENCHMARK(BM_BattleOverlayFrame)
    ->ArgNames({"phase", "width", "panels"})
    ->ArgsProduct({{0, 1, 3}, {64, 1920}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
