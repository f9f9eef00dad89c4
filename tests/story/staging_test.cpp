#include <gtest/gtest.h>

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
#include "session/walker.hpp"
#include "story/staging.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"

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
    room.arrival_markers = {{7, 1, 2, 3, 0.5f}, {7, 9, 9, 9, 1.0f}, {8, 4, 5, 6, -1.0f}};
    return room;
}

struct StagingRig : SceneRig {
    StagingRig() {
        room = marked_room(17515);
        walker = Walker(room);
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
    EXPECT_EQ(rig.fixture.renderer->camera_follow, 1);
    EXPECT_EQ(rig.fixture.renderer->camera_distance, 25.5f);
    EXPECT_EQ(rig.fixture.renderer->town_scene, nullptr);
}

TEST(Staging, LoadingFaultsPassThrough) {
    StagingRig rig;
    rig.context.load_room = [](const fs::path&, const fs::path&, field::Arrival, bool, std::uint32_t,
                               std::uint32_t, std::uint32_t, bool) { return marked_room(17985); };
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_at_marker(rig.context, 17985, 12); },
                                           "Missing Scripttf marker 12"));
    EXPECT_EQ(rig.room.room_id, 17985u);  // already replaced

    rig.context.load_room = [](const fs::path&, const fs::path&, field::Arrival, bool, std::uint32_t,
                               std::uint32_t, std::uint32_t, bool) {
        return marked_room(17986, {50, 0, 50});
    };
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_room_at_marker(rig.context, 17986, 7); },
                                           "Starting marker is outside the room floor"));
}

}  // namespace
