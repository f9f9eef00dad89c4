/*
 * Tests the developer tools that check disc content and drive the camera viewer. The map audit
 * loads each listed room through injected `MapAuditRooms` services. It stands a walker at the
 * room's arrival and poses the people of towns. It checks the coast and workshop looks and counts
 * fog and sky edge extensions. Each failure goes to the error stream, and one `runtime_error` is
 * thrown after the totals are printed. Camera record checks compare the same shot in the camera
 * and battle modules and then decode it. The viewer clock, the developer view scanner and the test
 * catalogue labels are checked as plain functions.
 */
#include "session/dev_tools.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/field_scene.hpp"
#include "support/anim_writer.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/test_disc_suite.hpp"
#include "support/world_writer.hpp"
#include "world/walker.hpp"

namespace {

using test_support::WalkRoomBuilder;

// One test disc for the whole file: its rooms, modules and camera clip.
class DevTools : public test_support::OnTestDisc<> {
  protected:
    // Every test of the fixture reads the same disc archive, so the real-disc audits and record
    // checks share its rooms and shots.
    static std::filesystem::path archive() { return disc_archive(); }
};

// A room in memory that a walker stands in, with the given look.
field::Room walkable_room(std::uint32_t id, float fog_start, float fog_end, std::array<std::uint8_t, 3> fog,
                          std::array<std::uint8_t, 3> clear) {
    // A 10 by 10 square floor with the arrival at (5, 0, 5) keeps the walker inside it. Moving the
    // arrival to (20, 0, 20), as one case does, puts it off the floor.
    WalkRoomBuilder builder;
    builder.room_id(id).arrival({5, 0, 5}).square_floor(0, 0, 10, 10, 0);
    field::Room room = builder.room();
    room.fog_start = fog_start;
    room.fog_end = fog_end;
    room.fog_color = fog;
    room.clear_color = clear;
    return room;
}

// These exact fog values are the coast's expected look. The cases below change one of them by a
// single step and expect "Khoros 01 fog".
field::Room khoros_coast() {
    return walkable_room(1, 200, 500, {25, 35, 45}, {16, 16, 21});
}

// No fog and a clear colour with blue 100 pass as the workshop. Fog ending at 10, or blue 99,
// fails with "Workshop sky" in the cases below.
field::Room workshop() {
    return walkable_room(5, 0, 0, {}, {0, 0, 100});
}

// Each id becomes a target with the same fixed label. The audit reports rooms by id, not by label.
std::vector<TestTarget> targets_of(const std::vector<std::int32_t>& ids) {
    std::vector<TestTarget> targets;
    for (const std::int32_t id : ids) targets.push_back({id, "room"});
    return targets;
}

// `posed` records, in order, the ids of the rooms handed to `pose_town`. This shows which rooms
// the audit treated as towns.
struct AuditRun {
    std::string out;
    std::string err;
    std::string error;  // empty when the audit passed
    std::vector<std::int32_t> posed;
};

// The audit over rooms in memory; the world map and unknown rooms do not load.
AuditRun audit(const std::vector<std::int32_t>& ids, const std::map<std::int32_t, field::Room>& rooms) {
    AuditRun run;
    // `load` looks ids up in the map, so any id left out of it fails to load the way a missing
    // room would. `pose_town` only records the id.
    MapAuditRooms services{
        .load =
            [&](std::int32_t id) {
                const auto room = rooms.find(id);
                // A missing id throws `runtime_error` with the text the audit then prints after
                // "Spawn failed <id> ".
                if (room == rooms.end()) throw std::runtime_error("No such room");
                return room->second;
            },
        .pose_town = [&](const field::Room& room,
                         const Walker&) { run.posed.push_back(static_cast<std::int32_t>(room.room_id)); },
    };
    std::ostringstream out;
    std::ostringstream err;
    // The audit prints its totals before it throws, so the streams are read after the catch. Both
    // streams are kept even when it fails.
    try {
        audit_map_targets(targets_of(ids), services, out, err);
    } catch (const std::runtime_error& e) {
        // `error` stays empty only when the audit returned normally.
        run.error = e.what();
    }
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST_F(DevTools, MapAuditPassesTheTestDiscRoomsAndTheKnownLooks) {
    const std::map<std::int32_t, field::Room> memory{{1, khoros_coast()}, {5, workshop()}};
    MapAuditRooms services{
        .load =
            [&](std::int32_t id) {
                // Rooms held in memory take priority over the disc. Only ids missing from `memory`
                // are read from the archive.
                if (memory.contains(id)) return memory.at(id);
                // At stage 6 the story has passed the town but not the mining base.
                return field::load_room(archive(), {}, {static_cast<std::uint32_t>(id), 0}, id == 17515, 0, 0,
                                        6, false);
            },
        .pose_town = [&](const field::Room& room,
                         const Walker& walker) { pose_town_people(archive(), {}, room, walker); },
    };
    std::ostringstream out;
    std::ostringstream err;
    // Loading from the disc may print to standard output. The captured text is fetched and dropped
    // so it does not mix with the test's output.
    testing::internal::CaptureStdout();
    // The world map is listed but never loaded: the audit stands walkers in rooms.
    EXPECT_NO_THROW(audit_map_targets(targets_of({4, 1, 5, 17515, 17985}), services, out, err));
    testing::internal::GetCapturedStdout();
    // Room 5 is a town whose sky is not the plain colour.
    EXPECT_EQ(out.str(), "Map targets 5\nMaps with fog 1, sky edge extensions 1\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(DevTools, MapAuditOfEveryListedRoomOnTheTestDisc) {
    std::ostringstream out;
    std::ostringstream err;
    testing::internal::CaptureStdout();
    // The test disc holds a few of the listed rooms: the rest cannot load.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_map_audit(archive(), {}, out, err); },
                                                         "Invalid developer map entries"));
    testing::internal::GetCapturedStdout();
    // The header counts every listed target, including rooms that cannot load. So it must equal
    // the size of catalogue 1.
    const std::size_t listed = build_test_catalogue(1, archive()).size();
    EXPECT_TRUE(out.str().starts_with(fmt::format("Map targets {}\nMaps with fog ", listed))) << out.str();
    for (const char* room : {"17515", "17985", "17987", "17989"})
        EXPECT_EQ(err.str().find(fmt::format("Spawn failed {} ", room)), std::string::npos) << err.str();
    // Room 1 is listed but not on the test disc, so its load fails and is reported.
    EXPECT_NE(err.str().find("Spawn failed 1 "), std::string::npos);
    // The world map, room 4, never appears here because it is never loaded.
    EXPECT_EQ(err.str().find("Spawn failed 4 "), std::string::npos) << "the world map is not audited";
}

TEST(MapAudit, OneBadRoomIsReportedAfterTheOthersAreCounted) {
    // Room 7 is not in the map. It still counts among the 3 targets, is reported on its own line,
    // and makes the audit throw once the totals are out.
    const AuditRun run = audit({1, 7, 5}, {{1, khoros_coast()}, {5, workshop()}});
    EXPECT_EQ(run.out, "Map targets 3\nMaps with fog 1, sky edge extensions 1\n");
    EXPECT_EQ(run.err, "Spawn failed 7 No such room\n");
    EXPECT_EQ(run.error, "Invalid developer map entries");
}

TEST(MapAudit, ChecksTheLooksOfTheCoastAndTheWorkshop) {
    struct Case {
        const char* name;
        field::Room room;
        std::string err;
    };
    // Each case is one look or placement change away from a passing room. Each expected error
    // names the one check it breaks.
    const std::vector<Case> cases{
        {"coast as built", khoros_coast(), ""},
        {"coast fog colour", walkable_room(1, 200, 500, {25, 35, 44}, {16, 16, 21}),
         "Spawn failed 1 Khoros 01 fog\n"},
        {"coast fog start", walkable_room(1, 201, 500, {25, 35, 45}, {16, 16, 21}),
         "Spawn failed 1 Khoros 01 fog\n"},
        {"coast fog end", walkable_room(1, 200, 499, {25, 35, 45}, {16, 16, 21}),
         "Spawn failed 1 Khoros 01 fog\n"},
        {"workshop as built", workshop(), ""},
        {"workshop with fog", walkable_room(5, 0, 10, {}, {0, 0, 200}), "Spawn failed 5 Workshop sky\n"},
        {"workshop sky too dark", walkable_room(5, 0, 0, {}, {200, 200, 99}),
         "Spawn failed 5 Workshop sky\n"},
        {"a room off the floor",
         [] {
             field::Room room = workshop();
             room.arrival = {20, 0, 20};
             return room;
         }(),
         "Spawn failed 5 Starting marker is outside the room floor\n"},
    };
    for (const Case& c : cases) {
        const std::int32_t id = static_cast<std::int32_t>(c.room.room_id);
        const AuditRun run = audit({id}, {{id, c.room}});
        EXPECT_EQ(run.err, c.err) << c.name;
        // A room that passes prints nothing and leaves no error. Any printed failure comes with
        // the single summary error.
        EXPECT_EQ(run.error, c.err.empty() ? "" : "Invalid developer map entries") << c.name;
    }
}

TEST(MapAudit, CountsFogAndTheTownsThatExtendTheSkyEdge) {
    // 17515, 17501 and 6 are towns, 17985 is not; a town with fog extends
    // no sky edge, whatever its clear colour.
    const AuditRun run =
        audit({17515, 17501, 17985, 3, 6}, {{17515, walkable_room(17515, 0, 0, {}, {16, 16, 22})},
                                            {17501, walkable_room(17501, 0, 0, {}, {16, 16, 21})},
                                            {17985, walkable_room(17985, 0, 0, {}, {90, 0, 0})},
                                            {3, walkable_room(3, 10, 20, {}, {90, 0, 0})},
                                            {6, walkable_room(6, 10, 20, {}, {90, 0, 0})}});
    // Fog is counted in rooms 3 and 6. One extension is counted among the fogless towns 17515 and
    // 17501, whose clear colours differ only in blue.
    EXPECT_EQ(run.out, "Map targets 5\nMaps with fog 2, sky edge extensions 1\n");
    EXPECT_EQ(run.error, "");
    // Only the towns have people to pose.
    EXPECT_EQ(run.posed, (std::vector<std::int32_t>{17515, 17501, 6}));
}

TEST(MapAudit, ATownWhosePeopleDoNotFitFails) {
    AuditRun run;
    // Every room loads fine here, so the only failure can come from posing its people.
    MapAuditRooms services{
        .load = [](std::int32_t id) { return walkable_room(static_cast<std::uint32_t>(id), 0, 0, {}, {}); },
        .pose_town = [](const field::Room&,
                        const Walker&) { throw std::out_of_range("invalid vector subscript"); },
    };
    std::ostringstream out;
    std::ostringstream err;
    // An `out_of_range` from posing is reported with its own message, yet the audit still ends
    // with its `runtime_error`.
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { audit_map_targets(targets_of({17515}), services, out, err); },
        "Invalid developer map entries"));
    EXPECT_EQ(err.str(), "Spawn failed 17515 invalid vector subscript\n");
}

