#pragma once

#include <cstdint>

#include "self_test/smoke_procedure.hpp"

// The party phases' step tables: the camp menu's party pages, the party
// battle and kits in battle, in order.
SmokeTable smoke_party_table();
// The second member's repair, played on a copy of the battle that is dropped
// after it.
SmokeTable smoke_party_repair_table();
// One turn of the party battle's turn loop: the first (which cancels an
// order and takes the pictures) and every later one.
SmokeTable smoke_party_first_turn_table();
SmokeTable smoke_party_later_turn_table();

// The party battle's turn loop: turns while the battle is not won, at most 12.
inline constexpr std::int32_t smoke_party_turns = 12;
// Kit-battle turns that may pass before its settlement empties the queue.
inline constexpr std::int32_t smoke_kit_settlement_passes = 10;
