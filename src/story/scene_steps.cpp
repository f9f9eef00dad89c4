/*
 * Carries out the story steps by calling the StoryContext's callbacks (dialogue, cinema, captions,
 * battle) and the staging, archive, audio and encounter helpers, so each scene is a short list of
 * calls. A blocking step runs its callback first and only then reads the quit flag in
 * context.scene, which the callback may have set while it ran. All room, walker and renderer state
 * is reached through context.scene. load_story_room replaces the room but leaves the walker alone,
 * so a scene that loads a room calls rebuild_walker afterwards.
 */
#include "story/scene_steps.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "data/archive.hpp"
#include "media/game_audio.hpp"
#include "render/frame_renderer.hpp"
#include "story/encounters.hpp"
#include "story/event_state.hpp"
#include "story/staging.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::int32_t trigger_table_entry = 2;
// Added to SDL_GetTicks64 in show_toast, so a toast's end is an absolute tick in milliseconds.
constexpr std::uint64_t toast_milliseconds = 2500;

// The flag is read after the step has run, so a step during which the window was closed still
// reports false.
bool going_on(const StoryContext& context) {
    return !context.scene.quit;
}

}  // namespace

bool story_dialogue(StoryContext& context, std::int32_t file, std::int32_t first, std::int32_t last) {
    context.play_dialogue(context, file, first, last, nullptr);
    return going_on(context);
}

bool story_message(StoryContext& context, std::int32_t file, std::int32_t message) {
    return story_dialogue(context, file, message, message);
}

bool story_cinema(StoryContext& context, std::int32_t n) {
    context.play_cinema(context, n);
    return going_on(context);
}

bool story_cinema_or_stop(StoryContext& context, std::int32_t n) {
    // Unlike story_cinema, this uses the callback's own result: a cinema that did not play stops
    // the scene even while the window stays open.
    const bool played = context.play_cinema(context, n);
    return played && going_on(context);
}

bool story_captions(StoryContext& context, std::int32_t set) {
    context.play_captions(context, set);
    return going_on(context);
}

void story_music(std::int32_t track) {
    play_music(track, 127, 127, 0);
}

void story_music_off() {
    story_music(0);
}

void story_loop_off() {
    set_loop_sound(false);
}

void story_actor(StoryContext& context, std::uint32_t slot, std::uint32_t marker, std::uint32_t model,
                 std::uint32_t motion) {
    add_actor_at_marker(context.scene, slot, marker, model, motion);
}

void story_player_at(StoryContext& context, std::uint32_t marker) {
    place_player_at_marker(context.scene, marker);
}

void clear_actors(StoryContext& context) {
    // Removes every placed actor in the room, including those the room itself placed, not only the
    // ones a scene added.
    context.scene.room.placements.clear();
}

void face_each_other(StoryContext& context) {
    auto& placements = context.scene.room.placements;
    // With no actor placed, the walker's heading is left unchanged.
    if (placements.empty()) return;
    field::InteractionPoint& actor = placements.back();
    Walker& walker = context.scene.walker;
    const float dx = actor.position.x - walker.x;
    const float dz = actor.position.z - walker.z;
    // Headings are measured from the +z axis toward +x, and the actor gets the reversed vector, so
    // the two headings differ by pi. For an actor at dx 1, dz 0 the walker's heading is pi/2 and
    // the actor's yaw is -pi/2.
    walker.heading = std::atan2(dx, dz);
    actor.yaw = std::atan2(-dx, -dz);
}

std::vector<std::uint8_t> step_file(const StoryContext& context, std::int32_t entry) {
    return read_asset(context.scene.archive, context.scene.mods, entry).bytes;
}

void clear_circle(field::Room& room) {
    room.event_circle = field::TriggerCircle{};
}

void drop_cinema(StoryContext& context) {
    replace_cinema(context.scene.frame.town_scene, nullptr);
}

void variant_reset(StoryContext& context) {
    context.scene.room.variant = -1;
}

void refresh_trigger(StoryContext& context) {
    context.trigger = find_trigger(context.scene.walker, context.scene.room);
}

void load_story_room(StoryContext& context, std::uint32_t room, std::uint32_t marker, bool story_passed,
                     std::uint32_t aux_bits, std::uint32_t switch_bits, std::uint32_t stage,
                     bool event_scene) {
    SceneContext& scene = context.scene;
    scene.room = scene.load_room(scene.archive, scene.mods, field::Arrival{room, marker}, story_passed,
                                 aux_bits, switch_bits, stage, event_scene);
}

void rebuild_walker(StoryContext& context) {
    // Built from the room as it is now, so this must run after load_story_room and not before it.
    context.scene.walker = Walker(context.scene.room);
}

bool start_story_battle(StoryContext& context, std::int32_t trigger, const StoryBattleOptions& options) {
    SceneContext& scene = context.scene;
    const std::int32_t map_entry =
        options.map_entry.value_or(static_cast<std::int32_t>(scene.room.room_id) + 1);
    const std::vector<std::uint8_t> table = step_file(context, trigger_table_entry);
    const std::vector<std::uint8_t> map_file = step_file(context, map_entry);
    const EncounterIds enemies = trigger_encounter(table, map_file, trigger);
    // Recorded before the battle starts; start_battle_on leaves this for its caller to set.
    context.story_battle = trigger;
    // value_or evaluates its argument eagerly, so floor_region_at runs even when an arena is
    // given.
    start_battle_on(context, enemies, options.arena.value_or(floor_region_at(scene.walker)), options.raw);
    return true;
}

void start_battle_on(StoryContext& context, const EncounterIds& enemies, std::int32_t arena, bool raw) {
    EncounterRoll roll;
    roll.enemies = enemies;
    context.start_battle(roll, arena, raw);
}

const field::ArrivalMarker* last_marker(const field::Room& room, std::uint32_t id) {
    const auto& markers = room.arrival_markers;
    // Searches from the back, so when several markers share an id the later one wins.
    const auto found = std::find_if(markers.rbegin(), markers.rend(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    return found == markers.rend() ? nullptr : &*found;
}

const field::ArrivalMarker* first_marker(const field::Room& room, std::uint32_t id) {
    const auto& markers = room.arrival_markers;
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    return found == markers.end() ? nullptr : &*found;
}

void show_toast(StoryContext& context, std::string_view text) {
    // The end time is absolute, so the notice lasts 2500 ms whatever the frame rate.
    context.toast = Toast{std::string(text), SDL_GetTicks64() + toast_milliseconds};
}

void clear_toast(StoryContext& context) {
    context.toast = Toast{};
}
