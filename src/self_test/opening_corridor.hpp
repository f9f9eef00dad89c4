#pragma once

#include <functional>

struct SmokeContext;

// What a contact in the corridor plays: the tutorial battle's whole sequence.
using SmokeContactPlay = std::function<void(SmokeContext& context)>;

// Runs the walker 360 steps down the opening room's corridor from where the
// first steps left it, running the story dispatcher whenever it stands in the
// corridor's contact trigger; the contact that queues the tutorial battle is
// played by `contact`. Raises "Duplicate contact event", "Corridor encounter
// was skipped" or "The starting room corridor is not traversable", then
// prints the "Khoros 01: " line.
void smoke_corridor(SmokeContext& context, const SmokeContactPlay& contact);
