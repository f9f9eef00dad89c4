/*
 * Walks the starting room's corridor for 360 frames, holding up and run on each frame, and hands
 * the single contact event to the caller's contact play. The start and corridor positions come
 * from noted slots filled earlier, and at() throws if any slot is missing. The walk fails on a
 * duplicate or missing contact or when the corridor was not crossed, then prints the entry and end
 * positions.
 */
#include "self_test/opening_corridor.hpp"

#include <cstdint>
#include <string>

#include "render/frame_renderer.hpp"
#include "self_test/opening_rows.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "settings/pad_bits.hpp"
#include "story/event_state.hpp"
#include "world/walker.hpp"

namespace {

// Step 88 takes the diamond pictures, and only when shots are on.
constexpr std::int32_t corridor_steps = 360;
constexpr std::int32_t diamond_step = 88;
constexpr std::int32_t contact_trigger = 1622;
constexpr float corridor_length = 100;
constexpr float corridor_end = -139;
constexpr double pulse_clock = 30;

// The encounter diamond as the follow camera sees it, once as it stands and
// once at the top of its pulse.
void diamond_shots(SmokeContext& c) {
    c.frame.camera_follow = 1;
    c.run.ops.frame_step("diamond.bmp", smoke_frame_dt, FrameRecord::none);
    const double clock = c.frame.animation_clock;
    // The zero-dt frame shows the pulse top, and the clock is then restored, so the walk's
    // animation timing is unchanged.
    c.frame.animation_clock = pulse_clock;
    c.run.ops.frame_step("diamond-pulse.bmp", 0, FrameRecord::none);
    c.frame.animation_clock = clock;
    c.frame.camera_follow = 0;
}

}  // namespace

void smoke_corridor(SmokeContext& c, const SmokeContactPlay& contact) {
    const auto start_x = static_cast<float>(c.run.noted.at(smoke_start_x_slot));
    const auto start_z = static_cast<float>(c.run.noted.at(smoke_start_z_slot));
    const auto corridor_z = static_cast<float>(c.run.noted.at(smoke_corridor_z_slot));
    std::int32_t contacts = 0;
    for (std::int32_t step = 1; step <= corridor_steps; ++step) {
        c.run.ops.walk_step(pad::up | pad::run, smoke_frame_dt);
        if (step == diamond_step && c.run.shots) diamond_shots(c);
        // Story triggers run only on frames over the contact trigger, and only a non-empty queue
        // counts as a contact.
        if (find_trigger(c.walker, c.room) != contact_trigger) continue;
        c.run.ops.run_story_triggers();
        if (c.events.queue.empty()) continue;
        if (contacts++ > 0) smoke_fail("Duplicate contact event");
        contact(c);
    }
    if (contacts == 0) smoke_fail("Corridor encounter was skipped");
    // The walker must end at least 100 below corridor_z and no lower than -139. For example, with
    // corridor_z at 0 it must end between -100 and -139.
    if (corridor_z - c.walker.z < corridor_length || c.walker.z < corridor_end)
        smoke_fail("The starting room corridor is not traversable");
    c.run.ops.frame_step({}, smoke_frame_dt, FrameRecord::none);
    c.run.ops.write_line("Khoros 01: " + c.session.player_name + " entered at " + smoke_float(start_x) +
                         ", " + smoke_float(start_z) + " and moved to " + smoke_float(c.walker.x) + ", " +
                         smoke_float(c.walker.z));
}
