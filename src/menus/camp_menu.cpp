/*
 * Turns single key presses into moves between the camp menu's pages and into changes to the
 * session's inventory and progress records. camp_menu_key decodes the keycode into a Keys set and
 * handles the menu and cancel keys itself. Any other press goes to the handler of the open page,
 * held in menu.state, while the options page goes whole to config_menu_input. Each handler edits
 * the menu's cursors, message and state, and camp_menu_key then picks a sound by comparing the
 * page, item cursor and message before and after. The constructor fills the item list from
 * glbdata's starting items and the leader's mounted parts.
 */
#include "menus/camp_menu.hpp"

#include <algorithm>
#include <stdexcept>

#include "media/game_audio.hpp"
#include "menus/game_settings.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

// Index i of CampMenu::stats holds the stats of character stats_characters[i], so stats[0] is
// character 0 and stats[1] is character 2.
constexpr std::array<std::uint32_t, 8> stats_characters{0, 2, 8, 1, 3, 4, 7, 6};
// Ends the starting-item list in glbdata and marks an empty part slot.
constexpr std::uint16_t no_item = 0xFFFF;
// The HUD member whose word, read through hud_word, gives the offset of the starting-item list in
// glbdata.
constexpr std::uint32_t starting_items_member = 11;

constexpr std::uint32_t repair_kit = 852;
constexpr std::uint32_t revive_kit = 858;
constexpr std::uint32_t medical_item = 877;
constexpr std::uint32_t durability_upgrade = 888;

constexpr std::int32_t sound_moved = 252;
constexpr std::int32_t sound_accepted = 253;
constexpr std::int32_t sound_back = 254;
constexpr std::int32_t sound_refused = 255;
constexpr std::int32_t sound_opened = 306;

// These values are what menu.state holds; config_menu_input writes 0 and 1 as literals, so closed
// and top_menu must keep those numbers.
enum Page : std::int32_t {
    closed = 0,
    top_menu = 1,
    item_page = 2,
    sort_page = 3,
    target_page = 4,
    status_page = 5,
    result_page = 6,
    parts_page = 7,
    formation_page = 8,
    options_page = 9,
};

// Appends an id only when at least one is held and it is not listed yet, so repeated grants leave
// one entry per id in first-grant order.
void add_to_list(CampMenu& menu, std::uint32_t item) {
    if (count_of(menu, item) != 0 &&
        std::find(menu.items.begin(), menu.items.end(), item) == menu.items.end()) {
        menu.items.push_back(item);
    }
}

// The sum is taken in 32 bits and capped at max_item_count before the cast, so a large grant
// cannot wrap the byte count. With from_save the loaded count is kept and only the list is
// updated, so a saved count of zero adds no entry.
void grant(CampMenu& menu, std::uint32_t item, std::uint32_t amount, bool from_save) {
    std::uint8_t& count = count_of(menu, item);
    if (!from_save)
        count = static_cast<std::uint8_t>(std::min<std::uint32_t>(count + amount, max_item_count));
    add_to_list(menu, item);
}

// The keys a camp-menu press may be, by their default keycodes.
struct Keys {
    bool cancel = false;
    bool confirm = false;
    bool menu = false;
    bool tab = false;
    bool c = false;
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;

    bool arrow() const { return vertical != 0 || horizontal != 0; }
};

// Every test compares with a different key, so one keycode sets at most one field; both WASD and
// the arrow keys give directions.
Keys decode(std::int32_t keycode) {
    Keys keys;
    keys.cancel = keycode == SDLK_ESCAPE || keycode == 'z';
    keys.confirm = keycode == SDLK_RETURN || keycode == ' ' || keycode == 'x';
    keys.menu = keycode == 'm';
    keys.tab = keycode == SDLK_TAB;
    keys.c = keycode == 'c';
    if (keycode == SDLK_DOWN || keycode == 's') keys.vertical = 1;
    if (keycode == SDLK_UP || keycode == 'w') keys.vertical = -1;
    if (keycode == SDLK_RIGHT || keycode == 'd') keys.horizontal = 1;
    if (keycode == SDLK_LEFT || keycode == 'a') keys.horizontal = -1;
    return keys;
}

