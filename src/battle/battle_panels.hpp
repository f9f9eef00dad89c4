#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "battle/battle_scene.hpp"
#include "field/battle_setup.hpp"
#include "render/battle_hud.hpp"

// The command ring of the command phase and the party panels along the bottom
// of the battle screen, both laid out by tables of the battle module, which
// are read on every call.
namespace battle_layout {
inline constexpr std::uint64_t ring_sprites = 726'624;     // 10 bytes: i16 slot, source x, y, w, h
inline constexpr std::uint64_t ring_cells = 726'664;       // 8 of 18 bytes: u32 colour, i16 x, y, w, h
inline constexpr std::uint64_t ring_highlight = 726'808;   // u32 colour, i16 x, y, w, h
inline constexpr std::uint64_t ring_quads = 726'832;       // 2 x 5 of 30 bytes: 4 u32 colours, i16 x, y, w, h
inline constexpr std::uint64_t ring_placements = 727'140;  // 2 x 3 of 16 bytes: i16 sprite, x, y
inline constexpr std::uint64_t panel_sprites = 729'672;    // 10 bytes: i16 slot (0 the portrait), source
inline constexpr std::uint64_t panel_quads = 730'096;      // 30 bytes, as the ring quads
inline constexpr std::uint64_t panel_elements = 730'552;   // 16 bytes: u8 r, g, b, -, i16 sprite, x, y
}  // namespace battle_layout

// Where a column of the ring stands this frame, from the menu's ring position
// and slide-in step: console x and y, the shade it is drawn in (255 in front)
// and its depth (the lower one is drawn first). A ring position past 13
// raises "invalid array<T, N> subscript".
struct MenuColumnPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t shade = 0;
    std::int32_t depth = 0;

    bool operator==(const MenuColumnPlace&) const = default;
};
MenuColumnPlace menu_column_place(const BattleScene& scene, std::int32_t column);

struct MenuColumnContext {
    const BattleScene& scene;
    const BattleHudTextures& hud;
    SDL_Texture* glyphs;
    std::array<std::uint32_t, 8> labels;  // console addresses of the cells' labels
};

// Draws column 0 (cells 0 to 3) or 1 (cells 4 to 7): its quads, cells, the
// selected cell's highlight, the labels and its three sprites. A colour word
// of a quad, cell or the highlight past the module raises "Invalid HUD
// table", any other field "invalid vector subscript"; an empty sprite slot
// "Missing battle HUD texture"; SDL's error text passes through.
void draw_menu_column(const MenuColumnContext& context, std::int32_t column);

struct PanelContext {
    const BattleHudTextures& hud;
    std::int32_t member;  // 0 the leader, 1 Drusk, 2 the guest
    const field::UnitStatus& status;
};

// The portrait slot of a guest by its character number.
std::int64_t guest_portrait_slot(std::uint16_t character);

// One panel element: its own sprite (digit < 0) or the sprite of a digit,
// shifted right by `shift`, tinted by the element's colour. A read past the
// module raises "invalid vector subscript", an empty slot "Missing vanguard
// sprite".
void draw_panel_element(const PanelContext& context, std::int32_t element, std::int32_t digit,
                        std::int32_t shift);

// The panel of party member 0 to 2 (the leader's also draws the background
// they share): portrait, HP, TP and EN gauge and figures, name. A negative
// HP shows as 0.
void draw_battle_panels(const BattleHudTextures& hud, SDL_Texture* glyphs, std::string_view name,
                        const field::UnitStatus& status, std::int32_t member);
