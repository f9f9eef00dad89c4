#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace test_support {

// A room's ENC block, little-endian, offsets from its start:
//   0   "ENC" and NUL
//   26  u16 D, the number of 20-byte records before the encounter table
//   56  u16 F and 58 u16 E; F * E 24-byte records lie before it too
//   108 + 20D + 24FE + 12k  encounter k: a u16 (0), then five u16 enemy ids
// Other bytes are zero; the block is at least 60 bytes long.
struct RoomEncounterBlock {
    std::uint16_t d = 0;
    std::uint16_t f = 0;
    std::uint16_t e = 0;
    std::vector<std::array<std::uint16_t, 5>> encounters{};
    // Filler after the encounters, or a shorter block when negative.
    std::int64_t extra = 0;

    std::vector<std::uint8_t> bytes() const;
};

// A room's map file: `members` MRG members whose last is the ENC block, so
// that the container's last table entry is the block's offset.
std::vector<std::uint8_t> room_map_file(const std::vector<std::uint8_t>& block, std::uint32_t members = 16);

// A six-member file (archive entries 19047 and 19163): the ENC block is
// member 5 and runs to the file's end.
std::vector<std::uint8_t> six_member_file(const std::vector<std::uint8_t>& block);

// Archive entry 2, as far as the story reads it:
//   524848 + 2k  i16 floor code k, k = 0 .. 17
//   524888 + i   u8 floor index of lift button i, i = 0 .. 4
//   524893       u8 0xFF
//   525000 + p   u8 current floor index of lift p, p = 0 .. 3
//   525048 + p   u8 0 for each lift
//   566584 + 4i  324 pairs {u16 trigger id, u16 encounter number}
// Other bytes are zero; the image ends after the trigger pairs unless
// `size` says otherwise.
struct StoryEntry2Writer {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> trigger_pairs{};
    std::array<std::int16_t, 18> floor_codes{};
    std::array<std::uint8_t, 5> button_floors{};
    std::uint8_t end_mark = 0xFF;
    std::array<std::uint8_t, 4> lift_floors{};
    std::array<std::uint8_t, 4> lift_zero{};
    std::optional<std::size_t> size{};

    std::vector<std::uint8_t> bytes() const;
};

}  // namespace test_support
