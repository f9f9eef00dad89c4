/*
 * Draws the camp menu's pages onto the canvas from the menu state, the layout table and the
 * glbdata tables. draw_camp_menu paints the background and then picks one page function by
 * `menu.state`. Each page draws its panels and returns the help text for the band across the top,
 * which draw_camp_menu paints over the page last. Texts and layout values are read at fixed
 * offsets: in the layout table, through 32-bit words into a text pool, and in glbdata, through
 * rows reached with hud_word. The slot helpers map party slots 0 to 2 onto stats and character
 * records and range-check the slot first.
 */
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
#include "render/canvas_drawing.hpp"
#include "settings/key_actions.hpp"
#include "settings/launcher_settings.hpp"
#include "settings/option_tables.hpp"

namespace {

constexpr std::uint32_t white = hud_colour(248, 248, 252);
constexpr std::uint32_t yellow = hud_colour(255, 232, 127);
constexpr std::uint32_t light_blue = hud_colour(128, 215, 250);
constexpr std::uint32_t grey = hud_colour(145, 155, 171);
constexpr std::uint32_t highlight = hud_colour(139, 14, 0, 242);

// Base of the layout table's text pool. pooled_text adds a 32-bit word read from the table to it.
constexpr std::uint64_t text_pool = 219'008;
// Length cap for help and description texts read from the layout table.
constexpr std::uint64_t long_text = 120;
constexpr std::uint64_t top_menu_words = 194'688;
// Direct offsets of each top menu row's help text, one per row.
constexpr std::array<std::uint64_t, 6> top_menu_help{304'328, 304'312, 304'264, 303'944, 303'536, 303'376};
constexpr std::uint64_t sort_help = 300'192;
constexpr std::array<std::uint64_t, 9> sort_names{223'480, 223'464, 223'448, 223'432, 223'416,
                                                  223'400, 223'384, 223'360, 223'344};
// The options page: per row a pooled label word and four value words.
constexpr std::uint64_t option_rows = 191'056;
// Length cap for option labels and values.
constexpr std::uint64_t option_text = 28;
// Six records of 18 bytes each: a 32-bit colour at 0, then x, y, w and h as 16-bit values at 4, 6,
// 8 and 10.
constexpr std::uint64_t panel_rects = 192'392;
// Records of 30 bytes: the left colour at 0, the right colour at 8, and x, y, w and h at 16 to 22.
constexpr std::uint64_t panel_gradients = 193'064;
// Added to the table's x and y to place the status panel on the console screen.
constexpr float panel_left = 118;
constexpr float panel_top = 47;
// Marks an empty equipment or part slot. Such slots are skipped or shown blank.
constexpr std::uint16_t empty_slot = 0xFFFF;
// The two salvaged weapons of the parts page, rows 0 and 1.
constexpr std::array<std::uint32_t, 2> salvaged{478, 550};

// The low half comes from `offset` and the high half from `offset + 2`. For example, halves 0x5678
// and 0x1234 give 0x12345678.
std::uint32_t table_u32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return hud_table_u16(bytes, offset) | std::uint32_t{hud_table_u16(bytes, offset + 2)} << 16;
}

// A text of the layout table's pool, through the word at `word`.
std::string pooled_text(const CampMenu& menu, std::uint64_t word, std::uint64_t limit = long_text) {
    // Reads the word at `word`, adds it to text_pool and reads the string there, at most `limit`
    // characters.
    return read_cstring(menu.layout_table, text_pool + table_u32(menu.layout_table, word), limit);
}

std::string pilot_name(const CampMenu& menu, std::uint32_t character) {
    // The table at glbdata word 0 has 120-byte rows, one per character, with the name in the first
    // 14 bytes. Character 2 starts at base + 240.
    return read_cstring(menu.glbdata, hud_word(menu.glbdata, 0) + 120 * std::uint64_t{character}, 14);
}

std::string frame_name(const CampMenu& menu, std::uint32_t character) {
    // The table at glbdata word 1 has 124-byte rows, with the frame name capped at 18 characters.
    return read_cstring(menu.glbdata, hud_word(menu.glbdata, 1) + 124 * std::uint64_t{character}, 18);
}

