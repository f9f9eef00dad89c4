/*
 * Defines the opening table's seventeen rows and the named procedures they call; these check the
 * opening room and tutorial on the live session. Each row lists steps in order: value
 * requirements, key presses, shots, noted values and procedure calls by name. It also carries the
 * text its failure raises. A ProcedureStep names an entry of opening_procedures, which
 * run_smoke_procedure finds by comparing names. Procedures share state through the context.
 * near_camera_limits stores the baseline that camera_reset compares against. Row 17 notes the
 * start position that first_steps_taken reads, and the corridor z after the steps.
 */
#include "self_test/opening_rows.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "menus/camp_menu.hpp"
#include "menus/party.hpp"
#include "render/dialogue_shot.hpp"
#include "render/frame_renderer.hpp"
#include "render/screen_wipe.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/shared_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "settings/pad_bits.hpp"
#include "story/event_state.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

namespace opening_key {
inline constexpr std::int32_t camera_mode = 99;     // c
inline constexpr std::int32_t center_camera = 114;  // r
inline constexpr std::int32_t save = 0x4000003E;    // F5
}  // namespace opening_key

// The opening script's room (the archive entry) and the marker it sends the
// new game to; the script's own numbering of the room is 462 higher.
constexpr std::int32_t opening_room = 3;
// The marker the opening script must leave the session on; row 3 compares the live value against
// it.
constexpr std::int32_t opening_marker = 4754;
// Row 3's printed line gives the same destination in hex: 0x1D1 is room 3 plus 462, 0x1292 is 4754
// and 0x4E8 is 1256.
constexpr std::int32_t opening_trigger = 1256;
// The tutorial's first page asks for the close shot from the next marker.
constexpr std::int32_t tutorial_cue_marker = 4755;
constexpr std::int32_t close_shot = 20;
// Added to the room id to print the script's own room number, so room 3 prints as 465.
constexpr std::int32_t script_room_offset = 462;
// tutorial_pages photographs a queued page with this message id as the monitor shot.
constexpr std::int32_t monitor_message = 21;
constexpr std::int32_t bench_warm_up = 5;
constexpr std::int32_t bench_frames = 60;
constexpr std::int32_t first_steps = 60;

void line(SmokeContext& c, const std::string& text) {
    c.run.ops.write_line(text);
}

// Null when no event is queued; dialogue_camera_shot also takes null, for the plain field shot.
const EventRecord* front(const SmokeContext& c) {
    return c.events.queue.empty() ? nullptr : &c.events.queue.front();
}

// Floats of a reference line, each after a blank.
std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (const float v : values) {
        out += ' ';
        out += smoke_float(v);
    }
    return out;
}

void camp_reference(SmokeContext& c) {
    const CharacterStats& leader = c.camp.stats[0];
    // The record's twelfth and thirteenth 32-bit fields: after the six part
    // and six equipment words, base HP and the four derived stats.
    std::string text = fmt::format("REF camp 200 {} {} {}", leader.tp, leader_max_hp(c.camp), leader.en);
    const auto& counts = c.frame.inventory.counts;
    // Appends an id and count pair for each camp item, in list order. An id past the inventory's
    // count table raises the same out_of_range text as a checked std::array access.
    for (const std::uint32_t id : c.camp.items) {
        if (id >= counts.size()) throw std::out_of_range("invalid array<T, N> subscript");
        text += fmt::format(" {} {}", id, static_cast<std::int32_t>(counts[id]));
    }
    line(c, text);
}

void tutorial_speakers(SmokeContext& c) {
    const auto& queue = c.events.queue;
    // The first queued page must be spoken by Drusk and the last by the player. The player's name
    // must already stand in that page's speaker text.
    smoke_check(
        !queue.empty() && queue.front().text == "Drusk:" && queue.back().text == c.session.player_name + ":",
        "Tutorial message order or name substitution failed");
}

void swef_layouts(SmokeContext& c) {
    ScreenWipe wipe;
    // For each of the four switches, all 64 seeds are loaded into a fresh wipe, so every layout
    // must load without raising. Only the seed 63 layout is drawn and reported in the SWEF line.
    for (const std::uint32_t swef_switch : {0u, 3u, 4u, 5u}) {
        for (std::uint32_t seed = 0; seed < 64; ++seed) {
            wipe = ScreenWipe{};
            load_swef_layout(wipe, c.session.archive, swef_switch, seed);
        }
        draw_screen_wipe(wipe, c.session.renderer, c.frame.field_texture.get(), 1, c.session.services);
        line(c, fmt::format("SWEF {} cells {} frames {}", swef_switch, wipe.cell_count, wipe.total_frames));
    }
}

