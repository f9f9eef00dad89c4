/*
 * Serialises a world encounter block field by field in offset order, with chainable setters that
 * fill its team, terrain and cell arrays, and wraps a block in an archive entry.
 */
#include "support/encounter_writer.hpp"

#include <string_view>

#include "support/byte_writer.hpp"

namespace test_support {

std::vector<std::uint8_t> EncounterBlockWriter::bytes() const {
    ByteWriter out;
    const auto count = formation_count.value_or(static_cast<std::uint16_t>(formations.size()));
    // 26 bytes of tag and zeros, then n and the formation count, then 26 zeros bring the writer to
    // offset 56.
    out.text(std::string_view("ENC\0", 4)).zeros(22).u16(n).u16(count).zeros(56 - 30);
    for (std::size_t t = 0; t < min_distance.size(); ++t)
        out.u16(static_cast<std::uint16_t>(min_distance[t])).u16(static_cast<std::uint16_t>(rate[t]));
    for (std::size_t k = 0; k < 14 * 8 * 12; ++k)
        out.u16(static_cast<std::uint16_t>(k < cell_groups.size() ? cell_groups[k] : 0));
    // Exactly 10n words are written: missing ones become 0xFFFF and extra ones are dropped.
    for (std::size_t k = 0; k < 10 * std::size_t{n}; ++k) out.u16(k < teams.size() ? teams[k] : 0xFFFF);
    out.zeros(2);
    for (const auto& slots : formations) {
        for (std::uint16_t slot : slots) out.u16(slot);
        out.zeros(2);
    }
    return out.take();
}

EncounterBlockWriter& EncounterBlockWriter::group(std::uint16_t g, const std::vector<std::int16_t>& slots,
                                                  std::int16_t first_special, std::int16_t second_special) {
    const std::size_t first = 10 * std::size_t{g};
    // Example: g = 2 uses words 20 to 29; slots past eight are ignored, and absent slots and -1
    // both give 0xFFFF.
    if (teams.size() < first + 10) teams.resize(first + 10, 0xFFFF);
    for (std::size_t k = 0; k < 8; ++k)
        teams[first + k] = k < slots.size() ? static_cast<std::uint16_t>(slots[k]) : 0xFFFF;
    teams[first + 8] = static_cast<std::uint16_t>(first_special);
    teams[first + 9] = static_cast<std::uint16_t>(second_special);
    return *this;
}

EncounterBlockWriter& EncounterBlockWriter::terrain(int t, std::int16_t distance, std::int16_t steps) {
    min_distance.at(static_cast<std::size_t>(t)) = distance;
    rate.at(static_cast<std::size_t>(t)) = steps;
    return *this;
}

EncounterBlockWriter& EncounterBlockWriter::cell(int column, int row, int t, std::int16_t g) {
    // Example: column 1, row 2, terrain 3 is word 122; at() throws std::out_of_range outside the
    // 1344 words.
    cell_groups.at(static_cast<std::size_t>((column * 8 + row) * 12 + t - 1)) = g;
    return *this;
}

std::vector<std::uint8_t> encounter_entry(const std::vector<std::uint8_t>& block,
                                          std::uint32_t block_offset) {
    ByteWriter out;
    out.zeros(60).u32(block_offset);
    // Pads up to block_offset; an offset below 64 still places the block at 64.
    if (out.size() < block_offset) out.zeros(block_offset - out.size());
    out.bytes(block);
    return out.take();
}

}  // namespace test_support