// A band or bar across the whole canvas, placed in console rows.
void fill_full_width(const CampMenu& menu, float y, float h, std::uint32_t colour) {
    // Only y and h are scaled from console rows. x spans the whole canvas width, so the side bands
    // are covered as well.
    const SDL_FRect rect{0, y * platform::console_scale_y, platform::canvas_width,
                         h * platform::console_scale_y};
    // Unpacks the packed colour low byte first into its four channels.
    fill_canvas_rect(menu.renderer, rect,
                     {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                      static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)});
}

// One element per digit, least significant first; at least one digit.
void draw_digits(const CampMenu& menu, std::uint32_t first, std::int64_t value) {
    // A negative value is drawn by its magnitude. The do-while draws at least one digit, so 0
    // shows as a single 0. For 305, elements first, first + 1 and first + 2 get 5, 0 and 3.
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

// Guest 0 switches picture at stage 30. Any id not listed uses 52.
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

// Six rows 32 units apart from y 62. Each row has a shadow offset by 3, a gradient, a tinted
// texture and a cover colour. The result is the help text for the cursor's row.
std::string draw_top_menu(const CampMenu& menu, std::int32_t map_id) {
    const bool party = is_party_mode(menu);
    for (std::int32_t m = 0; m < 6; ++m) {
        const float y = 62 + 32 * static_cast<float>(m);
        // Rows 0, 3 and 5 are available in every mode; rows 2 and 4 only in party mode.
        const bool available = m == 0 || m == 3 || m == 5 || (party && (m == 2 || m == 4));
        fill_hud_rect(menu, 11, y + 3, 104, 24, hud_colour(5, 5, 5, 128));
        fill_hud_gradient(menu, 8, y, 104, 24, hud_colour(93, 98, 66), hud_colour(178, 181, 131));
        draw_hud_texture(menu, 2, 8, y, 104, 24, 0, 0, hud_colour(145, 162, 160));
        // The cursor's row gets the red highlight. Other rows get dark blue, more opaque (198
        // against 128) when unavailable.
        const std::uint32_t cover =
            m == menu.top_cursor ? highlight : hud_colour(12, 26, 52, available ? 128 : 198);
        fill_hud_rect(menu, 8, y, 104, 24, cover);
        draw_hud_sprite(menu, 16, y + 1, pooled_text(menu, top_menu_words + 4 * std::uint64_t(m)),
                        available ? white : grey, 9, 22);
    }
    draw_status_panel(menu);
    // Drusk's panel uses character record 2 for the names and party slot 1 (`stats[1]`) for HP and
    // TP.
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
    // A third party slot brings the guest's panel, with names from guest_record and stats from
    // guest_stats.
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
    // Without progress, the money shown is 200.
    const std::int32_t money = menu.progress != nullptr ? menu.progress->money : 200;
    draw_hud_sprite(menu, 106, 384, fmt::format("{}", money), white, 9, 20);
    draw_hud_sprite(menu, 17, 405, place_name(map_id), light_blue, 8, 16);
    const std::size_t cursor = static_cast<std::size_t>(std::clamp(menu.top_cursor, -1, 6));
    return read_cstring(menu.layout_table, platform::checked_at(top_menu_help, cursor), long_text);
}

// The guest's status picture: the first of its three pieces.
std::int32_t guest_status_picture(const CampMenu& menu) {
    if (menu.progress == nullptr) return 41;
    switch (menu.progress->guest_id) {
        case 0:
            return menu.progress->stage < 30 ? 41 : 45;
        case 5:
            return 41;
        case 2:
            return 53;
        case 3:
            return 57;
        case 4:
            return 61;
        default:
            return 49;
    }
}

// Only slots 0, 1 and 2 exist. Any other value raises before a slot is read.
void check_slot(std::int32_t slot) {
    if (slot < 0 || slot > 2) platform::throw_array_subscript();
}

const CharacterStats& slot_stats(const CampMenu& menu, std::int32_t slot) {
    check_slot(slot);
    // Slot 0 is the leader, slot 1 is `stats[1]` and slot 2 is the guest.
    return slot == 0 ? menu.stats[0] : slot == 1 ? menu.stats[1] : guest_stats(menu);
}

std::uint32_t slot_character(const CampMenu& menu, std::int32_t slot) {
    check_slot(slot);
    // Slot 0 maps to character record 0 and slot 1 to record 2. Slot 2 maps to the guest's record,
    // or to 8 when there is no progress.
    if (slot < 2) return slot == 0 ? 0 : 2;
    return menu.progress != nullptr ? guest_record(*menu.progress) : 8;
}

// The name of an item in an equipment slot; an empty slot shows nothing.
std::string equipment_name(const CampMenu& menu, std::uint16_t item) {
    return item == empty_slot ? std::string() : item_name(menu.glbdata, item);
}

// The name of whoever holds a salvaged weapon: the bag, or a party slot.
std::string owner_name(const CampMenu& menu, std::int32_t owner) {
    // Owner 0 is the bag and owner n is party slot n - 1, so owner 1 is the leader.
    return owner == 0 ? std::string("Bag") : slot_name(menu, owner - 1);
}

// Row 0 is weapon 478's carrier and row 1 is weapon 550's. Without progress, both are in the bag
// (0).
std::uint16_t salvage_owner(const CampMenu& menu, std::size_t row) {
    if (menu.progress == nullptr) return 0;
    return row == 0 ? menu.progress->carrier_478 : menu.progress->carrier_550;
}

// Finds the action by label and reads the binding at the same index, so `key_bindings` runs
// parallel to `key_actions`. An unknown label gives an empty name.
std::string bound_key_name(std::string_view action) {
    for (std::size_t i = 0; i < key_actions.size(); ++i) {
        if (key_actions[i].label == action) {
            return SDL_GetScancodeName(static_cast<SDL_Scancode>(g_launcher_settings.key_bindings[i]));
        }
    }
    return {};
}

// Items fill two columns, even indices on the left, in a window of 13 rows (26 items). The window
// starts on an even index and moves only once the cursor passes row 12.
std::string draw_item_list(const CampMenu& menu) {
    const auto count = static_cast<std::int64_t>(menu.items.size());
    const std::int64_t rows = (count + 1) / 2;
    // Cursor 30 gives 30 / 2 - 12 = 3, so the window starts at item 6 and the cursor sits on its
    // last row. Cursor 5 gives a negative value, so the window starts at 0.
    const std::int64_t first = 2 * std::max<std::int64_t>(menu.item_cursor / 2 - 12, 0);
    // The frame grows by 24 per row, up to 13 rows, which is 13 * 24 + 64 = 376 tall.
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
        // Parts get icon 26, item 877 gets icon 13, and every other item gets icon 12.
        const std::int32_t icon = part ? 26 : item == 877 ? 13 : 12;
        draw_hud_texture(menu, icon, x - 23, y - 3, 24, 24, 0, 0, white);
        const std::string name = item_name(menu.glbdata, item);
        // Glyphs shrink so the name fits in 170 units, at most 8 wide. A 34-character name gets
        // width 5.
        const float width = name.empty() ? 8.0f : std::min(170.0f / static_cast<float>(name.size()), 8.0f);
        draw_hud_sprite(menu, x, y, name, part ? grey : white, width, 17);
        const std::string owned = fmt::format("{}", count_of(menu, item));
        // The count is right-aligned to end at x + 202 with 8-wide glyphs.
        draw_hud_sprite(menu, x + 202 - 8 * static_cast<float>(owned.size()), y, owned, yellow, 8, 17);
    }
    // State 3 draws the sort popup over the list, highlights the current sort order and returns
    // the sort help instead of a description.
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
    // Band priority: a pending message first, then nothing for an empty list, then the description
    // of the item under the cursor.
    if (!menu.message.empty()) return menu.message;
    if (menu.items.empty()) return {};
    if (menu.item_cursor < 0) platform::throw_vector_subscript();
    return item_description(menu,
                            platform::checked_at(menu.items, static_cast<std::size_t>(menu.item_cursor)));
}

