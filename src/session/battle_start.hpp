#pragma once

#include <cstdint>

#include "world/encounter_roll.hpp"

struct Session;

// Where archive entry 2 keeps the battle table: per battle kind a u16 wipe
// switch and a u16 music track.
inline constexpr std::uint64_t battle_table_offset = 521'184;

// The arena a battle is fought in: floor regions and tool numbers 0 to 11
// through the arena table, 12 and above four lower; 41 and a kept number stay.
std::uint32_t battle_arena(std::uint32_t arena, bool keep);

// Starts a battle against the record's five enemies (0xFFFF for an empty
// slot), fought from the record's generator as its seed: builds the set-up,
// plays the battle kind's wipe and music, resets the session's battle and
// queues its request. Raises the set-up's errors ("Invalid battle table in
// glbdata"), the wipe layout's, the archive's, and the out-of-range fault for
// a battle kind past the battle table.
void start_field_battle(Session& session, const EncounterRoll& record, std::uint32_t arena, bool keep);

// Resets the session's battle for its set-up and seed; formation changes are
// allowed only for the three-slot party outside the guest stages.
void start_battle_scene(Session& session);
