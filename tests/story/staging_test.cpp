/*
 * Tests staging over a `SceneRig`, whose room, walker and events the steps change in place. It
 * checks that the player or an actor is stood at the first marker with an id, and that a missing
 * marker raises and leaves everything unchanged. It checks how `load_room_at_marker` calls the
 * context's `load_room` and then replaces the room, walker, camera and town scene. The field fades
 * and gate swings are drawn through the fixture's renderer, and the frames are counted off its
 * animation clock. Each wait is recorded as a deadline of the scripted loop, and the rig's `quit`
 * drops the waits but still draws the frames.
 */
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/cinema.hpp"
#include "render/frame_renderer.hpp"
#include "scene_rig.hpp"
#include "story/staging.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"
#include "support/room_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "world/walker.hpp"

namespace {

namespace fs = std::filesystem;
using story_test::SceneRig;
using test_support::raises;
using test_support::WalkRoomBuilder;

// Marker 7 twice (the first counts) and marker 8, over a 20 x 20 floor.
field::Room marked_room(std::uint32_t id, field::Point arrival = {10, 0, 10}) {
    WalkRoomBuilder b;
    b.room_id(id).arrival(arrival, 0.25f).square_floor(0, 0, 20, 20, 0);
    field::Room room = b.room();
    // Each marker is id, x, y, z and heading. Id 7 comes twice, and the first one, at (1, 2, 3)
    // with heading 0.5, is the one staging uses.
    room.arrival_markers = {{7, 1, 2, 3, 0.5f}, {7, 9, 9, 9, 1.0f}, {8, 4, 5, 6, -1.0f}};
    return room;
}

struct StagingRig : SceneRig {
    StagingRig() {
        room = marked_room(17515);
        walker = Walker(room);
        // A gait of 2 and a gauge of 40 are not the walker's starting values, so the tests can
        // tell which of them placement resets and which it keeps.
        walker.gait = 2;
        walker.encounter_gauge = 40;
    }
};

TEST(Staging, ThePlayerStandsAtTheFirstMarkerWithTheId) {
    const struct {
        const char* name;
        void (*place)(SceneContext&, std::uint32_t);
        const char* missing;
    } cases[] = {
        {"scripted", place_player_at_marker, "Missing Scripttf marker 99"},
        {"palace", place_player_in_palace, "Missing palace marker 99"},
        {"market", place_player_in_market, "Missing Black Market marker"},
    };
    // A missing marker raises with the case's message and leaves the walker as it was. Marker 7
    // then moves the walker to the first marker's position and heading and resets gait to 0, while
    // the gauge of 40 stays.
    for (const auto& c : cases) {
        StagingRig rig;
        const Walker before = rig.walker;
        EXPECT_TRUE(raises<std::runtime_error>([&] { c.place(rig.context, 99); }, c.missing)) << c.name;
        EXPECT_EQ(rig.walker, before) << c.name;

        c.place(rig.context, 7);
        Walker expected = before;
        expected.x = 1;
        expected.y = 2;
        expected.z = 3;
        expected.heading = 0.5f;
        expected.gait = 0;
        EXPECT_EQ(rig.walker, expected) << c.name;
    }
}

TEST(Staging, AnActorJoinsTheRoomAtTheFirstMarkerWithTheId) {
    using Add = std::function<void(SceneContext&, std::uint32_t kind, std::uint32_t marker)>;
    const struct {
        const char* name;
        Add add;
        std::uint32_t kind;
        std::uint32_t model;
        const char* missing;
    } cases[] = {
        {"scripted",
         [](SceneContext& c, std::uint32_t k, std::uint32_t m) { add_actor_at_marker(c, k, m, 500, 6); }, 31,
         500, "Missing Scripttf marker 99"},
        {"palace",
         [](SceneContext& c, std::uint32_t k, std::uint32_t m) { add_palace_actor(c, k, m, 501, 6); }, 32,
         501, "Missing palace marker 99"},
        {"market",
         [](SceneContext& c, std::uint32_t k, std::uint32_t m) { add_market_actor(c, k, m, 502, 6); }, 33,
         502, "Missing Black Market marker"},
        {"rescue, kind 25",
         [](SceneContext& c, std::uint32_t k, std::uint32_t m) { add_rescue_actor(c, k, m, 6); }, 25, 19809,
         "Missing rescue marker 99"},
        {"rescue, another kind",
         [](SceneContext& c, std::uint32_t k, std::uint32_t m) { add_rescue_actor(c, k, m, 6); }, 3, 19788,
         "Missing rescue marker 99"},
    };
    // The resident shows that an actor is appended after the placements already there. The actor's
    // id is the kind, its position and yaw come from marker 7, and its shop is 0xFFFF. A rescue
    // actor takes model 19809 for kind 25 and model 19788 for kind 3.
    for (const auto& c : cases) {
        StagingRig rig;
        field::InteractionPoint resident;
        resident.id = 5;
        resident.name = "resident";
        rig.room.placements = {resident};
        EXPECT_TRUE(raises<std::runtime_error>([&] { c.add(rig.context, c.kind, 99); }, c.missing)) << c.name;
        EXPECT_EQ(rig.room.placements.size(), 1u) << c.name;

        c.add(rig.context, c.kind, 7);
        field::InteractionPoint expected;
        expected.id = c.kind;
        expected.position = {1, 2, 3};
        expected.yaw = 0.5f;
        expected.model = c.model;
        expected.motion = 6;
        ASSERT_EQ(rig.room.placements.size(), 2u) << c.name;
        EXPECT_EQ(rig.room.placements[0], resident) << c.name;
        EXPECT_EQ(rig.room.placements[1], expected) << c.name;
        EXPECT_EQ(rig.room.placements[1].shop, 0xFFFFu) << c.name;
    }
}

struct LoadCall {
    fs::path archive;
    fs::path mods;
    field::Arrival arrival;
    bool story_passed;
    std::uint32_t aux;
    std::uint32_t switches;
    std::uint32_t stage;
    bool event_scene;
};

// The story enters a room as the story has passed it, at its default
// arrival, then stands the player at the marker.
TEST(Staging, LoadingARoomAtAMarkerReplacesRoomWalkerCameraAndCast) {
    StagingRig rig;
    rig.context.archive = "/disc/AFSLIST0.AFS";
    rig.context.mods = "/mods";
    rig.events.progress.stage = 57;
    rig.fixture.renderer->camera_follow = 0;
    rig.fixture.renderer->camera_distance = 44;
    rig.fixture.renderer->town_scene = std::make_unique<field::Cinema>();
    std::optional<LoadCall> call;
    rig.context.load_room = [&](const fs::path& archive, const fs::path& mods, field::Arrival arrival,
                                bool passed, std::uint32_t aux, std::uint32_t switches, std::uint32_t stage,
                                bool event_scene) {
        call = LoadCall{archive, mods, arrival, passed, aux, switches, stage, event_scene};
        return marked_room(17985, {15, 0, 15});
    };

    // The arrival is the room at its default arrival 0, with the story passed, zero aux and
    // switches, and the stage taken from the event progress. Marker 8 then places a walker freshly
    // built from the loaded room at (4, 5, 6), heading -1.
    load_room_at_marker(rig.context, 17985, 8);

    ASSERT_TRUE(call);
    EXPECT_EQ(call->archive, "/disc/AFSLIST0.AFS");
    EXPECT_EQ(call->mods, "/mods");
    EXPECT_EQ(call->arrival, (field::Arrival{17985, 0}));
    EXPECT_TRUE(call->story_passed);
    EXPECT_EQ(call->aux, 0u);
    EXPECT_EQ(call->switches, 0u);
    EXPECT_EQ(call->stage, 57u);
    EXPECT_FALSE(call->event_scene);

    EXPECT_EQ(rig.room.room_id, 17985u);
    Walker expected(marked_room(17985, {15, 0, 15}));
    expected.x = 4;
    expected.y = 5;
    expected.z = 6;
    expected.heading = -1.0f;
    EXPECT_EQ(rig.walker, expected);  // a new walker: gait and gauge start again
    // Loading also sets the camera to follow at distance 25.5 and clears the town scene.
    EXPECT_EQ(rig.fixture.renderer->camera_follow, 1);
    EXPECT_EQ(rig.fixture.renderer->camera_distance, 25.5f);
    EXPECT_EQ(rig.fixture.renderer->town_scene, nullptr);
}

TEST(Staging, LoadingFaultsPassThrough) {
    StagingRig rig;
    rig.context.load_room = [](const fs::path&, const fs::path&, field::Arrival, bool, std::uint32_t,
                               std::uint32_t, std::uint32_t, bool) { return marked_room(17985); };
    // The room id is already 17985 after the raise, so the room is replaced before the marker is
    // looked up, and a failed lookup leaves the new room in place.
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_at_marker(rig.context, 17985, 12); },
                                           "Missing Scripttf marker 12"));
    EXPECT_EQ(rig.room.room_id, 17985u);  // already replaced

    rig.context.load_room = [](const fs::path&, const fs::path&, field::Arrival, bool, std::uint32_t,
                               std::uint32_t, std::uint32_t, bool) {
        // The arrival at (50, 0, 50) lies outside this 20 x 20 floor, and loading the room raises
        // the message checked below.
        return marked_room(17986, {50, 0, 50});
    };
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_at_marker(rig.context, 17986, 7); },
                                           "Starting marker is outside the room floor"));
}

