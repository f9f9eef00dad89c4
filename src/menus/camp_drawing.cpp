#include "menus/camp_drawing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "menus/camp_menu.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/hud_primitives.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/sdl_handles.hpp"
#include "settings/key_actions.hpp"
#include "settings/launcher_settings.hpp"

namespace {

constexpr std::uint32_t white = hud_colour(248, 248, 252);
constexpr std::uint32_t yellow = hud_colour(255, 232, 127);
constexpr std::uint32_t light_blue = hud_colour(128, 215, 250);
constexpr std::uint32_t grey = hud_colour(145, 155, 171);
constexpr std::uint32_t highlight = hud_colour(139, 14, 0, 242);

constexpr std::uint64_t text_pool = 219'008;
constexpr std::uint64_t long_text = 120;
constexpr std::uint64_t top_menu_words = 194'688;
constexpr std::array<std::uint64_t, 6> top_menu_help{304'328, 304'312, 304'264, 303'944, 303'536, 303'376};
constexpr std::uint64_t sort_help = 300'192;
constexpr std::array<std::uint64_t, 9> sort_names{223'480, 223'464, 223'448, 223'432, 223'416,
                                                  223'400, 223'384, 223'360, 223'344};
constexpr std::uint64_t panel_rects = 192'392;
constexpr std::uint64_t panel_gradients = 193'064;
constexpr float panel_left = 118;
constexpr float panel_top = 47;

std::uint32_t table_u32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return hud_table_u16(bytes, offset) | std::uint32_t{hud_table_u16(bytes, offset + 2)} << 16;
}

// A text of the layout table's pool, through the word at `word`.
std::string pooled_text(const CampMenu& menu, std::uint64_t word, std::uint64_t limit = long_text) {
    return read_cstring(menu.layout_table, text_pool + table_u32(menu.layout_table, word), limit);
}

std::string pilot_name(const CampMenu& menu, std::uint32_t character) {
    return read_cstring(menu.glbdata, hud_word(menu.glbdata, 0) + 120 * std::uint64_t{character}, 14);
}

std::string frame_name(const CampMenu& menu, std::uint32_t character) {
    return read_cstring(menu.glbdata, hud_word(menu.glbdata, 1) + 124 * std::uint64_t{character}, 18);
}

// A band or bar across the whole canvas, placed in console rows.
void fill_full_width(const CampMenu& menu, float y, float h, std::uint32_t colour) {
    const SDL_FRect rect{0, y * platform::console_scale_y, platform::canvas_width,
                         h * platform::console_scale_y};
    fill_canvas_rect(menu.renderer, rect,
                     {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                      static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)});
}

// One element per digit, least significant first; at least one digit.
void draw_digits(const CampMenu& menu, std::uint32_t first, std::int64_t value) {
    std::uint64_t rest = value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    std::uint32_t element = first;
    do {
        draw_hud_element(menu, element++, static_cast<std::int32_t>(rest % 10));
        rest /= 10;
    } while (rest != 0);
}

std::string hp_text(const CampMenu& menu, std::int32_t slot) {
    return fmt::format("HP {}/{}", slot_hp(menu, slot), slot_max_hp(menu, slot));
}

std::int32_t guest_picture(const ProgressBlock& progress) {
    switch (progress.guest_id) {
        case 0:
            return progress.stage < 30 ? 44 : 48;
        case 5:
            return 44;
        case 2:
            return 56;
        case 3:
            return 60;
        case 4:
            return 64;
        default:
            return 52;
    }
}

