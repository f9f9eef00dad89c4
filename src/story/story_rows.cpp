#include "story/story_dispatcher.hpp"

// The scene tables. The dispatcher tests them in this order; a table with no
// rows passes every trigger on.

std::span<const StoryRow> world_map_stage_rows() {
    return {};
}

std::span<const StoryRow> trigger_rows() {
    return {};
}

std::span<const StoryRow> follow_up_rows() {
    return {};
}

std::span<const StoryRow> pre_move_rows() {
    return {};
}

std::span<const StoryRow> return_rows() {
    return {};
}

std::span<const StoryRow> arrival_rows() {
    return {};
}
