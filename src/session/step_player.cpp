/*
 * Moves the player one frame and, on the world map at stage 29, holds them within leash_radius of
 * the room's landmark, undoing any step that leaves it and playing the call-back dialogue and
 * story step.
 */
#include "session/step_player.hpp"

#include <cmath>

#include "media/game_audio.hpp"
#include "menus/item_list.hpp"
#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::int32_t world_map = 4;
constexpr std::uint16_t leash_stage = 29;
constexpr std::int32_t callback_script = 25639;

}  // namespace

bool step_player(Session& session, std::uint16_t pad, float dt) {
    Walker& walker = session.walker;
    // Position and floor are kept before the walk so an outside step can be undone exactly.
    const float x = walker.x;
    const float y = walker.y;
    const float z = walker.z;
    const std::int32_t floor = walker.floor_id;
    walk_step(walker, pad, dt);
    if (walker.room_id != world_map || session.events.progress.stage != leash_stage) return false;

    const field::Point& centre = session.room.landmark;
    // Distance on the ground plane only; height is ignored. Example: radius 10 and distance 10.5
    // give 100 < 110.25, so the step is undone.
    const float distance = std::hypot(walker.x - centre.x, walker.z - centre.z);
    // NaN on either side counts as outside, so a broken position is pulled back.
    if (session.leash_radius * session.leash_radius >= distance * distance) return false;

    walker.x = x;
    walker.y = y;
    walker.z = z;
    walker.floor_id = floor;
    walker.moved = 0;
    walker.gait = 0;
    set_loop_sound(false);

    StoryContext& story = session.story;
    story.play_dialogue(story, callback_script, 295, 303, nullptr);
    if (!session.quit) story.play_dialogue(story, callback_script, 305, 320, nullptr);
    // Quitting during either part skips the story step.
    if (session.quit) return true;

    story_step_29(session.events, session.dialogue.event_data);
    // The story step changes items, so the camp menu's list is synced afterwards.
    sync_inventory_list(camp_menu(session));
    story.play_dialogue(story, callback_script, 321, 322, nullptr);
    play_music(1, 127, 127, 0);
    return true;
}
