/*
 * Drives a live Session through the smoke test's checks: it draws frames with an optional
 * screenshot and notice, presses keys through the session key handler, follows story triggers into
 * areas, and exercises field objects, town residents, dungeon objects and chests. Each interaction
 * first walks or places the walker so that one placement is the one in front, then presses confirm
 * and reads the resulting page, inventory counts, flags or checkpoint. The key sequences depend on
 * the page flow: receipt, reopen and close for chests, and cancel, ask again and save for save
 * points. Failures are reported through smoke_fail and smoke_check.
 */
#include "self_test/session_steps.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>

#include "menus/save_files.hpp"
#include "menus/shops.hpp"
#include "platform/errors.hpp"
#include "render/dialogue_shot.hpp"
#include "render/draw_frame.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "settings/pad_bits.hpp"
#include "story/story_dispatcher.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

// The trigger id whose entry must also raise the events' flash request; any other trigger must
// leave it unset.
constexpr std::int32_t fade_trigger = 3735;
// Upper bound on running steps in reach_object before the object counts as unreachable.
constexpr std::int32_t object_reach_passes = 360;
// Thirty-two headings of pi/16 each cover a full turn: k = 16 faces pi, and k = 31 stops one step
// short of 2pi.
constexpr std::int32_t face_headings = 32;
constexpr float heading_step = 0.19634955f;  // pi / 16
constexpr std::int32_t repair_kit = 852;
constexpr std::int32_t repair_kits_held = 5;  // what the player carries before the first chest of kits
// Resident id of the inn keeper; option index 2 is the third entry in the inn's list.
constexpr std::int32_t maevin = 12;
constexpr std::uint64_t maevin_save_option = 2;

// The index of the room's first placed object with `id`, if any.
std::optional<std::size_t> placed_object(const Session& s, std::int32_t id) {
    const auto& placements = s.room.placements;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        if (static_cast<std::int64_t>(placements[i].id) == id) return i;
    }
    return std::nullopt;
}

// The object at `index` is the one a confirm would reach.
bool in_front(const Session& s, std::size_t index) {
    // Pointer identity: true only when the nearest interaction is this exact placement, so a null
    // result or a different placement with the same id both fail.
    return nearest_interaction(s.walker, s.room) == &s.room.placements[index];
}

bool standing_on_floor(Walker& walker) {
    // A zero-length move, used only for its result as a test of whether the walker's spot is on
    // the floor.
    return move_walker(walker, 0, 0);
}

std::int32_t held(const Session& s, std::int32_t item) {
    const auto& counts = s.frame.inventory.counts;
    // An out-of-range item id raises the platform subscript error instead of reading past the
    // counts.
    if (item < 0 || static_cast<std::size_t>(item) >= counts.size()) platform::throw_array_subscript();
    return counts[static_cast<std::size_t>(item)];
}

std::optional<ResumeRecord> checkpoint(const Session& s) {
    // The reason text is discarded; callers only compare the optional record.
    std::string why;
    return read_checkpoint(s.storage, why);
}

ResumeRecord live_record(const Session& s) {
    return build_resume_record(s.walker, s.player_name, s.frame.camera_follow, s.frame.inventory, s.events);
}

bool same_checkpoint(const std::optional<ResumeRecord>& a, const std::optional<ResumeRecord>& b) {
    // Two absent checkpoints count as the same; one absent and one present count as different.
    if (!a || !b) return !a && !b;
    return resume_equal(*a, *b);
}

bool first_page_holds(const Session& s, std::string_view text) {
    // Only the first page is searched, as a substring, so a receipt whose name spills onto a later
    // page would not match.
    return s.message && !s.message->pages.empty() && s.message->pages.front().find(text) != std::string::npos;
}