// A nonzero `status_page` shows the frame page (2 / 2); zero shows the pilot page (1 / 2). Both
// share the header, the picture column and the EXP line drawn first.
std::string draw_status_page(const CampMenu& menu) {
    const std::int32_t slot = menu.slot_cursor;
    const CharacterStats& stats = slot_stats(menu, slot);
    const std::uint32_t character = slot_character(menu, slot);
    draw_panel_frame(menu, 8, 55, 496, 367);
    draw_hud_sprite(menu, 24, 68, slot_name(menu, slot), yellow, 10, 22);
    draw_hud_sprite(menu, 199, 68, equipment_name(menu, stats.parts[0]), light_blue, 10, 22);
    fill_hud_rect(menu, 22, 99, 468, 1, hud_colour(98, 133, 170));
    const std::int32_t picture = slot == 0 ? 34 : slot == 1 ? 37 : guest_status_picture(menu);
    // The three picture pieces are stacked 128, 128 and 63 units tall, ending at y 422.
    draw_hud_texture(menu, picture, 28, 103, 128, 128, 0, 0, white);
    draw_hud_texture(menu, picture + 1, 28, 231, 128, 128, 0, 0, white);
    draw_hud_texture(menu, picture + 2, 28, 359, 128, 63, 0, 0, white);
    if (slot != 0) {
        // A menu without progress has gained nothing yet.
        std::int32_t exp = 0;
        if (menu.progress != nullptr)
            exp = slot == 1 ? menu.progress->member2.exp : *guest_exp(*menu.progress);
        draw_hud_sprite(menu, 199, 403, fmt::format("EXP {}", exp), light_blue, 8, 16);
    }
    if (is_party_mode(menu)) draw_hud_sprite(menu, 356, 69, "Up/Down: pilot", light_blue, 8, 16);

    if (menu.status_page != 0) {
        const std::array<std::pair<const char*, std::int32_t>, 5> rows{{{"HP", slot_max_hp(menu, slot)},
                                                                        {"Melee", stats.melee_attack},
                                                                        {"Ranged", stats.ranged_attack},
                                                                        {"Armor", stats.defence},
                                                                        {"Speed", stats.speed_bonus}}};
        for (std::size_t j = 0; j < rows.size(); ++j) {
            draw_stat_line(menu, 111 + 23 * static_cast<float>(j), rows[j].first, rows[j].second);
        }
        draw_stat_line(menu, 226, "Durability level", slot_level(menu, slot));
        draw_hud_sprite(menu, 199, 257, "VF Parts", yellow, 9, 20);
        for (std::size_t j = 0; j < stats.parts.size(); ++j) {
            // An empty part keeps its row, because y follows j and not a count of drawn parts.
            if (stats.parts[j] == empty_slot) continue;
            draw_hud_sprite(menu, 199, 282 + 20 * static_cast<float>(j),
                            item_name(menu.glbdata, stats.parts[j]), white, 8, 18);
        }
        return "Vectorframe    2 / 2";
    }

    // The character's row in the pilot table: the level is the byte at 14, and five 16-bit skills
    // follow from byte 22.
    const std::uint64_t row = hud_word(menu.glbdata, 0) + 120 * std::uint64_t{character};
    draw_stat_line(menu, 116, "Level", hud_table_u8(menu.glbdata, row + 14));
    // Without progress nothing is worn.
    const std::int32_t tp =
        menu.progress != nullptr ? remaining_tp(*menu.progress, character, stats.tp) : std::max(stats.tp, 0);
    draw_stat_line(menu, 145, "TP", tp);
    constexpr std::array<const char*, 5> skills{"Melee", "Ranged", "Reflexes", "Skill", "Mind"};
    for (std::size_t j = 0; j < skills.size(); ++j) {
        draw_stat_line(menu, 174 + 29 * static_cast<float>(j), skills[j],
                       hud_table_u16(menu.glbdata, row + 22 + 2 * j));
    }
    // When item slot 4 is empty, the heading moves down (336 rather than 317) and the list uses
    // wider rows starting at 363.
    const bool slot4_empty = stats.items[4] == empty_slot;
    draw_hud_sprite(menu, 199, slot4_empty ? 336 : 317, "Mounted equipment", yellow, 9, 20);
    // Places entry k in two columns 143 apart, with even k on the left, moving down `step` every
    // two entries.
    auto place = [](std::int32_t k, float top, float step) {
        return SDL_FPoint{199 + 143 * static_cast<float>(k % 2), top + step * static_cast<float>(k / 2)};
    };
    std::int32_t k = 0;
    // k counts only the items drawn, so empty slots leave no gaps.
    for (const std::uint16_t item : stats.items) {
        if (item == empty_slot) continue;
        const SDL_FPoint at = slot4_empty ? place(k, 363, 23) : place(k, 339, 20);
        draw_hud_sprite(menu, at.x, at.y, item_name(menu.glbdata, item), white, 8, 16);
        ++k;
    }
    // Each salvaged weapon carried by this slot (owner slot + 1) follows the items, continuing k,
    // and uses the 363 / 23 layout.
    for (std::size_t r = 0; r < salvaged.size(); ++r) {
        if (salvage_owner(menu, r) != slot + 1) continue;
        const SDL_FPoint at = place(k, 363, 23);
        draw_hud_sprite(menu, at.x, at.y, item_name(menu.glbdata, salvaged[r]), white, 8, 16);
        ++k;
    }
    return "Pilot    1 / 2";
}

