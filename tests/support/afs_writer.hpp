#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace test_support {

// An AFS archive: "AFS" and NUL, a u32 entry count, then per entry a u32
// offset from the start of the archive and a u32 size; entry data lies at
// 2048-byte boundaries after the directory.
class AfsWriter {
  public:
    // Sets entry `index` (the directory grows to hold it; entries never set are
    // empty records) to the given bytes, stored as they are.
    AfsWriter& entry(std::uint32_t index, std::vector<std::uint8_t> bytes);
    // Stores `data` SD0-encoded, as the game's regular entries are.
    AfsWriter& sd0_entry(std::uint32_t index, const std::vector<std::uint8_t>& data);
    // Overrides the directory record of an entry after layout, for broken archives.
    AfsWriter& record(std::uint32_t index, std::uint32_t offset, std::uint32_t size);
    // Overrides the entry count field.
    AfsWriter& count(std::uint32_t count);
    // Makes the directory at least this long, with empty records.
    AfsWriter& reserve_entries(std::uint32_t count);

    // The archive's bytes up to the end of the last entry.
    std::vector<std::uint8_t> bytes() const;
    // Writes the archive; with `total_size` the file is extended (sparse) to
    // exactly that size.
    void write(const std::filesystem::path& path,
               std::optional<std::uint64_t> total_size = std::nullopt) const;

  private:
    std::vector<std::vector<std::uint8_t>> entries_;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> records_;
    std::optional<std::uint32_t> count_;
};

}  // namespace test_support
