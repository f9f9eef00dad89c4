/*
 * Walks the town list and checks each room in turn. For each town it loads the room, poses the
 * cast (drawing and printing it only for Durnhelm), loads the room beyond each counted gate,
 * searches for a stand in front of every placed object, and opens each object's facility, saving
 * at inns. smoke_check_town runs these steps in a fixed order on one Walker. The interaction-point
 * search moves that walker, so the facilities step saves the position where the search left it.
 * All results add into one TownAuditCounts, and smoke_town_audit compares the five totals with
 * expected_counts only after the last town.
 */
#include "self_test/town_audit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "data/inn_sites.hpp"
#include "data/room_classes.hpp"
#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "menus/save_files.hpp"
#include "menus/shops.hpp"
#include "platform/math.hpp"
#include "render/draw_frame.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "session/session.hpp"
#include "settings/pad_bits.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

// Ids from first_town to last_town inclusive are tried two apart, so only odd ids are candidates;
// left_out_town is dropped even when its room is a town room.
constexpr std::int32_t first_town = 17489;
constexpr std::int32_t last_town = 17943;
constexpr std::int32_t left_out_town = 17515;
// An exit into this room is never loaded or counted, whatever room it leaves from.
constexpr std::int32_t world_map = 4;
constexpr std::int32_t quanli_hall = 17765;
constexpr std::int32_t durnhelm = 17653;
// Inclusive range: markers 2894 through 2897, four exits, are passed over, and only in rooms that
// is_black_market_room accepts.
constexpr std::uint32_t market_exit_first = 2894;
constexpr std::uint32_t market_exit_last = 2897;
// Skipped only as a pair: this marker in closed_gate_room. The same marker in any other room is
// still taken.
constexpr std::uint32_t closed_gate = 3518;
constexpr std::uint32_t closed_gate_room = 17569;
// 32 headings of pi/16 each cover one full turn, from 0 up to 31*pi/16.
constexpr std::int32_t headings = 32;
constexpr float heading_step = 0.19634955f;  // pi / 16
// Each distance tried is 0.1 closer than the last, starting from the object's interaction radius.
constexpr float reach_step = 0.1f;
// The reach is the disc's own float: a huge or endless one would have the
// walker tried at distances no room is wide, step after step for ever, so the
// search gives up after this many (a reach of 1000 in steps of 0.1).
constexpr std::int32_t most_distances = 10000;
// The second save location the facility saves go to: card 2, file 16.
constexpr std::int32_t audit_card = 1;
constexpr std::int32_t audit_file = 15;

// The totals a full run must match exactly. Any change to the town list, exits, placements or shop
// stock moves them and fails the coverage check.
constexpr TownAuditCounts expected_counts{
    .facility_saves = 9, .towns = 160, .points = 232, .stocked_shops = 4, .gates = 302};

void print(std::string_view line) {
    smoke_line(std::cout, line);
}

// The town's people posed round the player; Durnhelm's are drawn and counted.
void check_cast(Session& s, const field::Room& room, const Walker& walker, std::int32_t named) {
    // The pose runs for every town, so every cast is loaded and posed; only Durnhelm goes on to a
    // drawn frame.
    field::Cinema scene(s.archive, s.mods, room, 0);
    std::vector<platform::Matrix4> extra;
    scene.town_pose({walker.x, walker.y, walker.z}, walker.heading, walker.gait, walker.cycle, smoke_frame_dt,
                    extra);
    if (named != durnhelm) return;
    const std::string shot = smoke_shot_name(s.scene.screenshots, "durnhelm-cast.bmp");
    // A screenshot is asked for only when a name comes back; draw_frame runs either way.
    if (!shot.empty()) s.frame.pending_screenshot = shot;
    draw_frame(s.frame, s.renderer, room, walker, s.player_name, smoke_frame_dt, nullptr, nullptr, 0, nullptr,
               0);
    print(fmt::format("Durnhelm cast {} {}", scene.room.placements.size(), extra.size()));
}

// Gates the audit does not take: those out to the world map, a gate that
// stays shut and the Black Market's own exits.
bool gate_left_out(std::uint32_t room, const field::Exit& exit) {
    // Checked first, so a world-map exit is skipped in any room, Black Market rooms included.
    if (exit.room == world_map) return true;
    if (room == closed_gate_room && exit.marker == closed_gate) return true;
    return is_black_market_room(room) && exit.marker >= market_exit_first && exit.marker <= market_exit_last;
}