// The test disc, written once for the tests that draw field frames: the
// gate rooms show the minimap, whose pictures come from the disc.
const fs::path& field_disc() {
    // Function-local statics make the disc be written only once, and the comma expression runs
    // `write_test_disc` inside the flag's initialiser.
    static const test_support::TempDir dir;
    static const bool written = (test_support::write_test_disc(dir.path()), true);
    (void)written;
    return dir.path();
}

// A room of a plain colour whose one (empty) model makes every drawn frame
// move the renderer's animation clock on by half a frame at 60 a second, so
// the frames drawn can be counted.
struct FieldFrameRig : StagingRig {
    static constexpr test_support::Rgb field_colour{200, 30, 30};

    // A clear colour, a 60 degree view and one empty model make each drawn frame show the plain
    // colour and move the clock on. The archive path points the renderer at the test disc.
    explicit FieldFrameRig(std::uint32_t room_id = 17515) {
        room.room_id = room_id;
        room.clear_color = {field_colour[0], field_colour[1], field_colour[2]};
        room.fov = 60;
        room.models.resize(1);
        fixture.renderer->archive_path = field_disc() / "AFSLIST0.AFS";
    }
    // The clock gains half a frame at 60 a second for each drawn frame, so doubling it counts the
    // frames, and rounding absorbs float error.
    long frames_drawn() const { return std::lround(fixture.renderer->animation_clock * 2); }
    test_support::Rgb shown() {
        fixture.read();
        // A single pixel at (400, 240) stands for the whole frame, since the room is one plain
        // colour.
        return fixture.at(400, 240);
    }
};