// Tests each slot but the last in order, skipping slot 1 while Drusk is away, and returns the
// first that accepts the item. Failing that, it returns the last slot untested, so the caller must
// still check item_usable. With one slot the loop is empty and slot 0 is returned.
std::int32_t first_target_slot(const CampMenu& menu, std::uint32_t item) {
    const std::int32_t count = party_slot_count(menu);
    for (std::int32_t slot = 0; slot < count - 1; ++slot) {
        if (slot == 1 && drusk_away(menu)) continue;
        if (item_usable(menu, item, slot)) return slot;
    }
    return count - 1;
}

// The message shown when no slot accepts the item: a fixed reason for the four kits and upgrades,
// otherwise the item's own description.
std::string refusal(const CampMenu& menu, std::uint32_t item) {
    switch (item) {
        case repair_kit:
            return "HP is already full.";
        case revive_kit:
            return "No immobilized Vectorframe.";
        case medical_item:
            return "No pilot is Hurt.";
        case durability_upgrade:
            return "Durability is already at maximum.";
        default:
            return item_description(menu, item);
    }
}

// Six rows wrap, and the +6 keeps the sum non-negative: row 0 with up gives (0 - 1 + 6) % 6 = 5. A
// confirm that leaves state at top_menu (row 1, an empty item list, or rows 2 and 4 outside party
// mode) is given the refused sound by camp_menu_key.
void top_menu_key(CampMenu& menu, const Keys& keys) {
    menu.top_cursor = (menu.top_cursor + keys.vertical + 6) % 6;
    if (!keys.confirm) return;
    switch (menu.top_cursor) {
        case 0:
            if (!menu.items.empty()) menu.state = item_page;
            break;
        case 3:
            menu.state = status_page;
            menu.slot_cursor = 0;
            menu.status_page = 0;
            break;
        case 5:
            menu.state = options_page;
            menu.config_row = 0;
            menu.config_value = g_option_tables.current[0];
            break;
        case 2:
            if (!is_party_mode(menu)) break;
            menu.state = parts_page;
            menu.parts_row = 0;
            // The parts page opens on row 0, so the owner cursor starts at that row's current
            // owner.
            menu.parts_owner = menu.progress->carrier_478;
            break;
        case 4:
            if (!is_party_mode(menu)) break;
            menu.state = formation_page;
            // In guest stages the cursor starts on 2, the first guest choice; otherwise it starts
            // on the current formation.
            menu.slot_cursor = in_guest_stage_set(*menu.progress) ? 2 : menu.progress->formation;
            break;
        default:
            break;
    }
}

void item_page_key(CampMenu& menu, const Keys& keys) {
    const auto size = static_cast<std::int32_t>(menu.items.size());
    // An emptied list, for example after the last item was used up, sends the page back to the top
    // menu.
    if (size == 0) {
        menu.state = top_menu;
        return;
    }
    if (keys.tab) {
        menu.state = sort_page;
    } else if (keys.horizontal != 0) {
        // Flipping the low bit moves to the other column of the same row. With 5 items, index 4
        // has no right neighbour because 5 >= size, so the cursor stays.
        if ((menu.item_cursor ^ 1) < size) menu.item_cursor ^= 1;
    } else if (keys.vertical != 0) {
        // Two columns: index i in column i mod 2, row i div 2.
        const std::int32_t column = menu.item_cursor % 2;
        // Rows in this column: with 5 items, column 0 has (5 - 0 + 1) / 2 = 3 rows and column 1
        // has (5 - 1 + 1) / 2 = 2. Adding rows before the modulo lets up wrap, so index 0 with up
        // gives row (0 + 3 - 1) % 3 = 2, which is index 4.
        const std::int32_t rows = (size - column + 1) / 2;
        const std::int32_t row = (menu.item_cursor / 2 + rows + keys.vertical) % rows;
        menu.item_cursor = row * 2 + column;
    } else if (keys.confirm) {
        const std::uint32_t item = menu.items[static_cast<std::size_t>(menu.item_cursor)];
        menu.chosen_item = item;
        menu.chosen_is_kit = item == repair_kit || item == revive_kit;
        // The target page opens only if some slot accepts the item. target_hp keeps that slot's HP
        // as the base that apply_item restores from.
        const std::int32_t slot = first_target_slot(menu, item);
        if (item_usable(menu, item, slot)) {
            menu.slot_cursor = slot;
            menu.target_hp = slot_hp(menu, slot);
            menu.state = target_page;
        } else {
            menu.message = refusal(menu, item);
        }
    }
}

