#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <span>
#include <vector>

#include "data/sd0.hpp"

// The bytes of one archive entry or of the mod file that replaces it.
struct Asset {
    std::vector<std::uint8_t> bytes;
    bool from_mod = false;  // taken raw from a mod file, not SD0-decoded
};

struct AfsEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// One archive entry through the mod overrides, SD0-decoded when it comes from
// the archive.
Asset read_asset(const std::filesystem::path& archive, const std::filesystem::path& mods, std::int32_t entry);

// The directory record of one entry, checked against the archive's size.
AfsEntry afs_entry(const std::filesystem::path& archive, std::int32_t entry);

// The replacement file for an entry, or an empty path when no override applies.
std::filesystem::path mod_override_path(const std::filesystem::path& mods, std::int32_t entry);

// `length` bytes at `offset` of an open stream; at most 64 MiB.
std::vector<std::uint8_t> read_range(std::istream& in, std::uint64_t offset, std::uint64_t length);

// Up to `max_bytes` raw bytes of an entry (override file or archive range),
// without SD0 decoding or the 64 MiB limit. A failed or short read raises
// "Invalid game audio data": the audio banks and headers are what this reads.
std::vector<std::uint8_t> read_raw_asset(const std::filesystem::path& archive,
                                         const std::filesystem::path& mods, std::int32_t entry,
                                         std::uint64_t max_bytes);

// The little-endian u32 at a byte offset of an asset.
std::uint32_t read_u32_at(const Asset& asset, std::uint64_t offset);

namespace detail {
// The directory lookup of afs_entry over an open archive of known size whose
// first 8 bytes have been read already.
AfsEntry afs_entry_in(std::istream& archive, std::span<const std::uint8_t> header, std::uint64_t archive_size,
                      std::int32_t entry);
}  // namespace detail