void tutorial_camera(SmokeContext& c) {
    const EventRecord* record = front(c);
    const FieldCamera camera = dialogue_camera_shot(c.frame, c.room, c.walker, record, smoke_frame_dt);
    smoke_long_precision();
    const platform::Vector3& e = camera.eye;
    const float cos_pitch = std::cos(camera.pitch);
    // The line is written before the checks below, so it appears even when the cue is missing. It
    // gives the eye and a point one unit along the view direction; cos(pitch) shortens the
    // horizontal part. Yaw 0 and pitch 0 put that point at eye + (0, 0, -1).
    line(c,
         fmt::format("REF tutorial {} {}{}{}", static_cast<std::int64_t>(c.room.room_id) + script_room_offset,
                     opening_marker, floats({e.x, e.y, e.z}),
                     floats({e.x + std::sin(camera.yaw) * cos_pitch, e.y + std::sin(camera.pitch),
                             e.z - std::cos(camera.yaw) * cos_pitch})));
    constexpr std::string_view failure = "Missing tutorial camera cue";
    smoke_check(record != nullptr, failure);
    const auto& words = record->presentation;
    // Presentation words 9 to 11 hold the cue: 1, the next marker and the close shot.
    smoke_check(words[9] == 1 && words[10] == tutorial_cue_marker && words[11] == close_shot, failure);
    // A second shot from the same record must come out zoomed in, with focal length at least 600.
    smoke_check(dialogue_camera_shot(c.frame, c.room, c.walker, record, smoke_frame_dt).focal >= 600.0f,
                failure);
}

void tutorial_pages(SmokeContext& c) {
    bool first = true;
    // Plays pages until the queue drains. Each pass renders one frame and then presses Enter on
    // the front page.
    smoke_open_loop([&] { return !c.events.queue.empty(); },
                    [&] {
                        const bool monitor = c.events.queue.front().message_id == monitor_message;
                        // The monitor message wins over the first-page name; later pages pass an
                        // empty name.
                        c.run.ops.frame_step(smoke_shot_name(c.run.shots, monitor ? "monitor.bmp"
                                                                          : first ? "tutorial.bmp"
                                                                                  : ""),
                                             smoke_frame_dt, FrameRecord::front);
                        first = false;
                        c.run.ops.press_key(smoke_key::enter);
                    },
                    {});
    line(c, "scriptdr: three tutorial pages, Drusk and " + c.session.player_name);
}

void field_camera(SmokeContext& c) {
    // With no record this is the ordinary field camera; only its eye is printed.
    const FieldCamera camera = dialogue_camera_shot(c.frame, c.room, c.walker, nullptr, smoke_frame_dt);
    line(c, "REF field" + floats({camera.eye.x, camera.eye.y, camera.eye.z}));
}

void wait_for_frames(SmokeContext& c) {
    FrameRenderer& r = c.frame;
    // Skipped when there is no GPU or no wait hook. Otherwise it lets queued frames finish at the
    // edges of the timed span.
    if (r.gpu && r.gpu_backend.wait) r.gpu_backend.wait(*r.gpu);
}

void frame_benchmark(SmokeContext& c) {
    // Runs only with OSTRANE_BENCH set: five untimed warm-up frames, then sixty timed ones, with a
    // GPU wait on both sides of the timed span.
    if (std::getenv("OSTRANE_BENCH") == nullptr) return;
    for (std::int32_t i = 0; i < bench_warm_up; ++i)
        c.run.ops.frame_step({}, smoke_frame_dt, FrameRecord::none);
    wait_for_frames(c);
    const std::uint64_t start = c.session.services.now();
    for (std::int32_t i = 0; i < bench_frames; ++i)
        c.run.ops.frame_step({}, smoke_frame_dt, FrameRecord::none);
    wait_for_frames(c);
    const double elapsed = static_cast<double>(c.session.services.now() - start);
    // 6e7 is 60 frames times 1e6, which gives milliseconds per frame when now() counts
    // nanoseconds.
    line(c, "60 field frames including present: " + smoke_float(elapsed / 6e7) + " ms/frame");
}