void sort_page_key(CampMenu& menu, const Keys& keys) {
    // Nine sort orders, wrapping. On confirm the list is sorted and the cursor is moved to the
    // position of the same id; a cursor already past the list is left as it is.
    menu.sort_order = (menu.sort_order + keys.vertical + 9) % 9;
    if (!keys.confirm) return;
    const bool listed = menu.item_cursor < static_cast<std::int32_t>(menu.items.size());
    const std::uint32_t current = listed ? menu.items[static_cast<std::size_t>(menu.item_cursor)] : 0;
    sort_items(menu);
    if (listed) {
        menu.item_cursor = static_cast<std::int32_t>(
            std::find(menu.items.begin(), menu.items.end(), current) - menu.items.begin());
    }
    menu.state = item_page;
}

// Slot 2 writes the guest's HP through guest_hp, slot 1 writes member2's, and any other slot
// writes the leader's; the value is cut to 16 bits.
void set_slot_hp(CampMenu& menu, std::int32_t slot, std::int32_t hp) {
    const auto value = static_cast<std::uint16_t>(hp);
    if (slot == 2) {
        *guest_hp(*menu.progress) = value;
    } else if (slot == 1) {
        menu.progress->member2.hp = value;
    } else {
        menu.progress->leader_hp = value;
    }
}

// The durability upgrade raises a level instead of HP: the leader's through leader_level, or
// otherwise the slot's level in progress, after its HP is written back unchanged. Other items add
// 150 (repair kit) or 50 to target_hp, capped at the slot's maximum: 900 HP with a maximum of 1000
// and a repair kit gives 1000.
void apply_item(CampMenu& menu, std::uint32_t item, std::int32_t slot) {
    if (item == durability_upgrade) {
        if (slot == 0) {
            ++*menu.leader_level;
        } else {
            set_slot_hp(menu, slot, slot_hp(menu, slot));
            std::uint16_t& level = slot == 1 ? menu.progress->member2.level : *guest_level(*menu.progress);
            ++level;
        }
        return;
    }
    const std::int32_t restored = menu.target_hp + (item == repair_kit ? 150 : 50);
    set_slot_hp(menu, slot, std::min(restored, slot_max_hp(menu, slot)));
}

// Arrows change the target only in party mode, and they refresh target_hp for the new slot.
void target_page_key(CampMenu& menu, const Keys& keys) {
    if (keys.arrow() && is_party_mode(menu)) {
        menu.slot_cursor =
            next_party_slot(menu, menu.slot_cursor, keys.vertical != 0 ? keys.vertical : keys.horizontal);
        menu.target_hp = slot_hp(menu, menu.slot_cursor);
    }
    if (!keys.confirm) return;
    const auto at = static_cast<std::size_t>(menu.item_cursor);
    // Confirm does nothing unless the cursor still shows chosen_item and at least one is held, so
    // a changed list cannot spend the wrong item.
    if (at >= menu.items.size() || menu.items[at] != menu.chosen_item ||
        count_of(menu, menu.chosen_item) == 0) {
        return;
    }
    if (!item_usable(menu, menu.chosen_item, menu.slot_cursor)) {
        menu.message = "Cannot use on this Vectorframe.";
        return;
    }
    // The item is applied before its count drops. The list is then resynced, and the result page
    // opens.
    apply_item(menu, menu.chosen_item, menu.slot_cursor);
    --count_of(menu, menu.chosen_item);
    sync_inventory_list(menu);
    menu.state = result_page;
}

void status_page_key(CampMenu& menu, const Keys& keys) {
    // Up and down change character only in party mode; any other arrow, or confirm, flips between
    // status pages 0 and 1.
    if (keys.vertical != 0 && is_party_mode(menu)) {
        menu.slot_cursor = next_party_slot(menu, menu.slot_cursor, keys.vertical);
    } else if (keys.arrow() || keys.confirm) {
        menu.status_page ^= 1;
    }
}

