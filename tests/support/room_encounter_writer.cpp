/*
 * Builds test images of a room's ENC block, of the files that carry it, and of the lift and
 * trigger tables in archive entry 2. RoomEncounterBlock::bytes sizes the block from its header
 * counts and its encounter list. room_map_file places a block as the last member of an MRG
 * container, and six_member_file is that call with six members. StoryEntry2Writer::bytes writes
 * each field at a fixed offset and drops any write past the image's end, so a short `size` cuts
 * tables off.
 */
#include "support/room_encounter_writer.hpp"

#include <algorithm>

#include "support/picture_writer.hpp"

namespace test_support {

std::vector<std::uint8_t> RoomEncounterBlock::bytes() const {
    // The encounter table follows the 108-byte header and the D and F*E records. For example, d =
    // 1, f = 2, e = 3 gives 108 + 20 + 144 = 272. Widening f first keeps F*E out of 16-bit
    // arithmetic.
    const std::size_t table = 108 + 20 * std::size_t{d} + 24 * std::size_t{f} * e;
    std::vector<std::uint8_t> block(table + 12 * encounters.size(), 0);
    // Little-endian store with no bounds check. Every offset used here is below `table` or inside
    // an encounter record, and `table` is at least 108.
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        block[at] = static_cast<std::uint8_t>(v);
        block[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    block[0] = 'E';
    block[1] = 'N';
    block[2] = 'C';
    put16(26, d);
    put16(56, f);
    put16(58, e);
    // Each 12-byte encounter record leaves its first u16 zero and holds the five enemy ids at
    // bytes 2 to 11.
    for (std::size_t k = 0; k < encounters.size(); ++k)
        for (std::size_t slot = 0; slot < 5; ++slot)
            put16(table + 12 * k + 2 + 2 * slot, encounters[k][slot]);
    // Signed arithmetic lets a negative `extra` shrink the block, and a result below zero gives an
    // empty block. For example, extra = -12 drops the whole last encounter record.
    const auto size = static_cast<std::int64_t>(block.size()) + extra;
    block.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), 0);
    return block;
}

std::vector<std::uint8_t> room_map_file(const std::vector<std::uint8_t>& block, std::uint32_t members) {
    MrgContainer file;
    // Members 0 to members-2 are one-byte fillers holding their own index. A `members` of 0 or 1
    // yields the block as the only member.
    for (std::uint32_t i = 0; i + 1 < members; ++i) file.members.push_back({static_cast<std::uint8_t>(i)});
    file.members.push_back(block);
    return file.bytes();
}

std::vector<std::uint8_t> six_member_file(const std::vector<std::uint8_t>& block) {
    return room_map_file(block, 6);
}

std::vector<std::uint8_t> StoryEntry2Writer::bytes() const {
    // The default length ends just after the 324 four-byte trigger pairs (566584 + 1296).
    std::vector<std::uint8_t> out(size.value_or(566584 + 4 * 324), 0);
    auto put = [&](std::size_t at, std::uint8_t v) {
        if (at < out.size()) out[at] = v;
    };
    // The cast to u16 keeps a negative floor code's two's-complement bits, stored low byte first.
    for (std::size_t k = 0; k < floor_codes.size(); ++k) {
        put(524848 + 2 * k, static_cast<std::uint8_t>(floor_codes[k]));
        put(524849 + 2 * k, static_cast<std::uint8_t>(static_cast<std::uint16_t>(floor_codes[k]) >> 8));
    }
    for (std::size_t i = 0; i < button_floors.size(); ++i) put(524888 + i, button_floors[i]);
    put(524893, end_mark);
    for (std::size_t p = 0; p < 4; ++p) {
        put(525000 + p, lift_floors[p]);
        put(525048 + p, lift_zero[p]);
    }
    // Pairs past the image's length are skipped by `put`, so more than 324 pairs need a larger
    // `size`.
    for (std::size_t i = 0; i < trigger_pairs.size(); ++i) {
        put(566584 + 4 * i, static_cast<std::uint8_t>(trigger_pairs[i].first));
        put(566585 + 4 * i, static_cast<std::uint8_t>(trigger_pairs[i].first >> 8));
        put(566586 + 4 * i, static_cast<std::uint8_t>(trigger_pairs[i].second));
        put(566587 + 4 * i, static_cast<std::uint8_t>(trigger_pairs[i].second >> 8));
    }
    return out;
}

}  // namespace test_support