// Times the scripted loop reached after each wait: `count` waits `step_ns`
// apart from `start`.
std::vector<std::uint64_t> schedule(std::uint64_t start, std::uint64_t step_ns, int count) {
    std::vector<std::uint64_t> times;
    // Counting starts from 1, so the first deadline is one step after `start`. For example,
    // schedule(0, 12'000'000, 3) gives 12 ms, 24 ms and 36 ms.
    for (int i = 1; i <= count; ++i) times.push_back(start + static_cast<std::uint64_t>(i) * step_ns);
    return times;
}

TEST(Staging, TheFieldFadesOnlyWhenTheScriptAskedForTheFlash) {
    const struct {
        const char* name;
        bool to_black;
        test_support::Rgb last_frame;
        std::array<int, 8> alphas;
    } cases[] = {
        {"to black", true, {0, 0, 0}, {31, 63, 95, 127, 159, 191, 223, 255}},
        {"from black", false, FieldFrameRig::field_colour, {223, 191, 159, 127, 95, 63, 31, 0}},
    };
    for (const auto& c : cases) {
        FieldFrameRig rig;
        // Only a requested flash fades. The `idle` rig below leaves the flash unrequested and
        // draws nothing.
        rig.events.flash_requested = true;
        // Each frame as it is shown: the field's red under black of the
        // frame's alpha.
        std::vector<int> reds;
        // The wrapper keeps the old delay by value and samples the frame before each wait, so
        // `reds` holds each frame as it was shown.
        rig.context.services.delay = [&rig, &reds, delay = rig.context.services.delay](std::uint64_t ns) {
            reds.push_back(rig.shown()[0]);
            delay(ns);
        };
        const std::uint64_t start = rig.loop().now_ns;
        fade_field(rig.context, c.to_black);
        EXPECT_EQ(rig.frames_drawn(), 8) << c.name;
        EXPECT_EQ(rig.shown(), c.last_frame) << c.name;
        ASSERT_EQ(reds.size(), 8u) << c.name;
        // The expected red is 200 * (255 - alpha) / 255. At alpha 127 that is about 100.4, and a
        // tolerance of 1 allows for rounding.
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(reds[i], FieldFrameRig::field_colour[0] * (255 - c.alphas[i]) / 255.0, 1)
                << c.name << " frame " << i;
        // Eight frames are drawn 12 ms apart, each deadline counted from the start.
        EXPECT_EQ(rig.loop().deadlines, schedule(start, 12'000'000, 8)) << c.name;

        FieldFrameRig idle;
        fade_field(idle.context, c.to_black);
        EXPECT_EQ(idle.frames_drawn(), 0) << c.name;
        EXPECT_TRUE(idle.loop().deadlines.empty()) << c.name;
    }
}

