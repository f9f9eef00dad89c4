#pragma once

// The story around the world map, which is loaded a section at a time: back
// to it from a town or dungeon, the carrier's landing at a point, and whether
// the story has passed a room's threshold.

#include <cstdint>

struct StoryContext;

// The world map at marker `marker` becomes the current room with a new
// walker there; the encounter roll starts afresh, the toast is taken down,
// the story is at least at stage 6 and the world-map music plays.
void return_to_overworld(StoryContext& context, std::int32_t marker);

// The world-map section of (x, z) becomes the current room with the walker
// standing at (x, z) on the highest floor there, facing as marker 3539 does.
// Raises "Missing Skarn landing floor", with room and walker unchanged, when
// no floor lies under the point.
void land_on_overworld(StoryContext& context, std::int32_t x, std::int32_t z);

// Whether, at `stage`, the story has passed what room `room` shows.
bool room_story_passed(std::uint32_t room, std::uint32_t stage);
