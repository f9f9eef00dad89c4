#pragma once

#include <array>
#include <cstdint>
#include <span>

// The five enemy unit ids of an encounter in slot order, 0xFFFF for an empty
// slot, as the battle set-up takes them.
using EncounterIds = std::array<std::uint16_t, 5>;

// The ids of encounter `encounter` of a room's map file, whose last member is
// its ENC block.
EncounterIds read_encounter(std::span<const std::uint8_t> map_file, std::int32_t encounter);

// A story battle trigger resolved through the trigger table of archive entry 2
// and checked against the encounter the story expects of it.
EncounterIds trigger_encounter(std::span<const std::uint8_t> entry2, std::span<const std::uint8_t> map_file,
                               std::int32_t trigger);

// Encounter 899 of a six-member file (archive entry 19163).
EncounterIds read_encounter_899(std::span<const std::uint8_t> file);

// Any encounter of a six-member file, whose ENC block is member 5 and runs to
// the file's end (19047 and 19163).
EncounterIds read_six_member_encounter(std::span<const std::uint8_t> file, std::int32_t encounter);