// Row 0 maps to carrier_478 and any other row to carrier_550. The reference lets confirm store the
// chosen owner in place.
std::uint16_t& parts_owner_word(ProgressBlock& progress, std::int32_t row) {
    return row == 0 ? progress.carrier_478 : progress.carrier_550;
}

void parts_page_key(CampMenu& menu, const Keys& keys) {
    if (menu.progress == nullptr) return;
    if (keys.vertical != 0) {
        menu.parts_row ^= 1;
        menu.parts_owner = parts_owner_word(*menu.progress, menu.parts_row);
    } else if (keys.horizontal != 0) {
        // Three owners (0 to 2), wrapping; the +3 keeps the sum non-negative.
        menu.parts_owner = (menu.parts_owner + keys.horizontal + 3) % 3;
    } else if (keys.confirm) {
        std::uint16_t& owner = parts_owner_word(*menu.progress, menu.parts_row);
        // Refused while Drusk is away if owner 2 is either the new owner or the current one, and
        // refused when none of the row's item (478 for row 0, 550 for row 1) is held.
        if (drusk_away(menu) && (menu.parts_owner == 2 || owner == 2)) {
            menu.message = "Drusk is away.";
        } else if (count_of(menu, menu.parts_row == 0 ? 478 : 550) == 0) {
            menu.message = "Not in inventory.";
        } else {
            owner = static_cast<std::uint16_t>(menu.parts_owner);
        }
    }
}

// Maps formation cursor values 2 to 5 to a guest id. Value 5 depends on the story stage: 147 or
// later gives 5, stages 132 to 134 give 4, and any other stage gives 3. Any other value also gives
// 3.
std::uint16_t chosen_guest(std::int32_t choice, std::uint16_t stage) {
    switch (choice) {
        case 2:
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            if (stage >= 147) return 5;
            return (stage >= 132 && stage <= 134) ? 4 : 3;
        default:
            return 3;
    }
}

void formation_page_key(CampMenu& menu, const Keys& keys) {
    if (menu.progress == nullptr) return;
    ProgressBlock& progress = *menu.progress;
    if (keys.arrow()) {
        const std::int32_t count = stage_roster_code(menu);
        const std::int32_t step = keys.vertical != 0 ? keys.vertical : keys.horizontal;
        // While Drusk is away and there are more than two choices, slots 0 and 1 are stepped over.
        // With 4 choices, going back from 2 passes 1 and 0 and lands on 3. With two or fewer
        // choices there is no skipping, so the loop cannot spin forever.
        do {
            menu.slot_cursor = (menu.slot_cursor + step + count) % count;
        } while (drusk_away(menu) && menu.slot_cursor < 2 && count > 2);
        return;
    }
    if (!keys.confirm) return;
    // Cursor values 0 and 1 set the formation itself, and 1 is refused while the leader's HP is 0.
    if (menu.slot_cursor < 2) {
        if (menu.slot_cursor == 1 && progress.leader_hp == 0) {
            menu.message = "Repair the VK before moving Drusk to reserve.";
            return;
        }
        progress.formation = static_cast<std::uint16_t>(menu.slot_cursor);
        menu.state = top_menu;
        return;
    }
    // The guest is tried on a copy so that guest_hp reads the candidate's HP. The choice is
    // refused when the leader, Drusk and the candidate would all be at 0 HP; Drusk counts only in
    // formation 0.
    ProgressBlock chosen = progress;
    chosen.guest_id = chosen_guest(menu.slot_cursor, progress.stage);
    const bool drusk_fights = progress.formation == 0 && progress.member2.hp != 0;
    if (progress.leader_hp == 0 && !drusk_fights && *guest_hp(chosen) == 0) {
        menu.message = "Keep a functioning Vectorframe active.";
        return;
    }
    progress.guest_id = chosen.guest_id;
    menu.state = top_menu;
}

}  // namespace

