/*
 * Draws the command ring and the party's status panels from layout records read in place from the
 * battle table. menu_column_place turns the menu's ring position and opening step into a column's
 * place, shade and depth. draw_menu_column draws that column's quads, four command cells with
 * their labels and highlight, and three sprites, all faded by the shade. draw_battle_panels draws
 * one member's panel at x 5 + 166 × member, with the shared bottom bands only for member 0, then
 * its quads, fixed elements, EN pips and HP, TP and EN digits through draw_panel_element.
 */
#include "battle/battle_panels.hpp"

#include <algorithm>

#include "battle/battle_hud_access.hpp"
#include "platform/bytes.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "render/hud_resources.hpp"

namespace {

// Fourteen ring positions; column 1 stands seven ahead of column 0, opposite it. Position 7 is the
// farthest, with the largest drop (y + 12) and the faintest shade (64). Positions 11 through 0 to
// 3 have depth 10 and the rest have depth 0.
constexpr std::size_t ring_positions = 14;
constexpr std::array<float, ring_positions> ring_x{
    -0.3537072f, 0.08715574f,  0.5107573f,  0.8331972f,  0.990612f,   0.9518239f,  0.7245154f,
    0.3537076f,  -0.08715627f, -0.5107578f, -0.8331975f, -0.9906121f, -0.9518238f, -0.724515f};
constexpr std::array<std::int32_t, ring_positions> ring_y{0, 1, 3, 5, 7, 8, 10, 12, 10, 8, 7, 5, 3, 1};
constexpr std::array<std::int32_t, ring_positions> ring_shade{255, 227, 200, 173, 145, 118, 91,
                                                              64,  91,  118, 145, 173, 200, 227};
constexpr std::array<std::int32_t, ring_positions> ring_depth{10, 10, 10, 10, 0,  0,  0,
                                                              0,  0,  0,  0,  10, 10, 10};

template <typename T>
T at_position(const std::array<T, ring_positions>& table, std::size_t p) {
    // A position of 14 or more raises the array subscript fault.
    if (p >= ring_positions) platform::throw_array_subscript();
    return table[p];
}

// Colour words of the ring are the one read that reports the HUD table's own
// fault rather than the subscript fault.
std::uint32_t ring_colour(const BattleHudTextures& hud, std::uint64_t offset) {
    std::uint32_t colour = 0;
    if (!platform::try_read_u32le(hud.battle_table, offset, colour)) platform::fail("Invalid HUD table");
    return colour;
}

// Scales only the top (alpha) byte by shade / 255 and keeps the colour bytes: alpha 224 with shade
// 64 gives 56.
std::uint32_t scaled_alpha(std::uint32_t colour, std::int32_t shade) {
    const std::uint32_t alpha = (colour >> 24) * static_cast<std::uint32_t>(shade) / 255;
    return (colour & 0x00FFFFFF) | (alpha << 24);
}

struct TableRect {
    std::int32_t x, y, w, h;
};

// Four sign-extended i16s from the offset itself: x, y, width, height.
TableRect table_rect(const BattleHudTextures& hud, std::uint64_t offset) {
    const auto at = [&](std::uint64_t field) {
        return std::int32_t{static_cast<std::int16_t>(battle_hud_u16(hud, offset + field))};
    };
    return {at(0), at(2), at(4), at(6)};
}

SDL_FRect console_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return platform::console_rect(
        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)});
}

// A gradient quad record: four colours (top-left, bottom-left, top-right,
// bottom-right), then its rectangle; `colour` reads the colour words.
template <typename ReadColour>
void draw_quad(const BattleHudTextures& hud, std::uint64_t offset, std::int32_t x, std::int32_t y,
               ReadColour colour) {
    // The corner colours are the four words at the record's start; its rectangle follows at + 16
    // and is placed relative to (x, y).
    const std::array<std::uint32_t, 4> corners{colour(offset), colour(offset + 4), colour(offset + 8),
                                               colour(offset + 12)};
    const TableRect r = table_rect(hud, offset + 16);
    fill_gradient_rect(hud, console_rect(x + r.x, y + r.y, r.w, r.h), corners[0], corners[1], corners[2],
                       corners[3]);
}

}  // namespace

MenuColumnPlace menu_column_place(const BattleScene& scene, std::int32_t column) {
    // Column 1 reads the position seven steps on, wrapped at 14; column 0 reads ring_pos as it is,
    // and at_position raises for 14 or more.
    const std::size_t p = column == 0 ? scene.menu.ring_pos : (scene.menu.ring_pos + 7u) % ring_positions;
    const float b = scene.menu.open_step;
    // The slide-in term stays in single precision: in whole numbers the ring
    // would jump rather than glide.
    const float slide = (1.0f - (8.0f - b) * (8.0f - b) / 64.0f) * 94.0f - 87.0f;
    // Adding 0.35370716 puts position 0 near 0, and × 30 spreads the ring to about 40 at position
    // 4. Ring and slide are each truncated toward zero before they are added.
    const float ring = (at_position(ring_x, p) + 0.35370716f) * 30.0f;
    // y is 178 plus the drop; depth is 128 or 138.
    return {static_cast<std::int32_t>(ring) + static_cast<std::int32_t>(slide), at_position(ring_y, p) + 178,
            at_position(ring_shade, p), at_position(ring_depth, p) + 128};
}

