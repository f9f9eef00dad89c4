#pragma once

#include <cstdint>
#include <string>

#include "battle/game_data.hpp"
#include "world/session_records.hpp"

struct CampMenu;

// Which party slots exist and what each holds: slot 0 the leader, 1 Drusk, 2
// the third pilot. A menu without a progress block counts as outside party
// mode.
std::int32_t party_slot_count(const CampMenu& menu);
bool is_party_mode(const CampMenu& menu);
// Whether the story has Drusk away from the party (false without progress).
bool drusk_away(const CampMenu& menu);
bool stage_25_26_or_30_up(const CampMenu& menu);
bool stage_81_84_or_151_up(std::uint16_t stage);

std::int32_t leader_max_hp(const CampMenu& menu);
std::int32_t slot_max_hp(const CampMenu& menu, std::int32_t slot);
std::int32_t slot_hp(const CampMenu& menu, std::int32_t slot);
std::int32_t slot_level(const CampMenu& menu, std::int32_t slot);
std::string slot_name(const CampMenu& menu, std::int32_t slot);

// The third pilot's words of the progress block, through the one triple the
// game data picks by guest id and stage.
std::uint16_t* guest_hp(ProgressBlock& progress);
std::uint16_t* guest_exp(ProgressBlock& progress);
std::uint16_t* guest_level(ProgressBlock& progress);
std::uint32_t guest_record(const ProgressBlock& progress);
const CharacterStats& guest_stats(const CampMenu& menu);

// The slot `step` away, passing over Drusk while he is away.
std::int32_t next_party_slot(const CampMenu& menu, std::int32_t slot, std::int32_t step);
// How many choices the formation page offers at the story stage.
std::int32_t stage_roster_code(const CampMenu& menu);
// TP left to character `character` (0 to 11) after its wear.
std::int32_t remaining_tp(const ProgressBlock& progress, std::uint32_t character, std::int32_t tp);
// Whether item 852, 858 or 888 can be used on the slot now.
bool item_usable(const CampMenu& menu, std::uint32_t item, std::int32_t slot);
