#pragma once

#include <cstdint>

#include "self_test/smoke_procedure.hpp"

// The closing phases' step tables, from the room-6 shop to the world battles.

// The shop of room 6, played at each visit of the room.
SmokeTable smoke_town_shop_table();
// The world battle with the rolled encounter: retreat, victory and rewards.
SmokeTable smoke_world_battle_table();
// One turn of the world battle's turn loop: the first (which picks the third
// target and takes the pictures) and every later one.
SmokeTable smoke_world_first_turn_table();
SmokeTable smoke_world_later_turn_table();
// Target order and defeat against team 11, then team 235.
SmokeTable smoke_team_table(std::int32_t team);

// The world battles' turn loop: turns while the battle is not won, at most 20.
inline constexpr std::int32_t smoke_world_turns = 20;

// The encounter roll on a copy of the walker (it keeps the copy, the template,
// record E and the animation clock in the context), and the audit of every
// team the world's groups list.
void smoke_encounter_roll(SmokeContext& context);
void smoke_encounter_audit(SmokeContext& context);