// The four shots of the test disc, as the camera module and as the battle
// module hold them.
std::vector<std::uint8_t> camera_bytes() {
    // The camera module is built from the test shot list. The battle module comes whole from the
    // test support.
    return test_support::camera_module(test_support::test_camera_shots()).bytes();
}

std::vector<std::uint8_t> battle_bytes() {
    return test_support::battle_module().bytes();
}

TEST_F(DevTools, VerifiesEveryShotOfTheTestDisc) {
    std::ostringstream out;
    // Both modules are read from the archive, and all 4 shots agree and decode.
    verify_camera_records(archive(), out);
    EXPECT_EQ(out.str(), "Verified 4 STEST paths\n");
}

TEST_F(DevTools, ARecordThatDiffersAnywhereIsAMismatch) {
    const std::vector<TestTarget> shots{{46, ""}, {113, ""}};
    for (const std::uint64_t byte : {0u, 2u, 43u}) {
        std::vector<std::uint8_t> battle = battle_bytes();
        // The offset is the battle module's record start plus 113 records plus `byte`, flipping
        // one bit inside shot 113's record. Bytes 0, 2 and 43 each make a mismatch.
        battle[battle_module_records + camera_record_size * 113 + byte] ^= 1;
        std::ostringstream out;
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { verify_camera_records(archive(), shots, camera_bytes(), battle, out); },
            "STEST / SENTO camera mismatch"))
            << "byte " << byte;
        // The mismatch is thrown before any count is printed.
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(DevTools, ShortModulesAreOutOfRangeWhereTheRecordEnds) {
    // Shot 113 is the last record of both modules' lists.
    const std::uint64_t camera_end = camera_module_records + camera_record_size * 114;
    const std::uint64_t battle_end = battle_module_records + camera_record_size * 114;
    const std::vector<TestTarget> shots{{46, ""}, {113, ""}};
    struct Case {
        const char* name;
        std::uint64_t camera_size;
        std::uint64_t battle_size;
        bool passes;
    };
    const std::vector<Case> cases{
        {"both to the record's end", camera_end, battle_end, true},
        {"camera module a byte short", camera_end - 1, battle_end, false},
        {"battle module a byte short", camera_end, battle_end - 1, false},
        {"battle module empty", camera_end, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> camera = camera_bytes();
        std::vector<std::uint8_t> battle = battle_bytes();
        camera.resize(c.camera_size);
        battle.resize(c.battle_size);
        // Copies of exactly the kept bytes: any read past them is a fault the
        // sanitizers see.
        const std::vector<std::uint8_t> battle_copy(battle.begin(), battle.end());
        std::ostringstream out;
        if (c.passes) {
            EXPECT_NO_THROW(verify_camera_records(archive(), shots, camera, battle_copy, out)) << c.name;
        } else {
            EXPECT_TRUE(test_support::raises<std::out_of_range>(
                [&] { verify_camera_records(archive(), shots, camera, battle_copy, out); },
                "invalid vector subscript"))
                << c.name;
        }
    }
}

// Records that agree in both modules must still decode: a shot of no
// frames is refused before anything is counted.
TEST_F(DevTools, AShotThatAgreesButDoesNotDecodeIsRefused) {
    std::vector<std::uint8_t> camera = camera_bytes();
    std::vector<std::uint8_t> battle = battle_bytes();
    // The four bytes at offset 40 of the record are zeroed in both modules alike. The records
    // still match byte for byte, so only decoding can refuse them.
    constexpr std::uint64_t length_at = 40;
    for (std::uint64_t byte = 0; byte < 4; ++byte) {
        camera[camera_module_records + camera_record_size * 113 + length_at + byte] = 0;
        battle[battle_module_records + camera_record_size * 113 + length_at + byte] = 0;
    }
    const std::vector<TestTarget> shots{{46, ""}, {113, ""}};
    std::ostringstream out;
    try {
        verify_camera_records(archive(), shots, camera, battle, out);
        // Reaching this line means the refused shot was verified, which is itself the failure.
        ADD_FAILURE() << "verified " << out.str();
    } catch (const std::runtime_error& error) {
        // The decoding error names the room the shot belongs to.
        EXPECT_TRUE(std::string(error.what()).starts_with("Invalid Khoros 01 room data")) << error.what();
    }
    EXPECT_EQ(out.str(), "");
}

TEST(CameraViewer, TheRangedFlagIsTheWholeSecondWord) {
    struct Case {
        std::uint16_t relative;
        bool ranged;
    };
    // Any nonzero value of the 16-bit word marks the shot as ranged, including 0x100, where only
    // the high byte is set. Shot 358 has no record data set, so it is never ranged.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{0x100, true}, Case{0xFFFF, true}}) {
        const auto module = test_support::camera_module(
                                {{.index = 359, .present = 800, .relative = c.relative, .frames = 30}})
                                .bytes();
        EXPECT_EQ(camera_shot_ranged(module, 359), c.ranged) << c.relative;
        EXPECT_FALSE(camera_shot_ranged(module, 358));
    }
    std::vector<std::uint8_t> short_module = test_support::camera_module({}).bytes();
    // The module is cut 43 bytes into record 359, so reading the flag runs past the end and throws
    // `out_of_range`.
    short_module.resize(camera_module_records + camera_record_size * 359 + 43);
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { camera_shot_ranged(short_module, 359); },
                                                        "invalid vector subscript"));
}