std::string draw_top_menu(const CampMenu& menu, std::int32_t map_id) {
    const bool party = is_party_mode(menu);
    for (std::int32_t m = 0; m < 6; ++m) {
        const float y = 62 + 32 * static_cast<float>(m);
        const bool available = m == 0 || m == 3 || m == 5 || (party && (m == 2 || m == 4));
        fill_hud_rect(menu, 11, y + 3, 104, 24, hud_colour(5, 5, 5, 128));
        fill_hud_gradient(menu, 8, y, 104, 24, hud_colour(93, 98, 66), hud_colour(178, 181, 131));
        draw_hud_texture(menu, 2, 8, y, 104, 24, 0, 0, hud_colour(145, 162, 160));
        const std::uint32_t cover =
            m == menu.top_cursor ? highlight : hud_colour(12, 26, 52, available ? 128 : 198);
        fill_hud_rect(menu, 8, y, 104, 24, cover);
        draw_hud_sprite(menu, 16, y + 1, pooled_text(menu, top_menu_words + 4 * std::uint64_t(m)),
                        available ? white : grey, 9, 22);
    }
    draw_status_panel(menu);
    if (party && !drusk_away(menu)) {
        draw_panel_frame(menu, 118, 158, 385, 65);
        draw_hud_texture(menu, 40, 123, 158, 64, 64, 0, 0, white);
        draw_hud_sprite(menu, 197, 167, frame_name(menu, 2), light_blue, 8, 16);
        draw_hud_sprite(menu, 197, 189, pilot_name(menu, 2), white, 9, 22);
        draw_hud_sprite(menu, 297, 168, hp_text(menu, 1), white, 8, 16);
        const std::string tp = fmt::format("TP {}   {}", remaining_tp(*menu.progress, 2, menu.stats[1].tp),
                                           menu.progress->formation == 0 ? "Active" : "Reserve");
        draw_hud_sprite(menu, 297, 190, tp, yellow, 8, 16);
    }
    if (menu.progress != nullptr && party_slot_count(menu) == 3) {
        const ProgressBlock& progress = *menu.progress;
        const std::uint32_t guest = guest_record(progress);
        draw_panel_frame(menu, 118, 232, 385, 65);
        draw_hud_texture(menu, guest_picture(progress), 123, 232, 64, 64, 0, 0, white);
        draw_hud_sprite(menu, 197, 241, frame_name(menu, guest), light_blue, 8, 16);
        draw_hud_sprite(menu, 197, 263, slot_name(menu, 2), white, 9, 22);
        draw_hud_sprite(menu, 297, 242, hp_text(menu, 2), white, 8, 16);
        const std::string tp =
            fmt::format("TP {}   Active", remaining_tp(progress, guest, guest_stats(menu).tp));
        draw_hud_sprite(menu, 297, 264, tp, yellow, 8, 16);
    }
    draw_panel_frame(menu, 8, 377, 152, 52);
    draw_hud_texture(menu, 10, 17, 385, 64, 16, 0, 0, white);
    const std::int32_t money = menu.progress != nullptr ? menu.progress->money : 200;
    draw_hud_sprite(menu, 106, 384, fmt::format("{}", money), white, 9, 20);
    draw_hud_sprite(menu, 17, 405, place_name(map_id), light_blue, 8, 16);
    const std::size_t cursor = static_cast<std::size_t>(std::clamp(menu.top_cursor, -1, 6));
    return read_cstring(menu.layout_table, platform::checked_at(top_menu_help, cursor), long_text);
}

std::string bound_key_name(std::string_view action) {
    for (std::size_t i = 0; i < key_actions.size(); ++i) {
        if (key_actions[i].label == action) {
            return SDL_GetScancodeName(static_cast<SDL_Scancode>(g_launcher_settings.key_bindings[i]));
        }
    }
    return {};
}

