#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/room_writer.hpp"

namespace test_support {

// The shop and inn tables of the disc executable, little-endian:
// - shop records from file offset 0x2B8F58, 8 bytes for shop s at 0x2B8F58 +
//   8 s: two unread bytes, u16 rate (percent of the base price) at 2, u16
//   person id of the shopkeeper at 4, two unread bytes;
// - stock records from 0x2B8500, 24 bytes for shop s at 0x2B8500 + 24 s:
//   twelve u16 item ids, where ids of 983 and above are empty slots;
// - inn records from 0x2B95F0, 10 bytes for inn site row r at 0x2B95F0 +
//   10 r: u16 stay-and-repair price, u16 rest price (bit 15 of a price hides
//   its option), two unread bytes, u16 person id of the innkeeper, u16 inn
//   code.
inline constexpr std::uint64_t shop_records_offset = 0x2B8F58;
inline constexpr std::uint64_t stock_records_offset = 0x2B8500;
inline constexpr std::uint64_t inn_records_offset = 0x2B95F0;

struct ShopRecord {
    std::uint16_t rate = 100;
    std::uint16_t keeper = 0;
};

struct InnRecord {
    std::uint16_t stay = 0;
    std::uint16_t rest = 0;
    std::uint16_t keeper = 0;
    std::uint16_t code = 0;
};

struct ShopTablesWriter {
    std::map<std::uint32_t, ShopRecord> shops;
    // Up to twelve ids per shop; the slots after them are empty (0xFFFF).
    std::map<std::uint32_t, std::vector<std::uint16_t>> stocks;
    std::map<std::uint32_t, InnRecord> inns;

    // Each record's bytes by file offset, as `DiscWriter::executable` holds them.
    std::map<std::uint64_t, Bytes> records() const;
    void write_into(DiscWriter& disc) const;
};

// The greeting the test disc's shopkeeper gives (message 4335): the header
// "Trader", then one page "Welcome, " + the player's name + ".".
Bytes test_shop_greetings();

// Entry 2's words for the people of the shop and inn towns below: their
// model (code 3: entry 19784) and clip (motion 5001: entry 20368).
void shop_town_tables(Entry2Writer& entry2);

// The towns of the test disc that hold a shop and an inn, each built like
// town 17515 (arrival marker 1, one NPC member): 17529 with person 76, the
// keeper of shop 0, at (5, 0, 5), and 17501 with innkeeper 78 of inn site row
// 0 at (5, 0, 5), with the talk entry 25579 they share with 17515
// (`test_talk_entry`). `entry2` must hold `shop_town_tables`.
std::map<std::int64_t, Bytes> shop_towns(const Entry2Writer& entry2);

// The executable records of the test disc's shop and inn: shop 0 kept by
// person 76 at rate 100 with stock items 200 and 852, and inn site row 0
// (innkeeper 78, code 10) at 40 G to stay and 15 G to rest.
ShopTablesWriter test_shop_tables();

}  // namespace test_support
