#pragma once

struct SmokeContext;

// Loads every town with its gates, interaction points and facilities, saves
// at each inn into a second save file, and requires the totals.
void smoke_town_audit(SmokeContext& context);