std::string draw_item_list(const CampMenu& menu) {
    const auto count = static_cast<std::int64_t>(menu.items.size());
    const std::int64_t rows = (count + 1) / 2;
    const std::int64_t first = 2 * std::max<std::int64_t>(menu.item_cursor / 2 - 12, 0);
    draw_panel_frame(menu, 8, 56, 496, static_cast<float>(std::min<std::int64_t>(rows, 13) * 24 + 64));
    draw_hud_sprite(menu, 38, 65, "Item", white, 9, 20);
    draw_hud_sprite(menu, 264, 65, bound_key_name("Cycle letters / item sort") + "   Sort items",
                    hud_colour(94, 217, 146), 8, 18);
    fill_hud_rect(menu, 18, 89, 476, 1, hud_colour(105, 141, 169, 245));
    for (std::int64_t j = first; j < std::min(first + 26, count); ++j) {
        const std::uint32_t item = menu.items[static_cast<std::size_t>(j)];
        const float x = 39 + 240 * static_cast<float>(j % 2);
        const float y = 98 + 24 * static_cast<float>((j - first) / 2);
        if (j == menu.item_cursor) fill_hud_rect(menu, x - 25, y - 2, 235, 22, highlight);
        const bool part = is_part_item(menu.glbdata, item);
        const std::int32_t icon = part ? 26 : item == 877 ? 13 : 12;
        draw_hud_texture(menu, icon, x - 23, y - 3, 24, 24, 0, 0, white);
        const std::string name = item_name(menu.glbdata, item);
        const float width = name.empty() ? 8.0f : std::min(170.0f / static_cast<float>(name.size()), 8.0f);
        draw_hud_sprite(menu, x, y, name, part ? grey : white, width, 17);
        const std::string owned = fmt::format("{}", count_of(menu, item));
        draw_hud_sprite(menu, x + 202 - 8 * static_cast<float>(owned.size()), y, owned, yellow, 8, 17);
    }
    if (menu.state == 3) {
        draw_panel_frame(menu, 153, 99, 206, 239);
        for (std::size_t j = 0; j < sort_names.size(); ++j) {
            const float y = 109 + 25 * static_cast<float>(j);
            if (static_cast<std::int64_t>(j) == menu.sort_order)
                fill_hud_rect(menu, 160, y - 1, 192, 23, highlight);
            draw_hud_sprite(menu, 169, y, read_cstring(menu.layout_table, sort_names[j], long_text), white, 9,
                            20);
        }
        return read_cstring(menu.layout_table, sort_help, long_text);
    }
    if (!menu.message.empty()) return menu.message;
    if (menu.items.empty()) return {};
    if (menu.item_cursor < 0) platform::throw_vector_subscript();
    return item_description(menu,
                            platform::checked_at(menu.items, static_cast<std::size_t>(menu.item_cursor)));
}

}  // namespace

std::string place_name(std::int32_t map_id) {
    struct Range {
        std::int32_t first, last;
        const char* name;
    };
    static constexpr std::array<Range, 8> ranges{{{17981, 17999, "Mining Base / "},
                                                  {18191, 18195, "Fort Kesh / "},
                                                  {18179, 18183, "DN10 / "},
                                                  {18639, 18645, "Khoros 02 / "},
                                                  {18025, 18039, "Pirate Base / "},
                                                  {18197, 18257, "Durnhelm / "},
                                                  {18173, 18177, "Fort Vessin / "},
                                                  {17953, 17979, "Quellspire / "}}};
    if (map_id == 18041) return "Kovrin Base / 1";
    for (const Range& range : ranges) {
        if (map_id % 2 != 0 && map_id >= range.first && map_id <= range.last) {
            return fmt::format("{}{}", range.name, (map_id - range.first) / 2 + 1);
        }
    }
    if (map_id == 4) return "World Map";
    if (map_id >= 0 && map_id <= 3) return fmt::format("Khoros 01 / {}", map_id);
    if (map_id == 7) return "Dungeon";
    return "Town";
}

float formation_frame_height(std::uint16_t stage) {
    if (stage >= 151) return 296;
    if ((stage >= 81 && stage <= 84) || (stage >= 147 && stage <= 150)) return 264;
    if (stage < 60) return 147;
    if (stage <= 70) return 217;
    if (stage <= 107) return 242;
    if (stage <= 137) return 264;
    return 242;
}

float band_glyph_width(std::size_t length) {
    if (length < 2) return 9;
    return std::min(480.0f / static_cast<float>(length), 9.0f);
}

