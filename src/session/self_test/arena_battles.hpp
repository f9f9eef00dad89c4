#pragma once

#include <cstdint>

struct SmokeContext;

// Fights the story battle `battle` (the id of the trigger circle that starts
// it in the current room) with the party topped up and repaired first.
void smoke_arena_battles(SmokeContext& context, std::int32_t battle);
