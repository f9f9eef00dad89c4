/*
 * Reads items and strings from glbdata and from the menu's layout table through bounds-checked
 * helpers, and keeps the menu's item list in step with its inventory. item_row finds an item's row
 * from the offset stored in glbdata word 2. The item's name, type, class index and price are read
 * at fixed offsets in that row. item_kind follows the class index into the table at word 3.
 * item_description chooses its text from party carriers, mounted parts or the layout table's
 * description strings, falling back to the name. sync_inventory_list rebuilds menu.items from the
 * counts, and sort_items orders the list by menu.sort_order.
 */
#include "menus/item_list.hpp"

#include <algorithm>
#include <stdexcept>

#include "menus/camp_menu.hpp"
#include "menus/party.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

// descriptions_at holds one 32-bit offset per class index, from 0 to last_described_index. Each
// offset is added to texts_at to find the start of a description string.
constexpr std::uint64_t descriptions_at = 205'116;
constexpr std::uint64_t texts_at = 219'008;
constexpr std::uint32_t last_described_index = 131;
constexpr std::uint64_t description_limit = 120;
constexpr std::uint64_t name_limit = 30;

[[noreturn]] void invalid_hud_table() {
    throw std::runtime_error("Invalid HUD table");
}

// Any read whose four bytes do not all lie within the span raises "Invalid HUD table".
std::uint32_t hud_u32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::uint32_t value = 0;
    if (!platform::try_read_u32le(bytes, offset, value)) invalid_hud_table();
    return value;
}

std::uint8_t hud_u8(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (!platform::in_bounds(bytes, offset, 1)) invalid_hud_table();
    return bytes[static_cast<std::size_t>(offset)];
}

std::uint8_t item_type(std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    return hud_u8(glbdata, item_row(glbdata, item) + 31);
}

// Unsigned bytes over the shorter length, then the shorter first.
bool name_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

// The item is checked against the size of the counts array itself, not against item_count.
std::uint8_t& count_of(const CampMenu& menu, std::uint32_t item) {
    if (item >= menu.inventory->counts.size()) platform::throw_array_subscript();
    return menu.inventory->counts[item];
}

// The loop stops at the first NUL or after `limit` bytes, so a string with no NUL is cut at the
// limit. Each byte is read through checked_u8.
std::string read_cstring(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t limit) {
    std::string text;
    for (std::uint64_t i = 0; i < limit; ++i) {
        const std::uint8_t byte = platform::checked_u8(bytes, offset + i);
        if (byte == 0) break;
        text += static_cast<char>(byte);
    }
    return text;
}

std::uint32_t hud_word(std::span<const std::uint8_t> glbdata, std::uint32_t index) {
    // The words start at byte 12 and are 4 bytes apart: word 2 occupies bytes 20 to 23, and word 3
    // occupies bytes 24 to 27.
    return hud_u32(glbdata, 12 + 4 * std::uint64_t{index});
}

std::uint16_t hud_table_u16(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (!platform::in_bounds(bytes, offset, 2)) invalid_hud_table();
    return platform::load_u16le(bytes.data() + offset);
}

std::uint8_t hud_table_u8(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return hud_u8(bytes, offset);
}

std::uint64_t item_row(std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    // The item id is checked before any offset is formed. The size test covers word 2, whose last
    // byte is byte 23. The row offset is computed in 64 bits, so it cannot wrap.
    if (item >= item_count) platform::throw_array_subscript();
    if (glbdata.size() < 24) invalid_hud_table();
    return hud_word(glbdata, 2) + item_row_size * std::uint64_t{item};
}

std::string item_name(std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    return read_cstring(glbdata, item_row(glbdata, item), name_limit);
}

std::int32_t item_price(std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    // The price is read unsigned and then cast, so stored values of 2^31 or more come out
    // negative.
    return static_cast<std::int32_t>(hud_u32(glbdata, item_row(glbdata, item) + 36));
}

bool is_part_item(std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    return item_type(glbdata, item) == 2;
}