TEST(CameraViewer, KeysMoveTheClock) {
    struct Case {
        const char* name;
        ViewerClock before;
        SDL_Scancode key;
        ViewerClock after;
    };
    // The duration is 30 frames. As the cases show, Left and Right step one frame from the whole
    // part of the time (7.6 gives 6 and 8), clamp to 0 and 30, and pause the clock.
    const float duration = 30;
    const std::vector<Case> cases{
        {"left near the start", {0.4f, false}, SDL_SCANCODE_LEFT, {0, true}},
        {"left between frames", {7.6f, false}, SDL_SCANCODE_LEFT, {6, true}},
        {"right between frames", {7.6f, true}, SDL_SCANCODE_RIGHT, {8, true}},
        {"right at the last frame", {29.5f, false}, SDL_SCANCODE_RIGHT, {30, true}},
        {"right at the end", {30, true}, SDL_SCANCODE_RIGHT, {30, true}},
        {"rewind resumes", {12.5f, true}, SDL_SCANCODE_R, {0, false}},
        {"space pauses", {3.5f, false}, SDL_SCANCODE_SPACE, {3.5f, true}},
        {"space resumes", {3.5f, true}, SDL_SCANCODE_SPACE, {3.5f, false}},
        {"other keys do nothing", {3.5f, true}, SDL_SCANCODE_A, {3.5f, true}},
    };
    for (const Case& c : cases) {
        ViewerClock clock = c.before;
        press_viewer_key(clock, viewer_key(c.key), duration);
        EXPECT_EQ(clock, c.after) << c.name;
    }
    EXPECT_EQ(viewer_key(SDL_SCANCODE_ESCAPE), ViewerKey::quit);
    EXPECT_EQ(viewer_key(SDL_SCANCODE_F12), ViewerKey::quit);
}

