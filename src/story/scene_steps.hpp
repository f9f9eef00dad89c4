#pragma once

// The steps story scenes are written in. Every blocking step tests the quit
// flag after it and answers whether the scene may go on: false once the
// window was closed, and the scene then returns its quit result at once.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/stream_numbers.hpp"
#include "story/encounters.hpp"
#include "story/event_state.hpp"
#include "story/story_context.hpp"

// Where the story stands, read the same way by every scene and row.
inline std::uint16_t stage_of(const StoryContext& context) {
    return context.scene.events.progress.stage;
}

inline std::uint32_t room_of(const StoryContext& context) {
    return context.scene.room.room_id;
}

inline EventState& events_of(StoryContext& context) {
    return context.scene.events;
}

// The field event file every scene shares (archive entry 17133).
inline const std::vector<std::uint8_t>& field_events(const StoryContext& context) {
    return context.dialogue.event_data;
}

inline bool within(std::int64_t value, std::int64_t first, std::int64_t last) {
    return value >= first && value <= last;
}

// Messages first..last of message file `file`, no battle under them.
bool story_dialogue(StoryContext& context, std::int32_t file, std::int32_t first, std::int32_t last);
bool story_message(StoryContext& context, std::int32_t file, std::int32_t message);

// Cut-scene `n`. The second form also stops when the cut-scene was skipped.
bool story_cinema(StoryContext& context, std::int32_t n);
bool story_cinema_or_stop(StoryContext& context, std::int32_t n);

bool story_captions(StoryContext& context, std::int32_t set);

// Music track `track` at full volume at once; track 0 stops it.
void story_music(std::int32_t track);
void story_music_off();
void story_loop_off();

// An actor of `slot` at the marker, and the player at a marker, as the
// staging places them ("Missing Scripttf marker " and the id when missing).
void story_actor(StoryContext& context, std::uint32_t slot, std::uint32_t marker, std::uint32_t model,
                 std::uint32_t motion);
void story_player_at(StoryContext& context, std::uint32_t marker);
void clear_actors(StoryContext& context);

// The last actor added and the walker turn to face each other.
void face_each_other(StoryContext& context);

// The bytes of an event file a step reads, read when the step runs.
std::vector<std::uint8_t> step_file(const StoryContext& context, std::int32_t entry);

// Clears the room's single trigger circle, so that its row cannot fire again
// in this room.
void clear_circle(field::Room& room);
// Makes the renderer cast the room's actors anew.
void drop_cinema(StoryContext& context);
// Makes the renderer upload the room anew.
void variant_reset(StoryContext& context);
// The region the walker stands in after a scene does not fire next frame.
void refresh_trigger(StoryContext& context);

// Room `room` at `marker` with the loader's story arguments becomes the
// current room; the walker is not touched.
void load_story_room(StoryContext& context, std::uint32_t room, std::uint32_t marker, bool story_passed,
                     std::uint32_t aux_bits, std::uint32_t switch_bits, std::uint32_t stage,
                     bool event_scene);
// A new walker at the current room's arrival point.
void rebuild_walker(StoryContext& context);

// A story battle of trigger `trigger`: a fresh encounter roll with the enemies
// that the trigger table of entry 2 names in the map file (entry room id + 1
// unless `map_entry` is given), on the floor region under the walker unless
// `arena` is given. Always true: a battle started.
struct StoryBattleOptions {
    std::optional<std::int32_t> arena;
    bool raw = false;
    std::optional<std::int32_t> map_entry;
};
bool start_story_battle(StoryContext& context, std::int32_t trigger, const StoryBattleOptions& options = {});
// A battle on `enemies` with a fresh encounter roll, in arena `arena`; which
// battle is pending after it is the caller's to record.
void start_battle_on(StoryContext& context, const EncounterIds& enemies, std::int32_t arena, bool raw);

// The last of the room's markers with the id, as scenes that walk the whole
// list find it; null when there is none.
const field::ArrivalMarker* last_marker(const field::Room& room, std::uint32_t id);
// The first of them, as the staging finds it; null when there is none.
const field::ArrivalMarker* first_marker(const field::Room& room, std::uint32_t id);

// The notice shown for 2.5 s from now, and the notice taken down.
void show_toast(StoryContext& context, std::string_view text);
void clear_toast(StoryContext& context);

// One trace line: the label (which ends in a blank), then the values one
// blank apart: integers in decimal, booleans as 1 or 0, floats as standard
// output writes them. Flushed, since another process reads the log.
template <typename... Values>
void write_story_trace(std::ostream& out, std::string_view label, const Values&... values) {
    std::string line(label);
    bool first = true;
    [[maybe_unused]] const auto add = [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if (!first) line += ' ';
        first = false;
        if constexpr (std::is_same_v<T, bool>) {
            line += value ? '1' : '0';
        } else if constexpr (std::is_floating_point_v<T>) {
            line += platform::stream_number(value);
        } else {
            line += std::to_string(value);
        }
    };
    (add(values), ...);
    line += '\n';
    out << line << std::flush;
}
