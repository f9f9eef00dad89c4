#pragma once

// The prison chapter's events and the cell's countdown. The countdown and its
// tick accumulator live in the session's story values, so that they survive
// between frames and both functions share them.

#include <cstdint>

struct StoryContext;

// The triggers of the arrest and of the cell, and the event the countdown
// plays when it runs out; any other value plays that last one.
inline constexpr std::int32_t prison_arrest = 2893;
inline constexpr std::int32_t prison_cell = 2894;
inline constexpr std::int32_t prison_breakout = 4749;

void play_prison_event(StoryContext& context, std::int32_t event);

// One frame of `seconds` in the cell at stage 102: 60 ticks a second, the
// breakout played when the countdown has none left. True when it played.
bool advance_prison_countdown(StoryContext& context, double seconds);