bool offers_save(const std::optional<EventRecord>& message) {
    if (!message) return false;
    // choice_pages holds indexes into pages. An index past the end is passed over rather than
    // read, and one page equal to "Save" is enough. An empty message gives false.
    return std::ranges::any_of(message->choice_pages, [&](std::uint64_t page) {
        return page < message->pages.size() && message->pages[page] == "Save";
    });
}

}  // namespace

void smoke_quanli_table(const Walker& walker) {
    // Works on a copy, so the caller's walker keeps its start position for the cast, gates and
    // interaction points that follow.
    Walker copy = walker;
    copy.x = -1.6f;
    copy.y = 0;
    copy.z = -3;
    copy.camera_yaw = 0;
    // A zero move at the aisle must succeed and leave walls recorded before the run is tried.
    smoke_check(move_walker(copy, 0, 0) && !copy.walls.empty(), "Quanli aisle");
    walk_step(copy, static_cast<std::uint16_t>(pad::up | pad::run), 0.6f);
    // Starting at z -3, the run must gain more than 0.1 yet stop before -0.5.
    smoke_check(copy.z > -2.9f && copy.z < -0.5f, "Quanli table");
    print(fmt::format("Quanli table stop {}", smoke_float(copy.z)));
}

std::int32_t smoke_town_gates(const Session& s, const field::Room& room) {
    std::int32_t gates = 0;
    for (const field::Exit& exit : room.exits) {
        // Skipped gates are neither loaded nor counted, so they add nothing to
        // expected_counts.gates.
        if (gate_left_out(room.room_id, exit)) continue;
        const field::Room there =
            field::load_room(s.archive, s.mods, {exit.room, exit.arrival_marker}, true, 0, 0, 0, false);
        // Constructing a walker at the arrival is the check on the room beyond; the walker is not
        // otherwise used.
        [[maybe_unused]] const Walker arrived(there);
        ++gates;
    }
    return gates;
}

std::vector<SmokeTown> smoke_towns() {
    std::vector<SmokeTown> towns;
    for (std::int32_t id = first_town; id <= last_town; id += 2) {
        // Two ids stand in for low rooms: 17669 loads room 6 and 17937 loads room 5, and every
        // other id is its own room number. From 17489 to 17943 in steps of 2 there are 228
        // candidates, which the filter below must cut to the 160 that expected_counts requires.
        const std::uint32_t room = id == 17669 ? 6 : id == 17937 ? 5 : static_cast<std::uint32_t>(id);
        if (is_town_room(room) && id != left_out_town) towns.push_back({id, room});
    }
    return towns;
}

std::int32_t smoke_town_interaction_points(const field::Room& room, Walker& walker) {
    std::int32_t points = 0;
    for (const field::InteractionPoint& object : room.placements) {
        const float reach = object.interaction_radius;
        const float body = object.radius;
        bool placed = false;
        for (std::int32_t step = 0; !placed && step < most_distances; ++step) {
            const float distance = reach - reach_step * static_cast<float>(step);
            // Stops once the distance no longer lies outside the object's body. A NaN reach fails
            // the comparison and an infinite one fails isfinite, so neither loops. Example: reach
            // 1.0 and body 0.5 try 1.0, 0.9, and so on down to about 0.6, each at 32 headings.
            if (!(distance > body) || !std::isfinite(distance)) break;
            for (std::int32_t k = 0; k < headings && !placed; ++k) {
                const float heading = static_cast<float>(k) * heading_step;
                // Places the walker distance away from the point, on the side opposite (sin h, cos
                // h), with heading h; y is the point's own.
                walker.x = object.interaction_point.x - std::sin(heading) * distance;
                walker.y = object.interaction_point.y;
                walker.z = object.interaction_point.z - std::cos(heading) * distance;
                walker.heading = heading;
                // A stand counts only if a zero move accepts the spot and nearest_interaction
                // returns this very placement, compared by address; a nearer neighbour does not
                // count.
                placed = move_walker(walker, 0, 0) && nearest_interaction(walker, room) == &object;
            }
        }
        smoke_check(placed, fmt::format("No interaction point for {}", object.id));
        ++points;
    }
    return points;
}

