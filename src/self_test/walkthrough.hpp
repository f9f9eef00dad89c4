#pragma once

#include <span>

#include "self_test/smoke_procedure.hpp"

// The visit of room 5: the story from Quellspire to the Kovrin landing, its
// seven tables in order; the last row of the last table is the roll-back to
// the early game that the closing phases start from.
void smoke_walkthrough(SmokeContext& context);
void smoke_play_walkthrough(SmokeRun& run);

// The walkthrough's tables in the order it plays them.
std::span<const SmokeTable> smoke_walkthrough_tables();

// Each table of the walkthrough and the procedures its rows name.
SmokeTable smoke_quellspire_table();
std::span<const SmokeProcedure> smoke_quellspire_procedures();
SmokeTable smoke_vessin_table();
std::span<const SmokeProcedure> smoke_vessin_procedures();
SmokeTable smoke_iluin_table();
std::span<const SmokeProcedure> smoke_iluin_procedures();
SmokeTable smoke_khoros02_table();
std::span<const SmokeProcedure> smoke_khoros02_procedures();
SmokeTable smoke_mining_table();
std::span<const SmokeProcedure> smoke_mining_procedures();
SmokeTable smoke_market_table();
std::span<const SmokeProcedure> smoke_market_procedures();
SmokeTable smoke_landing_table();
std::span<const SmokeProcedure> smoke_landing_procedures();

// Puts back the early game the Veloria return and Fort Vessin kept: the
// world map at marker 3534, the animation clock and field HUD, the leader
// level, the progress, inventory and item list of the Veloria return, no chest
// opening, stage 6 and no item 932.
void smoke_roll_back(SmokeContext& context);