void near_camera_limits(SmokeContext& c) {
    // Stores the resume record before any orbit, so camera_reset can compare against it after row
    // 14 presses the centre key.
    c.camera_baseline = init_resume_record(c.walker, c.session.player_name);
    // Orbit amounts far past the limits must clamp to distance 15 and pitch 0.08; the far call
    // must clamp to 44 and -1.15. The equality tests are exact, so the clamps must land on these
    // values.
    orbit_camera(c.walker, 12, 3, -100);
    smoke_check(c.walker.camera_distance == 15.0f && c.walker.camera_pitch == 0.08f, "Near camera limits");
}

void far_camera_limits(SmokeContext& c) {
    orbit_camera(c.walker, -24, -3, 100);
    smoke_check(c.walker.camera_distance == 44.0f && c.walker.camera_pitch == -1.15f, "Far camera limits");
}

void camera_reset(SmokeContext& c) {
    smoke_check(c.camera_baseline &&
                    resume_equal(init_resume_record(c.walker, c.session.player_name), *c.camera_baseline),
                "Camera reset failed");
}

// A wall put up just behind the walker must pull the orbit camera in, and
// taking it down must let the camera drift back out.
void wall_avoidance(SmokeContext& c) {
    // A single triangle around the walker's position, in an otherwise empty scratch room, stands
    // as the wall; the session's room is not touched.
    const field::Point at{c.walker.x, c.walker.y, c.walker.z};
    field::Room scratch;
    scratch.world.push_back(field::Triangle{
        {smoke_wall_vertex(at, -30, -10), smoke_wall_vertex(at, 30, -10), smoke_wall_vertex(at, 0, 40)}, 0});
    // Starting at 44, the far limit, shows the pull-in: with the wall the first shot must land
    // between 15 and 17. With the wall gone the second must grow but stay under the walker's own
    // distance, so recovery takes more than one frame.
    float smoothed = 44.0f;
    dialogue_camera_shot(smoothed, false, scratch, c.walker, nullptr, smoke_frame_dt);
    const float d1 = smoothed;
    scratch.world.clear();
    dialogue_camera_shot(smoothed, false, scratch, c.walker, nullptr, smoke_frame_dt);
    const float d2 = smoothed;
    smoke_check(15.0f < d1 && d1 < 17.0f && d1 < d2 && d2 < c.walker.camera_distance,
                "Camera obstruction or recovery failed");
    line(c, "Camera: tutorial marker, orbit limits, reset, wall avoidance and recovery passed");
}

void footfall_timing(SmokeContext&) {
    for (const FootfallCase& f : smoke_footfall_cases()) {
        smoke_check(footstep_sound(f.town, f.gait, f.leader_part, f.previous, f.cycle, f.duration) == f.sound,
                    "BMAP footfall timing");
    }
}

void first_steps_taken(SmokeContext& c) {
    // Sixty frames with the up pad held. Row 17 noted the start position before this procedure
    // runs.
    for (std::int32_t i = 0; i < first_steps; ++i) c.run.ops.walk_step(pad::up, smoke_frame_dt);
    const float dx = c.walker.x - static_cast<float>(c.run.noted.at(smoke_start_x_slot));
    const float dz = c.walker.z - static_cast<float>(c.run.noted.at(smoke_start_z_slot));
    // The walker must have moved at least one unit. A 1000-unit move must also be refused, which
    // is the row's floor test.
    smoke_check(std::hypot(dx, dz) >= 1.0f && !move_walker(c.walker, 1000, 1000),
                "Starting room movement or floor test failed");
}

constexpr std::string_view camp_reference_step = "opening: REF camp";
constexpr std::string_view speakers_step = "opening: tutorial speakers";
constexpr std::string_view swef_step = "opening: SWEF layouts";
constexpr std::string_view tutorial_camera_step = "opening: tutorial camera";
constexpr std::string_view tutorial_pages_step = "opening: tutorial pages";
constexpr std::string_view field_camera_step = "opening: field camera";
constexpr std::string_view benchmark_step = "opening: frame benchmark";
constexpr std::string_view near_limits_step = "opening: near camera limits";
constexpr std::string_view far_limits_step = "opening: far camera limits";
constexpr std::string_view camera_reset_step = "opening: camera reset";
constexpr std::string_view wall_step = "opening: wall avoidance";
constexpr std::string_view footfall_step = "opening: footfall timing";
constexpr std::string_view first_steps_step = "opening: first steps";