CampMenu::CampMenu(SDL_Renderer* renderer_in, SDL_Texture* glyph_texture_in,
                   std::span<const std::uint8_t> glbdata_in, InventoryBlock* inventory_in,
                   std::uint8_t* leader_level_in, const std::string* player_name_in, bool from_save)
    : renderer(renderer_in),
      glyph_texture(glyph_texture_in),
      glbdata(glbdata_in),
      inventory(inventory_in),
      leader_level(leader_level_in),
      player_name(player_name_in) {
    // Each of the eight entries copies the stats of its character id from glbdata.
    for (std::size_t i = 0; i < stats.size(); ++i) stats[i] = character_stats(glbdata, stats_characters[i]);
    if (glbdata.size() < 60) throw std::runtime_error("Invalid HUD table");

    // The starting items: {id, count} pairs up to the id 0xFFFF.
    for (std::uint64_t at = hud_word(glbdata, starting_items_member); platform::in_bounds(glbdata, at, 4);
         at += 4) {
        const std::uint16_t item = platform::load_u16le(glbdata.data() + at);
        if (item == no_item) break;
        grant(*this, item, platform::load_u16le(glbdata.data() + at + 2), from_save);
    }
    // The leader's six part slots are granted one each in sorted id order. Empty slots (0xFFFF)
    // sort last and are skipped.
    std::array<std::uint16_t, 6> parts = stats[0].parts;
    std::sort(parts.begin(), parts.end());
    for (const std::uint16_t part : parts) {
        if (part != no_item) grant(*this, part, 1, from_save);
    }
    sync_inventory_list(*this);
}

void camp_menu_key(CampMenu& menu, std::int32_t keycode) {
    const Keys keys = decode(keycode);
    // Cleared on every press, so only this press's refusal is shown and decides the sound.
    menu.message.clear();
    if (menu.state == options_page) {
        // The options page takes every key: cancel, c and the menu key all mean back, and the menu
        // key also closes the camp menu.
        config_menu_input(menu, keys.horizontal, keys.vertical, keys.confirm,
                          keys.cancel || keys.c || keys.menu, keys.menu);
        return;
    }
    // The menu key opens or closes the menu from any page but options, resyncing the item list
    // each time.
    if (keys.menu) {
        play_sound(menu.state == closed ? sound_opened : sound_back);
        sync_inventory_list(menu);
        menu.state = menu.state == closed ? top_menu : closed;
        return;
    }
    // Cancel goes up one level: the sort, target and result pages return to the item page, other
    // subpages return to the top menu, and the top menu closes.
    if (keys.cancel) {
        play_sound(sound_back);
        switch (menu.state) {
            case top_menu:
                menu.state = closed;
                break;
            case item_page:
            case status_page:
            case parts_page:
            case formation_page:
                menu.state = top_menu;
                break;
            case sort_page:
            case target_page:
            case result_page:
                menu.state = item_page;
                break;
            default:
                break;
        }
        return;
    }

    // The page and item cursor are saved before the handler runs, so the sound can compare before
    // and after.
    const std::int32_t page = menu.state;
    const std::int32_t cursor = menu.item_cursor;
    switch (page) {
        case top_menu:
            top_menu_key(menu, keys);
            break;
        case item_page:
            item_page_key(menu, keys);
            break;
        case sort_page:
            sort_page_key(menu, keys);
            break;
        case target_page:
            target_page_key(menu, keys);
            break;
        case status_page:
            status_page_key(menu, keys);
            break;
        case result_page:
            if (keys.confirm) menu.state = item_page;
            break;
        case parts_page:
            parts_page_key(menu, keys);
            break;
        case formation_page:
            formation_page_key(menu, keys);
            break;
        default:
            return;
    }

    if (keys.confirm) {
        // Confirm always makes a sound. It is refused if the handler set a message or the top menu
        // stayed open, and accepted otherwise.
        const bool refused = !menu.message.empty() || (page == top_menu && menu.state == top_menu);
        play_sound(refused ? sound_refused : sound_accepted);
        return;
    }
    // Without confirm, a page change sounds accepted. A moved item cursor, or an arrow on the
    // target, parts, formation or status page, or up and down on the top or sort page, sounds
    // moved even if the cursor did not change.
    if (menu.state != page) {
        play_sound(sound_accepted);
    } else if ((keys.arrow() && (page == target_page || page == parts_page || page == formation_page ||
                                 page == status_page)) ||
               menu.item_cursor != cursor ||
               (keys.vertical != 0 && (page == top_menu || page == sort_page))) {
        play_sound(sound_moved);
    }
}