void draw_status_panel(const CampMenu& menu) {
    const std::span<const std::uint8_t> table = menu.layout_table;
    for (std::uint64_t i = 0; i < 6; ++i) {
        const std::uint64_t at = panel_rects + 18 * i;
        const float x = hud_table_u16(table, at + 4) + panel_left,
                    y = hud_table_u16(table, at + 6) + panel_top;
        const float w = hud_table_u16(table, at + 8), h = hud_table_u16(table, at + 10);
        const std::uint32_t colour = table_u32(table, at);
        if (fits_the_canvas(x, y, w, h)) fill_hud_rect(menu, x, y, w, h, colour);
    }
    for (const std::uint64_t k : {2, 0, 1}) {
        const std::uint64_t at = panel_gradients + 30 * k;
        const float x = hud_table_u16(table, at + 16) + panel_left,
                    y = hud_table_u16(table, at + 18) + panel_top;
        const float w = hud_table_u16(table, at + 20), h = hud_table_u16(table, at + 22);
        const std::uint32_t left = table_u32(table, at), right = table_u32(table, at + 8);
        if (fits_the_canvas(x, y, w, h)) fill_hud_gradient(menu, x, y, w, h, left, right);
    }
    for (const std::uint32_t element : {0, 2, 7, 12, 16, 27, 28}) draw_hud_element(menu, element, -1);
    const ProgressBlock* progress = menu.progress;
    const CharacterStats& leader = menu.stats[0];
    draw_hud_element(menu, 1, 1);
    draw_digits(menu, 3, is_party_mode(menu) ? std::int64_t{progress->leader_hp} : leader_max_hp(menu));
    draw_digits(menu, 8, leader_max_hp(menu));
    // Without progress (never while the game is in play) nothing is worn.
    const std::int64_t wear = progress != nullptr ? progress->wear[0] : 0;
    draw_digits(menu, 13, std::max<std::int64_t>(std::int64_t{leader.tp} - wear, 0));
    draw_digits(menu, 17, leader.tp);
    const std::int64_t level_exp = hud_table_u16(menu.glbdata, hud_word(menu.glbdata, 0) + 14);
    const std::int64_t exp = progress != nullptr ? progress->leader_exp : 0;
    draw_digits(menu, 29, std::max<std::int64_t>(level_exp - exp, 0));

    draw_hud_sprite(menu, 208, 59, item_name(menu.glbdata, leader.parts[0]), white, 8, 16);
    if (menu.state == 1 && menu.top_cursor == 3) draw_hud_texture(menu, 7, 94, 73, 32, 24, 0, 0, white);
    draw_hud_sprite(menu, 208, 87, *menu.player_name, white, 9, 22);
    draw_hud_sprite(menu, 415, 59, "EN", light_blue, 8, 16);
    draw_hud_sprite(menu, 463, 59, fmt::format("{}", leader.en), white, 8, 16);
}

void draw_camp_menu(const CampMenu& menu, std::int32_t map_id) {
    platform::check_sdl(SDL_SetRenderDrawBlendMode(menu.renderer, SDL_BLENDMODE_BLEND));
    // The background covers the whole canvas, sides included: nothing else
    // is drawn under the menu.
    SDL_Texture* background = platform::checked_at(menu.textures, 9).get();
    platform::check_sdl(SDL_SetTextureColorMod(background, 248, 248, 252));
    const SDL_FRect source{0, 0, 512, 448};
    platform::check_sdl(platform::render_texture(menu.renderer, background, &source,
                                                 {0, 0, platform::canvas_width, platform::canvas_height}));
    platform::check_sdl(SDL_SetTextureAlphaMod(menu.glyph_texture, 255));

    std::string band;
    switch (menu.state) {
        case 1:
            band = draw_top_menu(menu, map_id);
            break;
        case 2:
        case 3:
            band = draw_item_list(menu);
            break;
        default:
            break;
    }

    fill_full_width(menu, 9, 33, hud_colour(3, 9, 20, 195));
    fill_full_width(menu, 11, 1, hud_colour(103, 134, 155, 175));
    fill_full_width(menu, 40, 1, hud_colour(103, 134, 155, 175));
    draw_hud_sprite(menu, 16, 15, band, white, band_glyph_width(band.size()), 22);
    clear_glyph_tint(menu.glyph_texture);
}
