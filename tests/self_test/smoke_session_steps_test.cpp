/*
 * Drives the self-test's session steps on live sessions: entering an area, using and facing field
 * objects, opening chests and talking to residents. The disc is written once per suite with extra
 * inn, greeting and talk data. Each test opens a fresh session through the fixture, arranges one
 * difference per case and runs the step with run_step. It then compares the error text the step
 * ends with, and checks the walker, inventory flags, open message and checkpoint the step leaves.
 * Story dialogues are recorded as lines rather than played, so tests can check which file and
 * message range a step asked for.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "field/field_scene.hpp"
#include "menus/save_files.hpp"
#include "menus/shops.hpp"
#include "self_test/session_steps.hpp"
#include "self_test/smoke_context.hpp"
#include "session/session.hpp"
#include "session/session_keys.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/room_builder.hpp"
#include "support/session_disc.hpp"
#include "support/session_fixture.hpp"
#include "support/shop_writer.hpp"
#include "support/step_outcome.hpp"
#include "support/temp_dir.hpp"
#include "world/walker.hpp"

namespace {

using test_support::CodedText;

constexpr std::uint32_t steps_receipt = test_support::opening_chest_flag;  // the disc chest's message
constexpr std::uint32_t steps_greeting = 300;                              // Maevin's own greeting
// The room id the Maevin cases use, and the map id her inn's checkpoint must carry.
constexpr std::uint32_t steps_maevin_room = 17939;
// Message id of the talk that outlasts the confirms the step gives.
constexpr std::uint32_t steps_endless_talk = 10;

// Item receipts: "Found <name> x <count>", or without the count.
std::vector<std::uint8_t> steps_receipts(bool with_count) {
    // Substitution codes 13 and 17 go where the name and count stand; the text is stored under the
    // chest's message id.
    CodedText text;
    text.text("Found ").substitute(13);
    if (with_count) text.text(" x ").substitute(17);
    const test_support::MessageTableWriter table{.messages = {{steps_receipt, text.end()}}};
    // Wrapped as an event container, the form the session's item messages are read from.
    return test_support::event_container({table.bytes()});
}

// The session disc with Maevin's inn (site row 11: stay 40 G, rest 15 G), her
// greeting in the talk file of the rooms from 17939 on, and in the talk file
// of the towns before what person 30 of town 17515 says (message 8) and a talk
// of more pages than the self-test confirms.
test_support::DiscWriter steps_disc() {
    test_support::DiscWriter disc = test_support::session_disc();
    test_support::ShopTablesWriter inn;
    // Keeper 12 is Maevin's id, the resident the inn cases talk to.
    inn.inns[11] = {.stay = 40, .rest = 15, .keeper = 12, .code = 228};
    inn.write_into(disc);
    const test_support::MessageTableWriter greeting{
        .messages = {{steps_greeting, CodedText().text("Back already?").end()}}};
    disc.archive.sd0_entry(25725, test_support::event_container({greeting.bytes()}));
    CodedText endless;
    // Records 0 through smoke_open_loop_cap inclusive, so a cap of N writes N+1 records and
    // confirming up to the cap never reaches the end.
    for (std::int32_t i = 0; i <= smoke_open_loop_cap; ++i) endless.text("And another thing.").record_end();
    const test_support::MessageTableWriter talk{
        .messages = {{8, CodedText().text("Fine weather.").end()}, {steps_endless_talk, endless.end()}}};
    disc.archive.sd0_entry(25671, test_support::event_container({talk.bytes()}));
    return disc;
}

// A level floor of 100 x 100 with the arrival at its middle and one actor
// standing at (50, 0, 60), reached within `reach` of (50, 0, 57).
field::Room steps_room(std::uint32_t id, std::uint32_t actor, float reach = 10) {
    test_support::WalkRoomBuilder b;
    b.room_id(id).arrival({50, 0, 50}).square_floor(0, 0, 100, 100, 0);
    // The interaction point lies three units in front of the actor toward the arrival; the face
    // steps stand a fraction of `reach` back from it.
    b.placement(actor, {50, 0, 60}, 2, {50, 0, 57}, reach);
    return b.room();
}

class SmokeSessionSteps : public ::testing::Test {
  protected:
    // The disc is written once into a temporary folder shared by every test of the suite;
    // TearDownTestSuite releases it.
    static void SetUpTestSuite() {
        disc_ = std::make_unique<test_support::TempDir>();
        steps_disc().write(disc_->path());
    }
    static void TearDownTestSuite() { disc_.reset(); }
    static std::filesystem::path archive() { return disc_->path() / "AFSLIST0.AFS"; }

    static field::Room disc_room(std::uint32_t id, std::uint32_t marker) {
        // Loads room `id` at arrival marker `marker` from the written archive; the other arguments
        // are the same for every test here.
        return field::load_room(archive(), {}, {id, marker}, true, 0, 0, 10, false);
    }

    // A self-test session of a new game in `room` (at `stage` when given)
    // with nothing queued and nothing saved, whose story dialogues are only
    // noted.
    Session& open(field::Room room, std::uint16_t stage = 0) {
        // Removes every file beside the storage path, so no save from an earlier case is read back
        // by saved() or seen as newer by the save screen.
        for (const auto& file : std::filesystem::directory_iterator(fixture.storage.path.parent_path()))
            std::filesystem::remove(file.path());
        SessionStart start = fixture.start(archive());
        start.self_test = true;
        Session& s = fixture.open(std::move(start), std::move(room));
        s.events.queue.clear();
        // Stage 0 keeps the new game's own stage; any other stage is also written into event
        // variable 6.
        if (stage != 0) {
            s.events.progress.stage = stage;
            s.events.vars[6] = stage;
        }
        // Receipts carry their count unless a case swaps in the countless form.
        s.events.item_messages = steps_receipts(true);
        // Replaces story playback: each dialogue is only appended to `dialogues` with its file,
        // first and last message.
        s.story.play_dialogue = [this](StoryContext&, std::int32_t file, std::int32_t first,
                                       std::int32_t last, BattleScene*) {
            dialogues.push_back(fmt::format("dialogue {} {} {}", file, first, last));
        };
        return s;
    }

  public:
    std::optional<ResumeRecord> saved() const {
        std::string why;
        // The reason text from a failed read is dropped; an empty optional means no checkpoint was
        // read.
        return read_checkpoint(fixture.storage, why);
    }

    // A save made where the walker reaches the room's save point: within its
    // interaction radius (3) and the room's contact radius (2) of its
    // interaction point, a unit beyond it along +z.
    static bool saved_at_the_save_point(const ResumeRecord& record) {
        // The bound of 5 is the interaction radius 3 plus the contact radius 2, measured from the
        // point one unit past the objects' z.
        return std::hypot(record.x - test_support::opening_save_point_x,
                          record.z - (test_support::opening_objects_z + 1)) <= 5.0f;
    }

    // A valid save on card 1, file 4: newer than any checkpoint, so the save
    // screen's cursor starts on it.
    void save_elsewhere() const {
        // Card index 0 and file index 3 address card 1, file 4.
        ASSERT_TRUE(write_checkpoint(slot_path(fixture.storage, 0, 3), base_resume_record()));
    }

    // Public, with the helpers above, so that case lambdas given the test object can write saves.
    test_support::SessionFixture fixture;
    std::vector<std::string> dialogues;

  private:
    static inline std::unique_ptr<test_support::TempDir> disc_;
};

TEST_F(SmokeSessionSteps, EnterAreaFollowsTheDoorUnderfoot) {
    // Door 3601 renumbered 3735, the one door whose scene must ask for the fade.
    const auto as_door_3735 = [](Session& s) {
        // Renumbers both the trigger triangle and the exit marker, so the door stays a single door
        // under its new id.
        for (field::TriggerTriangle& t : s.room.trigger_triangles)
            if (t.id == 3601) t.id = 3735;
        for (field::Exit& e : s.room.exits)
            if (e.marker == 3601) e.marker = 3735;
    };
    struct Case {
        const char* name;
        std::int32_t area;
        float x, z;  // where the walker stands
        std::function<void(Session&)> arrange;
        std::string error;  // empty: passes
    };
    const std::vector<Case> cases{
        {"through door 3601", 17989, 60, 60, [](Session&) {}, ""},
        {"into another room than asked", 17988, 60, 60, [](Session&) {}, "Transition failed to area 17988"},
        {"no door underfoot", 17989, 30, 30, [](Session&) {}, "Transition failed to area 17989"},
        {"the door already seen", 17989, 60, 60, [](Session& s) { s.values.trigger = 3601; },
         "Transition failed to area 17989"},
        {"the fade switch set by another trigger", 17989, 60, 60,
         [](Session& s) { s.events.flash_requested = true; }, "Transition failed to area 17989"},
        {"door 3735 with its fade", 17989, 60, 60,
         [&](Session& s) {
             as_door_3735(s);
             s.events.flash_requested = true;
         },
         ""},
        {"door 3735 without its fade", 17989, 60, 60, as_door_3735, "Transition failed to area 17989"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room 17987 entered at marker 10, at stage 10. The walker at (60, 60) stands on door
        // 3601; at (30, 30) it stands on no door.
        Session& s = open(disc_room(17987, 10), 10);
        s.walker.x = c.x;
        s.walker.z = c.z;
        c.arrange(s);
        // run_step returns both the error text the step ended with (empty if none) and what it
        // printed.
        const test_support::StepOutcome r = test_support::run_step([&] { smoke_enter_area(s, c.area); });
        EXPECT_EQ(r.error, c.error);
        // Failing cases stop at the error. Passing ones must land in 17989 with camera follow
        // reset to 0 and print the arrival and entry lines.
        if (!c.error.empty()) continue;
        EXPECT_EQ(s.room.room_id, 17989u);
        EXPECT_EQ(s.frame.camera_follow, 0);
        EXPECT_TRUE(std::regex_match(r.out, std::regex("Dungeon arrival 17989 camera \\S+ \\S+ \\S+\n"
                                                       "Entered area 17989 at -30, -30\n")))
            << r.out;
    }
}

// A picture is taken only when the session takes pictures; the lines are the
// same either way.
TEST_F(SmokeSessionSteps, PicturesOnlyWithTheShotsFlag) {
    std::vector<std::string> outs;
    for (const bool shots : {false, true}) {
        SCOPED_TRACE(shots);
        Session& s = open(disc_room(17987, 10), 10);
        s.scene.screenshots = shots;
        s.walker.x = 60;
        s.walker.z = 60;
        const test_support::TempDir folder;
        const std::filesystem::path previous = std::filesystem::current_path();
        // The picture is written to the working folder, so that folder is switched to a fresh one
        // and restored before the checks.
        std::filesystem::current_path(folder.path());
        const test_support::StepOutcome r = test_support::run_step([&] { smoke_enter_area(s, 17989); });
        std::filesystem::current_path(previous);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(std::filesystem::exists(folder / "area3.bmp"), shots);
        // No picture stays pending after the step, with or without shots.
        EXPECT_TRUE(s.frame.pending_screenshot.empty());
        outs.push_back(r.out);
    }
    // The printed lines must not depend on the flag.
    EXPECT_EQ(outs[0], outs[1]);
}

// The opening room's chest holds two of item 100; the first chest of Repair
// Kits finds the five the player carries.
TEST_F(SmokeSessionSteps, FieldObjectOpensTheChestOnceAndCounts) {
    struct Case {
        const char* name;
        std::int32_t item, count;  // asked for, and what the chest holds
        std::function<void(Session&)> arrange;
        std::string error;
    };
    // Builds an arrange step that puts `count` of `item` into the room's first placement.
    const auto holds = [](std::uint32_t item, std::uint32_t count) {
        return [=](Session& s) {
            s.room.placements[0].item = item;
            s.room.placements[0].item_count = count;
        };
    };
    // Item 852 passes only with five already carried, and item 100 only with none carried. Setting
    // flag 2100 beforehand ends in the receipt error instead.
    const std::vector<Case> cases{
        {"two found", 100, 2, [](Session&) {}, ""},
        {"one held before", 100, 2, [](Session& s) { s.frame.inventory.counts[100] = 1; },
         "Chest duplicated or lost"},
        {"kits on top of five", 852, 3,
         [&](Session& s) {
             holds(852, 3)(s);
             s.frame.inventory.counts[852] = 5;
         },
         ""},
        {"kits without the five", 852, 3, holds(852, 3), "Chest duplicated or lost"},
        {"three without their count", 100, 3,
         [&](Session& s) {
             holds(100, 3)(s);
             s.events.item_messages = steps_receipts(false);
         },
         "Wrong item receipt"},
        {"opened before", 100, 2, [](Session& s) { set_flag(s.frame.inventory, 2100); },
         "Wrong item receipt"},
        {"another count than the chest's", 100, 3, [](Session&) {}, "Wrong Khoros object 2100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(disc_room(1, test_support::opening_arrival_marker));
        s.room.placements[0].name = "Gear";
        c.arrange(s);
        // The walker is copied to check that the step puts it back where it started.
        const Walker before = s.walker;
        const test_support::StepOutcome r =
            test_support::run_step([&] { smoke_field_object(s, 2100, c.item, c.count, "chest.bmp"); });
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(r.out, fmt::format("Field object 2100 item {} count {} OK\n", c.item, c.count));
        EXPECT_EQ(s.walker, before);
        // No message may be left open, and the chest's flag 2100 must be set.
        EXPECT_FALSE(s.message);
        EXPECT_TRUE(has_flag(s.frame.inventory, 2100));
    }
}

TEST_F(SmokeSessionSteps, FieldObjectSavesAtTheSavePointOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::function<void(SmokeSessionSteps&)> arrange;
        std::string error;
    };
    // An older checkpoint is kept through the cancel. A newer save on another file makes the save
    // screen's cursor start there, so the step's save misses the checkpoint and the step fails.
    const std::vector<Case> cases{
        {"nothing saved before", [](SmokeSessionSteps&) {}, ""},
        {"an older save kept through the cancel",
         [](SmokeSessionSteps& t) { ASSERT_TRUE(write_checkpoint(t.fixture.storage, base_resume_record())); },
         ""},
        {"the save lands in a newer file", [](SmokeSessionSteps& t) { t.save_elsewhere(); },
         "Save point failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(disc_room(1, test_support::opening_arrival_marker));
        // Arrange steps take the test object because saves go through its fixture's storage.
        c.arrange(*this);
        const Walker before = s.walker;
        const test_support::StepOutcome r =
            test_support::run_step([&] { smoke_field_object(s, 2700, 0, 0, "save.bmp"); });
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(r.out, "Field object 2700 item 0 count 0 OK\n");
        EXPECT_EQ(s.walker, before);
        EXPECT_FALSE(s.message);
        // The checkpoint read back must be the step's own save, made at the save point.
        const std::optional<ResumeRecord> checkpoint = saved();
        ASSERT_TRUE(checkpoint);
        EXPECT_TRUE(saved_at_the_save_point(*checkpoint)) << checkpoint->x << ", " << checkpoint->z;
    }
}

// From in front of the chest the save point is across the room: the step
// runs there and comes back to where it started.
TEST_F(SmokeSessionSteps, FieldObjectRunsAcrossTheRoomAndBack) {
    Session& s = open(disc_room(1, test_support::opening_arrival_marker));
    s.walker.x = test_support::opening_chest_x;
    s.walker.z = test_support::opening_objects_z - 5;
    // Precondition: the walker starts more than 15 from the save point, so the step has to walk
    // there and back.
    ASSERT_GT(std::hypot(s.walker.x - test_support::opening_save_point_x,
                         s.walker.z - test_support::opening_objects_z),
              15);
    const Walker before = s.walker;
    const test_support::StepOutcome r =
        test_support::run_step([&] { smoke_field_object(s, 2700, 0, 0, ""); });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(s.walker, before);
    const std::optional<ResumeRecord> checkpoint = saved();
    ASSERT_TRUE(checkpoint);
    EXPECT_TRUE(saved_at_the_save_point(*checkpoint)) << checkpoint->x << ", " << checkpoint->z;
}

// Where nothing can be written, the key handler's automatic save screen
// stays open and says so before the step's own check.
TEST_F(SmokeSessionSteps, FieldObjectOnAnUnwritableStorage) {
    const field::Room room = disc_room(1, test_support::opening_arrival_marker);
    // Storage on an empty path, so the save screen has nowhere to write.
    const SaveStorage nowhere{std::filesystem::path{}};
    SessionStart start = fixture.start(archive());
    start.self_test = true;
    // Built directly rather than through the fixture, so that the session uses this storage.
    Session s(std::move(start), nowhere, room, Walker(room));
    s.events.queue.clear();
    EXPECT_EQ(test_support::run_step([&] { smoke_field_object(s, 2700, 0, 0, ""); }).error,
              "Save file selection failed");
}

TEST_F(SmokeSessionSteps, FieldObjectFailures) {
    struct Case {
        const char* name;
        field::Room room;
        std::int32_t object;
        std::string error;
    };
    test_support::WalkRoomBuilder stuck;
    // A floor 0.1 square around the arrival (1, 0, 2), with the object at (10, 0, 10) and reach 3:
    // no spot within reach lies on the floor.
    stuck.room_id(3).arrival({1, 0, 2}).square_floor(0.95f, 1.95f, 1.05f, 2.05f, 0);
    stuck.placement(7, {10, 0, 10}, 1, {10, 0, 10}, 3);
    const std::vector<Case> cases{
        {"out of reach", stuck.room(), 7, "Unreachable 7 at 1.000000,2.000000"},
        {"answered by a scene", steps_room(18643, 1229), 1229, "No interaction page"},
        {"not in the room", steps_room(3, 2700), 8, "Wrong Khoros object 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(c.room);
        EXPECT_EQ(test_support::run_step([&] { smoke_field_object(s, c.object, 0, 0, ""); }).error, c.error);
    }
    // Only the scene case plays a dialogue: file 25470, message 4756 alone.
    EXPECT_EQ(dialogues, std::vector<std::string>{"dialogue 25470 4756 4756"});
}

// Objects that answer with a scene pass without a page; any other must show
// one. With the camp menu open the confirm never reaches the object.
TEST_F(SmokeSessionSteps, FaceObjectNeedsAPageUnlessASceneAnswers) {
    struct Case {
        const char* name;
        std::uint32_t room;
        std::uint32_t object;
        bool menu_open;
        std::int32_t last_answer;
        std::string error;
    };
    // With the menu open, 1229 and 1230 pass anywhere, 184 only in room 17763 and 97 only in
    // 17549. Object 112 in 17611 passes only when the last choice answer was 1, and any other
    // silenced object must fail.
    const std::vector<Case> cases{
        {"a save point's question", 3, 2700, false, -1, ""},
        {"the area message's scene", 18643, 1229, false, -1, ""},
        {"an ordinary object silenced", 3, 2700, true, -1, "Missing interaction prompt"},
        {"1229 silenced", 3, 1229, true, -1, ""},
        {"1230 silenced", 3, 1230, true, -1, ""},
        {"184 in the ravine town", 17763, 184, true, -1, ""},
        {"184 elsewhere", 3, 184, true, -1, "Missing interaction prompt"},
        {"97 at the harbour", 17549, 97, true, -1, ""},
        {"112 at the inn after a second answer", 17611, 112, true, 1, ""},
        {"112 at the inn after the first", 17611, 112, true, 0, "Missing interaction prompt"},
        {"112 at the inn before any answer", 17611, 112, true, -1, "Missing interaction prompt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session& s = open(steps_room(c.room, c.object));
        if (c.menu_open) handle_session_key(s, smoke_key::m);
        // -1 is the case where no answer has been given yet.
        s.dialogue.choice_answer = c.last_answer;
        EXPECT_EQ(
            test_support::run_step([&] { smoke_face_object(s, static_cast<std::int32_t>(c.object)); }).error,
            c.error);
        // Facing the object from the first heading, 0.85 of its reach away.
        EXPECT_FLOAT_EQ(s.walker.x, 50);
        // Reach 10 times 0.85 is 8.5, taken back from the interaction point at z 57 along heading
        // 0, which gives z 48.5.
        EXPECT_FLOAT_EQ(s.walker.z, 57 - 8.5f);
        EXPECT_EQ(s.walker.heading, 0);
    }
}

TEST_F(SmokeSessionSteps, FaceObjectSearchesRoundTheObject) {
    // Reached from below its edge of the floor: the first heading that stands
    // on the floor is the ninth, from the object's left.
    field::Room edge = steps_room(3, 2700);
    // With the interaction point at z 1, standing 8.5 toward -z leaves the floor, so headings step
    // by pi/16. The eighth step, pi/2, is the first on the floor and puts the walker at x 41.5, z
    // 1.
    edge.placements[0].interaction_point = {50, 0, 1};
    Session& s = open(edge);
    EXPECT_EQ(test_support::run_step([&] { smoke_face_object(s, 2700); }).error, "");
    EXPECT_EQ(s.walker.heading, 8 * 0.19634955f);
    EXPECT_NEAR(s.walker.x, 50 - 8.5f, 1e-4f);
    EXPECT_NEAR(s.walker.z, 1, 1e-4f);
    // A message is open once the step has found its spot.
    ASSERT_TRUE(s.message);

    struct Case {
        const char* name;
        std::function<void(field::Room&)> arrange;
        std::string error;
    };
    // The second case inserts a copy with id 2701 at the same point ahead of the object in the
    // list, and the step meets that copy first.
    const std::vector<Case> cases{
        {"off the floor",
         [](field::Room& r) {
             r.placements[0].interaction_point = {150, 0, 150};
         },
         "Missing interaction position 2700"},
        {"another object on the spot before it",
         [](field::Room& r) {
             field::InteractionPoint first = r.placements[0];
             first.id = 2701;
             r.placements.insert(r.placements.begin(), first);
         },
         "Missing interaction position 2700"},
        {"not in the room", [](field::Room& r) { r.placements[0].id = 2701; }, "Missing dungeon object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case arranges a fresh room before the session opens it.
        field::Room room = steps_room(3, 2700);
        c.arrange(room);
        Session& failing = open(room);
        EXPECT_EQ(test_support::run_step([&] { smoke_face_object(failing, 2700); }).error, c.error);
    }
}

TEST_F(SmokeSessionSteps, OpenChestOnceAndOnlyOnce) {
    struct Case {
        const char* name;
        std::int32_t chest, item, count;
        bool opened_before;
        std::string error;
    };
    // Chest 1999 lies below the chest flags and 2768 past them, and item 983 past the item list;
    // each raises the array's out-of-range error. Chest 2767 passes the bounds but has no object
    // of that id in the room.
    const std::vector<Case> cases{
        {"three kits", 2300, 852, 3, false, ""},
        {"another item than the chest's", 2300, 851, 3, false, "Vessin chest 2300"},
        {"opened before", 2300, 852, 3, true, "Vessin chest 2300"},
        {"an item past the list", 2300, 983, 3, false, "invalid array<T, N> subscript"},
        {"a chest below the flags", 1999, 852, 3, false, "invalid array<T, N> subscript"},
        {"a chest past the flags", 2768, 852, 3, false, "invalid array<T, N> subscript"},
        {"the last chest there is", 2767, 852, 3, false, "Missing dungeon object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field::Room room = steps_room(18001, 2300);
        field::InteractionPoint& chest = room.placements[0];
        // The room's chest gives three Repair Kits, item 852, under the receipt message.
        chest.item = 852;
        chest.item_count = 3;
        chest.message = steps_receipt;
        chest.name = "Repair Kit";
        Session& s = open(room);
        s.frame.inventory.counts[852] = 5;
        if (c.opened_before) set_flag(s.frame.inventory, 2300);
        EXPECT_EQ(test_support::run_step([&] { smoke_open_chest(s, c.chest, c.item, c.count); }).error,
                  c.error);
        if (!c.error.empty()) continue;
        // The five carried plus the three found give 8.
        EXPECT_EQ(s.frame.inventory.counts[852], 8);
        EXPECT_TRUE(has_flag(s.frame.inventory, 2300));
        EXPECT_FALSE(s.message);
    }
}

// Person 30 of town 17515 says message 8; innkeeper 78 keeps the inn of town
// 17501; Maevin (12) greets the player in her room, or not, and then offers her
// inn. Her inn is saved at from stage 8 with the party that stage has.
TEST_F(SmokeSessionSteps, TalkResidentShowsThePageAndSavesAtMaevins) {
    const auto keeper_room = [](std::uint32_t room_id, std::uint32_t keeper, std::uint32_t message) {
        field::Room room = steps_room(room_id, keeper);
        room.placements[0].yaw = 3.1415927f;  // toward the arrival
        room.placements[0].message = message;
        return room;
    };
    const auto disc_town = [] { return disc_room(17515, 1); };
    const auto maevin = [&](std::uint32_t message) {
        // Each call builds a fresh room in 17939, with Maevin (id 12) holding the given message.
        return [=] { return keeper_room(steps_maevin_room, 12, message); };
    };
    struct Case {
        const char* name;
        std::function<field::Room()> room;
        std::int32_t resident, message;
        bool newer_file;  // a save on the card newer than the checkpoint
        std::string error;
        bool saves;
    };
    // Only Maevin's inn leaves a checkpoint. Keeper 78's inn ends in the save-service text, and a
    // newer file on the card ends in the round-trip text with no checkpoint.
    const std::vector<Case> cases{
        {"the resident's own page", disc_town, 30, 0, false, "", false},
        {"the page asked for", disc_town, 30, 8, false, "", false},
        {"another page", disc_town, 30, 9, false, "Town dialogue", false},
        {"nobody of that id", disc_town, 31, 0, false, "Missing town resident", false},
        {"facing off the floor",
         [] {
             field::Room room = steps_room(17515, 30);
             room.placements[0].interaction_point = {50, 0, 95};
             return room;
         },
         30, 0, false, "Town conversation outside floor", false},
        {"another inn", [&] { return keeper_room(17501, 78, 0); }, 78, 0, false, "Maevin save service",
         false},
        {"Maevin's inn at once", maevin(0), 12, 0, false, "", true},
        {"Maevin's inn after her greeting", maevin(steps_greeting), 12, 0, false, "", true},
        {"the save lands in a newer file", maevin(0), 12, 0, true, "Maevin save round trip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares stage 8 and the party state set below, so only the room, resident and
        // message differ.
        Session& s = open(c.room(), 8);
        s.events.progress.party_mode = 2;
        s.events.progress.leader_hp = 100;
        s.frame.inventory.counts[932] = 1;
        if (c.newer_file) save_elsewhere();
        const test_support::StepOutcome r =
            test_support::run_step([&] { smoke_talk_resident(s, c.resident, "talk.bmp", c.message); });
        EXPECT_EQ(r.error, c.error);
        // The step prints nothing, whether it passes or fails.
        EXPECT_EQ(r.out, "");
        if (!c.error.empty()) continue;
        if (c.resident == 12) {
            // 0.9 of the reach of 10 out along Maevin's facing (toward -z), turned back to her.
            EXPECT_NEAR(s.walker.x, 50, 1e-4f);
            // 0.9 of reach 10 is 9, so z is 57 minus 9, which is 48, and heading 2 pi turns the
            // walker back toward Maevin.
            EXPECT_NEAR(s.walker.z, 57 - 9, 1e-4f);
            EXPECT_NEAR(s.walker.heading, 2 * 3.1415927f, 1e-5f);
        }
        EXPECT_FALSE(s.message);
        // The step leaves no message and no inn screen open.
        EXPECT_FALSE(s.shop.inn);
        const std::optional<ResumeRecord> checkpoint = saved();
        EXPECT_EQ(checkpoint.has_value(), c.saves);
        if (checkpoint) {
            EXPECT_EQ(checkpoint->map_id, static_cast<std::int32_t>(steps_maevin_room));
        }
    }
}

// A talk that outlasts the confirms the step gives it ends the run with the
// row's text, or the dialogue loop's own.
TEST_F(SmokeSessionSteps, TalkResidentGivesUpOnATalkWithoutEnd) {
    for (const std::string failure : {"Workshop save", ""}) {
        SCOPED_TRACE(failure);
        field::Room room = steps_room(17515, 30);
        room.placements[0].message = steps_endless_talk;
        Session& s = open(room);
        EXPECT_EQ(test_support::run_step([&] { smoke_talk_resident(s, 30, "", 0, failure); }).error,
                  failure.empty() ? "Dialogue loop did not end" : failure);
        // The talk is left open: both the message and the shop greeting remain after the loop
        // gives up.
        EXPECT_TRUE(s.message);
        EXPECT_FALSE(s.shop.greeting.empty());
    }
}

TEST(SmokeTalkStep, CarriesItsRowsText) {
    // Row 4 carries a failure text and row 40 none; each text reaches talk_resident as its last
    // argument.
    constexpr StepRow rows[] = {
        {4, {TalkStep{12, "town-maevin.bmp", 0}}, "Workshop save"},
        {40, {TalkStep{30, "", 8}}, ""},
    };
    std::vector<std::string> texts;
    // A default run with only talk_resident set, the one operation these rows call.
    SmokeRun run;
    run.ops.talk_resident = [&](std::int32_t, std::string_view, std::int32_t, std::string_view failure) {
        texts.emplace_back(failure);
    };
    run_step_rows(run, rows);
    EXPECT_EQ(texts, (std::vector<std::string>{"Workshop save", ""}));
}

// The script's operations on a live session take these steps.
TEST_F(SmokeSessionSteps, TheScriptsOperationsTakeTheSteps) {
    Session& s = open(disc_room(1, test_support::opening_arrival_marker));
    // The context wires the run's operations to this session.
    SmokeContext context(s);
    const SmokeOps& ops = context.run.ops;

    ops.face_object(2700);
    ASSERT_TRUE(s.message);
    EXPECT_EQ(s.message->text, "Save Point");
    // Key z is pressed while the save point's message is still open, before the next operation.
    ops.press_key(smoke_key::z);

    ops.open_chest(2100, 100, 2);
    EXPECT_EQ(s.frame.inventory.counts[100], 2);
    EXPECT_TRUE(has_flag(s.frame.inventory, 2100));

    // The opening room has no resident 30, so the talk ends with the missing-resident text rather
    // than the row's text.
    EXPECT_EQ(test_support::run_step([&] { ops.talk_resident(30, "", 0, "Workshop save"); }).error,
              "Missing town resident");
}

}  // namespace