void smoke_town_facilities(Session& s, const field::Room& room, const Walker& walker,
                           TownAuditCounts& counts) {
    for (const field::InteractionPoint& object : room.placements) {
        // A fresh shop state and message for each placement, so nothing carries over from one
        // object to the next.
        ShopState shop;
        std::optional<EventRecord> message;
        const auto map = static_cast<int>(room.room_id);
        open_shop(shop, s.archive, s.mods, object, map, camp_menu(s), message, 0);
        // Room 17939's innkeeper greets first; the audit goes straight on to
        // the inn.
        if (shop.inn_after_greeting) open_inn(shop, s.archive, message, inn_row_for_map(map));
        smoke_town_facility(s, shop, message, room, walker, counts);
    }
}

void smoke_town_facility(Session& s, const ShopState& shop, const std::optional<EventRecord>& message,
                         const field::Room& room, const Walker& walker, TownAuditCounts& counts) {
    if (shop.inn) {
        smoke_check(offers_save(message), "Missing facility save command");
        // The record starts from the session's live walker and state. It then takes this town's
        // room id and the audit walker's position, so the save is of the town stand and not of
        // wherever the session is.
        ResumeRecord record =
            build_resume_record(s.walker, s.player_name, s.frame.camera_follow, s.frame.inventory, s.events);
        record.map_id = static_cast<std::int32_t>(room.room_id);
        record.x = walker.x;
        record.y = walker.y;
        record.z = walker.z;
        // A slot location owns no file: dropping it leaves the save where it
        // is, for the session's own storage to clear away.
        const SaveStorage second = slot_path(s.storage, audit_card, audit_file);
        // The write goes to a slot location derived from s.storage, not to s.storage itself.
        bool ok = write_checkpoint(second, record);
        if (ok) {
            std::string why;
            const std::optional<ResumeRecord> back = read_checkpoint(second, why);
            Walker fresh(room);
            // Passes if the read succeeds and either resume_equal accepts the record or the record
            // restores a walker freshly placed in the room. A failed write skips the read and
            // fails.
            ok = back && (resume_equal(*back, record) || restore_walker(fresh, *back));
        }
        smoke_check(ok, fmt::format("Facility save round trip {}", room.room_id));
        ++counts.facility_saves;
    }
    // Independent of the inn branch, so one facility can add to both counts.
    if (!shop.stock.empty()) ++counts.stocked_shops;
}

void smoke_check_town(Session& s, const SmokeTown& town, TownAuditCounts& counts) {
    print(fmt::format("Checking town {}", town.named));
    const field::Room room = field::load_room(s.archive, s.mods, {town.room, 0}, true, 0, 0, 0, false);
    // This one walker goes through every step below in order. The interaction-point search moves
    // it, so the facilities see it where that search left it.
    Walker walker(room);
    // Compared against the loaded room, so the Quanli check runs only for the town whose room is
    // 17765.
    if (town.room == quanli_hall) smoke_quanli_table(walker);
    check_cast(s, room, walker, town.named);
    counts.gates += smoke_town_gates(s, room);
    counts.points += smoke_town_interaction_points(room, walker);
    smoke_town_facilities(s, room, walker, counts);
    ++counts.towns;
}

void smoke_town_audit(SmokeContext& context) {
    TownAuditCounts counts;
    for (const SmokeTown& town : smoke_towns()) smoke_check_town(context.session, town, counts);
    // All five totals must match, facility_saves and stocked_shops included, though the failure
    // text shows only towns, points and gates; the two print lines below show the rest.
    const bool complete = counts.facility_saves == expected_counts.facility_saves &&
                          counts.towns == expected_counts.towns && counts.points == expected_counts.points &&
                          counts.stocked_shops == expected_counts.stocked_shops &&
                          counts.gates == expected_counts.gates;
    smoke_check(complete, fmt::format("Town coverage {} {} {}", counts.towns, counts.points, counts.gates));
    print(fmt::format("Facility saves {}", counts.facility_saves));
    print(fmt::format("Town audit {} {} {} {}", counts.towns, counts.points, counts.stocked_shops,
                      counts.gates));
}
