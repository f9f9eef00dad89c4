/*
 * Lays out an AFS archive in memory. It writes the magic, the count and a zeroed directory padded
 * to 2048 bytes, then places each entry at the next 2048-byte boundary and patches its offset and
 * size into the directory. Overrides from record() are patched in after layout, so they win over
 * the computed records. write saves the bytes to disk, extended sparsely to a total size when one
 * is given.
 */
#include "support/afs_writer.hpp"

#include "support/byte_writer.hpp"
#include "support/sd0_writer.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

AfsWriter& AfsWriter::entry(std::uint32_t index, std::vector<std::uint8_t> bytes) {
    // Grows the entry list so the index is valid; reserve_entries never shrinks it.
    reserve_entries(index + 1);
    entries_[index] = std::move(bytes);
    return *this;
}

AfsWriter& AfsWriter::sd0_entry(std::uint32_t index, const std::vector<std::uint8_t>& data) {
    return entry(index, sd0_encode(data));
}

AfsWriter& AfsWriter::record(std::uint32_t index, std::uint32_t offset, std::uint32_t size) {
    reserve_entries(index + 1);
    records_[index] = {offset, size};
    return *this;
}

AfsWriter& AfsWriter::count(std::uint32_t value) {
    count_ = value;
    return *this;
}

AfsWriter& AfsWriter::reserve_entries(std::uint32_t value) {
    if (entries_.size() < value) entries_.resize(value);
    return *this;
}

std::vector<std::uint8_t> AfsWriter::bytes() const {
    const auto n = static_cast<std::uint32_t>(entries_.size());
    ByteWriter out;
    // An overridden count changes only this field, not how many records or entries are laid out.
    out.text(std::string_view("AFS\0", 4)).u32(count_.value_or(n));
    const std::size_t directory = out.size();
    // For three entries the directory ends at 8 + 24 = 32 bytes, and alignment puts the first
    // entry at 2048.
    out.zeros(8 * static_cast<std::size_t>(n)).align(2048);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(entries_[i].size());
        out.patch_u32(directory + 8 * i, offset).patch_u32(directory + 8 * i + 4, size);
        out.bytes(entries_[i]).align(2048);
    }
    // record() grows the entry list, so every override index falls inside the directory.
    for (const auto& [index, record] : records_) {
        out.patch_u32(directory + 8 * index, record.first)
            .patch_u32(directory + 8 * index + 4, record.second);
    }
    return out.take();
}

void AfsWriter::write(const std::filesystem::path& path, std::optional<std::uint64_t> total_size) const {
    std::vector<std::uint8_t> data = bytes();
    if (total_size) {
        write_sparse_file(path, data, *total_size);
    } else {
        write_file(path, data);
    }
}

}  // namespace test_support
