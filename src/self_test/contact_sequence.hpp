#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "self_test/smoke_procedure.hpp"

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

// The tables' dialogue loop: while the story queue holds a record, one frame
// with its front (shot as `shot_for` names the front's message), then Confirm.
void smoke_dialogue_loop(SmokeContext& context, std::string_view (*shot_for)(std::int32_t message));

// The tables the two phases play (one row each, played by its procedure) and
// the procedures their rows name.
SmokeTable smoke_contact_table();
std::span<const SmokeProcedure> smoke_contact_procedures();
SmokeTable smoke_first_areas_table();
std::span<const SmokeProcedure> smoke_first_areas_procedures();
