#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace test_support {

// The world encounter block, little-endian, offsets from its start:
//   0  "ENC" and NUL
//  26  u16 n
//  28  u16 number of formations
//  2796 + 2k         u16 team number k, k = 0 .. 10n - 1 (0xFFFF = none)
//  2798 + 20n + 12a  five u16 enemy slots of formation a (0xFFFF = empty);
//                    formations lie 12 bytes apart, the last two bytes of
//                    each are unused
// Other bytes are zero.
struct EncounterBlockWriter {
    std::uint16_t n = 1;
    std::vector<std::uint16_t> teams;  // the first team numbers; the rest of the 10n are 0xFFFF
    std::vector<std::array<std::uint16_t, 5>> formations;
    std::optional<std::uint16_t> formation_count;  // default: formations.size()

    std::vector<std::uint8_t> bytes() const;
};

// Archive entry 17356: the u32 at 60 is the offset of the encounter block,
// which runs to the end of the entry.
std::vector<std::uint8_t> encounter_entry(const std::vector<std::uint8_t>& block,
                                          std::uint32_t block_offset = 64);

}  // namespace test_support
