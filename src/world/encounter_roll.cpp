/*
 * Rolls world-map random encounters from a room's encounter table. The table holds a cell grid
 * with one group word per terrain, per-terrain minimum-distance and rate words, 20-byte group
 * records with eight team slots and two specials, and team records of enemy ids. The walker's
 * position picks the cell, and a changed group or terrain picks a new team. Past the minimum
 * distance, every 10 units walked draws once against the rate from a linear congruential generator
 * kept in the roll.
 */
#include "world/encounter_roll.hpp"

#include <cmath>
#include <cstdint>
#include <span>

#include "field/room.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint64_t group_count_at = 26;
constexpr std::uint64_t team_count_at = 28;
constexpr std::uint64_t terrain_values_at = 56;
constexpr std::uint64_t cell_groups_at = 108;
constexpr std::uint64_t groups_at = 2796;
constexpr float cell_size = 600;
constexpr int last_column = 13;
constexpr int last_row = 7;
constexpr int terrains = 12;

std::int16_t read_i16(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return static_cast<std::int16_t>(platform::checked_u16le(bytes, offset));
}

// A walker far off the map, or at a position that is no number, stands in
// an edge cell: the quotient is clamped while it is still a float, since
// converting an out-of-range float to an int is undefined.
int cell_index(float position, int last) {
    const float cell = position / cell_size;
    if (!(cell > 0)) return 0;
    if (cell >= static_cast<float>(last)) return last;
    // Truncates toward zero: x = 1250 gives 2.08, column 2.
    return static_cast<int>(cell);
}

std::uint32_t advance(std::uint32_t x) {
    return x * 69069u + 1u;
}

// Picks the group's team from a fresh draw; false when the group has no
// team to pick.
bool choose_team(EncounterRoll& roll, std::span<const std::uint8_t> enc, std::int32_t group) {
    roll.generator = advance(roll.generator);
    // r lies in 0 to 99: the top 24 bits of the generator scaled by 100 and shifted back down.
    const std::int32_t r = static_cast<std::int32_t>(((std::uint64_t{roll.generator} >> 8) * 100) >> 24);

    const std::uint64_t slots_at = groups_at + 20 * static_cast<std::uint64_t>(group);
    const std::int16_t first_special = read_i16(enc, slots_at + 16);
    const std::int16_t second_special = read_i16(enc, slots_at + 18);
    // A present first special takes 5 of the 100 draws and a present second one 2: with both, r 0
    // to 4 picks the first, 5 to 6 the second, the rest go to the slots.
    const std::int32_t t1 = first_special >= 0 ? 5 : 0;
    const std::int32_t t2 = second_special >= 0 ? 2 : 0;

    std::int32_t team = 0;
    if (r < t1) {
        team = first_special;
    } else if (r < t1 + t2) {
        team = second_special;
    } else {
        std::int16_t slots[8];
        std::int32_t filled = 0;
        for (int k = 0; k < 8; ++k) {
            slots[k] = read_i16(enc, slots_at + 2 * static_cast<std::uint64_t>(k));
            if (slots[k] >= 0) ++filled;
        }
        if (filled == 0) {
            roll.group = -1;
            return false;
        }
        // Spreads the remaining draws evenly over the filled slots, so n stays below filled; with
        // both specials and three slots filled, r = 99 gives 92 * 3 / 93 = 2, the third filled
        // slot.
        std::int32_t n = (r - t1 - t2) * filled / (100 - t1 - t2);
        for (int k = 0; k < 8; ++k) {
            if (slots[k] < 0) continue;
            if (n-- == 0) {
                team = slots[k];
                break;
            }
        }
    }

    const std::int16_t team_count = read_i16(enc, team_count_at);
    if (team < 0 || team >= team_count) platform::fail("Invalid ENC team");
    roll.team = team;
    const std::int16_t group_count = read_i16(enc, group_count_at);
    const std::uint64_t team_at =
        groups_at + 2 + 20 * static_cast<std::uint64_t>(group_count) + 12 * static_cast<std::uint64_t>(team);
    for (std::uint64_t k = 0; k < roll.enemies.size(); ++k)
        roll.enemies[k] = platform::checked_u16le(enc, team_at + 2 * k);
    return true;
}

}  // namespace

bool roll_random_encounter(EncounterRoll& roll, const field::Room& room, Walker& walker, float distance) {
    const std::int32_t terrain = walker.floor_id;
    if (terrain < 1 || terrain > terrains || !(distance > 0)) return false;
    const std::span<const std::uint8_t> enc(room.encounter_data);

    const int column = cell_index(walker.x, last_column);
    const int row = cell_index(walker.z, last_row);
    // The grid is column-major with twelve terrain words per cell: column 2, row 3, terrain 5
    // reads word (2 * 8 + 3) * 12 + 4 = 232.
    const std::uint64_t cell = (static_cast<std::uint64_t>(column) * (last_row + 1) + row) * terrains;
    const std::int16_t group = read_i16(enc, cell_groups_at + 2 * (cell + terrain - 1));
    // Leaving every group clears the remembered group, so the next group entered chooses a team
    // afresh.
    if (group < 0) {
        roll.group = -1;
        walker.encounter_gauge = 0;
        return false;
    }
    if (group >= read_i16(enc, group_count_at)) platform::fail("Invalid ENC group");

    // A team is kept while group and terrain stay the same; choose_team also advances the
    // generator.
    if (group != roll.group || terrain != roll.terrain) {
        roll.group = group;
        roll.terrain = terrain;
        if (!choose_team(roll, enc, group)) return false;
    }

    const std::uint64_t terrain_at = terrain_values_at + 4 * static_cast<std::uint64_t>(terrain);
    const std::int16_t min_distance = read_i16(enc, terrain_at);
    const std::int16_t rate = read_i16(enc, terrain_at + 2);
    if (rate <= 0) return false;

    roll.distance += distance;
    // The gauge is count as a percentage of rate, from before this frame's steps: count 3, rate 12
    // gives 25.
    walker.encounter_gauge = static_cast<float>(roll.count) * 100.0f / static_cast<float>(rate);
    if (!(roll.distance > min_distance)) return false;

    // The loop ends by itself: each pass raises the count, and once the count
    // reaches the rate every draw is below it, so even an endless distance
    // takes at most `rate` passes.
    roll.step += distance;
    while (roll.step > 10) {
        ++roll.count;
        roll.step -= 10;
        roll.generator = advance(roll.generator);
        const std::uint64_t x = roll.generator;
        const std::uint64_t g = static_cast<std::uint64_t>(rate);
        const std::int64_t draw =
            static_cast<std::int64_t>(rate > 256 ? ((x >> 16) * g) >> 16 : ((x >> 8) * g) >> 24);
        if (draw < roll.count) {
            // Back to a fresh roll's distance, step and count; generator, team and enemies stay
            // for the battle.
            roll.distance = 0;
            roll.step = 10;
            roll.count = 0;
            walker.encounter_gauge = 0;
            roll.group = -1;
            return true;
        }
    }
    return false;
}