// Names here must match the ProcedureStep names in the rows. The lookup plays the first match over
// every phase's list, so a name repeated in another list reaches only one of them.
constexpr SmokeProcedure opening_procedures[] = {
    {camp_reference_step, camp_reference},
    {speakers_step, tutorial_speakers},
    {swef_step, swef_layouts},
    {tutorial_camera_step, tutorial_camera},
    {tutorial_pages_step, tutorial_pages},
    {field_camera_step, field_camera},
    {benchmark_step, frame_benchmark},
    {near_limits_step, near_camera_limits},
    {far_limits_step, far_camera_limits},
    {camera_reset_step, camera_reset},
    {wall_step, wall_avoidance},
    {footfall_step, footfall_timing},
    {first_steps_step, first_steps_taken},
};

using V = SmokeValue;

// Steps within a row run in order. Row 6 presses save before reading the notice and queue. Row 17
// notes the start position before the first steps and the corridor z after them.
const StepRow opening_rows[] = {
    {1, {ProcedureStep{camp_reference_step}}, {}},
    {2, {require(V::subtitle_count, 20)}, "Missing intro dialogue"},
    {3,
     {require(V::room_id, opening_room), require(V::start_marker, opening_marker),
      require(V::current_trigger, opening_trigger),
      print("e000101scr: map 0x1D1, marker 0x1292, event 0x4E8", {})},
     "Incorrect opening event destination"},
    {4,
     {require(V::queue_size, 3), ProcedureStep{speakers_step}},
     "Tutorial message order or name substitution failed"},
    {5, {ProcedureStep{swef_step}}, {}},
    {6,
     {key(opening_key::save), require(V::notice_shown, 0), require(V::queue_size, 3)},
     "Dialogue did not block saving"},
    {7, {ProcedureStep{tutorial_camera_step}}, "Missing tutorial camera cue"},
    {8, {ProcedureStep{tutorial_pages_step}}, {}},
    {9, {ProcedureStep{field_camera_step}}, {}},
    {10, {ProcedureStep{benchmark_step}}, {}},
    {11, {require(V::animated_objects, 6)}, "Missing encounter diamond"},
    {12,
     {ShotStep{"map-camera.bmp", smoke_frame_dt, FrameRecord::none}, key(opening_key::camera_mode),
      ProcedureStep{near_limits_step}},
     "Near camera limits"},
    {13, {ProcedureStep{far_limits_step}}, "Far camera limits"},
    {14,
     {ShotStep{"overhead.bmp", smoke_frame_dt, FrameRecord::none}, key(opening_key::center_camera),
      ProcedureStep{camera_reset_step}},
     "Camera reset failed"},
    {15, {ProcedureStep{wall_step}}, "Camera obstruction or recovery failed"},
    {16, {ProcedureStep{footfall_step}}, "BMAP footfall timing"},
    {17,
     {NoteValueStep{V::walker_x, 0, smoke_start_x_slot}, NoteValueStep{V::walker_z, 0, smoke_start_z_slot},
      ProcedureStep{first_steps_step}, NoteValueStep{V::walker_z, 0, smoke_corridor_z_slot}},
     "Starting room movement or floor test failed"},
};

// Walking and running clips in the field and in town, across the clip's
// footfall points, and a leader whose legs loop their own sound.
constexpr FootfallCase footfall_cases[] = {
    {false, 2, 0, 0.34f, 0.4f, 0.9f, 268},
    {false, 2, 0, 0.5f, 0.6f, 0.9f, 0},
    {true, 2, 0, 0.99f, 1.2f, 0.6f, 262},
    {true, 1, 0, 0.36f, 0.39f, 1.0666667f, 262},
    {false, 1, 0, 0.95f, 0.99f, 1.9666667f, 268},
    {false, 2, 49, 0, 0.01f, 0.9f, 269},
    {true, 2, 49, 0, 0.01f, 0.6f, 0},
};

}  // namespace

SmokeTable smoke_opening_table() {
    return {"opening", opening_rows};
}

// Both spans view static arrays and stay valid for the whole run.
std::span<const SmokeProcedure> smoke_opening_procedures() {
    return opening_procedures;
}

std::span<const FootfallCase> smoke_footfall_cases() {
    return footfall_cases;
}
