#pragma once

#include <cstdint>

#include "self_test/smoke_procedure.hpp"

// The camp phases' step tables: kits used in the field, the world-map seam
// and the walk into Khoros 01, then the camp menu over a migrated inventory.
SmokeTable smoke_field_kit_table();
SmokeTable smoke_seam_table();
SmokeTable smoke_camp_menu_table();

// The last steps of a new game: a checkpoint off the floor is written but
// refused by a walker, the save key replaces it with the live state, and the
// last frame shows the save key's notice. Raises "Checkpoint floor test
// failed", "F5 did not display checkpoint status" or "Checkpoint state
// changed".
void smoke_camp_end(SmokeContext& context);

// Moves the camp menu's item cursor right, then down when that missed, until
// it stands on `item`: at most once per id of the item list.
void smoke_kit_cursor_to(SmokeContext& context, std::uint32_t item);

// A scratch inventory holding only the three Repair Kits of chest 2416, with
// a second camp menu built over it as for a save that predates the starting
// items, which the menu then adds.
void smoke_migrate_legacy_inventory(SmokeContext& context);