std::int32_t item_kind(std::span<const std::uint8_t> glbdata, std::uint32_t item) {
    // Type 2 maps to 6 and type 1 to 4. Any other type follows the class index at row + 32 to a
    // 6-byte record and uses that record's second byte as the category: 0 to 2 give 0, 3 gives 1,
    // 4 and 5 give 2, and anything higher gives 3.
    const std::uint8_t type = item_type(glbdata, item);
    if (type == 2) return 6;
    if (type == 1) return 4;
    const std::uint16_t index = hud_table_u16(glbdata, item_row(glbdata, item) + 32);
    const std::uint8_t category = hud_u8(glbdata, hud_word(glbdata, 3) + 6 * std::uint64_t{index} + 1);
    if (category < 3) return 0;
    if (category == 3) return 1;
    return category <= 5 ? 2 : 3;
}

std::string item_description(const CampMenu& menu, std::uint32_t item) {
    const auto glbdata = menu.glbdata;
    // In party mode, items 478 and 550 show their carrier. A stored carrier of 0 means the bag;
    // any other value n names party slot n - 1.
    if ((item == 478 || item == 550) && is_party_mode(menu)) {
        const std::uint16_t owner = item == 478 ? menu.progress->carrier_478 : menu.progress->carrier_550;
        return item_name(glbdata, item) + "    " +
               (owner == 0 ? std::string("Bag") : slot_name(menu, owner - 1)) + "    Change in Equip";
    }
    if (item_kind(glbdata, item) == 6) {
        const auto& mounted = menu.stats[0].parts;
        // A part found in the first stat entry's parts list is described by naming the item in
        // that list's first slot.
        if (std::find(mounted.begin(), mounted.end(), item) != mounted.end()) {
            return item_name(glbdata, item) + "    Equipped on " + item_name(glbdata, mounted[0]);
        }
    }
    const std::uint64_t row = item_row(glbdata, item);
    const std::uint16_t index = hud_table_u16(glbdata, row + 32);
    // Descriptions exist only for type-0 items whose class index is at most 131; all other items
    // show their name.
    if (hud_u8(glbdata, row + 31) == 0 && index <= last_described_index) {
        const std::uint64_t text =
            texts_at + hud_u32(menu.layout_table, descriptions_at + 4 * std::uint64_t{index});
        // Only the start of the string is checked here; read_cstring checks each byte after it.
        if (text >= menu.layout_table.size()) invalid_hud_table();
        return read_cstring(menu.layout_table, text, description_limit);
    }
    return item_name(glbdata, item);
}

void sync_inventory_list(CampMenu& menu) {
    auto& items = menu.items;
    // Items whose count has dropped to zero are removed first. Missing owned ids are then appended
    // in ascending id order, so items already listed keep their places.
    items.erase(
        std::remove_if(items.begin(), items.end(), [&](std::uint32_t id) { return count_of(menu, id) == 0; }),
        items.end());
    for (std::uint32_t id = 0; id < item_count; ++id) {
        if (count_of(menu, id) != 0 && std::find(items.begin(), items.end(), id) == items.end())
            items.push_back(id);
    }
    const auto size = static_cast<std::int32_t>(items.size());
    // The cursor is clamped to the last entry: with 3 items, a cursor of 5 becomes 2, and an empty
    // list gives 0.
    if (menu.item_cursor >= size) menu.item_cursor = std::max(size - 1, 0);
}

bool item_sort_less(const CampMenu& menu, std::uint32_t a, std::uint32_t b) {
    // Order 7 sorts by name and order 8 by count, largest first. Any other order ranks items whose
    // kind equals sort_order as -1, then the rest by kind: with order 2, kinds 0, 2 and 6 sort as
    // 2, 0, 6.
    if (menu.sort_order == 7) return name_less(item_name(menu.glbdata, a), item_name(menu.glbdata, b));
    if (menu.sort_order == 8) return count_of(menu, a) > count_of(menu, b);
    auto rank = [&](std::uint32_t item) {
        const std::int32_t kind = item_kind(menu.glbdata, item);
        return kind == menu.sort_order ? -1 : kind;
    };
    return rank(a) < rank(b);
}

void sort_items(CampMenu& menu) {
    // The stable sort keeps the existing list order among items the comparison treats as equal,
    // such as items of the same kind.
    std::stable_sort(menu.items.begin(), menu.items.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return item_sort_less(menu, a, b); });
}