// State 4 chooses the target and state 6 shows the result. Both show the item and the HP before
// and after use.
std::string draw_target_page(const CampMenu& menu) {
    draw_status_panel(menu);
    const std::int32_t slot = menu.slot_cursor;
    const std::uint32_t item = menu.chosen_item;
    const bool result = menu.state == 6;
    draw_panel_frame(menu, 118, 151, 385, 80);
    draw_hud_sprite(menu, 137, 164, item_name(menu.glbdata, item), yellow, 9, 20);
    const bool party = is_party_mode(menu);
    if (party) draw_hud_sprite(menu, 330, 164, slot_name(menu, slot), light_blue, 9, 20);
    std::int32_t before = 0, after = 0;
    if (item == 888) {
        const CharacterStats& stats = slot_stats(menu, slot);
        // On the result page the level has already grown.
        const std::int32_t level = slot_level(menu, slot) - (result ? 1 : 0);
        before = max_hp_of(stats, level);
        after = max_hp_of(stats, level + 1);
    } else {
        // Item 852 repairs 150 and 858 repairs 50, capped at the slot's max HP. At 400 of 500 HP,
        // item 852 shows 400 > 500.
        const std::int32_t repair = item == 852 ? 150 : item == 858 ? 50 : 0;
        before = menu.target_hp;
        after = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{menu.target_hp} + repair, slot_max_hp(menu, slot)));
    }
    // While choosing, an item the slot cannot use shows no change.
    if (!result && !item_usable(menu, item, slot)) after = before;
    draw_hud_sprite(menu, 137, 194, fmt::format("HP     {}  >  {}", before, after), white, 9, 21);
    // The cursor arrow points at the leader's row (y 73) for slot 0 and at the second row (y 173)
    // otherwise.
    if (!result) draw_hud_texture(menu, 7, 94, slot == 0 ? 73 : 173, 32, 24, 0, 0, white);

    // The message comes first, then the party prompt while choosing, then the item's own text.
    if (!menu.message.empty()) return menu.message;
    if (!result && party) return "Up/Down: choose suit    Confirm: use item";
    if (item == 852 || item == 858) return result ? "HP restored." : "Select the Vectorframe to repair";
    if (item == 888) return result ? "Durability increased." : "Select the Vectorframe to upgrade";
    return {};
}

