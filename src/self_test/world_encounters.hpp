#pragma once

#include <cstdint>
#include <span>

#include "world/encounter_roll.hpp"

// The world map's encounter bytes as the self-test reads them. They come
// from the disc, so every offset is computed in 64 bits and tested before
// the read.

// The u16 at `offset`; raises "invalid vector subscript" unless both of its
// bytes lie inside `data`.
std::uint16_t enc_word(std::span<const std::uint8_t> data, std::uint64_t offset);

// A copy of `base` fighting team `team` of the data: its team set and its five
// enemy ids read from the team's record. Raises "invalid vector subscript"
// for data too short to hold the counts or an id past its end, and "ENC team
// out of bounds" for a team not below the team count.
EncounterRoll smoke_encounter_team(const EncounterRoll& base, std::span<const std::uint8_t> data,
                                   std::uint64_t team);
