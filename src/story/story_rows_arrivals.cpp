#include "story/story_dispatcher.hpp"

// The door rows: before the player moves, back on the world map, and in the
// room a door led to. A table with no rows passes every door on.

std::span<const StoryRow> pre_move_rows() {
    return {};
}

std::span<const StoryRow> return_rows() {
    return {};
}

std::span<const StoryRow> arrival_rows() {
    return {};
}