// Lists the two salvaged weapons with their current and chosen owners. It then shows the chosen
// weapon's stats and the built-in equipment of the leader and Krell I.
std::string draw_parts_page(const CampMenu& menu) {
    draw_panel_frame(menu, 8, 57, 496, 312);
    draw_hud_sprite(menu, 24, 72, "Equipment", yellow, 10, 22);
    draw_hud_sprite(menu, 24, 112, "Salvage", light_blue, 9, 18);
    draw_hud_sprite(menu, 235, 112, "Current", light_blue, 9, 18);
    draw_hud_sprite(menu, 371, 112, "Assign to", light_blue, 9, 18);
    for (std::size_t i = 0; i < salvaged.size(); ++i) {
        const float y = 140 + 32 * static_cast<float>(i);
        const bool chosen = static_cast<std::int32_t>(i) == menu.parts_row;
        if (chosen) fill_hud_rect(menu, 17, y - 3, 478, 25, highlight);
        // A weapon the party holds none of is shown grey.
        const bool owned = count_of(menu, salvaged[i]) != 0;
        draw_hud_sprite(menu, 25, y, item_name(menu.glbdata, salvaged[i]), owned ? white : grey, 8, 18);
        draw_hud_sprite(menu, 235, y, owner_name(menu, salvage_owner(menu, i)), white, 8, 18);
        if (chosen) draw_hud_sprite(menu, 370, y, owner_name(menu, menu.parts_owner), yellow, 8, 18);
    }
    // `parts_row` is range-checked here before it indexes `salvaged`.
    if (menu.parts_row < 0) platform::throw_array_subscript();
    if (menu.parts_row >= static_cast<std::int32_t>(salvaged.size())) platform::throw_array_subscript();
    const std::uint32_t weapon = salvaged[static_cast<std::size_t>(menu.parts_row)];
    // The item's row holds, at byte 32, an index into the 32-byte records at glbdata word 4. Each
    // record has EN as a byte at 0, power as a 16-bit value at 2 and accuracy as a byte at 4.
    const std::uint16_t index = hud_table_u16(menu.glbdata, item_row(menu.glbdata, weapon) + 32);
    const std::uint64_t record = hud_word(menu.glbdata, 4) + 32 * std::uint64_t{index};
    draw_hud_sprite(menu, 24, 218,
                    fmt::format("Power {}    Accuracy {}%    EN {}", hud_table_u16(menu.glbdata, record + 2),
                                hud_table_u8(menu.glbdata, record + 4), hud_table_u8(menu.glbdata, record)),
                    light_blue, 9, 18);
    draw_hud_sprite(menu, 24, 259, "Built-in equipment", yellow, 9, 20);
    draw_hud_sprite(menu, 25, 291, "VK", light_blue, 9, 18);
    const auto& leader = menu.stats[0].items;
    draw_hud_sprite(menu, 156, 291, equipment_name(menu, leader[0]) + " / " + equipment_name(menu, leader[1]),
                    white, 8, 18);
    draw_hud_sprite(menu, 25, 321, "Krell I", light_blue, 9, 18);
    draw_hud_sprite(menu, 156, 321, equipment_name(menu, menu.stats[1].items[0]), white, 8, 18);
    if (!menu.message.empty()) return menu.message;
    return "Up/Down: equipment    Left/Right: owner    Confirm: apply";
}