// Every gate room and its triggers, and the pairs just outside them.
TEST(Staging, OnlyTheRoomsWithAnimatedGatesSwingThem) {
    const struct {
        std::uint32_t room;
        std::int32_t trigger;
        bool swings;
    } cases[] = {
        {7, 3270, true},      {7, 3272, true},      {7, 3269, false},     {7, 3273, false},
        {9, 3270, false},     {18649, 3270, true},  {18653, 3272, true},  {18651, 3271, true},
        {18650, 3270, false}, {18655, 3270, false}, {18647, 3270, false}, {18649, 3267, false},
        {18639, 3267, true},  {18645, 3268, true},  {18643, 3268, true},  {18639, 3269, false},
        {18637, 3267, false}, {18191, 3070, true},  {18195, 3071, true},  {18197, 3070, false},
        {18195, 3072, false}, {18179, 3066, true},  {18183, 3067, true},  {18181, 3068, false},
        {18185, 3066, false}, {18179, 3070, false}, {18641, 0, false},    {18641, -3267, false},
    };
    for (const auto& c : cases) {
        FieldFrameRig rig(c.room);
        // The room starts with object 55 at amount 0.5, so a gate that does not swing is seen
        // leaving both untouched.
        rig.room.opening_object = 55;
        rig.room.opening_amount = 0.5f;
        animate_gate(rig.context, true, c.trigger);
        const auto where = fmt::format("room {}, trigger {}", c.room, c.trigger);
        if (c.swings) {
            // A swing draws 9 frames and leaves the trigger as the room's opening object, fully
            // open.
            EXPECT_EQ(rig.frames_drawn(), 9) << where;
            EXPECT_EQ(rig.room.opening_object, static_cast<std::uint32_t>(c.trigger)) << where;
            EXPECT_EQ(rig.room.opening_amount, 1.0f) << where;
        } else {
            EXPECT_EQ(rig.frames_drawn(), 0) << where;
            EXPECT_TRUE(rig.loop().deadlines.empty()) << where;
            EXPECT_EQ(rig.room.opening_object, 55u) << where;
            EXPECT_EQ(rig.room.opening_amount, 0.5f) << where;
        }
    }
}

