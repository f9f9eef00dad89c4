/*
 * Checks palace and dungeon contacts by putting the walker on the room's event circle, re-arming
 * its trigger and asking the story dispatcher to run. Both checks share the circle-id test and the
 * centring step.
 */
#include "self_test/walk_mining_steps.hpp"

#include <string>

#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"
#include "story/story_dispatcher.hpp"

namespace {

// The walker on the circle's centre, its trigger re-armed.
void stand_on_centre(SmokeContext& c) {
    const field::TriggerCircle& circle = c.room.event_circle;
    c.walker.x = circle.x;
    c.walker.y = circle.y;
    c.walker.z = circle.z;
    c.current_trigger = 0;
}

bool is_circle(const SmokeContext& c, std::int32_t circle) {
    return static_cast<std::int64_t>(c.room.event_circle.id) == circle;
}

}  // namespace

void smoke_circle_scene(SmokeContext& c, std::int32_t circle) {
    if (!is_circle(c, circle)) smoke_fail("Missing palace contact " + std::to_string(circle));
    stand_on_centre(c);
    // Moving by zero offsets settles the walker on the floor before the trigger lookup, and the
    // circle's id must read 0 once the scene has run.
    const bool held = move_walker(c.walker, 0, 0) && find_trigger(c.walker, c.room) == circle &&
                      run_story_triggers(c.session.story) && c.room.event_circle.id == 0;
    if (!held) smoke_fail("Palace contact " + std::to_string(circle));
}

void smoke_circle_stage(SmokeContext& c, std::int32_t circle, std::int32_t stage) {
    if (!is_circle(c, circle)) smoke_fail("DN24 missing trigger");
    stand_on_centre(c);
    const bool held = find_trigger(c.walker, c.room) == circle && run_story_triggers(c.session.story) &&
                      c.events.progress.stage == stage && !run_story_triggers(c.session.story);
    if (!held) smoke_fail("DN24 scene return " + std::to_string(circle));
}
