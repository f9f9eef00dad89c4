#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/disc_writer.hpp"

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

}  // namespace test_support
