#pragma once

// The story's state machine, called once a frame of field play: it follows
// the walker across world-map sections, and when the walker enters a trigger
// region it runs the one scene that the room, the trigger and the stage
// choose, or carries the player through a door. Scenes block until they end.

#include <cstdint>
#include <optional>
#include <span>

struct StoryContext;

// The door the walker entered, as a transfer follows it to its arrival.
struct DoorTransfer {
    std::int32_t trigger = 0;
    std::uint32_t room = 0;    // the destination room: 4 the world map, 0 a closed door
    std::uint32_t marker = 0;  // the arrival marker there
    bool stage20_cinema = false;
    bool harbour_departure = false;
    bool second_departure = false;
};

// One row of a scene table: no value when it does not end the call (it did
// not match, or it applied a step and lets the rows after it be tested),
// else the call's result.
using StoryRow = std::optional<bool> (*)(StoryContext& context, DoorTransfer& door);

// The scene tables in the order they are tested.
std::span<const StoryRow> world_map_stage_rows();  // before anything else, on the world map
std::span<const StoryRow> trigger_rows();          // a new trigger, before any transfer
std::span<const StoryRow> follow_up_rows();        // after them
std::span<const StoryRow> pre_move_rows();         // a door, before the player moves
std::span<const StoryRow> return_rows();           // back on the world map
std::span<const StoryRow> arrival_rows();          // in the room a door led to

// One frame's call; true when a scene ran, the player changed rooms or a
// battle started, so that the play loop reads its clock again and rolls no
// encounter this frame.
bool run_story_triggers(StoryContext& context);
