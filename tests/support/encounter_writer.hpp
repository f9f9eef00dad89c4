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
//  56 + 4t           i16 distance walked on terrain t (1 to 12) before any
//                    encounter there
//  58 + 4t           i16 rate of terrain t: the steps that make an encounter
//                    certain; 0 or below, none on that terrain
//  108 + 2w         i16 group of a map cell and terrain, word
//                    w = (column * 8 + row) * 12 + t - 1, columns 0 to 13,
//                    rows 0 to 7; negative, no encounters there
//  2796 + 2k         u16 team number k, k = 0 .. 10n - 1 (0xFFFF = none):
//                    group g holds words 10g to 10g + 9, eight team slots
//                    then its first and second special team
//  2798 + 20n + 12a  five u16 enemy slots of formation a (0xFFFF = empty);
//                    formations lie 12 bytes apart, the last two bytes of
//                    each are unused
// Other bytes are zero.
struct EncounterBlockWriter {
    std::uint16_t n = 1;
    std::vector<std::uint16_t> teams;  // the first team numbers; the rest of the 10n are 0xFFFF
    std::vector<std::array<std::uint16_t, 5>> formations;
    std::optional<std::uint16_t> formation_count;  // default: formations.size()
    std::array<std::int16_t, 13> min_distance{};   // by terrain; [0] is unused
    std::array<std::int16_t, 13> rate{};           // by terrain; [0] is unused
    std::vector<std::int16_t> cell_groups = std::vector<std::int16_t>(14 * 8 * 12, 0);

    // Fills group g's ten words (eight slots, then the two special teams),
    // growing the team list with 0xFFFF words as needed.
    EncounterBlockWriter& group(std::uint16_t g, const std::vector<std::int16_t>& slots,
                                std::int16_t first_special = -1, std::int16_t second_special = -1);
    EncounterBlockWriter& terrain(int t, std::int16_t distance, std::int16_t steps);
    EncounterBlockWriter& cell(int column, int row, int t, std::int16_t g);

    std::vector<std::uint8_t> bytes() const;
};

// Archive entry 17356: the u32 at 60 is the offset of the encounter block,
// which runs to the end of the entry.
std::vector<std::uint8_t> encounter_entry(const std::vector<std::uint8_t>& block,
                                          std::uint32_t block_offset = 64);

}  // namespace test_support
