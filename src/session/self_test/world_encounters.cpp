/*
 * Reads one enemy team out of the encounter data into a copy of a base roll. It finds the team by
 * skipping the per-group team lists stored after the fixed offset.
 */
#include "session/self_test/world_encounters.hpp"

#include "platform/bytes.hpp"
#include "session/self_test/smoke_output.hpp"

namespace {

constexpr std::uint64_t group_count_at = 26;
constexpr std::uint64_t team_count_at = 28;
constexpr std::uint64_t team_lists_at = 2796;
// Past the team lists: two bytes, then 12 bytes a team.
constexpr std::uint64_t teams_after_lists = 2;
constexpr std::uint64_t team_list_words = 10;
constexpr std::uint64_t team_size = 12;

}  // namespace

std::uint16_t enc_word(std::span<const std::uint8_t> data, std::uint64_t offset) {
    return platform::checked_u16le(data, offset);
}

EncounterRoll smoke_encounter_team(const EncounterRoll& base, std::span<const std::uint8_t> data,
                                   std::uint64_t team) {
    const std::uint64_t groups = enc_word(data, group_count_at);
    // Only the team index is bounded, checked against the team count word at offset 28.
    if (team >= enc_word(data, team_count_at)) smoke_fail("ENC team out of bounds");
    // Each group's list takes 2 * 10 bytes. For example, with 3 groups and team 2 the team starts
    // at 2796 + 2 + 60 + 24 = 2882, and enemy i is read from 2882 + 2i.
    const std::uint64_t at =
        team_lists_at + teams_after_lists + 2 * team_list_words * groups + team_size * team;
    EncounterRoll roll = base;
    roll.team = static_cast<std::int32_t>(team);
    for (std::uint64_t i = 0; i < roll.enemies.size(); ++i) roll.enemies[i] = enc_word(data, at + 2 * i);
    return roll;
}