// Runs toward the object until it is the one in front, one running step a
// pass; "Unreachable" when it never gets there.
void reach_object(Session& s, std::size_t index, std::int32_t object) {
    Walker& walker = s.walker;
    const field::Point target = s.room.placements[index].interaction_point;
    // The yaw is aimed again on every pass so that pushing up runs toward the point, and the check
    // comes before the step so an object already in front costs no movement.
    for (std::int32_t pass = 0; pass < object_reach_passes; ++pass) {
        walker.camera_yaw = smoke_aim_yaw(target.x - walker.x, target.z - walker.z);
        if (in_front(s, index)) return;
        walk_step(walker, static_cast<std::uint16_t>(pad::up | pad::run), smoke_frame_dt);
    }
    // Checked once more because the final pass steps without testing afterwards.
    if (!in_front(s, index)) {
        smoke_fail(fmt::format("Unreachable {} at {},{}", object, smoke_position(walker.x),
                               smoke_position(walker.z)));
    }
}

void check_chest(Session& s, std::int32_t object, std::int32_t item, std::int32_t count) {
    smoke_press_key(s, smoke_key::enter);  // closes the receipt
    smoke_press_key(s, smoke_key::enter);  // and opens the chest again
    // Repair kits add to the five already carried: a chest of 3 kits must leave 8 held.
    const std::int32_t expected = item == repair_kit ? count + repair_kits_held : count;
    // Reopening must show exactly this text, with the object's flag set and the count unchanged
    // from the first opening.
    const bool empty =
        s.message && !s.message->pages.empty() && s.message->pages.front() == "The chest is empty.";
    smoke_check(
        empty && has_flag(s.frame.inventory, static_cast<std::uint32_t>(object)) && held(s, item) == expected,
        "Chest duplicated or lost");
}

void check_save_point(Session& s) {
    const std::optional<ResumeRecord> before = checkpoint(s);
    smoke_press_key(s, smoke_key::z);
    // Z cancels: no page may remain and the checkpoint must match the one read before, including
    // both being absent.
    smoke_check(!s.message && same_checkpoint(before, checkpoint(s)), "Save cancellation");
    smoke_press_key(s, smoke_key::enter);  // asks again
    smoke_press_key(s, smoke_key::enter);  // and saves
    // After saving, a page must still be open and the stored checkpoint must not differ from a
    // record built from the live session.
    smoke_check(s.message && !resume_differs(checkpoint(s), live_record(s)), "Save point failed");
}

// The talk has come to Maevin's inn: its Save option must be the third, and
// choosing it must leave a checkpoint of the live session that the room takes
// back.
void save_at_maevins(Session& s, std::int32_t resident) {
    smoke_check(resident == maevin && s.message && inn_option_code(s.shop, maevin_save_option) == inn_save,
                "Maevin save service");
    s.message->selected = maevin_save_option;
    smoke_press_key(s, smoke_key::enter);
    const std::optional<ResumeRecord> saved = checkpoint(s);
    bool ok = saved && resume_equal(*saved, live_record(s));
    if (ok) {
        // A walker built fresh from the room must accept the saved record, showing the room can
        // take it back.
        Walker fresh(s.room);
        ok = restore_walker(fresh, *saved);
    }
    smoke_check(ok, "Maevin save round trip");
}

}  // namespace

const EventRecord* smoke_frame_record(const Session& s, FrameRecord which) {
    switch (which) {
        case FrameRecord::message:
            return s.message ? &*s.message : nullptr;
        case FrameRecord::front:
            return s.events.queue.empty() ? nullptr : &s.events.queue.front();
        case FrameRecord::none:
            break;
    }
    return nullptr;
}

// A screenshot is queued only when the scene's list yields a non-empty name; the notice is passed
// only when requested and while the toast has not expired.
void smoke_frame_step(Session& s, std::string_view shot, float dt, FrameRecord record, bool with_notice) {
    const std::string name = smoke_shot_name(s.scene.screenshots, shot);
    if (!name.empty()) s.frame.pending_screenshot = name;
    const Toast& toast = s.values.toast;
    const char* notice = with_notice && SDL_GetTicks64() < toast.expiry ? toast.text.c_str() : nullptr;
    draw_frame(s.frame, s.renderer, s.room, s.walker, s.player_name, dt, notice,
               smoke_frame_record(s, record), 0, nullptr, 0);
}

bool smoke_notice_shown(const Toast& notice) {
    return !notice.text.empty() && SDL_GetTicks64() < notice.expiry;
}

