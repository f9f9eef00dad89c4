#include "support/encounter_writer.hpp"

#include <string_view>

#include "support/byte_writer.hpp"

namespace test_support {

std::vector<std::uint8_t> EncounterBlockWriter::bytes() const {
    ByteWriter out;
    const auto count = formation_count.value_or(static_cast<std::uint16_t>(formations.size()));
    out.text(std::string_view("ENC\0", 4)).zeros(22).u16(n).u16(count).zeros(2796 - 30);
    for (std::size_t k = 0; k < 10 * std::size_t{n}; ++k) out.u16(k < teams.size() ? teams[k] : 0xFFFF);
    out.zeros(2);
    for (const auto& slots : formations) {
        for (std::uint16_t slot : slots) out.u16(slot);
        out.zeros(2);
    }
    return out.take();
}

std::vector<std::uint8_t> encounter_entry(const std::vector<std::uint8_t>& block,
                                          std::uint32_t block_offset) {
    ByteWriter out;
    out.zeros(60).u32(block_offset);
    if (out.size() < block_offset) out.zeros(block_offset - out.size());
    out.bytes(block);
    return out.take();
}

}  // namespace test_support