TEST(CameraViewer, TheClockPlaysAtThirtyFramesASecondAndWraps) {
    struct Case {
        const char* name;
        ViewerClock before;
        float elapsed;
        bool probe;
        float time;
    };
    const std::vector<Case> cases{
        {"plays", {10, false}, 0.05f, false, 11.5f},
        {"a long frame counts a tenth", {10, false}, 2.0f, false, 13},
        {"wraps at the end", {29, false}, 0.1f, false, 2},
        {"paused stays", {10, true}, 0.05f, false, 10},
        {"probe shows the middle", {3, false}, 0.05f, true, 15},
        {"probe shows the middle while paused", {3, true}, 0.05f, true, 15},
    };
    for (const Case& c : cases) {
        ViewerClock clock = c.before;
        // The clock advances 30 frames a second: 0.05 s moves 10 to 11.5. An elapsed time of 2 s
        // counts only as 0.1 s, giving 13. Time past 30 wraps, so 29 plus 3 gives 2. With the
        // probe on, the time becomes the middle frame, 15, even while paused.
        advance_viewer_clock(clock, viewer_time_step(clock, c.elapsed), 30, c.probe);
        EXPECT_FLOAT_EQ(clock.time, c.time) << c.name;
        EXPECT_EQ(clock.paused, c.before.paused) << c.name;
    }
}

