#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "support/afs_writer.hpp"

namespace test_support {

inline constexpr std::uint64_t executable_size = 2'944'224;
inline constexpr std::uint64_t archive_size = 1'606'543'360;

// A disc folder as the game checks it: "CORE_417.26" and "AFSLIST0.AFS" at
// their exact sizes, sparse, holding the given archive and executable bytes.
struct DiscWriter {
    AfsWriter archive;
    // Bytes of the executable by file offset; the rest is zeros.
    std::map<std::uint64_t, std::vector<std::uint8_t>> executable;

    void write(const std::filesystem::path& folder) const;
};

// Entry data for override files inside a mods folder: a pack's
// "<pack>/afs/NNNNN.bin", or with an empty pack the loose "afs/NNNNN.bin".
std::filesystem::path write_mod_entry(const std::filesystem::path& mods, const std::filesystem::path& pack,
                                      std::uint32_t entry, const std::vector<std::uint8_t>& bytes);

}  // namespace test_support
