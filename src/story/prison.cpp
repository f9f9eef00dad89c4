#include "story/prison.hpp"

#include <iostream>
#include <vector>

#include "field/room.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/story_context.hpp"
#include "story/story_steps.hpp"

namespace {

constexpr std::int32_t prison_events = 17167;
constexpr std::int32_t prison_messages = 25603;
constexpr std::uint32_t cell_room = 17787;
constexpr std::uint32_t arrest_room = 17789;
constexpr std::uint16_t countdown_stage = 102;
constexpr double ticks_per_second = 60;
// Real frames (at most 0.1 s) hold six or seven ticks; a frame time from a
// clock gone wrong must not hold the game in the count, so whatever is over
// this waits in the accumulator for the frames after.
constexpr int max_ticks_per_frame = 16;

// The two guards who take the player in.
void guards(StoryContext& context, std::uint32_t first_marker) {
    story_actor(context, 18, first_marker, 19802, 22062);
    story_actor(context, 20, 4755, 19804, 22230);
}

// False when the window closed on the way.
bool arrest(StoryContext& context) {
    load_story_room(context, arrest_room, prison_arrest, true, 0, 0, 100, false);
    rebuild_walker(context);
    clear_actors(context);
    guards(context, 4753);
    context.dialogue.choice_answer = -1;
    if (!story_dialogue(context, prison_messages, 1097, 1100)) return false;
    load_story_room(context, cell_room, prison_cell, true, 0, 0, 100, false);
    rebuild_walker(context);
    clear_actors(context);
    story_player_at(context, 4753);
    guards(context, 4754);
    story_dialogue(context, prison_messages, 1101, 1103);
    return true;
}

}  // namespace

void play_prison_event(StoryContext& context, std::int32_t event) {
    const std::vector<std::uint8_t> events = step_file(context, prison_events);
    if (event == prison_arrest) {
        if (!arrest(context)) return;
    } else if (event == prison_cell && stage_of(context) == countdown_stage) {
        // Back in the cell while the countdown runs: a reminder, nothing more.
        if (!story_message(context, prison_messages, 1104)) return;
        variant_reset(context);
        drop_cinema(context);
        return;
    } else if (event == prison_cell) {
        story_player_at(context, 4761);
        story_dialogue(context, prison_messages, 1104, 1107);
        context.prison_countdown = prison_countdown_ticks(events, 1);
        context.prison_clock = 0;
    } else {
        story_player_at(context, 4753);
        if (!story_message(context, prison_messages, 1108)) return;
        story_player_at(context, 4758);
        story_actor(context, 11, 4765, 19796, 21558);
        story_actor(context, 18, 4756, 19802, 22062);
        story_actor(context, 20, 4757, 19804, 22230);
        story_actor(context, 213, 4762, 19995, 20437);
        story_dialogue(context, prison_messages, 1109, 1146);
        context.prison_countdown = -1;
        story_player_at(context, 4759);
    }
    if (context.scene.quit) return;
    story_step_100(context.scene.events, events);
    variant_reset(context);
    clear_actors(context);
    drop_cinema(context);
    refresh_trigger(context);
    write_story_trace(std::cout, "Prison event ", event, stage_of(context), context.scene.room.room_id);
}

bool advance_prison_countdown(StoryContext& context, double seconds) {
    if (context.scene.room.room_id != cell_room || stage_of(context) != countdown_stage) return false;
    context.prison_clock += seconds * ticks_per_second;
    for (int tick = 0; tick < max_ticks_per_frame && context.prison_clock >= 1; ++tick) {
        context.prison_clock -= 1;
        if (context.prison_countdown == 0) {
            play_prison_event(context, prison_breakout);
            return true;
        }
        if (context.prison_countdown > 0) --context.prison_countdown;
    }
    return false;
}
