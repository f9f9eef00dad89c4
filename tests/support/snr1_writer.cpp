/*
 * Assembles SNR1 module bytes for tests. Data setters copy bytes into an area that starts at
 * module offset 48 and grows as needed, while symbol and relocation calls only record entries.
 * bytes() then lays out header, data and tables in one pass. The header overrides replace only the
 * values bytes() would otherwise compute, so broken modules differ from good ones in just those
 * fields.
 */
#include "support/snr1_writer.hpp"

#include <stdexcept>

#include "support/byte_writer.hpp"

namespace test_support {

namespace {
constexpr std::uint32_t header_size = 48;
}

// Grows the area so it reaches module offset `end`, never shrinking it; reserve(60) on an empty
// writer gives 12 zero bytes.
Snr1Writer& Snr1Writer::reserve(std::uint32_t end) {
    if (end < header_size) throw std::logic_error("SNR1 data starts after the 48-byte header");
    if (area_.size() < end - header_size) area_.resize(end - header_size, 0);
    return *this;
}

// Later writes over the same offsets replace earlier bytes.
Snr1Writer& Snr1Writer::data(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    reserve(offset + static_cast<std::uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), area_.begin() + (offset - header_size));
    return *this;
}

Snr1Writer& Snr1Writer::u16(std::uint32_t offset, std::uint16_t value) {
    return data(offset, ByteWriter().u16(value).data());
}

Snr1Writer& Snr1Writer::u32(std::uint32_t offset, std::uint32_t value) {
    return data(offset, ByteWriter().u32(value).data());
}

// The terminating zero is written too, so "abc" fills 4 bytes.
Snr1Writer& Snr1Writer::text(std::uint32_t offset, std::string_view text) {
    return data(offset, ByteWriter().text(text).u8(0).data());
}

// The name offset is filled in by bytes(), once the name is placed behind the symbol table.
Snr1Writer& Snr1Writer::symbol(std::string_view name, std::uint32_t value, std::uint8_t kind) {
    symbols_.push_back({std::string(name), 0, value, kind});
    return *this;
}

Snr1Writer& Snr1Writer::symbol_at(std::uint32_t name_offset, std::uint32_t value, std::uint8_t kind) {
    symbols_.push_back({std::nullopt, name_offset, value, kind});
    return *this;
}

Snr1Writer& Snr1Writer::relocation(std::uint32_t place, std::uint32_t target, std::uint32_t type) {
    // Stored in the order the table writes them: place, type, target.
    relocations_.push_back({place, type, target});
    return *this;
}

Snr1Writer& Snr1Writer::tables_at(std::uint32_t offset) {
    if (offset < header_size || offset % 4 != 0)
        throw std::logic_error("SNR1 tables need an aligned offset after the header");
    tables_at_ = offset;
    return *this;
}

Snr1Writer& Snr1Writer::magic(std::string_view four_bytes) {
    magic_ = std::string(four_bytes);
    return *this;
}

Snr1Writer& Snr1Writer::length_field(std::uint32_t value) {
    length_ = value;
    return *this;
}

Snr1Writer& Snr1Writer::symbol_count(std::uint32_t value) {
    symbol_count_ = value;
    return *this;
}

Snr1Writer& Snr1Writer::relocation_count(std::uint32_t value) {
    relocation_count_ = value;
    return *this;
}

std::vector<std::uint8_t> Snr1Writer::bytes() const {
    ByteWriter head;
    // The magic padded with zeros to 48 bytes, then the data area.
    head.text(magic_).zeros(header_size - magic_.size()).bytes(area_);
    // Without tables_at, the tables start at the data's end rounded up to 4.
    if (!tables_at_) head.align(4);
    const auto tables_start = tables_at_.value_or(static_cast<std::uint32_t>(head.size()));

    // The tables are built with module offsets, as if written at tables_start.
    ByteWriter tables;
    // Leading zeros make every size in `tables` a module offset; only the part from tables_start
    // is copied out.
    tables.zeros(tables_start);
    const auto symbol_table = static_cast<std::uint32_t>(tables.size());
    // Room for the 12-byte entries is reserved first, so names appended after them have known
    // offsets when each entry is patched.
    tables.zeros(12 * symbols_.size());
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& s = symbols_[i];
        std::uint32_t name_offset = s.name_offset;
        if (s.name) {
            name_offset = static_cast<std::uint32_t>(tables.size());
            tables.text(*s.name).u8(0);
        }
        const std::size_t at = symbol_table + 12 * i;
        // Kind goes in the third byte of the last word: kind 2 gives 0x00020000.
        tables.patch_u32(at, name_offset)
            .patch_u32(at + 4, s.value)
            .patch_u32(at + 8, std::uint32_t{s.kind} << 16);
    }
    tables.align(4);
    const auto relocation_table = static_cast<std::uint32_t>(tables.size());
    for (const Relocation& r : relocations_) tables.u32(r.place).u32(r.type).u32(r.target);

    std::vector<std::uint8_t> out = head.take();
    // With tables_at inside the data, the module keeps the data's end when that lies beyond the
    // tables' end.
    if (out.size() < tables.size()) out.resize(tables.size(), 0);
    // Copies the tables over the head from tables_start, overwriting any data there.
    std::copy(tables.data().begin() + tables_start, tables.data().end(), out.begin() + tables_start);

    ByteWriter fields;
    // Header fields are patched last; each default is the real table offset, count or module size.
    fields.bytes(out)
        .patch_u32(4, relocation_table)
        .patch_u32(8, relocation_count_.value_or(static_cast<std::uint32_t>(relocations_.size())))
        .patch_u32(12, symbol_table)
        .patch_u32(16, symbol_count_.value_or(static_cast<std::uint32_t>(symbols_.size())))
        .patch_u32(44, length_.value_or(static_cast<std::uint32_t>(out.size())));
    return fields.take();
}

}  // namespace test_support
