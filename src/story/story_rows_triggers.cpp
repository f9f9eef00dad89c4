#include "story/story_dispatcher.hpp"

// The world-map stage scenes and the trigger rows that end the call. The
// dispatcher tests each table in order; a table with no rows passes every
// trigger on.

std::span<const StoryRow> world_map_stage_rows() {
    return {};
}

std::span<const StoryRow> trigger_rows() {
    return {};
}
