#include "support/shop_writer.hpp"

namespace test_support {

std::map<std::uint64_t, Bytes> ShopTablesWriter::records() const {
    std::map<std::uint64_t, Bytes> out;
    for (const auto& [shop, record] : shops) {
        out[shop_records_offset + 8 * std::uint64_t{shop}] =
            ByteWriter().zeros(2).u16(record.rate).u16(record.keeper).zeros(2).take();
    }
    for (const auto& [shop, items] : stocks) {
        ByteWriter stock;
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
    for (auto& [offset, bytes] : records()) disc.executable[offset] = bytes;
}

}  // namespace test_support