// The guest of third-pilot row k (formation choice k + 2) and its label.
std::uint16_t third_pilot_guest(std::int32_t k, std::uint16_t stage) {
    // Rows 0 to 2 map to guest ids 0 to 2, and row 4 maps to 3. Row 3 depends on the stage: 5 from
    // 147 on, 4 for stages 132 to 134, else 3. At stage 133, row 3 is guest 4.
    if (k == 3) return stage >= 147 ? 5 : stage >= 132 && stage <= 134 ? 4 : 3;
    return k == 4 ? 3 : static_cast<std::uint16_t>(k);
}

const char* third_pilot_label(std::int32_t k, std::uint16_t stage) {
    switch (k) {
        case 0:
            return "Iluin / Krell II";
        case 1:
            return "Lissel / VK Command";
        case 2:
            return "Harrowick / Trog";
        case 3:
            if (stage >= 147) return "Jorvo / Morvath";
            if (stage >= 132 && stage <= 134) return "Suvei / Bastiol";
            return "Malvek / Fennic";
        default:
            return "Malvek / Fennic";
    }
}

// The cursor's slots 0 and 1 are Drusk's Active and Reserve rows. Slot k + 2 is third-pilot row k,
// listed from stage 60 on. Without progress the stage counts as 1, so only Drusk's rows appear.
std::string draw_formation_page(const CampMenu& menu) {
    const std::uint16_t stage = menu.progress != nullptr ? menu.progress->stage : 1;
    const bool away = drusk_away(menu);
    draw_panel_frame(menu, 85, 128, 342, formation_frame_height(stage));
    draw_hud_sprite(menu, 106, 145, away ? "Drusk is away" : "Drusk   /   Krell I", yellow, 10, 22);
    auto row = [&](float y, bool chosen, const char* label, bool current) {
        if (chosen) fill_hud_rect(menu, 100, y - 3, 312, 26, highlight);
        draw_hud_sprite(menu, 110, y, label, white, 9, 20);
        if (current) draw_hud_sprite(menu, 328, y, "Current", yellow, 8, 17);
    };
    const std::uint16_t formation = menu.progress != nullptr ? menu.progress->formation : 0;
    if (!away) {
        row(187, menu.slot_cursor == 0, "Active", formation == 0);
        row(219, menu.slot_cursor == 1, "Reserve", formation == 1);
    }
    if (stage >= 60) {
        const std::uint16_t guest = menu.progress != nullptr ? menu.progress->guest_id : 0;
        // stage_roster_code(menu) - 2 third-pilot rows, 32 units apart from y 255. A row is marked
        // Current when its guest is the progress's guest.
        for (std::int32_t k = 0; k <= stage_roster_code(menu) - 3; ++k) {
            row(255 + 32 * static_cast<float>(k), menu.slot_cursor == k + 2, third_pilot_label(k, stage),
                third_pilot_guest(k, stage) == guest);
        }
    }
    // From stage 138 and again from 146, garage notes are drawn over the row area at fixed
    // positions. Dorrac's note sits at 184 for stages 132 to 134 and at 351 otherwise, for stages
    // 108 to 137.
    if (stage > 145) {
        draw_hud_sprite(menu, 110, 211,
                        "Garage / " + read_cstring(menu.glbdata, item_row(menu.glbdata, 4), 18), light_blue,
                        9, 20);
    }
    if (stage > 137) draw_hud_sprite(menu, 110, 184, "Garage / " + frame_name(menu, 10), light_blue, 9, 20);
    if (stage >= 108 && stage <= 137) {
        draw_hud_sprite(menu, 110, stage >= 132 && stage <= 134 ? 184 : 351, "Dorrac", light_blue, 9, 20);
    }
    if (!menu.message.empty()) return menu.message;
    if (away) return "Choose the third pilot.";
    return stage >= 60 ? "Choose Drusk's position or the third pilot."
                       : "Choose Drusk's position and confirm.";
}

