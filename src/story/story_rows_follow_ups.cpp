#include "story/story_dispatcher.hpp"

// The follow-up rows, tested after the trigger rows. A table with no rows
// passes every trigger on.

std::span<const StoryRow> follow_up_rows() {
    return {};
}
