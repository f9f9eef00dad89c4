#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/battle_hud.hpp"
#include "support/rgba.hpp"
#include "support/world_writer.hpp"

namespace test_support {

// The slots the battle screen's layout tables of the test module draw from,
// the ring's and panels' (slot 78 the panels' background strip, 80 to 85 the
// guests' portraits) and the amount glyphs'.
inline constexpr std::array<std::int64_t, 19> battle_fixture_slots{0,  1,  52, 53, 54, 55, 60, 61, 62, 63,
                                                                   64, 65, 78, 80, 81, 82, 83, 84, 85};

// Each slot's own opaque colour, so a drawn pixel tells which slot it came
// from.
inline Rgba battle_slot_colour(std::int64_t slot) {
    const auto s = static_cast<std::uint32_t>(slot);
    return {static_cast<std::uint8_t>(30 + (s * 37) % 200), static_cast<std::uint8_t>(20 + (s * 71) % 220),
            static_cast<std::uint8_t>(10 + (s * 113) % 230), 255};
}

inline Atlas flat_atlas(Rgba colour, std::uint32_t size = 128) {
    Atlas atlas{size, size, {}};
    atlas.pixels.reserve(std::size_t{size} * size * 4);
    for (std::uint32_t i = 0; i < size * size; ++i)
        atlas.pixels.insert(atlas.pixels.end(), colour.begin(), colour.end());
    return atlas;
}

// A battle HUD over the test module whose used slots hold
// flat 128 x 128 pictures of `battle_slot_colour`.
inline BattleHudTextures battle_hud_fixture(SDL_Renderer* renderer,
                                            std::vector<std::uint8_t> module = battle_module().bytes()) {
    BattleHudTextures hud;
    hud.renderer = renderer;
    hud.battle_table = std::move(module);
    for (const std::int64_t slot : battle_fixture_slots)
        store_hud_texture(hud, slot, flat_atlas(battle_slot_colour(slot)));
    return hud;
}

}  // namespace test_support