// The names shown for the battle shortcut options' values 1 to 3.
constexpr std::array<std::string_view, 3> shortcut_actions{"Cycle letters / item sort", "Turn camera left",
                                                           "Turn camera right"};

// Nine rows 30 apart from y 125, read from 20-byte records: a label word at 0 and value words from
// 4. Rows 7 and 8 are full-width label rows. Rows 0 to 6 have `counts` value boxes 82 apart from x
// 172.
std::string draw_options_page(const CampMenu& menu) {
    draw_panel_frame(menu, 8, 72, 496, 349);
    draw_hud_sprite(menu, 22, 85, "Config", yellow, 11, 24);
    draw_hud_sprite(menu, 286, 88, "Left / Right    Confirm to set", light_blue, 6.7f, 17);
    for (std::int32_t m = 0; m < 9; ++m) {
        const float y = 125 + 30 * static_cast<float>(m);
        const bool current_row = m == menu.config_row;
        const std::uint64_t record = option_rows + 20 * static_cast<std::uint64_t>(m);
        fill_hud_rect(menu, 15, y, m < 7 ? 154 : 482, 27,
                      current_row ? highlight : hud_colour(30, 51, 83, 240));
        draw_hud_sprite(menu, 22, y + 3, pooled_text(menu, record, option_text), current_row ? yellow : white,
                        9, 20);
        if (m >= 7) continue;
        const auto option = static_cast<std::size_t>(m);
        for (std::int32_t v = 0; v < g_option_tables.counts[option]; ++v) {
            const float box = 172 + 82 * static_cast<float>(v);
            const bool chosen = current_row && v == menu.config_value;
            const bool in_use = v == g_option_tables.current[option];
            fill_hud_rect(menu, box, y, 79, 27, chosen ? highlight : hud_colour(18, 35, 64, 244));
            const std::string text =
                m >= 1 && m <= 3 && v >= 1 && v <= 3
                    ? bound_key_name(shortcut_actions[static_cast<std::size_t>(v - 1)])
                    : pooled_text(menu, record + 4 + 4 * static_cast<std::uint64_t>(v), option_text);
            // Glyphs fit 74 units at most 8.5 wide and are centred in the 79-wide box. "Sound"
            // gets 8.5, centred at box + 18.25.
            const float width =
                std::min(74.0f / static_cast<float>(std::max<std::size_t>(text.size(), 1)), 8.5f);
            draw_hud_sprite(menu, box + (79 - static_cast<float>(text.size()) * width) / 2, y + 3, text,
                            chosen   ? yellow
                            : in_use ? white
                                     : grey,
                            width, 20);
            // An underline marks the value currently in use.
            if (in_use) fill_hud_rect(menu, box + 9, y + 24, 61, 2, light_blue);
        }
    }
    draw_hud_sprite(menu, 20, 397, "Underline shows current setting", light_blue, 7, 16);
    if (!menu.message.empty()) return menu.message;
    return "Up / Down   Select row     Confirm   Apply     Back   Return";
}

}  // namespace

