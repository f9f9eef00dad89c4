/*
 * Table-driven tests of the story rows, the steps a door runs before the player moves, when he
 * comes back to the world map, and when he arrives in the room the door led to. DoorRig builds a
 * start room with one exit on a RowRig loaded with event files from every step's check table.
 * run_case runs one RowCall through it, and check_case compares the outcome's result, log, stage,
 * room and trace, plus the walker's marker and the cast when a case names them. The quit tests
 * rerun every case with the window closing at each player call in turn. The staging tests wrap
 * play_dialogue to record what each talk shows, and the chain tests take several doors on one
 * event state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "courtyard_files.hpp"
#include "scene_rooms.hpp"
#include "story/story_dispatcher.hpp"
#include "story_walk.hpp"
#include "support/expect_error.hpp"
#include "support/story_row_rig.hpp"

// A namespace of its own: the test program builds several files as one.
namespace rows_arrivals_test {
namespace {

using Log = std::vector<std::string>;
using Lines = std::vector<std::string>;
using test_support::RowCall;
using test_support::RowOutcome;
using test_support::RowRig;

// Every marker a door row stands someone at, and the arrival markers the
// doors lead to.
const std::initializer_list<std::uint32_t> door_markers = {
    2,    3,    4,    5,    9,    11,   2880, 2889, 2891, 2896, 3518, 3535, 3536,
    3615, 4753, 4754, 4755, 4756, 4757, 4758, 4759, 4760, 4761, 4762, 4763, 4764,
    4765, 4766, 4767, 4768, 4769, 4770, 4771, 4772, 4773, 7001, 7002};

// The room the walker leaves by default: no row names it.
constexpr std::uint32_t plain_room = 17515;
// A destination no arrival row names.
constexpr std::uint32_t plain_destination = 17517;
// The marker doors lead to unless a case names another. It is in door_markers, so every door_room
// has it.
constexpr std::uint32_t arrival_marker = 7001;

// Only id and model are set, so the actor line reads "77 1 0 @ none": motion 0 and no marker.
field::InteractionPoint own_actor(std::uint32_t id) {
    field::InteractionPoint p;
    p.id = id;
    p.model = 1;
    return p;
}

// A room of the story with one actor of its own, id 77, who stands at no
// marker.
field::Room door_room(std::uint32_t id) {
    // scene_room is given every id in door_markers, so any row can stand someone at any of them.
    field::Room room = scene_test::scene_room(id, door_markers);
    room.placements.push_back(own_actor(77));
    return room;
}

// The actor lines of a room whose scene has left only its own actor.
const Lines own_cast = {"77 1 0 @ none"};

// The story rig over event files built from every step's check table, with
// the walker about to enter door `trigger` of room `from`, which leads to
// room `to` at marker `marker` (room 4 is the world map).
struct DoorRig : RowRig {
    // Every DoorRig starts from files built from all the check tables; a case's setup may replace
    // them.
    DoorRig() { use_story_files(test_support::StoryFileBuilder(story_walk::all_tables())); }

    // The start room gets one exit {trigger, to, marker}. The destination is made only when
    // absent, so a room a test put into `rooms` before calling door keeps its changes, as
    // TheBriefingLeavesAfterTheQuestion needs for its variant 12.
    RowCall door(std::uint32_t from, std::int32_t trigger, std::uint16_t stage, std::uint32_t to,
                 std::uint32_t marker) {
        field::Room start = door_room(from);
        start.exits.push_back({static_cast<std::uint32_t>(trigger), to, marker});
        // Room 4 is the world map and lives in `world`, not in `rooms`.
        if (to == 4) {
            world = door_room(4);
        } else if (!rooms.contains(to)) {
            rooms[to] = door_room(to);
        }
        // These are rooms that some rows load themselves, beyond the door's exit: 17765 and 17767
        // in the D1 meeting, 17775 in D2, 17531 in D18, 17793 in C2, and 18197 and 17569 from door
        // 3536 on the world map. They exist in every rig so those loads find a room.
        for (const std::uint32_t id : {17765u, 17767u, 17775u, 17531u, 17793u, 18197u, 17569u})
            if (!rooms.contains(id)) rooms[id] = door_room(id);
        // Leaving from room 4 needs the world map itself to be the start room with its new exit.
        // This assignment comes last, so it wins over door_room(4) when both ends are 4.
        if (from == 4) world = start;
        return RowCall{.room = start, .trigger = trigger, .stage = stage};
    }
};

// One door: where the walker stands, what he enters, and what comes of it.
struct DoorCase {
    const char* name;
    std::uint32_t from;
    std::int32_t trigger;
    std::uint16_t stage;
    std::uint32_t to;
    std::uint32_t marker = arrival_marker;
    // Runs after door() has made the rooms and before the quit point is set. It can change rooms,
    // event variables, story files, or the call's answers and progress.
    std::function<void(DoorRig&, RowCall&)> setup = {};
    bool result = true;
    Log log = {};
    // The stage and room the outcome must report. Every case in the tables sets both.
    std::uint16_t final_stage = 0;
    std::uint32_t final_room = 0;
    // The trace lines the row must write, in order.
    Lines trace = {};
    std::string walker = "";  // the marker the walker ends at; empty: not checked
    // nullopt leaves the cast unchecked.
    std::optional<Lines> actors = std::nullopt;
    bool quit_result = true;  // the result when the window closes inside the row
    // The trace when the window closes at the last player call, where the
    // row writes it also then; otherwise a quit leaves the lines written
    // before it.
    std::optional<Lines> last_quit_trace = std::nullopt;
    bool stops_at_each_call = true;  // false: a call without a quit test
};

// A fault inside the call fails the case it belongs to.
RowOutcome run_case(DoorRig& rig, const DoorCase& c, std::int64_t quit_at = 0) {
    // Rooms first, then the case's setup, then the quit point, so a setup cannot leave a quit
    // point of its own in the call.
    RowCall call = rig.door(c.from, c.trigger, c.stage, c.to, c.marker);
    if (c.setup) c.setup(rig, call);
    call.quit_at = quit_at;
    try {
        return rig.run(call);
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
        return {};
    }
}

// A room load: the room, the marker, whether the story has passed the room,
// the stage-24 points, the battle bits and the stage.
std::string load(std::uint32_t room, std::uint32_t marker, bool passed, std::uint32_t stage,
                 std::uint32_t bits = 0, std::uint32_t points = 0) {
    // The line's order differs from the parameters': the points come before the bits, and the
    // stage after both. For example, load(18175, 7001, true, 24, 0, 31) gives "room 18175 7001 1
    // 31 0 24 0"; {:d} prints the bool as 1 or 0.
    return fmt::format("room {} {} {:d} {} {} {} 0", room, marker, passed, points, bits, stage);
}

// The usual arrival in these tables: the plain destination at marker 7001, passed, at the given
// stage.
std::string plain_load(std::uint32_t stage) {
    return load(plain_destination, arrival_marker, true, stage);
}

// Result, log, stage, room and trace are always compared. The walker's marker and the cast are
// compared only when the case fills them.
void check_case(const DoorCase& c, DoorRig& rig, const RowOutcome& out) {
    EXPECT_EQ(out.result, c.result) << c.name;
    EXPECT_EQ(out.log, c.log) << c.name;
    EXPECT_EQ(out.stage, c.final_stage) << c.name;
    EXPECT_EQ(out.room, c.final_room) << c.name;
    EXPECT_EQ(out.trace, c.trace) << c.name;
    if (!c.walker.empty()) {
        EXPECT_EQ(scene_test::walker_marker(rig), c.walker) << c.name;
    }
    if (c.actors) {
        EXPECT_EQ(scene_test::actors(rig), *c.actors) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Before the player moves.

const std::vector<DoorCase>& pre_move_cases() {
    // Rows met at the door itself, before any load. A case that logs only a dialogue and ends in
    // its start room is a door that talks and stays shut. Result false with an empty log is a door
    // that stays shut silently. Any other stage, room or door falls through to the plain load,
    // sometimes after a talk that moves the stage.
    static const std::vector<DoorCase> cases = {
        {.name = "B1 before stage 154",
         .from = 4,
         .trigger = 3506,
         .stage = 150,
         .to = plain_destination,
         .log = {"dialogue 25640 1846 1846"},
         .final_stage = 150,
         .final_room = 4},
        // The signal's door leads into the fortress, where the entry scene
        // plays on arrival.
        {.name = "B1 at stage 154, then D7",
         .from = 4,
         .trigger = 3506,
         .stage = 154,
         .to = 18041,
         .log = {"music 0", "cinema 40", "music 54", "dialogue 25495 1849 1863", "music 0",
                 load(18041, arrival_marker, true, 155), "dialogue 25495 1864 1868"},
         .final_stage = 156,
         .final_room = 18041,
         .trace = {"Kovrin entry 156 18041 1"}},
        {.name = "B1 past stage 154",
         .from = 4,
         .trigger = 3506,
         .stage = 155,
         .to = plain_destination,
         .log = {plain_load(155)},
         .final_stage = 155,
         .final_room = plain_destination},
        {.name = "B2, then D9",
         .from = 4,
         .trigger = 3540,
         .stage = 148,
         .to = 17803,
         .log = {"dialogue 25640 1809 1815", load(17803, arrival_marker, true, 149),
                 "dialogue 25607 1816 1817"},
         .final_stage = 150,
         .final_room = 17803,
         .trace = {"Sandreach arrival 150 17803 200"}},
        {.name = "B2 at another stage",
         .from = 4,
         .trigger = 3540,
         .stage = 149,
         .to = plain_destination,
         .log = {plain_load(149)},
         .final_stage = 149,
         .final_room = plain_destination},
        {.name = "B3 door 3516",
         .from = 4,
         .trigger = 3516,
         .stage = 147,
         .to = plain_destination,
         .log = {"dialogue 25640 1808 1808", plain_load(148)},
         .final_stage = 148,
         .final_room = plain_destination},
        {.name = "B3 door 3517",
         .from = 4,
         .trigger = 3517,
         .stage = 147,
         .to = plain_destination,
         .log = {"dialogue 25640 1808 1808", plain_load(148)},
         .final_stage = 148,
         .final_room = plain_destination},
        {.name = "B3 door 3518",
         .from = 4,
         .trigger = 3518,
         .stage = 147,
         .to = plain_destination,
         .log = {plain_load(147)},
         .final_stage = 147,
         .final_room = plain_destination},
        // The step moves the stage only once the clue was found (variable 22).
        {.name = "B4 with the clue",
         .from = 17763,
         .trigger = 2872,
         .stage = 125,
         .to = plain_destination,
         .setup = [](DoorRig& rig, RowCall&) { rig.events.vars[22] = 1; },
         .log = {plain_load(126)},
         .final_stage = 126,
         .final_room = plain_destination,
         .trace = {"Quanli clue exit 126"}},
        {.name = "B4 without the clue",
         .from = 17763,
         .trigger = 2872,
         .stage = 125,
         .to = plain_destination,
         .log = {plain_load(125)},
         .final_stage = 125,
         .final_room = plain_destination,
         .trace = {"Quanli clue exit 125"}},
        {.name = "B5 before stage 128",
         .from = 4,
         .trigger = 3502,
         .stage = 127,
         .to = plain_destination,
         .log = {"dialogue 25640 1516 1516"},
         .final_stage = 127,
         .final_room = 4},
        {.name = "B5 at stage 128",
         .from = 4,
         .trigger = 3502,
         .stage = 128,
         .to = plain_destination,
         .log = {"dialogue 25640 1517 1519", plain_load(129)},
         .final_stage = 129,
         .final_room = plain_destination},
        {.name = "B5 at stage 129",
         .from = 4,
         .trigger = 3502,
         .stage = 129,
         .to = plain_destination,
         .log = {plain_load(129)},
         .final_stage = 129,
         .final_room = plain_destination},
        {.name = "B6 before stage 119",
         .from = 4,
         .trigger = 3538,
         .stage = 118,
         .to = plain_destination,
         .result = false,
         .final_stage = 118,
         .final_room = 4},
        {.name = "B6 at stage 119",
         .from = 4,
         .trigger = 3538,
         .stage = 119,
         .to = plain_destination,
         .log = {"dialogue 25640 1363 1371", plain_load(122)},
         .final_stage = 122,
         .final_room = plain_destination},
        {.name = "B7 before stage 97",
         .from = 4,
         .trigger = 3539,
         .stage = 96,
         .to = plain_destination,
         .result = false,
         .final_stage = 96,
         .final_room = 4},
        {.name = "B7 at stage 97",
         .from = 4,
         .trigger = 3539,
         .stage = 97,
         .to = plain_destination,
         .log = {"dialogue 25640 1074 1081", plain_load(98)},
         .final_stage = 98,
         .final_room = plain_destination},
        {.name = "B8",
         .from = 17775,
         .trigger = 2889,
         .stage = 117,
         .to = plain_destination,
         .log = {"dialogue 25603 1319 1319"},
         .final_stage = 117,
         .final_room = 17775},
        {.name = "B8 at another stage",
         .from = 17775,
         .trigger = 2889,
         .stage = 118,
         .to = plain_destination,
         .log = {plain_load(118)},
         .final_stage = 118,
         .final_room = plain_destination},
        {.name = "B9",
         .from = 17773,
         .trigger = 2889,
         .stage = 98,
         .to = plain_destination,
         .result = false,
         .final_stage = 98,
         .final_room = 17773},
        {.name = "B10 at stage 80",
         .from = 4,
         .trigger = 3536,
         .stage = 80,
         .to = plain_destination,
         .setup = [](DoorRig&,
                     RowCall& call) { call.progress = [](ProgressBlock& p) { p.battle_bits = 0x4001; }; },
         .log = {load(18197, 3518, true, 80, 0x4001)},
         .final_stage = 80,
         .final_room = 18197,
         .walker = "3518"},
        {.name = "B10 at stage 83",
         .from = 4,
         .trigger = 3536,
         .stage = 83,
         .to = plain_destination,
         .log = {load(18197, 3518, true, 83)},
         .final_stage = 83,
         .final_room = 18197},
        {.name = "B10 at stage 35",
         .from = 4,
         .trigger = 3536,
         .stage = 35,
         .to = plain_destination,
         .log = {load(17569, 3536, true, 35)},
         .final_stage = 35,
         .final_room = 17569,
         .walker = "3536"},
        {.name = "B10 at stage 85",
         .from = 4,
         .trigger = 3536,
         .stage = 85,
         .to = plain_destination,
         .log = {load(17569, 3536, true, 85)},
         .final_stage = 85,
         .final_room = 17569},
        {.name = "B10 before stage 35",
         .from = 4,
         .trigger = 3536,
         .stage = 34,
         .to = plain_destination,
         .log = {plain_load(34)},
         .final_stage = 34,
         .final_room = plain_destination},
        {.name = "B11",
         .from = 18205,
         .trigger = 3078,
         .stage = 34,
         .to = plain_destination,
         .result = false,
         .final_stage = 34,
         .final_room = 18205},
        {.name = "B11 from stage 35",
         .from = 18205,
         .trigger = 3078,
         .stage = 35,
         .to = plain_destination,
         .log = {plain_load(35)},
         .final_stage = 35,
         .final_room = plain_destination},
        {.name = "B12",
         .from = 17571,
         .trigger = 3565,
         .stage = 144,
         .to = plain_destination,
         .log = {"dialogue 25589 1791 1791"},
         .final_stage = 144,
         .final_room = 17571},
        {.name = "B13 room 17571",
         .from = 17571,
         .trigger = 3565,
         .stage = 142,
         .to = plain_destination,
         .log = {"dialogue 25589 1729 1729"},
         .final_stage = 142,
         .final_room = 17571},
        {.name = "B13 room 17589",
         .from = 17589,
         .trigger = 2839,
         .stage = 142,
         .to = plain_destination,
         .log = {"dialogue 25589 1728 1728"},
         .final_stage = 142,
         .final_room = 17589},
        {.name = "B13 room 17589 by door 3565",
         .from = 17589,
         .trigger = 3565,
         .stage = 142,
         .to = plain_destination,
         .log = {plain_load(142)},
         .final_stage = 142,
         .final_room = plain_destination},
        {.name = "B14 at stage 86",
         .from = 17569,
         .trigger = 3536,
         .stage = 86,
         .to = plain_destination,
         .log = {"dialogue 25588 1001 1001"},
         .final_stage = 86,
         .final_room = 17569},
        {.name = "B14 at stage 92",
         .from = 17569,
         .trigger = 3536,
         .stage = 92,
         .to = plain_destination,
         .log = {"dialogue 25588 1001 1001"},
         .final_stage = 92,
         .final_room = 17569},
        {.name = "B14 at stage 93",
         .from = 17569,
         .trigger = 3536,
         .stage = 93,
         .to = plain_destination,
         .log = {plain_load(93)},
         .final_stage = 93,
         .final_room = plain_destination},
    };
    return cases;
}

// A new rig per case, so event variables and rooms set by one case never reach the next.
TEST(StoryRowsPreMove, EachRow) {
    for (const DoorCase& c : pre_move_cases()) {
        DoorRig rig;
        check_case(c, rig, run_case(rig, c));
    }
}

// ---------------------------------------------------------------------------
// Back on the world map.

std::string overworld(std::uint32_t marker) {
    // The world map's load line: -1, then the marker the walker lands at.
    return fmt::format("overworld -1 {}", marker);
}

const std::vector<DoorCase>& return_cases() {
    // Return rows play after the world map is loaded, so its load line and music 45 come first and
    // any talk follows. C2 goes on from there into room 17793, and C3 at stage 61 plays music 44
    // around its talk.
    static const std::vector<DoorCase> cases = {
        {.name = "C0 plain return",
         .from = plain_room,
         .trigger = 3520,
         .stage = 40,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 40,
         .final_room = 4,
         .walker = "7001"},
        // Coming back from the besieged hall lands by the castle road.
        {.name = "C0 from the hall",
         .from = 18197,
         .trigger = 3518,
         .stage = 80,
         .to = 4,
         .log = {overworld(3536), "music 45"},
         .final_stage = 80,
         .final_room = 4,
         .walker = "3536"},
        {.name = "C0 the hall's other door",
         .from = 18197,
         .trigger = 3519,
         .stage = 80,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 80,
         .final_room = 4},
        {.name = "C1",
         .from = plain_room,
         .trigger = 3538,
         .stage = 126,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45", "dialogue 25640 1506 1515"},
         .final_stage = 128,
         .final_room = 4},
        {.name = "C1 at another stage",
         .from = plain_room,
         .trigger = 3538,
         .stage = 125,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 125,
         .final_room = 4},
        {.name = "C2",
         .from = plain_room,
         .trigger = 3269,
         .stage = 113,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45", "dialogue 25640 1293 1306",
                 load(17793, 2896, true, 114), "dialogue 25603 1307 1313"},
         .final_stage = 115,
         .final_room = 17793,
         .trace = {"Market briefing 115 17793 1"},
         .walker = "4758",
         .actors = Lines{"11 19796 21558 @ 4759"}},
        {.name = "C2 at another stage",
         .from = plain_room,
         .trigger = 3269,
         .stage = 112,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 112,
         .final_room = 4},
        {.name = "C3 stage 94",
         .from = plain_room,
         .trigger = 3536,
         .stage = 94,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45", "dialogue 25640 1002 1016"},
         .final_stage = 95,
         .final_room = 4},
        {.name = "C3 stage 67",
         .from = plain_room,
         .trigger = 3520,
         .stage = 67,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45", "dialogue 25639 710 724"},
         .final_stage = 69,
         .final_room = 4},
        {.name = "C3 stage 61",
         .from = plain_room,
         .trigger = 3520,
         .stage = 61,
         .to = 4,
         .log = {overworld(arrival_marker), "music 44", "dialogue 25639 639 656", "music 45"},
         .final_stage = 62,
         .final_room = 4},
        {.name = "C3 door 3536 at stage 38",
         .from = plain_room,
         .trigger = 3536,
         .stage = 38,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45", "dialogue 25639 395 405"},
         .final_stage = 39,
         .final_room = 4},
        {.name = "C3 door 3536 at stage 39",
         .from = plain_room,
         .trigger = 3536,
         .stage = 39,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 39,
         .final_room = 4},
        {.name = "C3 another door at stage 38",
         .from = plain_room,
         .trigger = 3520,
         .stage = 38,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 38,
         .final_room = 4},
        {.name = "C3 door 3546 at stage 8",
         .from = plain_room,
         .trigger = 3546,
         .stage = 8,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45", "dialogue 25639 92 99"},
         .final_stage = 10,
         .final_room = 4},
        {.name = "C3 door 3546 at stage 9",
         .from = plain_room,
         .trigger = 3546,
         .stage = 9,
         .to = 4,
         .log = {overworld(arrival_marker), "music 45"},
         .final_stage = 9,
         .final_room = 4},
    };
    return cases;
}

// A new rig per case, as for the other tables.
TEST(StoryRowsReturn, EachRow) {
    for (const DoorCase& c : return_cases()) {
        DoorRig rig;
        check_case(c, rig, run_case(rig, c));
    }
}

// ---------------------------------------------------------------------------
// In the room a door led to.

// A door of the plain room into `room` at marker 7001.
std::string arrive(std::uint32_t room, std::uint16_t stage, bool passed = true) {
    // passed defaults to true; D14, D17 and D23 expect false.
    return load(room, arrival_marker, passed, stage);
}

// The trigger of most arrival cases; a case that depends on a particular door names its own.
constexpr std::int32_t plain_door = 600;

// The workshop's event file with the replies of the stage-22 choice, each a
// message call: answer 0's at 1561 starts at message 238; answer 1 jumps 52
// bytes further, to a call at 1626 that starts at message 240.
test_support::StoryFileBuilder choice_files() {
    // Built on the all-tables files, so every other row still finds its check table.
    test_support::StoryFileBuilder files(story_walk::all_tables());
    // The value 52 at offset 1553 is the jump the comment above gives answer 1.
    files.set(17162, 1, 1553, 52);
    // Writes the five bytes at offsets `at` to at + 4, one at a time, with the message number
    // last.
    const auto call = [&](std::uint64_t at, std::uint8_t message) {
        const std::uint8_t bytes[] = {0x20, 0xC0, 0x13, 0xC0, message};
        for (std::uint64_t i = 0; i < 5; ++i) files.set(17162, 1, at + i, bytes[i]);
    };
    call(1561, 238);
    call(1626, 240);
    return files;
}

// Has the setup hook's shape so cases can call it from their own setup.
void use_choice_files(DoorRig& rig, RowCall&) {
    rig.use_story_files(choice_files());
}

// Rows played after the destination is loaded, so the arrival's load line comes first. A row whose
// stage, door or variable does not match leaves only that load, as the "by another door" and "at
// another stage" cases show.
const std::vector<DoorCase>& arrival_cases() {
    static const std::vector<DoorCase> cases = {
        {.name = "D1 courtyard",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 124,
         .to = 17733,
         .log = {arrive(17733, 124), "dialogue 25599 1484 1491"},
         .final_stage = 125,
         .final_room = 17733,
         .trace = {"Quanli courtyard 125 17733"},
         .walker = "4764",
         .actors = own_cast},
        {.name = "D1 meeting",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 122,
         .to = 17733,
         .log = {arrive(17733, 122), "dialogue 25599 1421 1424", "dialogue 25599 1425 1436", "cinema 38",
                 "dialogue 25599 1440 1463", load(17765, 2880, true, 123), "dialogue 25599 1464 1472",
                 load(17767, 3615, true, 123), "dialogue 25599 1473 1483", load(17767, 3615, true, 124)},
         .final_stage = 124,
         .final_room = 17767,
         .trace = {"Quanli meeting 123 17765", "Quanli manor 124 17767"},
         .walker = "4757",
         .actors = own_cast},
        {.name = "D1 at another stage",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 123,
         .to = 17733,
         .log = {arrive(17733, 123)},
         .final_stage = 123,
         .final_room = 17733},
        {.name = "D2",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 117,
         .to = 17775,
         .setup =
             [](DoorRig& rig, RowCall& call) {
                 // With variable 32 at 2 the letter scene plays; at 1, in the next case, it does
                 // not.
                 rig.events.vars[32] = 2;
                 // Edits the progress block the call starts from. The money, 345, shows up last in
                 // the trace line.
                 call.progress = [](ProgressBlock& p) { p.money = 345; };
             },
         .log = {arrive(17775, 117), "dialogue 25603 1320 1342", load(17775, 2891, true, 118)},
         .final_stage = 118,
         .final_room = 17775,
         .trace = {"Market letter 118 17775 1 1 345"},
         .walker = "2891",
         .actors = own_cast},
        {.name = "D2 before the letter is due",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 117,
         .to = 17775,
         .setup = [](DoorRig& rig, RowCall&) { rig.events.vars[32] = 1; },
         .log = {arrive(17775, 117)},
         .final_stage = 117,
         .final_room = 17775},
        {.name = "D3",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 115,
         .to = 17779,
         .setup = [](DoorRig& rig, RowCall&) { rig.events.vars[32] = 1; },
         .log = {arrive(17779, 115), "dialogue 25603 1314 1318"},
         .final_stage = 117,
         .final_room = 17779,
         .trace = {"Market Drusk 117 17779"},
         .walker = "4753",
         .actors = own_cast},
        {.name = "D4",
         .from = plain_room,
         .trigger = 3272,
         .stage = 109,
         .to = 18653,
         .log = {arrive(18653, 109), "dialogue 25567 1228 1229", "cinema 31", "dialogue 25567 1230 1235"},
         .final_stage = 110,
         .final_room = 18653,
         .trace = {"DN24 cutaway 3272 110 18653"},
         .last_quit_trace = Lines{"DN24 cutaway 3272 109 18653"}},
        {.name = "D4 by another door",
         .from = plain_room,
         .trigger = 3271,
         .stage = 109,
         .to = 18653,
         .log = {arrive(18653, 109)},
         .final_stage = 109,
         .final_room = 18653},
        {.name = "D5",
         .from = plain_room,
         .trigger = 3271,
         .stage = 108,
         .to = 18651,
         .log = {arrive(18651, 108), "dialogue 25567 1217 1227"},
         .final_stage = 109,
         .final_room = 18651,
         .trace = {"DN24 arrival 3271 109 18651"}},
        {.name = "D6",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 95,
         .to = 17939,
         .log = {arrive(17939, 95), "dialogue 25631 1017 1055"},
         .final_stage = 96,
         .final_room = 17939,
         .trace = {"Black ticket 96 17939 1"},
         .actors = own_cast},
        {.name = "D7",
         .from = plain_room,
         .trigger = 3506,
         .stage = 155,
         .to = 18041,
         .log = {arrive(18041, 155), "dialogue 25495 1864 1868"},
         .final_stage = 156,
         .final_room = 18041,
         .trace = {"Kovrin entry 156 18041 1"}},
        {.name = "D7 by another door",
         .from = plain_room,
         .trigger = 3505,
         .stage = 155,
         .to = 18041,
         .log = {arrive(18041, 155)},
         .final_stage = 155,
         .final_room = 18041},
        // The player asks to hear the question again once.
        {.name = "D8",
         .from = plain_room,
         .trigger = 2905,
         .stage = 150,
         .to = 17823,
         .setup =
             [](DoorRig& rig, RowCall& call) {
                 // The briefing room carries variant 12 before the arrival. The staging test sees
                 // 12 during every talk, and the quit test sees it restored.
                 rig.rooms[17823].variant = 12;
                 // Pairs of question message and answer, used in order. Answering 1 at message
                 // 1827 has the question asked again, as the second "1827 1830" in the log shows,
                 // and 0 then goes on.
                 call.answers = {{1827, 1}, {1827, 0}};
             },
         .log = {arrive(17823, 150), "dialogue 25607 1818 1826", "dialogue 25607 1827 1830",
                 "dialogue 25607 1827 1830", "dialogue 25607 1831 1841", "music 45"},
         .final_stage = 151,
         .final_room = 17823,
         .trace = {"Sandreach briefing 151 17823 200"},
         .walker = "4762",
         .actors = own_cast,
         .stops_at_each_call = false},
        {.name = "D9",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 149,
         .to = 17803,
         .log = {arrive(17803, 149), "dialogue 25607 1816 1817"},
         .final_stage = 150,
         .final_room = 17803,
         .trace = {"Sandreach arrival 150 17803 200"},
         .walker = "4756",
         .actors = own_cast},
        {.name = "D10",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 144,
         .to = 17599,
         .log = {arrive(17599, 144), "dialogue 25589 1776 1776", "music 17", "dialogue 25589 1777 1778",
                 "dialogue 25589 1779 1779", "dialogue 25589 1780 1780", "dialogue 25589 1781 1787",
                 "dialogue 25589 1788 1789", "music 70", "dialogue 25589 1790 1790", "music 0"},
         .final_stage = 146,
         .final_room = 17599,
         .trace = {"Hangar gift 146 17599 1"},
         .walker = "4755",
         .actors = own_cast},
        {.name = "D11 room 17571 at stage 138",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 138,
         .to = 17571,
         .log = {arrive(17571, 138), "dialogue 25589 1673 1684", "dialogue 25589 1685 1687", "music 60",
                 "dialogue 25589 1688 1702", "music 0"},
         .final_stage = 139,
         .final_room = 17571,
         .trace = {"Durnhelm report 139 17571 200"}},
        {.name = "D11 room 17607 at stage 139",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 139,
         .to = 17607,
         .log = {arrive(17607, 139), "dialogue 25589 1703 1727"},
         .final_stage = 142,
         .final_room = 17607,
         .trace = {"Durnhelm report 142 17607 200"}},
        {.name = "D11 room 17635 at stage 88",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 88,
         .to = 17635,
         .log = {arrive(17635, 88), "dialogue 25591 947 955"},
         .final_stage = 89,
         .final_room = 17635,
         .trace = {"Palace stage 89 17635 200 0 0 0"}},
        {.name = "D11 room 17653 at stage 89",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 89,
         .to = 17653,
         .log = {arrive(17653, 89), "dialogue 25591 956 970"},
         .final_stage = 90,
         .final_room = 17653,
         .trace = {"Palace stage 90 17653 10200 5 0 0"}},
        {.name = "D11 room 17589 at stage 91",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 91,
         .to = 17589,
         .log = {arrive(17589, 91), "dialogue 25588 979 979"},
         .final_stage = 92,
         .final_room = 17589,
         .trace = {"Palace stage 92 17589 200 0 0 0"}},
        {.name = "D11 room 17607 at stage 92",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 92,
         .to = 17607,
         .setup =
             [](DoorRig&, RowCall& call) {
                 // A single answer, 0, to the question at message 980.
                 call.answers = {{980, 0}};
             },
         .log = {arrive(17607, 92), "dialogue 25588 980 997", "dialogue 25588 998 998",
                 "dialogue 25588 1000 1000"},
         .final_stage = 94,
         .final_room = 17607,
         .trace = {"Palace stage 94 17607 200 0 50 0"}},
        {.name = "D11 room 17607 at stage 138",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 138,
         .to = 17607,
         .log = {arrive(17607, 138)},
         .final_stage = 138,
         .final_room = 17607},
        {.name = "D12",
         .from = plain_room,
         .trigger = 2841,
         .stage = 86,
         .to = 17611,
         .log = {arrive(17611, 86), "dialogue 25588 931 944"},
         .final_stage = 87,
         .final_room = 17611,
         .walker = "4754",
         .actors = own_cast},
        {.name = "D12 by another door",
         .from = plain_room,
         .trigger = 2842,
         .stage = 86,
         .to = 17611,
         .log = {arrive(17611, 86)},
         .final_stage = 86,
         .final_room = 17611},
        {.name = "D13",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 71,
         .to = 17991,
         .log = {arrive(17991, 71), "dialogue 25479 756 778"},
         .final_stage = 73,
         .final_room = 17991},
        {.name = "D14",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 69,
         .to = 17981,
         .log = {arrive(17981, 69, false), "dialogue 25479 726 733"},
         .final_stage = 70,
         .final_room = 17981},
        {.name = "D15",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 64,
         .to = 17671,
         .log = {arrive(17671, 64), "dialogue 25595 666 678"},
         .final_stage = 65,
         .final_room = 17671},
        {.name = "D16",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 63,
         .to = 6,
         .log = {arrive(6, 63), "dialogue 25595 661 665"},
         .final_stage = 64,
         .final_room = 6},
        {.name = "D17",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 54,
         .to = 18645,
         .log = {arrive(18645, 54, false), "dialogue 25563 552 552", "cinema 23", "dialogue 25563 553 556"},
         .final_stage = 55,
         .final_room = 18645},
        {.name = "D17 cinema skipped",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 54,
         .to = 18645,
         .setup = [](DoorRig& rig, RowCall&) { rig.cinema_results[23] = false; },
         .log = {arrive(18645, 54, false), "dialogue 25563 552 552", "cinema 23"},
         .final_stage = 54,
         .final_room = 18645},
        {.name = "D18",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 40,
         .to = 17531,
         .log = {arrive(17531, 40), "dialogue 25583 413 419", load(17531, 3535, true, 0)},
         .final_stage = 41,
         .final_room = 17531,
         .walker = "4759",
         .quit_result = false},
        {.name = "D19",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 52,
         .to = 17607,
         .log = {arrive(17607, 52), "dialogue 25587 523 544"},
         .final_stage = 53,
         .final_room = 17607},
        {.name = "D20",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 35,
         .to = 17607,
         .log = {arrive(17607, 35), "dialogue 25587 353 376"},
         .final_stage = 38,
         .final_room = 17607},
        {.name = "D21",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 24,
         .to = 18175,
         .setup =
             [](DoorRig& rig, RowCall& call) {
                 // The courtyard's event files and archive replace the all-tables files for this
                 // case only.
                 rig.use_story_files(scene_test::courtyard_event_files(), scene_test::courtyard_archive());
                 // A battle script and its texts, so the row's "battle 0 7 raw" call has something
                 // to run.
                 rig.events.battle_script = scene_test::courtyard_event_files().file(17282);
                 rig.events.battle_messages = scene_test::courtyard_battle_texts();
                 rig.events.vars[22] = 5;  // the five points' battles won
                 // With 31 points the row goes on to the talk and the battle. The next case, with
                 // 30, stops at the load.
                 call.progress = [](ProgressBlock& p) { p.stage24_points = 31; };
             },
         .log = {load(18175, arrival_marker, true, 24, 0, 31), "dialogue 25507 259 260", "battle 0 7 raw"},
         .final_stage = 25,
         .final_room = 18175},
        {.name = "D21 with a point missing",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 24,
         .to = 18175,
         .setup = [](DoorRig&,
                     RowCall& call) { call.progress = [](ProgressBlock& p) { p.stage24_points = 30; }; },
         .log = {load(18175, arrival_marker, true, 24, 0, 30)},
         .final_stage = 24,
         .final_room = 18175},
        {.name = "D22",
         .from = 17939,
         .trigger = 2939,
         .stage = 20,
         .to = plain_destination,
         .log = {"music 0", "cinema 19", plain_load(20), "dialogue 25631 204 227"},
         .final_stage = 22,
         .final_room = plain_destination,
         .quit_result = false},
        // The stage the cinema's talk leaves is the workshop choice's.
        {.name = "D22 then D25",
         .from = 17939,
         .trigger = 2939,
         .stage = 20,
         .to = 17505,
         .setup =
             [](DoorRig& rig, RowCall& call) {
                 // Choice files with answer 0, so the workshop choice reached in the same call
                 // ends at the call that starts at message 238.
                 use_choice_files(rig, call);
                 call.answers = {{229, 0}};
             },
         .log = {"music 0", "cinema 19", arrive(17505, 20), "dialogue 25631 204 227",
                 "dialogue 25579 229 237", "dialogue 25579 238 243"},
         .final_stage = 23,
         .final_room = 17505,
         .quit_result = false},
        {.name = "D23",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 15,
         .to = 17953,
         .log = {arrive(17953, 15, false), "dialogue 25475 155 158"},
         .final_stage = 16,
         .final_room = 17953,
         .quit_result = false},
        {.name = "D24",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 28,
         .to = 17505,
         .log = {arrive(17505, 28), "dialogue 25579 281 294"},
         .final_stage = 29,
         .final_room = 17505,
         .quit_result = false},
        {.name = "D25 answer 0",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 22,
         .to = 17505,
         .setup =
             [](DoorRig& rig, RowCall& call) {
                 // Answer 0 takes the reply at 1561, which starts at message 238.
                 use_choice_files(rig, call);
                 call.answers = {{229, 0}};
             },
         .log = {arrive(17505, 22), "dialogue 25579 229 237", "dialogue 25579 238 243"},
         .final_stage = 23,
         .final_room = 17505,
         .quit_result = false},
        // Under the self-test the choice is traced.
        {.name = "D25 answer 1 under the self-test",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 22,
         .to = 17505,
         .setup =
             [](DoorRig& rig, RowCall& call) {
                 // The self-test makes the row trace its choice. Answer 1 takes the reply at 1626,
                 // so the talk starts at 240 and the trace reads "Bruk choice 1 240 23".
                 use_choice_files(rig, call);
                 rig.scene.self_test = true;
                 call.answers = {{229, 1}};
             },
         .log = {arrive(17505, 22), "dialogue 25579 229 237", "dialogue 25579 240 243"},
         .final_stage = 23,
         .final_room = 17505,
         .trace = {"Bruk choice 1 240 23"},
         .quit_result = false},
        {.name = "D26",
         .from = plain_room,
         .trigger = plain_door,
         .stage = 13,
         .to = 17505,
         .log = {arrive(17505, 13), "dialogue 25579 140 153"},
         .final_stage = 15,
         .final_room = 17505,
         .quit_result = false},
        {.name = "D27",
         .from = 4,
         .trigger = 3546,
         .stage = 6,
         .to = plain_destination,
         .log = {"music 44", "dialogue 25639 58 67", "music 0", "cinema 8", plain_load(6),
                 "dialogue 25631 68 68"},
         .final_stage = 7,
         .final_room = plain_destination,
         .quit_result = false},
        {.name = "D28",
         .from = 5,
         .trigger = 2938,
         .stage = 7,
         .to = plain_destination,
         .log = {plain_load(7), "dialogue 25631 69 74", "music 0", "cinema 9", "cinema 10", "music 48",
                 "dialogue 25631 83 91"},
         .final_stage = 8,
         .final_room = plain_destination,
         .quit_result = false},
        {.name = "D28 door 2938 at another stage",
         .from = 5,
         .trigger = 2938,
         .stage = 8,
         .to = plain_destination,
         .log = {plain_load(8)},
         .final_stage = 8,
         .final_room = plain_destination},
    };
    return cases;
}

TEST(StoryRowsArrival, EachRow) {
    for (const DoorCase& c : arrival_cases()) {
        DoorRig rig;
        check_case(c, rig, run_case(rig, c));
    }
}

// ---------------------------------------------------------------------------
// A window closed inside a row.

bool is_player_call(const std::string& line) {
    // rfind with start position 0 matches only at the front, so this is a starts-with test.
    // Dialogue, cinema and battle lines count as player calls; music, room and overworld loads do
    // not.
    return line.rfind("music ", 0) != 0 && line.rfind("room ", 0) != 0 && line.rfind("overworld ", 0) != 0;
}

// Music lines are left out of every quit comparison.
Log without_music(const Log& log) {
    Log out;
    for (const std::string& line : log)
        if (line.rfind("music ", 0) != 0) out.push_back(line);
    return out;
}

// The log up to player call `k`, the room loads before it included.
Log until_call(const Log& log, std::int64_t k) {
    Log out;
    std::int64_t calls = 0;
    for (const std::string& line : without_music(log)) {
        out.push_back(line);
        if (is_player_call(line) && ++calls == k) break;
    }
    return out;
}

// The number of quit points a case has: its dialogue, cinema and battle lines.
std::int64_t player_calls(const Log& log) {
    return std::count_if(log.begin(), log.end(), is_player_call);
}

// Every call of every row case closes the window in turn: the row stops at
// that call with its quit result, plays nothing more, and has written only
// the trace lines due before it.
TEST(StoryRowsQuit, AQuitAtEachCallStopsTheRow) {
    // Every case of all three tables, each on a fresh rig per quit point.
    for (const auto* table : {&pre_move_cases(), &return_cases(), &arrival_cases()}) {
        for (const DoorCase& c : *table) {
            // D8 is the one case that sets this false.
            if (!c.stops_at_each_call) continue;
            const std::int64_t calls = player_calls(c.log);
            // k runs from the first player call to the last, so a case with three calls is run
            // three times.
            for (std::int64_t k = 1; k <= calls; ++k) {
                DoorRig rig;
                const RowOutcome out = run_case(rig, c, k);
                const std::string at = std::string(c.name) + " quit at " + std::to_string(k);
                EXPECT_EQ(out.result, c.quit_result) << at;
                // The row must have played exactly up to call k, the room loads before it
                // included.
                EXPECT_EQ(without_music(out.log), until_call(c.log, k)) << at;
                // At the last call a case may give the exact trace. D4 writes its line then with
                // the stage not yet moved, 109.
                if (k == calls && c.last_quit_trace) {
                    EXPECT_EQ(out.trace, *c.last_quit_trace) << at;
                } else {
                    // Otherwise the trace must be a leading part of the full one: only the lines
                    // due before the quit.
                    ASSERT_LE(out.trace.size(), c.trace.size()) << at;
                    EXPECT_TRUE(std::equal(out.trace.begin(), out.trace.end(), c.trace.begin())) << at;
                }
            }
        }
    }
}

// The first talk of the briefing has no quit test: the question is still
// asked, and the scene leaves after it. A quit anywhere puts the room back
// and moves nothing on.
TEST(StoryRowsQuit, TheBriefingLeavesAfterTheQuestion) {
    struct Case {
        std::int64_t quit_at;
        Log log;
    };
    // Quits at 1 and 2 give the same lines, because the question after the first talk is still
    // asked. Quits at 3 and 4 stop after the third and fourth talks.
    const Case cases[] = {
        {1, {"dialogue 25607 1818 1826", "dialogue 25607 1827 1830"}},
        {2, {"dialogue 25607 1818 1826", "dialogue 25607 1827 1830"}},
        {3, {"dialogue 25607 1818 1826", "dialogue 25607 1827 1830", "dialogue 25607 1827 1830"}},
        {4,
         {"dialogue 25607 1818 1826", "dialogue 25607 1827 1830", "dialogue 25607 1827 1830",
          "dialogue 25607 1831 1841"}},
    };
    for (const Case& c : cases) {
        DoorRig rig;
        // Put in before door(), which then keeps it with its variant 12.
        rig.rooms[17823] = door_room(17823);
        rig.rooms[17823].variant = 12;
        RowCall call = rig.door(plain_room, 2905, 150, 17823, arrival_marker);
        call.answers = {{1827, 1}, {1827, 0}};
        call.quit_at = c.quit_at;
        const RowOutcome out = rig.run(call);
        // The result stays true whichever call the window closes at.
        EXPECT_TRUE(out.result) << c.quit_at;
        Log expected{arrive(17823, 150)};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(without_music(out.log), expected) << c.quit_at;
        // After a quit the stage has not moved, nothing is traced, and cast and variant are the
        // room's own again.
        EXPECT_EQ(out.stage, 150) << c.quit_at;
        EXPECT_TRUE(out.trace.empty()) << c.quit_at;
        EXPECT_EQ(scene_test::actors(rig), own_cast) << c.quit_at;
        EXPECT_EQ(rig.room.variant, 12) << c.quit_at;
    }
}

// A quit in the courtyard talk drops the actors the scene took out.
TEST(StoryRowsQuit, TheCourtyardDropsTheKeptActors) {
    DoorRig rig;
    RowCall call = rig.door(plain_room, plain_door, 124, 17733, arrival_marker);
    // The window closes at the first call, the courtyard talk.
    call.quit_at = 1;
    const RowOutcome out = rig.run(call);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.stage, 124);
    // Only actor 11 at 4765 remains; the room's own actor 77 does not come back.
    EXPECT_EQ(scene_test::actors(rig), (Lines{"11 19796 21558 @ 4765"}));
}

// The arrival talk shows the room under another variant key; the room gets
// its own key and cast back after the talk, also when the window closed in it.
TEST(StoryRowsQuit, TheSandreachArrivalGivesBackTheRoom) {
    for (const std::int64_t quit_at : {0, 1}) {
        DoorRig rig;
        rig.rooms[17803] = door_room(17803);
        rig.rooms[17803].variant = 12;
        RowCall call = rig.door(plain_room, plain_door, 149, 17803, arrival_marker);
        call.quit_at = quit_at;
        const RowOutcome out = rig.run(call);
        EXPECT_TRUE(out.result) << quit_at;
        // The stage moves to 150 only without a quit.
        EXPECT_EQ(out.stage, quit_at == 0 ? 150 : 149) << quit_at;
        // Variant 12 and the room's own cast come back in both runs.
        EXPECT_EQ(rig.room.variant, 12) << quit_at;
        EXPECT_EQ(scene_test::actors(rig), own_cast) << quit_at;
    }
}

// The departures' arrivals take the notice down, unless the window closed
// in them; the player is in the new room either way.
TEST(StoryRowsQuit, TheDepartureArrivalsAndTheNotice) {
    struct Case {
        const char* name;
        std::uint32_t from;
        std::int32_t trigger;
        std::uint16_t stage;
        std::int64_t quit_at;
        bool result;
        std::uint16_t final_stage;
        std::string toast;
    };
    // The harbour row's third call is the arrival talk, after the departure dialogue and cinema 8.
    // The second departure's calls are dialogue 69 to 74, cinema 9, cinema 10 and dialogue 83 to
    // 91, so 1 is its first talk and 4 its last.
    const Case cases[] = {
        {"harbour", 4, 3546, 6, 0, true, 7, ""},
        {"harbour quit in the arrival", 4, 3546, 6, 3, false, 6, "World map unavailable"},
        {"second", 5, 2938, 7, 0, true, 8, ""},
        {"second quit in the first talk", 5, 2938, 7, 1, false, 7, "World map unavailable"},
        {"second quit in the last talk", 5, 2938, 7, 4, false, 7, "World map unavailable"},
    };
    for (const Case& c : cases) {
        DoorRig rig;
        RowCall call = rig.door(c.from, c.trigger, c.stage, plain_destination, arrival_marker);
        rig.values.toast = {"World map unavailable", 99};
        call.quit_at = c.quit_at;
        const RowOutcome out = rig.run(call);
        EXPECT_EQ(out.result, c.result) << c.name;
        EXPECT_EQ(out.stage, c.final_stage) << c.name;
        // The new room is reached whether or not the window closed.
        EXPECT_EQ(out.room, plain_destination) << c.name;
        EXPECT_EQ(out.toast, c.toast) << c.name;
    }
}

// ---------------------------------------------------------------------------
// What the rows show during their talks.

// Where the player stands, the room's variant key and the actors, as a line
// each.
Lines view(const RowRig& rig) {
    // The walker's marker, then the variant, then one line per actor.
    Lines out{scene_test::walker_marker(rig), fmt::format("variant {}", rig.room.variant)};
    for (const std::string& a : scene_test::actors(rig)) out.push_back(a);
    return out;
}

TEST(StoryRowsStaging, TheCastDuringEachTalk) {
    struct Case {
        const char* name;
        std::uint32_t from;
        std::int32_t trigger;
        std::uint16_t stage;
        std::uint32_t to;
        std::function<void(DoorRig&)> setup;
        // One view per talk, in the order the talks play.
        std::vector<Lines> seen;
    };
    const std::string own = "77 1 0 @ none";
    // In C2 the first talk plays on the world map at 7001 with variant 0, and the second after the
    // load into 17793, at 4758 with variant -1 and the scene's cast.
    const Case cases[] = {
        {"C2",
         plain_room,
         3269,
         113,
         4,
         {},
         {{"7001", "variant 0", own},
          {"4758", "variant -1", "2 19787 20802 @ 4754", "3 19788 20886 @ 4755", "4 19789 20970 @ 4756",
           "5 19790 21054 @ 4757", "11 19796 21575 @ 11"}}},
        {"D1 courtyard",
         plain_room,
         plain_door,
         124,
         17733,
         {},
         {{"4764", "variant -1", "11 19796 21558 @ 4765"}}},
        {"D1 meeting",
         plain_room,
         plain_door,
         122,
         17733,
         {},
         {{"4755", "variant -1", "7 19792 21222 @ 4753", "11 19796 21558 @ 4754"},
          {"4756", "variant -1", "7 19792 21222 @ 4753", "11 19796 21558 @ 4754"},
          {"4759", "variant -1", "7 19792 21222 @ 4757", "11 19796 21558 @ 4758"},
          {"4758", "variant -1", "11 19796 21558 @ 4757", "191 19973 20437 @ 4753", "192 19974 20437 @ 4754",
           "201 19983 20437 @ 4760", "190 19972 20437 @ 4761"},
          {"4757", "variant -1", "11 19796 21558 @ 4756", "49 19831 24503 @ 4753", "191 19973 20437 @ 4754",
           "192 19974 20437 @ 4755"}}},
        {"D2",
         plain_room,
         plain_door,
         117,
         17775,
         [](DoorRig& rig) { rig.events.vars[32] = 2; },
         {{"4763", "variant -1", "2 19787 20802 @ 4772", "4 19789 20970 @ 4769", "5 19790 21054 @ 4768"}}},
        {"D3",
         plain_room,
         plain_door,
         115,
         17779,
         [](DoorRig& rig) { rig.events.vars[32] = 1; },
         {{"4753", "variant -1", own, "3 19788 20886 @ 4756"}}},
        {"D8",
         plain_room,
         2905,
         150,
         17823,
         [](DoorRig& rig) { rig.rooms[17823].variant = 12; },
         {{"4756", "variant 12", "2 19787 20807 @ 4757", "4 19789 20975 @ 4758", "5 19790 21054 @ 4759",
           "9 19794 21395 @ 4755", "8 19793 21307 @ 4754", "25 19809 22655 @ 4753"},
          {"4756", "variant 12", "2 19787 20807 @ 4757", "4 19789 20975 @ 4758", "5 19790 21054 @ 4759",
           "9 19794 21395 @ 4755", "8 19793 21307 @ 4754", "25 19809 22655 @ 4753"},
          {"4756", "variant 12", "2 19787 20807 @ 4757", "4 19789 20975 @ 4758", "5 19790 21054 @ 4759",
           "9 19794 21395 @ 4755", "8 19793 21307 @ 4754", "25 19809 22655 @ 4753"}}},
        {"D9",
         plain_room,
         plain_door,
         149,
         17803,
         [](DoorRig& rig) { rig.rooms[17803].variant = 12; },
         {{"4756", "variant 1816", "2 19787 20802 @ 4757", "4 19789 20970 @ 4758", "5 19790 21054 @ 4759",
           "9 19794 21429 @ 4755"}}},
        {"D10",
         plain_room,
         plain_door,
         144,
         17599,
         {},
         {{"4754", "variant -1", own},
          {"4760", "variant -1", own},
          {"4755", "variant -1", own},
          {"4755", "variant -1", own, "9 19794 21390 @ 4759"},
          {"4755", "variant -1", own, "9 19794 21429 @ 4756"},
          {"4755", "variant -1", own},
          {"4755", "variant -1", own}}},
        {"D12", plain_room, 2841, 86, 17611, {}, {{"4754", "variant -1", own, "5 19790 21071 @ 4755"}}},
    };
    for (const Case& c : cases) {
        DoorRig rig;
        RowCall call = rig.door(c.from, c.trigger, c.stage, c.to, arrival_marker);
        if (c.setup) c.setup(rig);
        std::vector<Lines> seen;
        // The rig's own player, kept so the wrapper can pass each talk on.
        const StoryContext::DialoguePlayer player = rig.context.play_dialogue;
        // Records the view before delegating, so the talks still run and the row goes on as usual.
        rig.context.play_dialogue = [&](StoryContext& context, std::int32_t file, std::int32_t first,
                                        std::int32_t last, BattleScene* battle) {
            seen.push_back(view(rig));
            player(context, file, first, last, battle);
        };
        rig.run(call);
        EXPECT_EQ(seen, c.seen) << c.name;
    }
}

// The player and the one he talks to turn to each other; in the letter
// scene every actor turns to the player.
TEST(StoryRowsStaging, FacesTurnToThePlayer) {
    struct Case {
        const char* name;
        std::uint32_t to;
        std::uint16_t stage;
        std::int32_t var32;
        bool player_turns;
    };
    const Case cases[] = {
        {"D1 courtyard", 17733, 124, 0, true},
        {"D2", 17775, 117, 2, false},
        {"D3", 17779, 115, 1, true},
    };
    for (const Case& c : cases) {
        DoorRig rig;
        RowCall call = rig.door(plain_room, plain_door, c.stage, c.to, arrival_marker);
        rig.events.vars[32] = c.var32;
        std::size_t checked = 0;
        // Replaces the player without calling the old one. Only the facing at the start of each
        // talk matters here.
        rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t,
                                        BattleScene*) {
            const Walker& w = rig.walker;
            const auto& placements = rig.room.placements;
            for (std::size_t i = 0; i < placements.size(); ++i) {
                const field::InteractionPoint& a = placements[i];
                if (a.id == 77) continue;  // the room's own actor is not in the scene
                // Each scene actor faces the walker: yaw is atan2 of the x and z offsets from
                // actor to walker, x first.
                EXPECT_FLOAT_EQ(a.yaw, std::atan2(w.x - a.position.x, w.z - a.position.z))
                    << c.name << " " << i;
                ++checked;
            }
            if (c.player_turns) {
                // The last placement is taken as the one the player talks to, and he must face it.
                const field::InteractionPoint& a = placements.back();
                EXPECT_FLOAT_EQ(w.heading, std::atan2(a.position.x - w.x, a.position.z - w.z)) << c.name;
            }
        };
        rig.run(call);
        // Fails a case whose talks found no actor to check, instead of passing it unchecked.
        EXPECT_GT(checked, 0u) << c.name;
    }
}

TEST(StoryRowsStaging, TheCorridorNeedsBothMarkers) {
    // Each of the two corridor markers is taken out in turn.
    for (const std::uint32_t missing : {4754u, 4755u}) {
        DoorRig rig;
        rig.rooms[17611] = door_room(17611);
        std::erase_if(rig.rooms[17611].arrival_markers,
                      [&](const field::ArrivalMarker& m) { return m.id == missing; });
        RowCall call = rig.door(plain_room, 2841, 86, 17611, arrival_marker);
        // Staging the corridor without either marker throws this error.
        EXPECT_TRUE(
            test_support::raises<std::runtime_error>([&] { rig.run(call); }, "Missing corridor marker"))
            << missing;
        // The room is already loaded, but the walker is still at 7001, the cast is the room's own
        // and the stage has not moved, so the check comes before any staging.
        EXPECT_EQ(rig.room.room_id, 17611u) << missing;
        EXPECT_EQ(scene_test::walker_marker(rig), "7001") << missing;
        EXPECT_EQ(scene_test::actors(rig), own_cast) << missing;
        EXPECT_EQ(rig.events.progress.stage, 86) << missing;
    }
}

// Where the corridor has two markers of an id, the player and the guard
// stand at the first of each.
TEST(StoryRowsStaging, TheCorridorTakesTheFirstMarkers) {
    DoorRig rig;
    field::Room corridor = door_room(17611);
    // Appended after door_room's own 4754 and 4755, so the first of each id is door_room's.
    corridor.arrival_markers.push_back({4754, 10, 0, 20, 2.5f});
    corridor.arrival_markers.push_back({4755, 30, 0, 40, 1.5f});
    rig.rooms[17611] = corridor;
    // The positions and yaws the test expects: what marker_of gives for each id.
    const field::ArrivalMarker stand = scene_test::marker_of(corridor, 4754);
    const field::ArrivalMarker guard = scene_test::marker_of(corridor, 4755);
    std::vector<field::InteractionPoint> during;
    const StoryContext::DialoguePlayer player = rig.context.play_dialogue;
    rig.context.play_dialogue = [&](StoryContext& context, std::int32_t file, std::int32_t first,
                                    std::int32_t last, BattleScene* battle) {
        during = rig.room.placements;
        player(context, file, first, last, battle);
    };
    RowCall call = rig.door(plain_room, 2841, 86, 17611, arrival_marker);
    const RowOutcome out = rig.run(call);
    EXPECT_EQ(out.stage, 87);
    EXPECT_EQ(rig.walker.x, stand.x);
    EXPECT_EQ(rig.walker.z, stand.z);
    EXPECT_EQ(rig.walker.heading, stand.yaw);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.back().position.x, guard.x);
    EXPECT_EQ(during.back().position.z, guard.z);
    EXPECT_EQ(during.back().yaw, guard.yaw);
}

// The dock room is loaded again with the player at the last of its markers
// 4759; without one he stands at the loaded arrival marker.
TEST(StoryRowsStaging, TheDockArrivalTakesTheLastMarker) {
    for (const int count : {0, 2}) {
        DoorRig rig;
        field::Room dock = door_room(17531);
        // Without any 4759, count 0 shows the fallback.
        std::erase_if(dock.arrival_markers, [](const field::ArrivalMarker& m) { return m.id == 4759; });
        for (int i = 0; i < count; ++i)
            dock.arrival_markers.push_back({4759, 40.0f + i * 10, 0, 95, 0.5f + i});
        rig.rooms[17531] = dock;
        RowCall call = rig.door(plain_room, plain_door, 40, 17531, arrival_marker);
        const RowOutcome out = rig.run(call);
        EXPECT_TRUE(out.result);
        EXPECT_EQ(out.stage, 41);
        if (count == 0) {
            // With no 4759 the walker stays at 3535, the marker the dock reload names.
            EXPECT_EQ(scene_test::walker_marker(rig), "3535");
        } else {
            EXPECT_EQ(rig.walker.x, 50.0f);
            EXPECT_EQ(rig.walker.z, 95.0f);
            EXPECT_EQ(rig.walker.heading, 1.5f);
        }
    }
}

// Under the self-test the briefing's answer switch is reset after each
// question; outside it the switch is left alone.
TEST(StoryRowsStaging, TheBriefingResetsTheSelfTestAnswerSwitch) {
    for (const bool self_test : {false, true}) {
        DoorRig rig;
        rig.scene.self_test = self_test;
        // The switch starts at 1, so a reset to 0 is visible.
        rig.dialogue.self_test_answer = 1;
        RowCall call = rig.door(plain_room, 2905, 150, 17823, arrival_marker);
        rig.run(call);
        EXPECT_EQ(rig.dialogue.self_test_answer, self_test ? 0 : 1);
    }
}

// The castle road at stage 80 leads into the hall at marker 3518, and the
// hall's door 3518 back to the world map lands at the road again.
TEST(StoryRowsChain, TheHallAndBackToTheCastleRoad) {
    DoorRig rig;
    // B10 at stage 80: door 3536 of the world map leads into the hall 18197 at marker 3518.
    RowCall there = rig.door(4, 3536, 80, plain_destination, arrival_marker);
    RowOutcome out = rig.run(there);
    ASSERT_EQ(out.room, 18197u);
    EXPECT_EQ(scene_test::walker_marker(rig), "3518");

    field::Room hall = rig.room;
    // The exit names marker 3520, yet the walker must land at 3536, as in the C0 case from the
    // hall.
    hall.exits.push_back({3518, 4, 3520});
    // With no circles in the room, the rig itself places door 3518's region at the arrival point.
    hall.trigger_circles.clear();
    // Only the second door's lines are compared.
    rig.log.clear();
    out = rig.run(RowCall{.room = hall, .trigger = 3518, .stage = 80});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.room, 4u);
    EXPECT_EQ(without_music(out.log), (Log{overworld(3536)}));
    EXPECT_EQ(scene_test::walker_marker(rig), "3536");
}

// The door rows in a row on one event state, each door taken at the stage
// the one before left: the harbour departure, the second departure and the
// way back to the world map (6 to 10); the workshop and the mine (13 to 16);
// the stage-20 cinema's door into the workshop and its choice (20 to 23),
// under the self-test so that the choice is traced.
TEST(StoryRowsChain, DoorAfterDoor) {
    struct Visit {
        std::uint32_t from;
        std::int32_t trigger;
        std::uint32_t to;
        std::uint16_t stage_after;
    };
    // Each visit gives its start room, trigger, destination and the stage the call must leave.
    // Each run starts from its entry in first_stages.
    const std::vector<std::vector<Visit>> runs = {
        {{4, 3546, 5, 7}, {5, 2938, 17939, 8}, {17939, 3546, 4, 10}},
        {{plain_room, plain_door, 17505, 15}, {17505, plain_door, 17953, 16}},
        {{17939, 2939, 17505, 23}},
    };
    const std::uint16_t first_stages[] = {6, 13, 20};
    // One rig for every visit, so event variables and rooms carry from door to door.
    DoorRig rig;
    rig.use_story_files(choice_files());
    rig.scene.self_test = true;
    Lines traces;
    Log calls;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::uint16_t stage = first_stages[r];
        for (const Visit& v : runs[r]) {
            // Each visit's log starts empty, so the collected calls are the row's own.
            rig.log.clear();
            RowCall call = rig.door(v.from, v.trigger, stage, v.to, arrival_marker);
            // Only the stage-22 choice asks a question; the other rows never use this answer.
            call.answers = {{229, 0}};
            const RowOutcome out = rig.run(call);
            EXPECT_TRUE(out.result) << v.from << " " << v.trigger;
            EXPECT_EQ(out.stage, v.stage_after) << v.from << " " << v.trigger;
            EXPECT_EQ(out.room, v.to) << v.from << " " << v.trigger;
            // Variable 6 keeps pace with the stage after every door.
            EXPECT_EQ(rig.events.vars[6], v.stage_after) << v.from << " " << v.trigger;
            for (const std::string& line : without_music(out.log))
                if (is_player_call(line)) calls.push_back(line);
            traces.insert(traces.end(), out.trace.begin(), out.trace.end());
            // The next door of the run is taken at the stage this one left.
            stage = out.stage;
        }
    }
    // The player calls of all six doors, in order, with music and loads left out.
    EXPECT_EQ(calls, (Log{"dialogue 25639 58 67", "cinema 8", "dialogue 25631 68 68", "dialogue 25631 69 74",
                          "cinema 9", "cinema 10", "dialogue 25631 83 91", "dialogue 25639 92 99",
                          "dialogue 25579 140 153", "dialogue 25475 155 158", "cinema 19",
                          "dialogue 25631 204 227", "dialogue 25579 229 237", "dialogue 25579 238 243"}));
    // With the self-test on, the choice is the only row here that writes a trace line.
    EXPECT_EQ(traces, (Lines{"Bruk choice 0 238 23"}));
}

}  // namespace
}  // namespace rows_arrivals_test