TEST(Staging, AGateStepsAt32ASecondFromItsStartAndReleasesItsTriggerWhenShut) {
    FieldFrameRig rig(18641);
    std::uint64_t start = rig.loop().now_ns;
    animate_gate(rig.context, true, 3268);
    // 32 steps a second is 31.25 ms a step, giving 8 waits for the 9 frames.
    EXPECT_EQ(rig.loop().deadlines, schedule(start, 31'250'000, 8));
    EXPECT_EQ(rig.room.opening_object, 3268u);  // drawn open from now on
    EXPECT_EQ(rig.room.opening_amount, 1.0f);

    rig.loop().deadlines.clear();
    start = rig.loop().now_ns;
    animate_gate(rig.context, false, 3268);
    // Shutting the gate draws another 9 frames, for 18 in all, then clears the object and amount,
    // which releases the trigger.
    EXPECT_EQ(rig.frames_drawn(), 18);
    EXPECT_EQ(rig.loop().deadlines, schedule(start, 31'250'000, 8));
    EXPECT_EQ(rig.room.opening_object, 0u);
    EXPECT_EQ(rig.room.opening_amount, 0.0f);
}

// A slow first frame: the steps whose time has passed are not waited for,
// and the rest keep to the schedule of the start.
TEST(Staging, ALateGateCatchesUpWithItsSchedule) {
    FieldFrameRig rig(7);
    test_support::ScriptedLoop& loop = rig.loop();
    const std::uint64_t start = loop.now_ns;
    int reads = 0;
    rig.context.services.now = [&] {
        // The second clock read jumps the clock 100 ms. That passes the 31.25, 62.5 and 93.75 ms
        // deadlines, so only the last 5 are waited for, yet all 9 frames are still drawn.
        if (++reads == 2) loop.advance_ms(100);  // the clock after the first frame
        return loop.now_ns;
    };
    animate_gate(rig.context, true, 3271);
    const std::vector<std::uint64_t> all = schedule(start, 31'250'000, 8);
    EXPECT_EQ(loop.deadlines, std::vector<std::uint64_t>(all.begin() + 3, all.end()));
    EXPECT_EQ(rig.frames_drawn(), 9);
}

TEST(Staging, AQuitRemovesOnlyTheWaits) {
    FieldFrameRig rig(18193);
    rig.events.flash_requested = true;
    rig.quit = true;

    // With `quit` set, the gate still draws its 9 frames and ends open.
    animate_gate(rig.context, true, 3071);
    EXPECT_EQ(rig.frames_drawn(), 9);
    EXPECT_EQ(rig.room.opening_object, 3071u);
    EXPECT_EQ(rig.room.opening_amount, 1.0f);

    fade_field(rig.context, true);
    // The fade adds its 8 frames, for 17, and ends on black.
    EXPECT_EQ(rig.frames_drawn(), 17);
    EXPECT_EQ(rig.shown(), (test_support::Rgb{0, 0, 0}));

    animate_gate(rig.context, false, 3071);
    // Shutting the gate adds 9 more frames, for 26, and still releases the trigger.
    EXPECT_EQ(rig.frames_drawn(), 26);
    EXPECT_EQ(rig.room.opening_object, 0u);
    EXPECT_EQ(rig.room.opening_amount, 0.0f);

    // No step of the three waited, so no deadline was recorded.
    EXPECT_TRUE(rig.loop().deadlines.empty());
    EXPECT_EQ(rig.loop().now_ns, 1'000'000'000u);
}

}  // namespace