// Odd ids inside a range are numbered from 1 in steps of 2; even ids fall through. 18195 gives
// "Fort Kesh / 3". The ranges are checked before ids 4, 0 to 3 and 7. Khoros 01 is numbered by the
// id itself, and anything else is "Town".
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

// The order of the checks matters: 151 and up first, then the 81 to 84 and 147 to 150 cases. Stage
// 82 gives 264 rather than 242, and stage 140 gives 242.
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
    // Help text shrinks to fit 480 units, at most 9 wide. A 64-character band gets 7.5.
    if (length < 2) return 9;
    return std::min(480.0f / static_cast<float>(length), 9.0f);
}

// Draws six plain rectangles, then three gradients in the order 2, 0, 1, each only when
// fits_the_canvas accepts it. Then come the fixed HUD elements and the leader's numbers: current
// and max HP, TP left and TP, and the value to the next level.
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
    // In party mode, current HP comes from progress. Otherwise, current HP shows as the max.
    draw_digits(menu, 3, is_party_mode(menu) ? std::int64_t{progress->leader_hp} : leader_max_hp(menu));
    draw_digits(menu, 8, leader_max_hp(menu));
    // Without progress (never while the game is in play) nothing is worn.
    const std::int64_t wear = progress != nullptr ? progress->wear[0] : 0;
    draw_digits(menu, 13, std::max<std::int64_t>(std::int64_t{leader.tp} - wear, 0));
    draw_digits(menu, 17, leader.tp);
    // The 16-bit value at byte 14 of character 0's row, minus `leader_exp`, is shown floored at 0.
    const std::int64_t level_exp = hud_table_u16(menu.glbdata, hud_word(menu.glbdata, 0) + 14);
    const std::int64_t exp = progress != nullptr ? progress->leader_exp : 0;
    draw_digits(menu, 29, std::max<std::int64_t>(level_exp - exp, 0));

    draw_hud_sprite(menu, 208, 59, item_name(menu.glbdata, leader.parts[0]), white, 8, 16);
    // The arrow marks the leader while the top menu's cursor is on row 3.
    if (menu.state == 1 && menu.top_cursor == 3) draw_hud_texture(menu, 7, 94, 73, 32, 24, 0, 0, white);
    draw_hud_sprite(menu, 208, 87, *menu.player_name, white, 9, 22);
    draw_hud_sprite(menu, 415, 59, "EN", light_blue, 8, 16);
    draw_hud_sprite(menu, 463, 59, fmt::format("{}", leader.en), white, 8, 16);
}

void draw_camp_menu(const CampMenu& menu, std::int32_t map_id) {
    // Blending is set first so the translucent fills and covers of every page blend.
    platform::check_sdl(SDL_SetRenderDrawBlendMode(menu.renderer, SDL_BLENDMODE_BLEND));
    // The background covers the whole canvas, sides included: nothing else
    // is drawn under the menu.
    SDL_Texture* background = platform::checked_at(menu.textures, 9).get();
    // The background's 512 x 448 source is stretched over the whole canvas.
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
        case 4:
        case 6:
            band = draw_target_page(menu);
            break;
        case 5:
            band = draw_status_page(menu);
            break;
        case 7:
            band = draw_parts_page(menu);
            break;
        case 8:
            band = draw_formation_page(menu);
            break;
        case 9:
            band = draw_options_page(menu);
            break;
        // An unknown state draws no page and leaves the band empty.
        default:
            break;
    }

    // The band is drawn after the page so it covers it: a dark bar over console rows 9 to 42 with
    // lines at 11 and 40.
    fill_full_width(menu, 9, 33, hud_colour(3, 9, 20, 195));
    fill_full_width(menu, 11, 1, hud_colour(103, 134, 155, 175));
    fill_full_width(menu, 40, 1, hud_colour(103, 134, 155, 175));
    draw_hud_sprite(menu, 16, 15, band, white, band_glyph_width(band.size()), 22);
    clear_glyph_tint(menu.glyph_texture);
}
