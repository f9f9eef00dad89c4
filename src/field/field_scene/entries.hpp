#pragma once

// Archive entries as one load sees them. A room load asks for some entries
// several times (entry 2's tables, the Vectorframe's parts); each is read and
// decoded once, on first use, and kept until the load that made the reader
// returns. Nothing outlives it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "field/field_scene/span_readers.hpp"

namespace field::detail {

struct EntryReader {
    std::filesystem::path archive;
    std::filesystem::path mods;  // empty: no overrides
    // Entries read so far, and entries a test or fuzz target put in place of
    // the archive's.
    std::map<std::int64_t, std::vector<std::uint8_t>> kept;
};

// The bytes of archive entry `index` through `read_asset`, read the first time
// they are asked for; they stay valid as long as the reader.
const std::vector<std::uint8_t>& entry_bytes(EntryReader& reader, std::int64_t index);

}  // namespace field::detail
