#pragma once

#include <cstdint>
#include <span>
#include <string>

struct CampMenu;

// Bounds-tested reads of the global game data (glbdata) and the layout table
// (archive entry 5). Data outside the image raises "Invalid HUD table"; a
// string byte past the end raises the vector's out-of-range error, an item id
// past 982 the array's.

// Bytes from `offset` to the first NUL, at most `limit` of them.
std::string read_cstring(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t limit);
// The start offset of glbdata member `index`.
std::uint32_t hud_word(std::span<const std::uint8_t> glbdata, std::uint32_t index);
std::uint16_t hud_table_u16(std::span<const std::uint8_t> bytes, std::uint64_t offset);
std::uint8_t hud_table_u8(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// The item's 40-byte row and its fields.
std::uint64_t item_row(std::span<const std::uint8_t> glbdata, std::uint32_t item);
std::string item_name(std::span<const std::uint8_t> glbdata, std::uint32_t item);
std::int32_t item_price(std::span<const std::uint8_t> glbdata, std::uint32_t item);
bool is_part_item(std::span<const std::uint8_t> glbdata, std::uint32_t item);
// 6 a Vectorframe part, 4 a special item, else 0 to 3 by the class category.
std::int32_t item_kind(std::span<const std::uint8_t> glbdata, std::uint32_t item);

// The count of the item in the menu's inventory (the menu does not own it, so
// a const menu still gives a count to change); an item id past the table
// raises the array's out-of-range error.
std::uint8_t& count_of(const CampMenu& menu, std::uint32_t item);

// The message line for an item the menu cannot use.
std::string item_description(const CampMenu& menu, std::uint32_t item);

// Makes the item list the owned items, keeping the order of those listed and
// appending new ones, and keeps the cursor on the list.
void sync_inventory_list(CampMenu& menu);
// The menu's sort order: by name (7), by count (8), or the chosen kind first.
bool item_sort_less(const CampMenu& menu, std::uint32_t a, std::uint32_t b);
// A stable sort of the list by that order.
void sort_items(CampMenu& menu);