void smoke_press_key(Session& s, std::int32_t keycode) {
    handle_session_key(s, keycode);
}

void smoke_press_keys(Session& s, std::span<const std::int32_t> keycodes) {
    for (const std::int32_t k : keycodes) smoke_press_key(s, k);
}

void smoke_enter_area(Session& s, std::int32_t area) {
    const std::int32_t trigger = find_trigger(s.walker, s.room);
    // The first trigger run must report a transition into `area`, with the flash requested exactly
    // when the trigger found before the run is the fade trigger; a second run must report nothing
    // more. The && chain stops at the first failing test.
    const bool entered = run_story_triggers(s.story) && static_cast<std::int64_t>(s.room.room_id) == area &&
                         s.events.flash_requested == (trigger == fade_trigger) &&
                         !run_story_triggers(s.story);
    if (!entered) smoke_fail(fmt::format("Transition failed to area {}", area));

    // Camera follow is switched on only for the arrival camera shot and frame, then switched off
    // again.
    s.frame.camera_follow = 1;
    const FieldCamera camera = dialogue_camera_shot(s.frame, s.room, s.walker, nullptr, smoke_frame_dt);
    smoke_line(std::cout, fmt::format("Dungeon arrival {} camera {} {} {}", area, smoke_float(camera.yaw),
                                      smoke_float(camera.pitch), smoke_float(camera.focal)));
    smoke_frame_step(s,
                     area == 1   ? "area1.bmp"
                     : area == 2 ? "area2.bmp"
                                 : "area3.bmp",
                     smoke_frame_dt, FrameRecord::none, true);
    s.frame.camera_follow = 0;
    smoke_line(std::cout, fmt::format("Entered area {} at {}, {}", area, smoke_float(s.walker.x),
                                      smoke_float(s.walker.z)));
}

void smoke_field_object(Session& s, std::int32_t object, std::int32_t item, std::int32_t count,
                        std::string_view shot) {
    // The walker is copied and put back at the end, so the next step starts from where this one
    // began.
    const Walker kept = s.walker;
    std::optional<std::size_t> index;
    const auto& placements = s.room.placements;
    // The first placement matching id, item and count together is chosen.
    for (std::size_t i = 0; i < placements.size() && !index; ++i) {
        const field::InteractionPoint& p = placements[i];
        if (static_cast<std::int64_t>(p.id) == object && static_cast<std::int64_t>(p.item) == item &&
            static_cast<std::int64_t>(p.item_count) == count) {
            index = i;
        }
    }
    if (!index) smoke_fail(fmt::format("Wrong Khoros object {}", object));
    // The answer may move the room's actors: keep what the checks read.
    const std::string item_name = placements[*index].name;
    reach_object(s, *index, object);

    Walker& walker = s.walker;
    // Clears the walk cycle and sets a fixed pitch and yaw offset so the shot is framed the same
    // way each run.
    walker.gait = 0;
    walker.cycle = 0;
    walker.camera_pitch = -0.5f;
    walker.camera_yaw += 0.62f;
    // Only a chest with item 2415 gets the closed shot; every other object passes an empty shot
    // name.
    smoke_frame_step(s, item != 0 && object == 2415 ? "closed.bmp" : "");
    smoke_press_key(s, smoke_key::enter);
    smoke_check(s.message.has_value(), "No interaction page");
    if (item != 0) {
        // A count of 3 must also show " x 3" on the first page.
        smoke_check(first_page_holds(s, item_name) && (count != 3 || first_page_holds(s, " x 3")),
                    "Wrong item receipt");
    }
    smoke_frame_step(s, shot, 0.75f, FrameRecord::message);

    // Item 0 marks a save point rather than a chest.
    if (item != 0) {
        check_chest(s, object, item, count);
    } else {
        check_save_point(s);
    }
    // Closes the last page before the walker is restored.
    smoke_press_key(s, smoke_key::enter);
    smoke_line(std::cout, fmt::format("Field object {} item {} count {} OK", object, item, count));
    s.walker = kept;
}

