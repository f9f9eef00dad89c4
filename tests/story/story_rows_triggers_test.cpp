/*
 * Drives story trigger rows through a test rig and compares what each run plays and leaves behind.
 * The rig is a RowRig. It is filled with a fake archive, a world map and one scene room per room
 * id, and every room starts with circle 777 and variant 5. Each case in the table gives the room,
 * trigger, stage and dialogue answers to run with, and the outcome expected: the call log, result,
 * stage, room, trace, walker marker, actors, trigger, variant, circle, loop flag and toast.
 * Further tests re-run chosen rows with the window closed at each player call. Others move or
 * remove markers, or sabotage the room during a talk. A chained run walks stages 6 to 24 across
 * linked rooms.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/adx.hpp"
#include "render/frame_renderer.hpp"
#include "scene_rooms.hpp"
#include "story/scene_steps.hpp"
#include "story/story_dispatcher.hpp"
#include "story/story_scenes.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "story_walk.hpp"
#include "support/adx_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/map_route_writer.hpp"
#include "support/message_writer.hpp"
#include "support/room_builder.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_row_rig.hpp"

namespace {

using scene_test::Log;
using test_support::RowCall;
using test_support::RowOutcome;
using test_support::RowRig;
using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Every marker a trigger row or a scene it starts stands someone at.
const std::initializer_list<std::uint32_t> trigger_row_markers = {
    11,   2893, 2896, 3559, 4753, 4754, 4755, 4756, 4757, 4758, 4759, 4760,
    4761, 4762, 4763, 4764, 4765, 4766, 4767, 4768, 4769, 4770, 4771, 4772};

// The single circle every room starts with, away from the walker, so that a
// row that clears it shows.
constexpr field::TriggerCircle trigger_row_circle{90, 0, 60, 2, 777};
// Every scene room starts with this variant. A row that leaves it untouched shows 5 afterwards, as
// in "T3 declined", while W3 expects -1 and T3 expects an overworld cell.
constexpr std::int32_t trigger_row_variant = 5;

// The world map: one floor under every point the rows land at, and the
// markers the returns arrive at.
field::Room trigger_row_world() {
    // Room 4 serves as the world map. One 2400-square floor at height 0 covers both landing points
    // the rows read, (2187, 1414) and (330, 790).
    test_support::WalkRoomBuilder b;
    b.room_id(4).arrival({1200, 0, 1200}, 0).square_floor(0, 0, 2400, 2400, 0);
    field::Room room = b.room();
    // Marker 3539 carries heading 0.75. T3's extra check expects the walker to face that way after
    // landing, so the two values must change together.
    room.arrival_markers = {{3539, 1000, 0, 1000, 0.75f}, {3523, 1100, 0, 1000, 0}};
    return room;
}

// Archive entry 2: the trigger pairs of the arena battle and of battle 1347,
// and lift 3401
// (trigger 2894) at B1F offering the roof first.
std::vector<std::uint8_t> trigger_row_entry2() {
    test_support::StoryEntry2Writer w;
    // T18's arena run expects arena_enemies, which sit at index 904 of entry 18000's map, the
    // second value of the first pair. Battle 1347 expects the {1, 1, 1, 1, 1} filler that every
    // other index holds.
    w.trigger_pairs = {{1335, 904}, {1347, 905}};
    // Every code starts at -9999, so only indices 4 and 17 hold real codes. Index 4's code, 127,
    // is the lift_floor value the self-test run sets, and it appears in T5's trace "Market lift
    // 2894 127 17771 4753".
    w.floor_codes.fill(-9999);
    w.floor_codes[4] = 127;
    w.floor_codes[17] = 0;
    // The button order begins with floor 4, the floor whose code is 127.
    w.button_floors = {4, 3, 2, 1, 17};
    w.lift_floors = {2, 1, 3, 4};
    return w.bytes();
}

// A map file whose encounter `k` is `ids`, every other {1, 1, 1, 1, 1}.
std::vector<std::uint8_t> trigger_row_map(std::size_t k, std::array<std::uint16_t, 5> ids) {
    test_support::RoomEncounterBlock block;
    // Resizing to k + 1 makes index k exist and fills every earlier index with the filler. For k =
    // 904 there are 905 encounters, with indices 0 to 903 all {1, 1, 1, 1, 1}.
    block.encounters.resize(k + 1, {1, 1, 1, 1, 1});
    block.encounters[k] = ids;
    return test_support::room_map_file(block.bytes());
}

// Only slots 2 and 3 differ from 0xFFFF. This is the set that T18's arena roll must equal.
constexpr EncounterIds arena_enemies{0xFFFF, 0xFFFF, 301, 302, 0xFFFF};
// T19 in room 18023 expects a roll equal to exactly this set, with no other fields set. It is
// written at index 906 of entry 18024.
constexpr EncounterIds stronghold_enemies{0xFFFF, 0xFFFF, 176, 0xFFFF, 0xFFFF};

// Builds one fresh world for each run. It holds a fake archive, the world map, eighteen scene
// rooms sharing the same markers, circle and variant, a few extra markers and placements, and a
// battle starter that records the arena.
struct TriggerRowRig : RowRig {
    // The lift's menu draws the field, which reads the test disc's entries.
    explicit TriggerRowRig(bool field_disc = false) {
        // Only runs with self_test set build on the test disc's archive; EachRow passes
        // c.self_test here. Every other run starts from an empty writer and holds only the entries
        // added below.
        test_support::AfsWriter afs =
            field_disc ? test_support::test_disc().archive : test_support::AfsWriter{};
        afs.sd0_entry(2, trigger_row_entry2());
        // Map entry 18000 gives the arena encounter at index 904, the value trigger 1335 is paired
        // with.
        afs.sd0_entry(18000, trigger_row_map(904, arena_enemies));
        afs.sd0_entry(18024, trigger_row_map(906, stronghold_enemies));
        // The route's second value is written as a difference of room ids. 17771 is the room T5
        // lands in and 4753 the marker its walker stands at.
        afs.sd0_entry(17795,
                      test_support::MapRouteWriter{.a = 1, .routes = {{3811, 17771 - 17355, 4753}}}.bytes());
        // A 48000-sample tone stored at entry 17121. TheSignalWaitsForItsAudio expects the trace
        // line "Scene ADX 17121 samples 48000" from it.
        test_support::AdxWriter signal;
        signal.samples = test_support::test_tone(48000);
        afs.entry(17121, signal.bytes());
        use_story_files(test_support::StoryFileBuilder(story_walk::all_tables()), afs);
        // Points the renderer at the scene's archive so that drawing reads the same entries the
        // steps read.
        fixture.renderer->archive_path = scene.archive;
        world = trigger_row_world();
        // Each room gets every trigger-row marker, circle 777 and variant 5. A row that clears the
        // circle therefore shows 0, and one that keeps it shows 777.
        for (std::uint32_t id : {17793u, 17771u, 17779u, 17787u, 17789u, 17773u, 5u, 17581u, 17635u, 17673u,
                                 17701u, 17535u, 18645u, 18641u, 17993u, 17999u, 18023u, 18001u}) {
            // Built from the shared marker list, so each room holds every marker a row or its
            // scene may stand someone at.
            field::Room made = scene_test::scene_room(id, trigger_row_markers);
            made.event_circle = trigger_row_circle;
            made.variant = trigger_row_variant;
            rooms[id] = made;
        }
        // The ticket's people stand at markers 2 to 5 in town.
        for (std::uint32_t slot = 2; slot <= 5; ++slot)
            rooms[5].arrival_markers.push_back(scene_test::grid_marker(slot, 30 + slot));
        // The rows that take the last marker with an id find a second one.
        rooms[17673].arrival_markers.push_back({4755, 70, 0, 70, 2.5f});
        // A second 4754 placed after the one from the shared list. T13 expects the walker at (72,
        // 72), which proves that the last marker with that id is taken.
        rooms[17701].arrival_markers.push_back({4754, 72, 0, 72, 2.5f});
        // People who stand in the room before a scene.
        field::InteractionPoint own;
        own.id = 77;
        own.model = 1;
        rooms[17701].placements.push_back(own);
        // As the session's starter does, the battle's set-up takes the arena
        // as its mode.
        const StoryContext::BattleStarter starter = context.start_battle;
        context.start_battle = [this, starter](const EncounterRoll& roll, std::int32_t arena, bool raw) {
            battle.setup.mode = arena;
            starter(roll, arena, raw);
        };
    }

    // Room 4 is the world map; any other id must have been built above, or at() throws
    // std::out_of_range.
    field::Room start(std::uint32_t id) const { return id == 4 ? world : rooms.at(id); }
};

// Sentinel: a case holding this value in variant_after has its variant left unchecked by EachRow.
constexpr std::int32_t unchecked = -2;
// Sentinel for circle_after. T10 and T11 use it to skip the circle check.
constexpr std::uint32_t unchecked_circle = 0xFFFFFFFF;

// One row run and everything it must leave. Every field up to loop_off is given by each case; the
// ones after have defaults that mean nothing extra is checked or set.
struct TriggerRowCase {
    const char* row;
    std::uint32_t room;
    // The trigger id entered. The W rows use 0, and the same id runs different scenes at different
    // stages, such as 11 at stages 118 and 105.
    std::int32_t trigger;
    std::uint16_t stage;
    // Each pair is a message id and the answer picked there. In W3, {1636, 0} plays message 1637,
    // while {1636, 1} plays 1638 to 1639 instead.
    Pairs answers;
    // The player calls in order, such as dialogue with its file and message range, music, cinema,
    // room and overworld. Rows that fall through to a door expect an empty log.
    Log log;
    // The value the row returns: true when a scene took the trigger, false for the door cases,
    // which instead show the toast.
    bool result;
    std::uint16_t stage_after;
    std::uint32_t room_after;
    // Lines the row writes to the trace, each naming the scene with the values it recorded.
    Log trace;
    std::string walker;  // the marker the walker stands at, "none"; empty: not checked
    Log actors;
    // The trigger left pending after the row: 0 where the row consumed it, and the entered id
    // where it stays.
    std::int32_t trigger_after;
    std::int32_t variant_after;  // `unchecked` for none
    std::uint32_t circle_after;
    // Expected RowOutcome loop_off. T14 to T18 expect it set, and TheSignalWaitsForItsAudio checks
    // it too.
    bool loop_off;
    // Text shown when no row takes the trigger. Every door case expects "Destination unavailable";
    // an empty string means no toast.
    std::string toast = "";
    // Applied to the progress block before the run. For example, T12 with word 60 set uses it to
    // set story_var54 to 1.
    std::function<void(ProgressBlock&)> progress = {};
    // The player call at which the window closes, counting from 1; 0 means it never closes. Rows
    // whose scenes are tested elsewhere use 1, so only their first call is logged.
    std::int64_t quit_at = 0;
    // Makes the rig build on the test disc and turns on the scene's self-test, with lift_floor
    // 127.
    bool self_test = false;
    // What else the row leaves.
    std::function<void(const TriggerRowRig&)> more = {};
};

// The landing points the steps read from the event files.
constexpr std::int32_t landing_x = 2187;
// The point T3's landing step reads. Its overworld cell is both the second overworld call and the
// variant T3 leaves.
constexpr std::int32_t landing_z = 1414;
// T4's return point, used the same way for its overworld call and variant.
constexpr std::int32_t return_x = 330;
constexpr std::int32_t return_z = 790;

// Formats the cell the way the log prints it, so an expected line is built as "overworld <cell>
// 3539" without writing the cell number by hand.
std::string landing_cell(std::int32_t x, std::int32_t z) {
    return std::to_string(field::overworld_cell(static_cast<float>(x), static_cast<float>(z)));
}

// Built once on first use and shared by EachRow and the quit test. The quit test finds rows by
// their row name, so renaming a row breaks it there.
const std::vector<TriggerRowCase>& trigger_row_cases() {
    static const std::vector<TriggerRowCase> cases = {
        {.row = "W1",
         .room = 4,
         .trigger = 0,
         .stage = 151,
         .answers = {},
         .log = {"captions 1842", "dialogue 25640 1843 1845"},
         .result = true,
         .stage_after = 153,
         .room_after = 4,
         .trace = {"Sandreach departure 153 4 200"},
         .walker = "none",
         .actors = {},
         .trigger_after = 0,
         .variant_after = unchecked,
         .circle_after = 0,
         .loop_off = false},
        {.row = "W2",
         .room = 4,
         .trigger = 0,
         .stage = 146,
         .answers = {},
         .log = {"dialogue 25640 1792 1796", "music 71", "dialogue 25640 1797 1797", "music 0",
                 "dialogue 25640 1798 1807"},
         .result = true,
         .stage_after = 147,
         .room_after = 4,
         .trace = {"Jorvo rejoined 147 4 200"},
         .walker = "none",
         .actors = {},
         .trigger_after = 0,
         .variant_after = unchecked,
         .circle_after = 0,
         .loop_off = false},
        {.row = "W3 staying",
         .room = 4,
         .trigger = 0,
         .stage = 135,
         .answers = {{1636, 0}},
         .log = {"dialogue 25640 1635 1635", "room 17793 2896 1 0 0 136 0", "music 57",
                 "dialogue 25604 1636 1636", "dialogue 25604 1637 1637", "dialogue 25604 1640 1657",
                 "music 70", "dialogue 25604 1658 1658", "music 57", "dialogue 25604 1659 1662"},
         .result = true,
         .stage_after = 138,
         .room_after = 17793,
         .trace = {"Skarn farewell 0 138 17793 1"},
         .walker = "4769",
         .actors = {"11 19796 21558 @ 11"},
         .trigger_after = 0,
         .variant_after = -1,
         .circle_after = 777,
         .loop_off = false},
        {.row = "W3 going",
         .room = 4,
         .trigger = 0,
         .stage = 135,
         .answers = {{1636, 1}},
         .log = {"dialogue 25640 1635 1635", "room 17793 2896 1 0 0 136 0", "music 57",
                 "dialogue 25604 1636 1636", "dialogue 25604 1638 1639", "dialogue 25604 1640 1657",
                 "music 70", "dialogue 25604 1658 1658", "music 57", "dialogue 25604 1659 1662"},
         .result = true,
         .stage_after = 138,
         .room_after = 17793,
         .trace = {"Skarn farewell 1 138 17793 1"},
         .walker = "4769",
         .actors = {"11 19796 21558 @ 11"},
         .trigger_after = 0,
         .variant_after = -1,
         .circle_after = 777,
         .loop_off = false},
        {.row = "T2",
         .room = 4,
         .trigger = 3501,
         .stage = 65,
         .answers = {},
         .log = {"dialogue 25639 725 725"},
         .result = true,
         .stage_after = 65,
         .room_after = 4,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 3501,
         .variant_after = unchecked,
         .circle_after = 0,
         .loop_off = false},
        {.row = "T2 past stage 65: a door",
         .room = 4,
         .trigger = 3501,
         .stage = 66,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 66,
         .room_after = 4,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 3501,
         .variant_after = unchecked,
         .circle_after = 0,
         .loop_off = false,
         .toast = "Destination unavailable"},
        {.row = "T3",
         .room = 17793,
         .trigger = 11,
         .stage = 118,
         .answers = {{1343, 0}},
         .log = {"dialogue 25603 1343 1343", "dialogue 25603 1344 1348", "cinema 37", "overworld -1 3539",
                 "music 45", "dialogue 25640 1349 1362",
                 "overworld " + landing_cell(landing_x, landing_z) + " 3539"},
         .result = true,
         .stage_after = 119,
         .room_after = 4,
         .trace = {"Quanli landing 119 4 2187 1414"},
         .walker = "none",
         .actors = {},
         .trigger_after = 0,
         .variant_after = field::overworld_cell(landing_x, landing_z),
         .circle_after = 0,
         .loop_off = false,
         .more =
             [](const TriggerRowRig& rig) {
                 // The walker lands exactly on T3's landing point and takes marker 3539's heading
                 // of 0.75 from the world map.
                 EXPECT_EQ(rig.walker.x, static_cast<float>(landing_x));
                 EXPECT_EQ(rig.walker.z, static_cast<float>(landing_z));
                 EXPECT_EQ(rig.walker.heading, 0.75f) << "facing as marker 3539 does";
             }},
        {.row = "T3 declined",
         .room = 17793,
         .trigger = 11,
         .stage = 118,
         .answers = {{1343, 1}},
         .log = {"dialogue 25603 1343 1343"},
         .result = true,
         .stage_after = 118,
         .room_after = 17793,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 11,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false},
        {.row = "T4",
         .room = 17793,
         .trigger = 11,
         .stage = 105,
         .answers = {{1179, 0}},
         .log = {"dialogue 25603 1179 1179", "dialogue 25603 1180 1180", "dialogue 25603 1181 1185",
                 "cinema 28", "cinema 29", "overworld -1 3539", "music 45",
                 "overworld " + landing_cell(return_x, return_z) + " 3539", "dialogue 25640 1191 1209"},
         .result = true,
         .stage_after = 108,
         .room_after = 4,
         .trace = {"Skarn return 108 4 330 790"},
         .walker = "none",
         .actors = {},
         .trigger_after = 0,
         .variant_after = field::overworld_cell(return_x, return_z),
         .circle_after = 0,
         .loop_off = false},
        {.row = "T4 declined",
         .room = 17793,
         .trigger = 11,
         .stage = 105,
         .answers = {{1179, 1}},
         .log = {"dialogue 25603 1179 1179"},
         .result = true,
         .stage_after = 105,
         .room_after = 17793,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 11,
         .variant_after = -1,
         .circle_after = 777,
         .loop_off = false},
        {.row = "T3 and T4 at another stage: a door",
         .room = 17793,
         .trigger = 11,
         .stage = 110,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 110,
         .room_after = 17793,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 11,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable"},
        {.row = "T5",
         .room = 17779,
         .trigger = 2894,
         .stage = 104,
         .answers = {},
         .log = {"room 17771 4753 1 0 0 104 0"},
         .result = true,
         .stage_after = 104,
         .room_after = 17771,
         .trace = {"Market lift 2894 127 17771 4753"},
         .walker = "4753",
         .actors = {},
         .trigger_after = 0,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .self_test = true},
        {.row = "T5 before stage 104: a door",
         .room = 17779,
         .trigger = 2894,
         .stage = 103,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 103,
         .room_after = 17779,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 2894,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable"},
        // The scenes the next rows start have their own tests; a window
        // closed at their first call shows which one ran.
        {.row = "T6",
         .room = 17779,
         .trigger = 2893,
         .stage = 100,
         .answers = {},
         .log = {"room 17789 2893 1 0 0 100 0", "dialogue 25603 1097 1100"},
         .result = true,
         .stage_after = 100,
         .room_after = 17789,
         .trace = {},
         .walker = "",
         .actors = {"18 19802 22062 @ 4753", "20 19804 22230 @ 4755"},
         .trigger_after = 2893,
         .variant_after = unchecked,
         .circle_after = 777,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T6 at another stage: a door",
         .room = 17779,
         .trigger = 2893,
         .stage = 101,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 101,
         .room_after = 17779,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 2893,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable"},
        {.row = "T7 at 101",
         .room = 17787,
         .trigger = 2894,
         .stage = 101,
         .answers = {},
         .log = {"dialogue 25603 1104 1107"},
         .result = true,
         .stage_after = 101,
         .room_after = 17787,
         .trace = {},
         .walker = "4761",
         .actors = {},
         .trigger_after = 2894,
         .variant_after = unchecked,
         .circle_after = 777,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T7 at 102",
         .room = 17787,
         .trigger = 2894,
         .stage = 102,
         .answers = {},
         .log = {"dialogue 25603 1104 1104"},
         .result = true,
         .stage_after = 102,
         .room_after = 17787,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 2894,
         .variant_after = unchecked,
         .circle_after = 777,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T8",
         .room = 17773,
         .trigger = 1938,
         .stage = 98,
         .answers = {},
         .log = {"dialogue 25603 1082 1082"},
         .result = true,
         .stage_after = 98,
         .room_after = 17773,
         .trace = {},
         .walker = "4754",
         .actors = {"219 20001 20455 @ 4753"},
         .trigger_after = 1938,
         .variant_after = unchecked,
         .circle_after = 777,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T9",
         .room = 5,
         .trigger = 1973,
         .stage = 96,
         .answers = {},
         .log = {"music 44", "dialogue 25631 1056 1073"},
         .result = true,
         .stage_after = 96,
         .room_after = 5,
         .trace = {},
         .walker = "",
         .actors = {},
         .trigger_after = 1973,
         .variant_after = unchecked,
         .circle_after = 777,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T10",
         .room = 17581,
         .trigger = 1923,
         .stage = 87,
         .answers = {},
         .log = {"dialogue 25588 945 946"},
         .result = true,
         .stage_after = 87,
         .room_after = 17581,
         .trace = {},
         .walker = "",
         .actors = {},
         .trigger_after = 1923,
         .variant_after = unchecked,
         .circle_after = unchecked_circle,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T11",
         .room = 17635,
         .trigger = 1926,
         .stage = 90,
         .answers = {},
         .log = {"dialogue 25591 971 978", "music 0"},
         .result = true,
         .stage_after = 90,
         .room_after = 17635,
         .trace = {},
         .walker = "",
         .actors = {},
         .trigger_after = 1926,
         .variant_after = unchecked,
         .circle_after = unchecked_circle,
         .loop_off = false,
         .quit_at = 1},
        {.row = "T12",
         .room = 17673,
         .trigger = 1929,
         .stage = 70,
         .answers = {},
         .log = {"music 44", "dialogue 25595 700 709", "music 0"},
         .result = true,
         .stage_after = 70,
         .room_after = 17673,
         .trace = {},
         .walker = "",
         .actors = {},
         .trigger_after = 0,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = false,
         .more =
             [](const TriggerRowRig& rig) {
                 // A completed T12 sets story_var54. The walker stands on the second 4755 at (70,
                 // 70), and its heading is left at 0.
                 EXPECT_EQ(rig.events.progress.story_var54, 1);
                 EXPECT_EQ(rig.walker.x, 70.0f) << "the last marker 4755";
                 EXPECT_EQ(rig.walker.z, 70.0f);
                 EXPECT_EQ(rig.walker.heading, 0.0f) << "the heading stays";
             }},
        {.row = "T12 with word 60 set: a door",
         .room = 17673,
         .trigger = 1929,
         .stage = 70,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 70,
         .room_after = 17673,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1929,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable",
         .progress = [](ProgressBlock& p) { p.story_var54 = 1; }},
        {.row = "T12 past stage 84: a door",
         .room = 17673,
         .trigger = 1929,
         .stage = 85,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 85,
         .room_after = 17673,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1929,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable"},
        {.row = "T13",
         .room = 17701,
         .trigger = 1928,
         .stage = 65,
         .answers = {},
         .log = {"dialogue 25595 679 699"},
         .result = true,
         .stage_after = 67,
         .room_after = 17701,
         .trace = {},
         .walker = "",
         .actors = {"77 1 0 @ none"},
         .trigger_after = 0,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = false,
         .more =
             [](const TriggerRowRig& rig) {
                 // T13 moves the walker to the second 4754 pushed in the rig, at (72, 72), not to
                 // the one from the shared list.
                 EXPECT_EQ(rig.walker.x, 72.0f) << "the last marker 4754";
                 EXPECT_EQ(rig.walker.z, 72.0f);
             }},
        {.row = "T14 at 41",
         .room = 17535,
         .trigger = 1918,
         .stage = 41,
         .answers = {},
         .log = {"music 57", "dialogue 25583 426 444", "room 17535 3559 1 0 0 0 0"},
         .result = true,
         .stage_after = 41,
         .room_after = 17535,
         .trace = {},
         .walker = "4758",
         .actors = {},
         .trigger_after = 0,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = true,
         .more =
             [](const TriggerRowRig& rig) {
                 // story_var38 is set by the completed dock talk. The walker faces along marker
                 // 4758's yaw in room 17535.
                 EXPECT_NE(rig.events.progress.story_var38, 0);
                 EXPECT_EQ(rig.walker.heading, scene_test::marker_of(rig.rooms.at(17535), 4758).yaw)
                     << "facing the dock marker's way";
             }},
        {.row = "T14 at 44",
         .room = 17535,
         .trigger = 1918,
         .stage = 44,
         .answers = {},
         .log = {"music 57", "dialogue 25583 426 444", "room 17535 3559 1 0 0 0 0"},
         .result = true,
         .stage_after = 44,
         .room_after = 17535,
         .trace = {},
         .walker = "4758",
         .actors = {},
         .trigger_after = 0,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = true},
        {.row = "T14 with word 40 set: a door",
         .room = 17535,
         .trigger = 1918,
         .stage = 41,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 41,
         .room_after = 17535,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1918,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable",
         .progress = [](ProgressBlock& p) { p.story_var38 = 1; }},
        {.row = "T15",
         .room = 18645,
         .trigger = 1739,
         .stage = 55,
         .answers = {},
         .log = {"music 48", "dialogue 25563 557 596"},
         .result = true,
         .stage_after = 57,
         .room_after = 18645,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1739,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = true},
        {.row = "T16",
         .room = 18641,
         .trigger = 1738,
         .stage = 53,
         .answers = {},
         .log = {"dialogue 25563 545 551"},
         .result = true,
         .stage_after = 54,
         .room_after = 18641,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1738,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = true},
        {.row = "T17",
         .room = 17993,
         .trigger = 1330,
         .stage = 70,
         .answers = {},
         .log = {"dialogue 25479 734 755"},
         .result = true,
         .stage_after = 71,
         .room_after = 17993,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1330,
         .variant_after = trigger_row_variant,
         .circle_after = 0,
         .loop_off = true},
        {.row = "T18 before the arena",
         .room = 17999,
         .trigger = 1320,
         .stage = 72,
         .answers = {},
         .log = {"dialogue 25479 779 779"},
         .result = true,
         .stage_after = 72,
         .room_after = 17999,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1320,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false},
        {.row = "T18 the arena",
         .room = 17999,
         .trigger = 1335,
         .stage = 73,
         .answers = {},
         .log = {"music 53", "dialogue 25479 780 783", "cinema 24", "dialogue 25479 784 793",
                 "battle 1335 1"},
         .result = true,
         .stage_after = 74,
         .room_after = 17999,
         .trace = {"Brakka arena 1"},
         .walker = "none",
         .actors = {},
         .trigger_after = 1335,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = true,
         .more =
             [](const TriggerRowRig& rig) {
                 // Exactly one roll is made, carrying the arena set from index 904. The story
                 // battle value records trigger 1335.
                 ASSERT_EQ(rig.rolls.size(), 1u);
                 EXPECT_EQ(rig.rolls[0].enemies, arena_enemies);
                 EXPECT_EQ(rig.values.story_battle, 1335);
             }},
        {.row = "T18 the gate word at the arena stage: a door",
         .room = 17999,
         .trigger = 1320,
         .stage = 73,
         .answers = {},
         .log = {},
         .result = false,
         .stage_after = 73,
         .room_after = 17999,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1320,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .toast = "Destination unavailable"},
        {.row = "T19",
         .room = 18023,
         .trigger = 1337,
         .stage = 133,
         .answers = {},
         .log = {"dialogue 25483 1573 1582", "cinema 39", "dialogue 25483 1583 1598", "battle 1337 16 raw",
                 "dialogue 25469 1599 1602 over the battle"},
         .result = true,
         .stage_after = 134,
         .room_after = 18023,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1337,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .more =
             [](const TriggerRowRig& rig) {
                 // One roll made from the stronghold set alone. vars[6] holds 134, the same as the
                 // stage the row leaves.
                 ASSERT_EQ(rig.rolls.size(), 1u);
                 EXPECT_EQ(rig.rolls[0], (EncounterRoll{.enemies = stronghold_enemies}));
                 EXPECT_EQ(rig.events.vars[6], 134);
             }},
        // The words before battle 1347; a closed window starts no battle.
        {.row = "T20",
         .room = 18001,
         .trigger = 1347,
         .stage = 129,
         .answers = {},
         .log = {"dialogue 25483 1520 1527"},
         .result = true,
         .stage_after = 129,
         .room_after = 18001,
         .trace = {},
         .walker = "none",
         .actors = {},
         .trigger_after = 1347,
         .variant_after = trigger_row_variant,
         .circle_after = 777,
         .loop_off = false,
         .quit_at = 1},
    };
    return cases;
}

// c.quit_at is taken as a separate argument so the quit test can run a case with its own quit
// point. Self-test mode and lift floor 127 are set before run, so the lift step sees them.
RowOutcome run_trigger_row(TriggerRowRig& rig, const TriggerRowCase& c, std::int64_t quit_at) {
    rig.scene.self_test = c.self_test;
    if (c.self_test) rig.values.lift_floor = 127;
    return rig.run(RowCall{.room = rig.start(c.room),
                           .trigger = c.trigger,
                           .stage = c.stage,
                           .progress = c.progress,
                           .items = {},
                           .answers = c.answers,
                           .quit_at = quit_at});
}

// Each case gets a fresh rig, so no room, circle, progress or roll from one row leaks into the
// next.
TEST(TriggerRows, EachRow) {
    for (const TriggerRowCase& c : trigger_row_cases()) {
        // Labels every failure below with the row name, such as "T3 declined".
        SCOPED_TRACE(c.row);
        TriggerRowRig rig(c.self_test);
        const RowOutcome out = run_trigger_row(rig, c, c.quit_at);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.log, c.log);
        EXPECT_EQ(out.stage, c.stage_after);
        EXPECT_EQ(out.room, c.room_after);
        EXPECT_EQ(out.trace, c.trace);
        // An empty walker string skips the marker check. It is used where the scene the row starts
        // places the walker itself, as in T6 and T9 to T13.
        if (!c.walker.empty()) {
            EXPECT_EQ(scene_test::walker_marker(rig), c.walker);
        }
        EXPECT_EQ(scene_test::actors(rig), c.actors);
        EXPECT_EQ(out.trigger, c.trigger_after);
        // Skipped when variant_after is -2; -1 and other values are compared as they stand.
        if (c.variant_after != unchecked) {
            EXPECT_EQ(rig.room.variant, c.variant_after);
        }
        if (c.circle_after != unchecked_circle) {
            EXPECT_EQ(rig.room.event_circle.id, c.circle_after);
        }
        EXPECT_EQ(out.loop_off, c.loop_off);
        EXPECT_EQ(out.toast, c.toast);
        // Extra checks some rows carry, run against the rig after the row ends.
        if (c.more) c.more(rig);
    }
}

// A window closed at any player call of a row stops it there with the row's
// quit result: nothing after that call is played, and the trace is written
// only by the rows that write it after the last step was skipped.
TEST(TriggerRows, AQuitAtEveryCallStopsTheRow) {
    // A row to be quit at each of its calls, with the result it must return. trace_at_last marks
    // the one row whose trace survives a quit at its final call.
    struct Quit {
        const char* row;
        bool result;
        bool trace_at_last;  // the trace follows a quit in the last dialogue
    };
    // Only T14 at 41 returns false when quit. T4 is the one row that writes its trace after a quit
    // at its last call.
    const Quit rows[] = {{"W1", true, false},  {"W2", true, false},         {"W3 staying", true, false},
                         {"T3", true, false},  {"T4", true, true},          {"T12", true, false},
                         {"T13", true, false}, {"T14 at 41", false, false}, {"T15", true, false},
                         {"T16", true, false}, {"T17", true, false},        {"T18 the arena", true, false},
                         {"T19", true, false}};
    for (const Quit& q : rows) {
        // Looks the row up by name. ASSERT_NE stops at once with the name if a row has been
        // renamed or removed.
        const auto found = std::find_if(trigger_row_cases().begin(), trigger_row_cases().end(),
                                        [&](const TriggerRowCase& c) { return std::string(c.row) == q.row; });
        ASSERT_NE(found, trigger_row_cases().end()) << q.row;
        const TriggerRowCase& c = *found;
        // Counts the player calls in the full log. For T4 the count is 6, since the overworld and
        // music entries are not counted; the tidy-up test's quit_at 6 lands on the last dialogue.
        const std::int64_t calls = scene_test::player_calls(c.log);
        for (std::int64_t k = 1; k <= calls; ++k) {
            // Starting a battle does not block: no window closes in it.
            if (scene_test::log_until_call(c.log, k).back().rfind("battle ", 0) == 0) continue;
            // The label names the row and the call, such as "T4 quit at 6".
            const std::string at = std::string(c.row) + " quit at " + std::to_string(k);
            TriggerRowRig rig;
            // Captions then answer false as a closed window would. Quitting at a captions call, as
            // in W1, behaves like a real close.
            rig.captions_result = false;  // cards closed with the window come back false
            const RowOutcome out = run_trigger_row(rig, c, k);
            EXPECT_EQ(out.result, q.result) << at;
            // The run must stop exactly at call k, and everything logged up to that call must
            // match the full run.
            EXPECT_EQ(scene_test::player_calls(out.log), k) << at;
            EXPECT_EQ(scene_test::log_until_call(out.log, k), scene_test::log_until_call(c.log, k)) << at;
            // True only for T4 at k = 6, its last call, where a single trace line is expected;
            // every other k expects none.
            const bool traced = q.trace_at_last && k == calls;
            EXPECT_EQ(out.trace.size(), traced ? 1u : 0u) << at;
        }
    }
}

// What the rows that go on after a quit leave behind.
TEST(TriggerRows, RowsThatTidyUpAfterAQuit) {
    {
        // T12: the music stops, the room is drawn as before, the circle is
        // closed, but the flag is not set.
        TriggerRowRig rig;
        // T12 quit at its first dialogue. The music is still stopped, the variant stays 5 and the
        // circle is cleared, but story_var54 stays 0.
        const RowOutcome out = rig.run(
            RowCall{.room = rig.start(17673), .trigger = 1929, .stage = 70, .answers = {}, .quit_at = 1});
        EXPECT_TRUE(out.result);
        EXPECT_EQ(out.log, (Log{"music 44", "dialogue 25595 700 709", "music 0"}));
        EXPECT_EQ(rig.events.progress.story_var54, 0);
        EXPECT_EQ(rig.room.variant, trigger_row_variant);
        EXPECT_EQ(rig.room.event_circle.id, 0u);
    }
    {
        // T13: the people are back and the circle closed at stage 65.
        TriggerRowRig rig;
        // T13 quit at its talk: the stage stays 65 instead of moving to 67, yet actor 77 is back
        // and the circle is 0.
        const RowOutcome out =
            rig.run(RowCall{.room = rig.start(17701), .trigger = 1928, .stage = 65, .quit_at = 1});
        EXPECT_TRUE(out.result);
        EXPECT_EQ(out.stage, 65);
        EXPECT_EQ(scene_test::actors(rig), (Log{"77 1 0 @ none"}));
        EXPECT_EQ(rig.room.event_circle.id, 0u);
    }
    {
        // T4: the return's trace follows a quit in its last talk, which
        // leaves the stage where the step at 105 left it.
        TriggerRowRig rig;
        // Call 6 is the closing dialogue 1191 to 1209. The trace records stage 105, not the 108 of
        // a full run.
        const RowOutcome out = rig.run(RowCall{
            .room = rig.start(17793), .trigger = 11, .stage = 105, .answers = {{1179, 0}}, .quit_at = 6});
        EXPECT_EQ(out.log.back(), "dialogue 25640 1191 1209");
        EXPECT_EQ(out.trace, (Log{"Skarn return 105 4 330 790"}));
        EXPECT_EQ(rig.events.vars[22], 1);
    }
    {
        // T14: the dock talk closed answers false, the player still at the
        // first dock marker.
        TriggerRowRig rig;
        // With the dock talk closed, the row returns false. The walker is still at 4757, not the
        // 4758 a full run reaches, and story_var38 stays 0.
        const RowOutcome out =
            rig.run(RowCall{.room = rig.start(17535), .trigger = 1918, .stage = 41, .quit_at = 1});
        EXPECT_FALSE(out.result);
        EXPECT_EQ(scene_test::walker_marker(rig), "4757");
        EXPECT_EQ(rig.events.progress.story_var38, 0);
    }
    {
        // T19: a quit over the battle leaves the battle started.
        TriggerRowRig rig;
        // Call 5 is the dialogue over the battle. The battle at call 4 has already been rolled and
        // recorded, and the stage has already moved to 134.
        const RowOutcome out =
            rig.run(RowCall{.room = rig.start(18023), .trigger = 1337, .stage = 133, .quit_at = 5});
        EXPECT_TRUE(out.result);
        EXPECT_EQ(out.stage, 134);
        EXPECT_EQ(rig.values.story_battle, 1337);
        EXPECT_EQ(rig.rolls.size(), 1u);
    }
    {
        // T18: a skipped arena cinema ends the row before the battle.
        TriggerRowRig rig;
        // Cinema 24 answers false. The row still returns true but logs nothing after the cinema,
        // keeps stage 73 and makes no roll.
        rig.cinema_results[24] = false;
        const RowOutcome out = rig.run(RowCall{.room = rig.start(17999), .trigger = 1335, .stage = 73});
        EXPECT_TRUE(out.result);
        EXPECT_EQ(out.log.back(), "cinema 24");
        EXPECT_EQ(out.stage, 73);
        EXPECT_TRUE(rig.rolls.empty());
    }
    {
        // W1: skipped cards go on; cards closed with the window stop it.
        for (const bool window_closed : {false, true}) {
            TriggerRowRig rig;
            rig.captions_result = false;
            const RowOutcome out =
                rig.run(RowCall{.room = rig.start(4), .stage = 151, .quit_at = window_closed ? 1 : 0});
            EXPECT_TRUE(out.result) << window_closed;
            EXPECT_EQ(out.stage, window_closed ? 151 : 153) << window_closed;
        }
    }
}

TEST(TriggerRows, TheDockMarkersMustBeThere) {
    // Removing either dock marker from room 17535 must make the T14 run throw with "Missing dock
    // marker".
    for (const std::uint32_t missing : {4757u, 4758u}) {
        TriggerRowRig rig;
        std::erase_if(rig.rooms[17535].arrival_markers,
                      [&](const field::ArrivalMarker& m) { return m.id == missing; });
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { rig.run(RowCall{.room = rig.start(17535), .trigger = 1918, .stage = 41}); },
            "Missing dock marker"))
            << missing;
    }
}

// The markers the rows that walk the list take find none: the walker stays.
TEST(TriggerRows, WithoutTheirMarkerTheWalkerStays) {
    // A row that walks the marker list, together with the marker id removed from its room.
    struct Case {
        std::uint32_t room;
        std::int32_t trigger;
        std::uint16_t stage;
        std::uint32_t marker;
    };
    for (const Case& c : {Case{17673, 1929, 70, 4755}, Case{17701, 1928, 65, 4754}}) {
        TriggerRowRig rig;
        std::erase_if(rig.rooms[c.room].arrival_markers,
                      [&](const field::ArrivalMarker& m) { return m.id == c.marker; });
        // Adds a circle for the trigger itself at (30, 80). With the marker gone the walker is
        // expected there, at the circle's x and z, with gait 0.
        rig.rooms[c.room].trigger_circles.push_back({30, 0, 80, 2, static_cast<std::uint32_t>(c.trigger)});
        rig.run(RowCall{.room = rig.start(c.room), .trigger = c.trigger, .stage = c.stage});
        EXPECT_EQ(rig.walker.x, 30.0f) << c.room;
        EXPECT_EQ(rig.walker.z, 80.0f) << c.room;
        EXPECT_EQ(rig.walker.gait, 0) << c.room;
    }
}

// The signal's audio plays to its end unless skipped; under the self-test it
// is silent and not waited for.
TEST(TriggerRows, TheSignalWaitsForItsAudio) {
    // event is the SDL event queued before the run; moved says whether the stage advances to 154.
    struct Case {
        const char* what;
        bool self_test;
        SDL_EventType event;
        bool moved;
    };
    // SDL_FIRSTEVENT stands for queuing nothing: the self-test case waits for no audio. A key
    // press skips the audio and still moves on, while SDL_QUIT stops before the move.
    const Case cases[] = {
        {"self-test", true, SDL_FIRSTEVENT, true},
        {"skipped", false, SDL_KEYDOWN, true},
        {"window closed", false, SDL_QUIT, false},
    };
    for (const Case& c : cases) {
        TriggerRowRig rig;
        rig.scene.self_test = c.self_test;
        // Each queued event is one the loop must poll. The empty queue checked after the run shows
        // it was read.
        if (c.event != SDL_FIRSTEVENT) {
            SDL_Event e{};
            e.type = c.event;
            e.key.keysym.sym = SDLK_RETURN;
            rig.loop().events.push_back(e);
        }
        // Trigger 1883 at stage 153 in the world map is the signal row. Its dialogue 1847 to 1848
        // plays in every case.
        const RowOutcome out = rig.run(RowCall{.room = rig.start(4), .trigger = 1883, .stage = 153});
        EXPECT_TRUE(out.result) << c.what;
        EXPECT_EQ(out.log, (Log{"dialogue 25640 1847 1848"})) << c.what;
        EXPECT_TRUE(out.loop_off) << c.what;
        EXPECT_TRUE(rig.loop().events.empty()) << c.what << ": the loop polled the event";
        EXPECT_EQ(out.stage, c.moved ? 154 : 153) << c.what;
        // The trace line is built from the room's variant after the run, so it holds whatever
        // value the row left there.
        const std::string signal = "Kovrin signal 154 " + std::to_string(rig.room.variant);
        Log trace{"Scene ADX 17121 samples 48000"};
        if (c.moved) trace.push_back(signal);
        EXPECT_EQ(out.trace, trace) << c.what;
        // The trigger is consumed only when the stage moves on. A closed window leaves 1883
        // pending.
        EXPECT_EQ(out.trigger, c.moved ? 0 : 1883) << c.what;
    }
}

// Who stands where while each staged talk plays.
TEST(TriggerRows, TheCastStandsAtItsMarkers) {
    struct Case {
        const char* row;
        std::uint32_t room;
        std::int32_t trigger;
        std::uint16_t stage;
        Pairs answers;
        std::int32_t at;  // the first message of the talk looked at
        Log seen;         // the walker's marker, then the actors
    };
    // Each case names the first message of the talk to inspect and the expected staging. W3 and T3
    // stand the same people at different markers, and T3's actor 11 uses 21575 rather than W3's
    // 21558.
    const Case cases[] = {
        {"W3",
         4,
         0,
         135,
         {{1636, 0}},
         1636,
         {"4769", "2 19787 20802 @ 4770", "4 19789 20970 @ 4771", "5 19790 21054 @ 4772",
          "11 19796 21558 @ 11"}},
        {"T3",
         17793,
         11,
         118,
         {{1343, 0}},
         1344,
         {"4758", "2 19787 20802 @ 4754", "4 19789 20970 @ 4756", "5 19790 21054 @ 4757",
          "11 19796 21575 @ 4759"}},
        {"T12", 17673, 1929, 70, {}, 700, {"4755"}},
        {"T13", 17701, 1928, 65, {}, 679, {"4754", "77 1 0 @ none"}},
        {"T14", 17535, 1918, 41, {}, 426, {"4757"}},
    };
    for (const Case& c : cases) {
        TriggerRowRig rig;
        Log seen;
        // The rig's own player is saved and called from the wrapper, so the talk still plays and
        // logs as usual.
        const StoryContext::DialoguePlayer inner = rig.context.play_dialogue;
        rig.context.play_dialogue = [&](StoryContext& context, std::int32_t file, std::int32_t first,
                                        std::int32_t last, BattleScene* battle) {
            // The snapshot is taken before the inner player runs, so it shows who stands where
            // while that message plays.
            if (first == c.at) {
                seen.push_back(scene_test::walker_marker(rig));
                for (const std::string& a : scene_test::actors(rig)) seen.push_back(a);
            }
            inner(context, file, first, last, battle);
        };
        rig.run(
            RowCall{.room = rig.start(c.room), .trigger = c.trigger, .stage = c.stage, .answers = c.answers});
        EXPECT_EQ(seen, c.seen) << c.row;
    }
}

// What the talk in the guests' rooms does to the room's actors and drawing is
// undone afterwards: both rows keep the variant key, the second the actors.
TEST(TriggerRows, TheGuestTalksPutTheRoomBack) {
    // keeps_actors says whether the actors seen at the talk must also be restored after the row.
    // Only T13 checks this; T12 checks just the variant.
    struct Case {
        const char* row;
        std::uint32_t room;
        std::int32_t trigger;
        std::uint16_t stage;
        std::int32_t at;  // the first message of the talk
        bool keeps_actors;
    };
    const Case cases[] = {
        {"T12", 17673, 1929, 70, 700, false},
        {"T13", 17701, 1928, 65, 679, true},
    };
    for (const Case& c : cases) {
        TriggerRowRig rig;
        Log before;
        const StoryContext::DialoguePlayer inner = rig.context.play_dialogue;
        rig.context.play_dialogue = [&](StoryContext& context, std::int32_t file, std::int32_t first,
                                        std::int32_t last, BattleScene* battle) {
            // After the talk the wrapper records the actors, then sets variant 99 and removes
            // every placement. The row must undo this, so the room ends with variant 5 and, for
            // T13, the recorded actors.
            inner(context, file, first, last, battle);
            if (first != c.at) return;
            before = scene_test::actors(rig);
            rig.room.variant = 99;
            rig.room.placements.clear();
        };
        const RowOutcome out =
            rig.run(RowCall{.room = rig.start(c.room), .trigger = c.trigger, .stage = c.stage});
        EXPECT_TRUE(out.result) << c.row;
        EXPECT_EQ(rig.room.variant, trigger_row_variant) << c.row;
        if (c.keeps_actors) {
            EXPECT_FALSE(before.empty()) << c.row;
            EXPECT_EQ(scene_test::actors(rig), before) << c.row;
        }
    }
}

// Room 18023, trigger 1347: the words, then battle 1347 in the same call.
TEST(TriggerRows, TheWordsBeforeBattle1347ThenTheBattle) {
    // Without a quit, the words and battle 1347 play in one call, with the filler set as enemies.
    // Quitting at the words starts no battle; either way the stage stays 133.
    for (const std::int64_t quit_at : {0, 1}) {
        TriggerRowRig rig;
        const RowOutcome out =
            rig.run(RowCall{.room = rig.start(18023), .trigger = 1347, .stage = 133, .quit_at = quit_at});
        EXPECT_TRUE(out.result) << quit_at;
        if (quit_at == 0) {
            EXPECT_EQ(out.log, (Log{"dialogue 25483 1520 1527", "battle 1347 1"}));
            ASSERT_EQ(rig.rolls.size(), 1u);
            EXPECT_EQ(rig.rolls[0].enemies, (EncounterIds{1, 1, 1, 1, 1}));
        } else {
            EXPECT_EQ(out.log, (Log{"dialogue 25483 1520 1527"}));
            EXPECT_TRUE(rig.rolls.empty());
        }
        EXPECT_EQ(out.stage, 133) << quit_at;
    }
}

// The first battle's set, placed at index 899 of entry 19163. The chain's first roll must equal
// it.
constexpr EncounterIds chain_first_enemies{0xFFFF, 0xFFFF, 11, 0xFFFF, 0xFFFF};
// The set of stage-24 point 1439, reached through the trigger pair {1439, 700} and index 700 of
// entry 18176.
constexpr EncounterIds chain_point_enemies{21, 22, 0xFFFF, 0xFFFF, 0xFFFF};

// The rooms of the story from the harbour to the fort's courtyard, joined by
// the doors the chain takes, each door away from the marker it leads to.
struct ChainRig : RowRig {
    // Sets up the story files, archive and rooms once for the whole chain. Visits then share one
    // rig, so the stage, room, rolls and queue carry from one visit to the next.
    ChainRig() {
        test_support::StoryFileBuilder files(story_walk::all_tables());
        // The first battle's messages 40 to 44.
        for (int i = 0; i < 5; ++i) files.set(17282, 0, 197 + 6 * i + 4, static_cast<std::uint8_t>(40 + i));
        // The workshop choice: answer 1 jumps on to its reply, message 240;
        // answer 0's is 230.
        files.set(17162, 1, 1553, 52);
        // The same four bytes are written at 1561 and at 1626, each followed by its reply message:
        // 230 at 1565 and 240 at 1630. The chain picks answer 1 and expects dialogue 240 to 243.
        const std::uint8_t reply_call[] = {0x20, 0xC0, 0x13, 0xC0};
        for (int i = 0; i < 4; ++i) {
            files.set(17162, 1, 1561 + i, reply_call[i]);
            files.set(17162, 1, 1626 + i, reply_call[i]);
        }
        files.set(17162, 1, 1565, 230);
        files.set(17162, 1, 1630, 240);
        test_support::AfsWriter afs;
        test_support::StoryEntry2Writer entry2;
        // Only trigger 1439 is paired, with encounter 700 of map 18176.
        entry2.trigger_pairs = {{1439, 700}};
        afs.sd0_entry(2, entry2.bytes());
        afs.sd0_entry(18176, trigger_row_map(700, chain_point_enemies));
        test_support::RoomEncounterBlock first;
        first.encounters.resize(900, {1, 1, 1, 1, 1});
        first.encounters[899] = chain_first_enemies;
        // The first battle reads its enemies from index 899 of this file. The filler fills indices
        // 0 to 898.
        afs.sd0_entry(19163, test_support::six_member_file(first.bytes()));
        use_story_files(files, afs);
        events.battle_messages = test_support::first_battle_messages();

        // The world map holds markers 3546, 4744 and 4753. Door 3546 leads to room 5 at 4753, as
        // the first visit's "room 5 4753" call shows.
        world = scene_test::scene_room(4, {3546, 4744, 4753});
        chain_door(world, 3546, 10, 60, 5, 4753);
        chain_door(world, 3504, 30, 60, 17505, 4753);
        // A bare circle with no exit. Trigger 4744 plays the harbour scene rather than leading
        // through a door.
        world.trigger_circles.push_back({50, 0, 60, 2, 4744});
        // Every chain room gets markers 2938, 3510, 4753 and 4754, the ones the chain's room calls
        // and doors name.
        for (std::uint32_t id : {5u, 17501u, 17505u, 17515u, 17953u, 17973u, 17939u, 18173u, 18175u})
            rooms[id] = scene_test::scene_room(id, {2938, 3510, 4753, 4754});
        chain_door(rooms[5], 2938, 10, 60, 17501, 4753);
        // The door back to the world arrives at 3546, matching the "overworld -1 3546" call of the
        // third visit.
        chain_door(rooms[17501], 3546, 10, 60, 4, 3546);
        chain_door(rooms[17505], 3505, 10, 60, 17953, 4753);
        chain_door(rooms[17939], 2939, 30, 60, 17505, 4754);
        // Bare circles for the battle, fort gate and first point triggers, which are scenes rather
        // than doors.
        rooms[17973].trigger_circles.push_back({10, 0, 60, 2, 1300});
        rooms[18173].trigger_circles.push_back({10, 0, 60, 2, 1452});
        rooms[18175].trigger_circles.push_back({10, 0, 60, 2, 1439});
        // The chain runs in self-test mode.
        scene.self_test = true;
    }

    // Adds a circle and an exit with the same trigger id, so entering the circle leads to room
    // `to` at `marker`.
    static void chain_door(field::Room& room, std::uint32_t trigger, float x, float z, std::uint32_t to,
                           std::uint32_t marker) {
        room.trigger_circles.push_back({x, 0, z, 2, trigger});
        room.exits.push_back({trigger, to, marker});
    }

    // The walker, in room `id` (the current room when it is that one, else
    // as if he walked there), enters the trigger's region.
    RowOutcome visit(std::uint32_t id, std::int32_t trigger, Pairs picks = {}) {
        // Clearing the log first means each visit's outcome holds only that visit's calls.
        log.clear();
        // The live room is reused when it is the one asked for, so changes made by an earlier
        // visit carry over. Any other id starts from the room as built.
        const field::Room start = room.room_id == id ? room : (id == 4 ? world : rooms.at(id));
        // The stage comes from the progress block, so each visit starts where the previous visit
        // or step left it.
        return run(RowCall{
            .room = start, .trigger = trigger, .stage = events.progress.stage, .answers = std::move(picks)});
    }
};

// Trigger visits from the harbour at stage 6 to the first stage-24 point,
// with the steps the session applies between them where no row does; each
// visit's calls, result, stage, room and trace lines in order.
TEST(TriggerRows, AChainedRunFromStage6To24) {
    ChainRig rig;
    // The chain starts at the harbour departure's stage, 6.
    rig.set_stage(6);
    struct Expect {
        bool result;
        Log log;
        std::uint16_t stage;
        std::uint32_t room;
        Log trace = {};
    };
    // Compares one visit's result, calls, stage, room and trace, each labelled with the visit's
    // name.
    const auto check = [&](const char* what, const RowOutcome& out, const Expect& e) {
        EXPECT_EQ(out.result, e.result) << what;
        EXPECT_EQ(out.log, e.log) << what;
        EXPECT_EQ(out.stage, e.stage) << what;
        EXPECT_EQ(out.room, e.room) << what;
        EXPECT_EQ(out.trace, e.trace) << what;
    };

    // The harbour door plays its scene and moves to room 5, with the stage going from 6 to 7.
    check("the harbour departure", rig.visit(4, 3546),
          {true,
           {"music 44", "dialogue 25639 58 67", "music 0", "cinema 8", "room 5 4753 1 0 0 6 0",
            "dialogue 25631 68 68"},
           7,
           5});
    check("the second departure", rig.visit(5, 2938),
          {true,
           {"room 17501 4753 1 0 0 7 0", "dialogue 25631 69 74", "music 0", "cinema 9", "cinema 10",
            "music 48", "dialogue 25631 83 91"},
           8,
           17501});
    // Back on the world map the stage goes from 8 to 10.
    check("back on the world map", rig.visit(17501, 3546),
          {true, {"overworld -1 3546", "music 45", "dialogue 25639 92 99"}, 10, 4});
    check("the harbour scene", rig.visit(4, 4744),
          {true,
           {"dialogue 25639 101 103", "music 0", "cinema 11", "room 17515 0 1 0 0 0 0", "music 60",
            "dialogue 25579 104 113", "music 0", "cinema 12", "cinema 13", "music 47",
            "dialogue 25579 118 122", "captions 123", "captions 124", "overworld -1 4744", "music 45"},
           12,
           4});

    // No trigger row moves stage 12 on; the session's step does.
    story_step_12(rig.events, step_file(rig.context, 17231));
    // Guards the chain: the workshop visit below relies on stage 13.
    ASSERT_EQ(rig.events.progress.stage, 13);

    check("the workshop", rig.visit(4, 3504),
          {true, {"room 17505 4753 1 0 0 13 0", "dialogue 25579 140 153"}, 15, 17505});
    check("the mine", rig.visit(17505, 3505),
          {true, {"room 17953 4753 0 0 0 15 0", "dialogue 25475 155 158"}, 16, 17953});
    // Room 17973 is not the current room (17953), so it is taken from the rooms as built, as if
    // the walker had walked there. The visit ends with battle 0 41 at stage 17.
    check("the first battle", rig.visit(17973, 1300),
          {true,
           {"music 0", "cinema 15", "dialogue 25475 160 161", "cinema 16", "dialogue 25475 163 170",
            "battle 0 41"},
           17,
           17973});
    ASSERT_EQ(rig.rolls.size(), 1u);
    // The first roll must equal the set stored at index 899.
    EXPECT_EQ(rig.rolls[0].enemies, chain_first_enemies);
    // The battle's messages wait before its request.
    ASSERT_EQ(rig.events.queue.size(), 6u);
    // The last of the six queued entries must point at the rig's battle scene.
    EXPECT_TRUE(rig.events.queue.back().battle_scene == &rig.battle);

    // What the key handler does after the battle.
    rig.events.queue.clear();
    // The queue is emptied first, then the step takes the stage from 17 to 18.
    story_step_17(rig.events);
    ASSERT_EQ(rig.events.progress.stage, 18);
    // Cleared by hand because play_stage18_scene runs outside visit, which is what usually clears
    // the log.
    rig.log.clear();
    play_stage18_scene(rig.context);
    EXPECT_EQ(rig.log, (Log{"cinema 17", "cinema 18", "captions 193", "room 17939 2938 1 0 0 0 0", "music 48",
                            "dialogue 25631 194 201"}));
    // The stage-18 scene leaves stage 20, the stage the departure below needs.
    ASSERT_EQ(rig.events.progress.stage, 20);

    // Answer 1 at message 229 jumps to the reply at 240. The trace records the choice as "Bruk
    // choice 1 240 23".
    check("the stage-20 departure", rig.visit(17939, 2939, {{229, 1}}),
          {true,
           {"music 0", "cinema 19", "room 17505 4754 1 0 0 20 0", "dialogue 25631 204 227",
            "dialogue 25579 229 237", "dialogue 25579 240 243"},
           23,
           17505,
           {"Bruk choice 1 240 23"}});
    // The fort gate takes the stage to 24 and redraws room 18173 at marker 3510.
    check("the fort gate", rig.visit(18173, 1452),
          {true, {"dialogue 25507 244 244", "room 18173 3510 1 0 0 0 0"}, 24, 18173});
    // The first point starts only a battle. The stage stays 24, and the point's trigger id 1439 is
    // recorded.
    check("the first point", rig.visit(18175, 1439), {true, {"battle 0 1"}, 24, 18175});
    EXPECT_EQ(rig.values.stage24_point, 1439);
    // The point adds a second roll to the first battle's roll, and it must equal the set from
    // index 700.
    ASSERT_EQ(rig.rolls.size(), 2u);
    EXPECT_EQ(rig.rolls[1].enemies, chain_point_enemies);
}

}  // namespace
