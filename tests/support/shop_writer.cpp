/*
 * Lays out the test disc's shop, stock and inn records as executable bytes keyed by file offset,
 * and builds the two towns whose people keep them. `records` turns the three maps into
 * offset-keyed byte blocks, and `write_into` copies them into a `DiscWriter`. `shop_towns` expects
 * entry 2 to have been filled by `shop_town_tables` first.
 */
#include "support/shop_writer.hpp"

#include "support/message_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/synthetic_room.hpp"

namespace test_support {

// Each table's offset is its base plus index times record size. For example, shop 2 lands at
// 0x2B8F58 + 16 = 0x2B8F68.
std::map<std::uint64_t, Bytes> ShopTablesWriter::records() const {
    std::map<std::uint64_t, Bytes> out;
    for (const auto& [shop, record] : shops) {
        out[shop_records_offset + 8 * std::uint64_t{shop}] =
            ByteWriter().zeros(2).u16(record.rate).u16(record.keeper).zeros(2).take();
    }
    for (const auto& [shop, items] : stocks) {
        ByteWriter stock;
        // Only twelve slots are written. Items past the twelfth are dropped, and missing ones
        // become 0xFFFF, so {200, 852} gives 200, 852 and then ten empty slots.
        for (std::size_t slot = 0; slot < 12; ++slot) stock.u16(slot < items.size() ? items[slot] : 0xFFFF);
        out[stock_records_offset + 24 * std::uint64_t{shop}] = stock.take();
    }
    for (const auto& [row, inn] : inns) {
        out[inn_records_offset + 10 * std::uint64_t{row}] =
            ByteWriter().u16(inn.stay).u16(inn.rest).zeros(2).u16(inn.keeper).u16(inn.code).take();
    }
    return out;
}

void ShopTablesWriter::write_into(DiscWriter& disc) const {
    // Assigning by offset replaces any bytes the executable already held under that offset.
    for (auto& [offset, bytes] : records()) disc.executable[offset] = bytes;
}

Bytes test_shop_greetings() {
    MessageTableWriter table;
    table.messages = {
        {4335, CodedText().text("Trader").header().text("Welcome, ").substitute(0).text(".").end()}};
    return table.bytes();
}

void shop_town_tables(Entry2Writer& entry2) {
    set_character_entry(entry2, 3, 19784);
    set_clip_entry(entry2, 5001, 20368);
}

std::map<std::int64_t, Bytes> shop_towns(const Entry2Writer& entry2) {
    std::map<std::int64_t, Bytes> entries;
    // Both towns get the same NPC set-up and differ only in map entry and person id.
    for (const auto& [map, person] : {std::pair<std::uint32_t, std::uint16_t>{17529, 76}, {17501, 78}}) {
        NpcRecord record;
        record.id = person;
        record.code = 3;
        record.motion = 5001;
        record.position = {5, 0, 5};
        record.interaction_radius = 3;
        NpcMember people;
        people.records = {record};
        SyntheticRoom town;
        town.entry2 = entry2;
        town.map_entry = map;
        town.map.markers = {{1, 0, 0, 0, 0}};
        // Clips for all twenty bones of the walker's town figure, as in 17515.
        town.members = town_room_members({people.bytes()}, 2, 20);
        town.extra[25579] = test_talk_entry();
        // `merge` keeps the first town's bytes for any entry number both towns produce.
        entries.merge(town.entries());
    }
    return entries;
}

ShopTablesWriter test_shop_tables() {
    ShopTablesWriter tables;
    tables.shops[0] = {.rate = 100, .keeper = 76};
    tables.stocks[0] = {200, 852};
    tables.inns[0] = {.stay = 40, .rest = 15, .keeper = 78, .code = 10};
    return tables;
}

}  // namespace test_support