void draw_menu_column(const MenuColumnContext& context, std::int32_t column) {
    const BattleHudTextures& hud = context.hud;
    const MenuColumnPlace place = menu_column_place(context.scene, column);
    const std::int32_t X = place.x, Y = place.y, shade = place.shade;
    const std::uint64_t c = column == 0 ? 0 : 1;
    // The shaded quads are meant to show what lies behind them.
    platform::check_sdl(SDL_SetRenderDrawBlendMode(hud.renderer, SDL_BLENDMODE_BLEND));
    const auto shaded = [&](std::uint64_t offset) { return scaled_alpha(ring_colour(hud, offset), shade); };

    // Five quads per column, 30 bytes apart; column 1's five start 150 bytes on.
    for (std::uint64_t i = 0; i < 5; ++i)
        draw_quad(hud, battle_layout::ring_quads + 150 * c + 30 * i, X, Y, shaded);

    // Cell k = 4 × column + j, so column 0 holds cells 0 to 3 and column 1 cells 4 to 7, with rows
    // 23 apart. Each 18-byte cell record is a colour word followed by its rectangle at + 4.
    for (std::uint64_t j = 0; j < 4; ++j) {
        const std::uint64_t k = 4 * c + j;
        const std::uint64_t cell = battle_layout::ring_cells + 18 * k;
        const std::uint32_t colour = shaded(cell);
        const TableRect r = table_rect(hud, cell + 4);
        fill_battle_rect(hud, console_rect(X + r.x, Y + r.y, r.w, r.h), colour);
        const std::int32_t row = 23 * static_cast<std::int32_t>(j);
        // The selected cell gets the single highlight record, moved down by its row.
        if (k == context.scene.menu.selected_cell) {
            const std::uint32_t highlight = shaded(battle_layout::ring_highlight);
            const TableRect h = table_rect(hud, battle_layout::ring_highlight + 4);
            fill_battle_rect(hud, console_rect(X + h.x, Y + h.y + row, h.w, h.h), highlight);
        }
        const std::string label = disc_string(hud, context.labels[k]);
        // Disabled cells are grey and the others white; the shade becomes the label's alpha.
        const std::uint32_t grey = context.scene.menu.cell_disabled[k] != 0 ? 0x707070u : 0xFFFFFFu;
        draw_text(context.glyphs, hud.renderer, hud.scratch, static_cast<float>(X + 9),
                  static_cast<float>(Y + 29 + row), label, grey | static_cast<std::uint32_t>(shade) << 24, 8,
                  16);
    }

    // Three 16-byte placements per column give a sprite index and a position; the sprite's 10-byte
    // record gives the texture slot and source rectangle. Column 1's second sprite is mirrored and
    // put at x 8 instead of its stored x.
    for (std::uint64_t m = 0; m < 3; ++m) {
        const std::uint64_t placement = battle_layout::ring_placements + 16 * (3 * c + m);
        const std::int64_t sprite = battle_hud_i16(hud, static_cast<std::int64_t>(placement));
        std::int32_t x = battle_hud_i16(hud, static_cast<std::int64_t>(placement + 2));
        const std::int32_t y = battle_hud_i16(hud, static_cast<std::int64_t>(placement + 4));
        const std::int64_t source = static_cast<std::int64_t>(battle_layout::ring_sprites) + 10 * sprite;
        const std::int64_t slot = battle_hud_i16(hud, source);
        const SDL_FRect rect = battle_hud_rect(hud, static_cast<std::uint64_t>(source));
        const bool mirrored = c == 1 && m == 1;
        if (mirrored) x = 8;
        draw_battle_hud_slot(hud, slot, rect, static_cast<float>(X + x), static_cast<float>(Y + y),
                             static_cast<std::uint8_t>(shade),
                             mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }
}

// Guest character ids 1, 3, 4, 6 and 7 have their own slots; any other id takes 81.
std::int64_t guest_portrait_slot(std::uint16_t character) {
    switch (character) {
        case 1:
            return 80;
        case 3:
            return 82;
        case 4:
            return 83;
        case 6:
            return 85;
        case 7:
            return 84;
        default:
            return 81;
    }
}

// A 16-byte element record holds RGB tint bytes at 0 to 2, a sprite index at 4 and an offset at 6
// and 8. A digit of 0 or more replaces the sprite with digit + 17. Sprite slot 0 stands for the
// member's portrait: member 1 takes slot 1, member 2 its guest's slot and member 0 keeps 0.
void draw_panel_element(const PanelContext& context, std::int32_t element, std::int32_t digit,
                        std::int32_t shift) {
    const BattleHudTextures& hud = context.hud;
    const std::int64_t record =
        static_cast<std::int64_t>(battle_layout::panel_elements) + 16 * std::int64_t{element};
    // An element negative enough to reach below the table's start raises the vector fault.
    if (record < 0) platform::throw_vector_subscript();
    const auto byte = [&](std::int64_t field) {
        return platform::checked_u8(hud.battle_table, static_cast<std::uint64_t>(record + field));
    };
    const SDL_Color tint{byte(0), byte(1), byte(2), 255};
    const std::int64_t sprite = digit < 0 ? battle_hud_i16(hud, record + 4) : std::int64_t{digit} + 17;
    const std::int32_t x = battle_hud_i16(hud, record + 6);
    const std::int32_t y = battle_hud_i16(hud, record + 8);
    const std::int64_t source = static_cast<std::int64_t>(battle_layout::panel_sprites) + 10 * sprite;
    std::int64_t slot = battle_hud_i16(hud, source);
    const SDL_FRect rect = battle_hud_rect(hud, static_cast<std::uint64_t>(source));
    if (slot == 0 && context.member == 1) slot = 1;
    if (slot == 0 && context.member == 2) slot = guest_portrait_slot(context.status.id);
    SDL_Texture* texture = battle_hud_texture(hud, slot, "Missing vanguard sprite");
    // The element lands at the panel origin plus its own offset and `shift`, 336 down.
    draw_battle_texture(hud, texture, rect, static_cast<float>(shift + x + 5 + 166 * context.member),
                        static_cast<float>(y + 336), tint, SDL_FLIP_NONE);
}

void draw_battle_panels(const BattleHudTextures& hud, SDL_Texture* glyphs, std::string_view name,
                        const field::UnitStatus& status, std::int32_t member) {
    platform::check_sdl(SDL_SetRenderDrawBlendMode(hud.renderer, SDL_BLENDMODE_BLEND));
    // Only member 0 draws the full-width shading bands and the slot-78 piece.
    if (member == 0) {
        const auto band = [&](float y, float height, std::uint32_t top, std::uint32_t bottom) {
            const SDL_FRect rect{0, y * platform::console_scale_y, platform::canvas_width,
                                 height * platform::console_scale_y};
            fill_gradient_rect(hud, rect, top, bottom, top, bottom);
        };
        band(319, 100, 0x00000000u, 0x73000000u);
        band(419, 29, 0xBE461F0Du, 0xE1000000u);
        draw_battle_hud_slot(hud, 78, {0, 21, 36, 13}, 14, 420, 255, SDL_FLIP_NONE);
    }
    const std::int32_t origin = 5 + 166 * member;
    const auto colour = [&](std::uint64_t offset) {
        return platform::checked_u32le(hud.battle_table, offset);
    };
    // Quads 1 to 7 and 10 to 12, 30 bytes apart, placed at the member's origin and y 336.
    for (const std::uint64_t q : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12})
        draw_quad(hud, battle_layout::panel_quads + 30 * q, origin, 336, colour);

    const PanelContext context{hud, member, status};
    for (const std::int32_t e : {0, 1, 13, 19, 24}) draw_panel_element(context, e, -1, 0);
    const std::int32_t pips = std::min<std::int32_t>(status.en, 10);
    // One pip per EN point, up to ten: EN 4 draws elements 2 to 5, and EN of 0 or below draws
    // none.
    for (std::int32_t e = 2; e <= 1 + pips; ++e) draw_panel_element(context, e, -1, 0);
    // Writes digits lowest first into consecutive elements, at least one and at most `most`: HP
    // 1234 puts 4, 3, 2, 1 into elements 20 to 23, and HP 12345 loses its leading 1.
    const auto digits = [&](std::int64_t value, std::int32_t first, std::int32_t most) {
        std::int32_t i = 0;
        do {
            draw_panel_element(context, first + i, static_cast<std::int32_t>(value % 10), 0);
            value /= 10;
            ++i;
        } while (value != 0 && i < most);
    };
    // Negative HP shows as 0.
    digits(std::max(status.hp, 0), 20, 4);
    digits(status.tp, 25, 3);
    // EN of 10 or more shows "10": a 1 in element 29 and a 0 in element 28, moved 5 to the right.
    if (status.en < 10) {
        draw_panel_element(context, 28, status.en, 0);
    } else {
        draw_panel_element(context, 29, 1, 0);
        draw_panel_element(context, 28, 0, 5);
    }
    // The member's name sits at x 8 + 166 × member.
    draw_text(glyphs, hud.renderer, hud.scratch, static_cast<float>(166 * member + 8), 338, name, 0xFFFFFFFFu,
              8, 16);
}
