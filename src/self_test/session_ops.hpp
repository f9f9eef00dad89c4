#pragma once

#include <cstdint>

#include "self_test/step_engine.hpp"

struct CampMenu;
struct SmokeContext;

// Puts the camp menu's item cursor on `item`'s place in its inventory id
// list; false, the cursor unmoved, when the list lacks it.
bool smoke_item_cursor_on(CampMenu& camp, std::int32_t item);

// The script's operations on the live session of `context`, which must
// outlive them: frames through the frame renderer, keys through the session's
// key handler, steps through the walker, talks, objects and chests through
// the shared steps, scenes through the story dispatcher and checkpoints
// through the session's save storage.
SmokeOps session_smoke_ops(SmokeContext& context);
