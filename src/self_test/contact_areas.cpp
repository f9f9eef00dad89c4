/*
 * Plays the first areas and the departure to the world map as a table of seven step rows, each
 * naming one procedure that works on the shared SmokeContext. Procedures walk the walker through
 * points, open field objects, or drive the story queue, and the later checks read the room,
 * progress and queue state these steps leave behind. The file also loads a sample of world-map
 * sections and records the world arrival with a picture, the walker's position and a
 * save-and-compare check.
 */
#include <fmt/format.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "field/field_scene.hpp"
#include "field/room.hpp"
#include "self_test/contact_sequence.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/shared_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "story/event_state.hpp"

namespace {

// Passed with every overworld section load; the same value is the trigger given with A5's last
// walk point.
constexpr std::uint32_t world_marker = 3523;
// Sections per grid row: a section's index is row * 14 + column, so row 4, column 10 loads section
// 66.
constexpr std::int32_t world_columns = 14;

// A target on the x/z plane; points written as {x, z} keep trigger 0.
struct WalkPoint {
    float x = 0;
    float z = 0;
    std::int32_t trigger = 0;
};

// One field view over the context's room, walker and current trigger is built once and reused for
// every point, in the listed order.
void walk(SmokeContext& c, std::initializer_list<WalkPoint> points) {
    const SmokeField field{c.room, c.walker, c.current_trigger};
    for (const WalkPoint& p : points) smoke_walk_to(field, c.run.ops, p.x, p.z, p.trigger);
}

void area_a1(SmokeContext& c) {
    smoke_enter_area(c.session, 2);
}

void area_a2(SmokeContext& c) {
    walk(c, {{610, -88}});
    smoke_field_object(c.session, 2745, 0, 0, "savepoint.bmp");
}

void area_a3(SmokeContext& c) {
    walk(c, {{581, -61}});
    smoke_field_object(c.session, 2415, 858, 1, "regen.bmp");
    smoke_field_object(c.session, 2416, 852, 3, "repair.bmp");
}

void area_a4(SmokeContext& c) {
    // Only the last of the five points carries a trigger (3735); the rest are plain waypoints.
    walk(c, {{538, -37}, {466, -52}, {449, -67}, {363, -106}, {201, -175, 3735}});
    smoke_enter_area(c.session, 1);
}

void area_a5(SmokeContext& c) {
    walk(c, {{80, -120}, {62, -96}});
    smoke_field_object(c.session, 2417, 888, 1, "armor.bmp");
    walk(c, {{-36, 62}, {-188, 200, 3523}});
}

void area_a6(SmokeContext& c) {
    // A6 passes only if the story triggers ran, an overworld return is pending, and the queue runs
    // from message 47 at the front to 54 at the back.
    const bool ran = c.run.ops.run_story_triggers();
    const auto& queue = c.events.queue;
    smoke_check(ran && c.overworld_return_pending && !queue.empty() && queue.front().message_id == 47 &&
                    queue.back().message_id == 54,
                "Departure event failed");
}

void area_a7(SmokeContext& c) {
    // A capture-free lambda, as the function-pointer parameter needs; only message 50 gets a
    // picture name, every other page gets an empty one.
    smoke_dialogue_loop(c,
                        [](std::int32_t id) -> std::string_view { return id == 50 ? "departure.bmp" : ""; });
    // After the dialogue, exactly 22 subtitles must have been counted, with room 4 loaded and
    // story stage 6 reached.
    smoke_check(c.subtitle_count == 22 && c.room.room_id == 4 && c.events.progress.stage == 6,
                "Unexpected external transfer");
}

constexpr SmokeProcedure area_procedures[] = {
    {"first areas A1", area_a1}, {"first areas A2", area_a2}, {"first areas A3", area_a3},
    {"first areas A4", area_a4}, {"first areas A5", area_a5}, {"first areas A6", area_a6},
    {"first areas A7", area_a7},
};

// Each row holds its number, the one procedure it plays and the failure text matching that
// procedure's check; A1 to A5 raise none of their own, so their text is empty.
constexpr StepRow area_rows[] = {
    {1, {ProcedureStep{"first areas A1"}}, {}},
    {2, {ProcedureStep{"first areas A2"}}, {}},
    {3, {ProcedureStep{"first areas A3"}}, {}},
    {4, {ProcedureStep{"first areas A4"}}, {}},
    {5, {ProcedureStep{"first areas A5"}}, {}},
    {6, {ProcedureStep{"first areas A6"}}, "Departure event failed"},
    {7, {ProcedureStep{"first areas A7"}}, "Unexpected external transfer"},
};

}  // namespace

SmokeTable smoke_first_areas_table() {
    return {"first areas", area_rows};
}

std::span<const SmokeProcedure> smoke_first_areas_procedures() {
    return area_procedures;
}

void smoke_first_areas(SmokeContext& context) {
    run_step_rows(context.run, smoke_first_areas_table().rows);
}

// Loads 15 sections, rows 1, 4 and 7 by columns 1, 4, 7, 10 and 13, and prints a weighted cell
// count instead of anything read from them.
void smoke_world_grid_audit(SmokeContext& context) {
    const Session& s = context.session;
    std::int32_t cells = 0;
    for (const std::int32_t row : {1, 4, 7}) {
        for (const std::int32_t column : {1, 4, 7, 10, 13}) {
            // Loaded for the check only, and dropped at once.
            field::load_overworld(s.archive, s.mods, row * world_columns + column, world_marker);
            // A cell counts 3 by 3, but column 13 is 2 wide and row 7 is 2 high: rows 1 and 4 give
            // 4*9+6 = 42 each and row 7 gives 4*6+4 = 28, so the line reads "World grid 112".
            cells += (column == 13 ? 2 : 3) * (row == 7 ? 2 : 3);
        }
    }
    context.run.ops.write_line(fmt::format("World grid {}", cells));
}

void smoke_world_checkpoint(SmokeContext& context) {
    // Unlike the battle shots, this frame carries no queue record.
    context.run.ops.frame_step(smoke_shot_name(context.run.shots, "world.bmp"), smoke_frame_dt,
                               FrameRecord::none);
    const Walker& w = context.walker;
    context.run.ops.write_line(
        fmt::format("World arrival {} {} {}", smoke_float(w.x), smoke_float(w.y), smoke_float(w.z)));
    // A failed save-and-compare ends the run with its own message.
    if (!context.run.ops.save_and_compare()) smoke_fail("World checkpoint failed");
}
