#pragma once

#include <span>

#include "session/self_test/smoke_procedure.hpp"

struct SmokeContext;

// The tutorial battle that the corridor's contact starts: its dialogue, the
// scripted battle's request, commands and turns, the victory and the return.
void smoke_contact_sequence(SmokeContext& context);

// The first areas with their save point and chests, and the departure to the
// world map.
void smoke_first_areas(SmokeContext& context);

// Loads a sample of the world map's sections (only with OSTRANE_GRID_AUDIT).
void smoke_world_grid_audit(SmokeContext& context);

// The arrival on the world map, saved and compared.
void smoke_world_checkpoint(SmokeContext& context);

// The tables the two phases play (one row each, played by its procedure) and
// the procedures their rows name.
SmokeTable smoke_contact_table();
std::span<const SmokeProcedure> smoke_contact_procedures();
SmokeTable smoke_first_areas_table();
std::span<const SmokeProcedure> smoke_first_areas_procedures();
