/*
 * Plays the palace, report, black-ticket and market scenes on a PalaceRig and checks what they
 * leave behind: the log of talks and room changes, the stage, the room, the walker's marker, the
 * actors and the printed trace. palace_cases holds one row for each scene and starting stage. Both
 * the plain run and the test that closes the window at each player call in turn read these rows.
 * The rig gives every room one actor of its own, id 77, so a scene that replaces the cast shows up
 * as a difference from own_cast. Other tests swap play_dialogue for a recorder of the cast at each
 * talk, remove a marker, or duplicate one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/frame_renderer.hpp"
#include "scene_rooms.hpp"
#include "story/palace_scenes.hpp"
#include "story_walk.hpp"
#include "support/expect_error.hpp"
#include "support/story_rig.hpp"

namespace {

using scene_test::Log;
using test_support::StoryRig;

// Arrival markers given to each scene room; the scenes place the walker and actors on them, and
// MissingMarkersNameTheScene removes one at a time.
const std::initializer_list<std::uint32_t> palace_markers = {2,    3,    4,    5,    9,    2889, 4753,
                                                             4754, 4755, 4756, 4757, 4758, 4759, 4760,
                                                             4761, 4762, 4765, 4766, 4767, 4771, 4773};

// Builds an actor with model 1; actors() prints actor 77 made here as own_cast's single line.
field::InteractionPoint own_actor(std::uint32_t id) {
    field::InteractionPoint p;
    p.id = id;
    p.model = 1;
    return p;
}

// The room `room_id` with one actor of its own, id 77, at stage `stage`.
struct PalaceRig : StoryRig {
    // Room 17775 is built too because the market admission moves the player there, and the world
    // room 4 carries marker 3546, where the town ticket scene leaves the player. Event circle id
    // 900 is what palace and report scenes reset to 0 when they put the room back.
    PalaceRig(std::uint32_t room_id, std::uint16_t stage) {
        use_story_files(test_support::StoryFileBuilder(story_walk::all_tables()));
        for (std::uint32_t id : {room_id, 17775u}) {
            rooms[id] = scene_test::scene_room(id, palace_markers);
            rooms[id].placements.push_back(own_actor(77));
        }
        world = scene_test::scene_room(4, {3546});
        enter(rooms.at(room_id));
        room.event_circle = {1, 0, 1, 5, 900};
        set_stage(stage);
    }
};

// One expected run: the scene, starting room and stage, the choice answers fed in order, then the
// log, stage, room, walker marker, printed actors and trace at the end.
struct PalaceCase {
    const char* name;
    std::function<void(StoryContext&)> scene;
    std::uint32_t room;
    std::uint16_t stage;
    std::vector<std::int32_t> answers;
    Log log;
    std::uint16_t final_stage;
    std::uint32_t final_room;
    std::string walker;
    std::vector<std::string> actors;
    std::string trace;
};

// The printed cast of a room that holds only actor 77.
const std::vector<std::string> own_cast = {"77 1 0 @ none"};

const std::vector<PalaceCase>& palace_cases() {
    // Built once and shared by two tests. The two palace 92 rows differ only in the answer, which
    // picks dialogue 998 or 999 and which of the trace's last two numbers is 50. The town ticket
    // ends in room 4 at marker 3546 with no actors, while the harbour ticket stays in room 17939.
    // Answer 1 at the market stops after the first talk with the stage kept at 98 and no trace.
    static const std::vector<PalaceCase> cases = {
        {"palace 87",
         play_palace_scene,
         17601,
         87,
         {},
         {"dialogue 25588 945 946"},
         88,
         17601,
         "4754",
         own_cast,
         "Palace stage 88 17601 200 0 0 0\n"},
        {"palace 88",
         play_palace_scene,
         17601,
         88,
         {},
         {"dialogue 25591 947 955"},
         89,
         17601,
         "4753",
         own_cast,
         "Palace stage 89 17601 200 0 0 0\n"},
        {"palace 89",
         play_palace_scene,
         17601,
         89,
         {},
         {"dialogue 25591 956 970"},
         90,
         17601,
         "4756",
         own_cast,
         "Palace stage 90 17601 10200 5 0 0\n"},
        {"palace 90",
         play_palace_scene,
         17601,
         90,
         {},
         {"dialogue 25591 971 978"},
         91,
         17601,
         "4757",
         own_cast,
         "Palace stage 91 17601 200 0 0 0\n"},
        {"palace 91",
         play_palace_scene,
         17601,
         91,
         {},
         {"dialogue 25588 979 979"},
         92,
         17601,
         "4753",
         own_cast,
         "Palace stage 92 17601 200 0 0 0\n"},
        {"palace 92 answer 0",
         play_palace_scene,
         17601,
         92,
         {0},
         {"dialogue 25588 980 997", "dialogue 25588 998 998", "dialogue 25588 1000 1000"},
         94,
         17601,
         "4755",
         own_cast,
         "Palace stage 94 17601 200 0 50 0\n"},
        {"palace 92 answer 1",
         play_palace_scene,
         17601,
         92,
         {1},
         {"dialogue 25588 980 997", "dialogue 25588 999 999", "dialogue 25588 1000 1000"},
         94,
         17601,
         "4755",
         own_cast,
         "Palace stage 94 17601 200 0 0 50\n"},
        {"report 138",
         play_palace_scene,
         17603,
         138,
         {},
         {"dialogue 25589 1673 1684", "dialogue 25589 1685 1687", "dialogue 25589 1688 1702"},
         139,
         17603,
         "4761",
         own_cast,
         "Durnhelm report 139 17603 200\n"},
        {"report 139",
         play_palace_scene,
         17603,
         139,
         {},
         {"dialogue 25589 1703 1727"},
         142,
         17603,
         "4755",
         own_cast,
         "Durnhelm report 142 17603 200\n"},
        // In the town the scene ends on the world map.
        {"ticket in town",
         play_black_ticket_scene,
         5,
         96,
         {},
         {"dialogue 25631 1056 1073", "overworld -1 3546"},
         97,
         4,
         "3546",
         {},
         "Black ticket 97 4 0\n"},
        // Elsewhere the player stays where he stood.
        {"ticket at the harbour",
         play_black_ticket_scene,
         17939,
         95,
         {},
         {"dialogue 25631 1017 1055"},
         96,
         17939,
         "none",
         own_cast,
         "Black ticket 96 17939 1\n"},
        {"market admitted",
         play_market_admission,
         17773,
         98,
         {0},
         {"dialogue 25603 1082 1082", "dialogue 25603 1083 1087", "room 17775 2889 1 0 0 99 0",
          "dialogue 25603 1088 1096"},
         100,
         17775,
         "4773",
         own_cast,
         "Market admitted 100 17775 0\n"},
        // Leaving at the question: back to the gate's marker, the stage kept.
        {"market left",
         play_market_admission,
         17773,
         98,
         {1},
         {"dialogue 25603 1082 1082"},
         98,
         17773,
         "4755",
         own_cast,
         ""},
    };
    return cases;
}

TEST(PalaceScenes, EachSceneAndStage) {
    for (const PalaceCase& c : palace_cases()) {
        PalaceRig rig(c.room, c.stage);
        rig.answers.assign(c.answers.begin(), c.answers.end());
        // captured returns what the scene printed, compared with the row's trace line.
        const std::string out = scene_test::captured([&] { c.scene(rig.context); });
        EXPECT_EQ(rig.log, c.log) << c.name;
        EXPECT_EQ(rig.events.progress.stage, c.final_stage) << c.name;
        EXPECT_EQ(rig.room.room_id, c.final_room) << c.name;
        EXPECT_EQ(scene_test::walker_marker(rig), c.walker) << c.name;
        EXPECT_EQ(scene_test::actors(rig), c.actors) << c.name;
        // Variant must be -1 except when the scene ends in room 4, where any value passes.
        EXPECT_EQ(rig.room.variant, c.final_room == 4 ? rig.room.variant : -1) << c.name;
        EXPECT_EQ(out, c.trace) << c.name;
    }
}

// What each scene shows during its talks: the actors and where the player
// stands.
TEST(PalaceScenes, TheCastStandsAtItsMarkers) {
    struct Case {
        const char* name;
        std::function<void(StoryContext&)> scene;
        std::uint32_t room;
        std::uint16_t stage;
        std::vector<std::vector<std::string>> seen;
    };
    // Each inner list is one talk: the walker's marker, then the printed actors. Report 138 shows
    // the cast changing between talks, with actor 19 gone and the walker at 4761 after the first.
    const Case cases[] = {
        {"palace 89",
         play_palace_scene,
         17601,
         89,
         {{"4756", "24 19808 22571 @ 4753", "25 19809 22651 @ 4754", "28 19811 20562 @ 4757",
           "29 19812 20437 @ 4758", "32 19815 20562 @ 4759", "33 19816 20562 @ 4760"}}},
        // Stage 91 shows the room as loaded.
        {"palace 91", play_palace_scene, 17601, 91, {{"4753", "77 1 0 @ none"}}},
        {"report 138",
         play_palace_scene,
         17603,
         138,
         {{"4754", "5 19790 21054 @ 4755", "19 19803 22146 @ 4756"},
          {"4761", "5 19790 21054 @ 4755"},
          {"4761", "5 19790 21054 @ 4755"}}},
        {"report 139", play_palace_scene, 17603, 139, {{"4755", "9 19794 21399 @ 9"}}},
        {"ticket in town",
         play_black_ticket_scene,
         5,
         96,
         {{"4757", "2 19787 20802 @ 2", "3 19788 20886 @ 3", "4 19789 20970 @ 4", "5 19790 21054 @ 5"}}},
        {"ticket at the harbour",
         play_black_ticket_scene,
         17939,
         95,
         {{"4765", "77 1 0 @ none", "2 19787 20802 @ 4757", "3 19788 20886 @ 4771", "4 19789 20970 @ 4767",
           "5 19790 21054 @ 4766"}}},
        {"market admitted",
         play_market_admission,
         17773,
         98,
         {{"4754", "77 1 0 @ none", "219 20001 20455 @ 4753"},
          {"4754", "77 1 0 @ none", "219 20001 20455 @ 4753"},
          {"4758", "2 19787 20802 @ 4761", "3 19788 20886 @ 4759", "4 19789 20970 @ 4760",
           "5 19790 21054 @ 4762"}}},
    };
    for (const Case& c : cases) {
        PalaceRig rig(c.room, c.stage);
        std::vector<std::vector<std::string>> seen;
        // Records the walker marker and actors at every talk; answering 0 admits the player at the
        // market, as in the market admitted row.
        rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t,
                                        BattleScene*) {
            std::vector<std::string> view{scene_test::walker_marker(rig)};
            for (const std::string& a : scene_test::actors(rig)) view.push_back(a);
            seen.push_back(view);
            rig.dialogue.choice_answer = 0;
        };
        scene_test::captured([&] { c.scene(rig.context); });
        EXPECT_EQ(seen, c.seen) << c.name;
    }
}

// A window closed at any call stops the scene there: no step, no trace. The
// palace puts the room back unless stage 138's first two talks saw it; the
// ticket scene always does; the market leaves the room as it stands.
TEST(PalaceScenes, AQuitAtEveryCallStopsTheScene) {
    // k runs over every player call in the row's log; quit_at_call closes the window at call k,
    // and the log must end at that call.
    for (const PalaceCase& c : palace_cases()) {
        for (std::int64_t k = 1; k <= scene_test::player_calls(c.log); ++k) {
            PalaceRig rig(c.room, c.stage);
            rig.answers.assign(c.answers.begin(), c.answers.end());
            rig.quit_at_call = k;
            const Walker before = rig.walker;
            const std::string out = scene_test::captured([&] { c.scene(rig.context); });
            const std::string at = std::string(c.name) + " quit at " + std::to_string(k);
            EXPECT_EQ(rig.log, scene_test::log_until_call(c.log, k)) << at;
            EXPECT_EQ(out, "") << at;
            const bool admitted = std::string(c.name) == "market admitted";
            // Only market admitted quit at call 3 or later reads stage 99, the value in its logged
            // room change; every other quit keeps the starting stage.
            EXPECT_EQ(rig.events.progress.stage, admitted && k >= 3 ? 99 : c.stage) << at;
            // Stage 138's first two talks see the replaced cast, and a quit there keeps it along
            // with event circle 900.
            const bool early_report = c.stage == 138 && k <= 2;
            // rfind with position 0 tests for a name prefix.
            if (std::string(c.name).rfind("ticket", 0) == 0) {
                EXPECT_EQ(scene_test::actors(rig), own_cast) << at;
                EXPECT_EQ(rig.walker.x, before.x) << at;
                EXPECT_EQ(rig.room.room_id, c.room) << at;
            } else if (std::string(c.name).rfind("palace", 0) == 0 ||
                       std::string(c.name).rfind("report", 0) == 0) {
                if (early_report) {
                    EXPECT_NE(scene_test::actors(rig), own_cast) << at;
                    EXPECT_EQ(rig.room.event_circle.id, 900u) << at;
                } else {
                    EXPECT_EQ(scene_test::actors(rig), own_cast) << at;
                    EXPECT_EQ(rig.room.event_circle.id, 0u) << at;
                }
            } else {
                EXPECT_NE(scene_test::actors(rig), own_cast) << at;
            }
        }
    }
}

// Each case removes one marker id and expects an error naming the scene's markers, with the stage
// left as it was.
TEST(PalaceScenes, MissingMarkersNameTheScene) {
    struct Case {
        std::function<void(StoryContext&)> scene;
        std::uint32_t room;
        std::uint16_t stage;
        std::uint32_t missing;
        std::string error;
    };
    const Case cases[] = {
        {play_palace_scene, 17601, 89, 4759, "Missing palace marker 4759"},
        {play_palace_scene, 17603, 138, 4754, "Missing palace marker 4754"},
        {play_black_ticket_scene, 17939, 95, 4765, "Missing ticket marker 4765"},
        {play_black_ticket_scene, 17939, 95, 4767, "Missing ticket marker 4767"},
        {play_black_ticket_scene, 5, 96, 4, "Missing ticket marker 4"},
        {play_market_admission, 17773, 98, 4753, "Missing Black Market marker"},
    };
    for (const Case& c : cases) {
        PalaceRig rig(c.room, c.stage);
        auto& markers = rig.room.arrival_markers;
        // erase_if drops every marker with that id, not just the first.
        std::erase_if(markers, [&](const field::ArrivalMarker& m) { return m.id == c.missing; });
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { c.scene(rig.context); }, c.error))
            << c.error;
        EXPECT_EQ(rig.events.progress.stage, c.stage) << c.error;
    }
}

// A marker id that appears twice: the first one counts.
TEST(PalaceScenes, TheFirstMarkerWithTheIdCounts) {
    // Appends a copy of marker 4753 moved 3 along x; stage 88 puts the walker at 4753, and the x
    // seen at the talk must be the first marker's.
    PalaceRig rig(17601, 88);
    field::ArrivalMarker second = scene_test::marker_of(rig.room, 4753);
    second.x += 3;
    rig.room.arrival_markers.push_back(second);
    float x = 0;
    rig.context.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        x = rig.walker.x;
    };
    scene_test::captured([&] { play_palace_scene(rig.context); });
    EXPECT_EQ(x, scene_test::marker_of(rig.room, 4753).x);
    EXPECT_NE(x, second.x);
}

}  // namespace