void smoke_talk_resident(Session& s, std::int32_t resident, std::string_view shot, std::int32_t message,
                         std::string_view failure) {
    const std::optional<std::size_t> index = placed_object(s, resident);
    if (!index) smoke_fail("Missing town resident");
    const field::InteractionPoint person = s.room.placements[*index];
    // Stands at 90% of the radius along the resident's yaw and turns by pi to face back toward
    // them.
    const float reach = 0.9f * person.interaction_radius;
    Walker& walker = s.walker;
    walker.x = person.interaction_point.x + std::sin(person.yaw) * reach;
    walker.y = person.interaction_point.y;
    walker.z = person.interaction_point.z + std::cos(person.yaw) * reach;
    walker.heading = person.yaw + 3.1415927f;
    smoke_check(standing_on_floor(walker), "Town conversation outside floor");

    smoke_press_key(s, smoke_key::enter);
    // A message of 0 means the placement's own message id is expected.
    const std::int64_t expected = message != 0 ? message : static_cast<std::int64_t>(person.message);
    smoke_check(s.message && s.message->message_id == expected, "Town dialogue");
    smoke_frame_step(s, shot, smoke_frame_dt, FrameRecord::message);
    // A shop's list or an inn takes over the page; plain talk runs until it
    // closes.
    smoke_open_loop([&] { return s.message.has_value() && !s.shop.browsing && !s.shop.inn; },
                    [&] { smoke_press_key(s, smoke_key::enter); }, failure);
    if (s.shop.inn) save_at_maevins(s, resident);
}

void smoke_face_object(Session& s, std::int32_t object) {
    const std::optional<std::size_t> index = placed_object(s, object);
    if (!index) smoke_fail("Missing dungeon object");
    const field::InteractionPoint target = s.room.placements[*index];
    const float reach = 0.85f * target.interaction_radius;
    Walker& walker = s.walker;
    bool placed = false;
    // Tries each heading in turn, standing at 85% of the radius behind the point; the first spot
    // on the floor with this object in front wins.
    for (std::int32_t k = 0; k < face_headings && !placed; ++k) {
        const float heading = static_cast<float>(k) * heading_step;
        walker.x = target.interaction_point.x - std::sin(heading) * reach;
        walker.y = target.interaction_point.y;
        walker.z = target.interaction_point.z - std::cos(heading) * reach;
        walker.heading = heading;
        placed = standing_on_floor(walker) && in_front(s, *index);
    }
    if (!placed) smoke_fail(fmt::format("Missing interaction position {}", object));

    smoke_press_key(s, smoke_key::enter);
    // A page ends the step; with no page, only the listed object and room pairs, which start a
    // scene instead, are accepted.
    if (s.message) return;
    // These answer with a scene of their own rather than a page.
    const std::uint32_t room = s.room.room_id;
    const bool scene = object == 1229 || object == 1230 || (object == 184 && room == 17763) ||
                       (object == 97 && room == 17549) ||
                       (object == 112 && room == 17611 && s.dialogue.choice_answer == 1);
    smoke_check(scene, "Missing interaction prompt");
}

void smoke_open_chest(Session& s, std::int32_t chest, std::int32_t item, std::int32_t count) {
    // Range checks come before any count read, raising the subscript error for an item outside 0
    // to 982 or a chest id outside the flag range.
    if (item < 0 || item >= 983 || chest < static_cast<std::int32_t>(first_flag_id) ||
        chest > static_cast<std::int32_t>(last_flag_id)) {
        platform::throw_array_subscript();
    }
    // The expected total is taken before facing, because facing presses confirm and grants the
    // item.
    const std::int32_t grown = held(s, item) + count;
    smoke_face_object(s, chest);
    smoke_check(has_flag(s.frame.inventory, static_cast<std::uint32_t>(chest)) && held(s, item) == grown,
                fmt::format("Vessin chest {}", chest));
    smoke_press_key(s, smoke_key::enter);
    // Facing the opened chest again must not grant the item a second time.
    smoke_face_object(s, chest);
    smoke_check(held(s, item) == grown, "Vessin duplicate");
    smoke_press_key(s, smoke_key::enter);
}