TEST(DeveloperView, ReadsSixNumbersAsTheScannerWould) {
    // Every written field starts at -1, so the fields the scanner leaves alone stay visible.
    // `near` and `far` are never read from the text.
    const FieldCamera start{.eye = {-1, -1, -1}, .yaw = -1, .pitch = -1, .focal = -1, .near = 7, .far = 8};
    struct Case {
        const char* text;
        int read;
        FieldCamera camera;
    };
    // The count is how many numbers were stored before the scan stopped. "1e1" reads as 10. Spaces
    // before a number are skipped. A semicolon, a letter or a space where a comma belongs ends the
    // scan, keeping what was read.
    const std::vector<Case> cases{
        {"1,2,3,0.5,-0.25,300",
         6,
         {.eye = {1, 2, 3}, .yaw = 0.5f, .pitch = -0.25f, .focal = 300, .near = 7, .far = 8}},
        {"1,2,3,4,5", 5, {.eye = {1, 2, 3}, .yaw = 4, .pitch = 5, .focal = -1, .near = 7, .far = 8}},
        {"1,2,3,4,5,6,7", 6, {.eye = {1, 2, 3}, .yaw = 4, .pitch = 5, .focal = 6, .near = 7, .far = 8}},
        {" 1, 2, 3, 4, 5, 6", 6, {.eye = {1, 2, 3}, .yaw = 4, .pitch = 5, .focal = 6, .near = 7, .far = 8}},
        {"1e1,2,x,4,5,6", 2, {.eye = {10, 2, -1}, .yaw = -1, .pitch = -1, .focal = -1, .near = 7, .far = 8}},
        {"1;2;3;4;5;6", 1, {.eye = {1, -1, -1}, .yaw = -1, .pitch = -1, .focal = -1, .near = 7, .far = 8}},
        {"1,5 2,3,4,5,6", 2, {.eye = {1, 5, -1}, .yaw = -1, .pitch = -1, .focal = -1, .near = 7, .far = 8}},
        {"junk", 0, start},
        {"", 0, start},
    };
    for (const Case& c : cases) {
        FieldCamera camera = start;
        EXPECT_EQ(read_developer_view(c.text, camera), c.read) << c.text;
        EXPECT_EQ(camera, c.camera) << c.text;
    }
    // The scanner takes "nan" for a number, so a view of six values counts
    // in full even when one of them is no number.
    FieldCamera camera = start;
    EXPECT_EQ(read_developer_view("nan,2,3,4,5,6", camera), 6);
    EXPECT_TRUE(std::isnan(camera.eye.x));
}

TEST_F(DevTools, TheTestDiscListsItsRoomsAndShotsForTheTools) {
    // Catalogue 1 lists rooms and catalogue 7 lists shots. Labels are three fields joined by "   /
    // ".
    const std::vector<TestTarget> rooms = build_test_catalogue(1, archive());
    const auto label_of = [&](std::int32_t id) {
        for (const TestTarget& t : rooms)
            if (t.id == id) return t.label;
        return std::string();
    };
    EXPECT_EQ(label_of(17515), "Town interior   /   17515   /   town (12)");
    EXPECT_EQ(label_of(17985), "Mining base   /   17985   /   base (40)");
    const std::vector<TestTarget> shots = build_test_catalogue(7, archive());
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0].label, "Shot 046   /   World   /   30 frames");
    EXPECT_EQ(shots[3].id, 113);
}

}  // namespace
