/*
 * Tests the story code that moves the player between rooms and the world map. It covers following
 * the walker across world-map sections, copying the stored circle into the event circle, returning
 * to the overworld by call or through a door exit, landing on the highest floor under a point, and
 * per-room stage thresholds. Each test builds a StoryRig whose `world` comes from world_floor. It
 * drives the game only through run_story_triggers, return_to_overworld, land_on_overworld and
 * room_story_passed, all sharing state via `rig.context`. It then checks the log of overworld
 * loads, written as "overworld <variant> <marker>", together with the room, walker and shared
 * values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/game_audio.hpp"
#include "story/story_dispatcher.hpp"
#include "story/world_map.hpp"
#include "support/expect_error.hpp"
#include "support/room_builder.hpp"
#include "support/sound_log.hpp"
#include "support/story_rig.hpp"

namespace {

using test_support::StoryRig;
using WorldLog = std::vector<std::string>;

// The whole world map as one level floor, with the markers the story lands
// at and the stored circle of the world-map people.
field::Room world_floor() {
    test_support::WalkRoomBuilder b;
    b.room_id(4).square_floor(0, 0, 8400, 4800, 0);
    field::Room world = b.room();
    // Each marker holds an id, x, y, z and heading. The tests below expect heading 1.0 after
    // landing at 3536 and -0.75 after landing at 3539.
    world.arrival_markers = {
        {3523, 700, 0, 1300, 0.5f}, {3536, 2000, 0, 2000, 1.0f}, {3539, 3000, 0, 600, -0.75f}};
    // The tests below expect this circle to be copied into the room's event circle only at stage
    // 153.
    world.npc_circle = {11, 0, 13, 40, 1883};
    return world;
}

// Starts each test already on the world map at marker 3523.
struct WorldRig : StoryRig {
    WorldRig() {
        world = world_floor();
        room = scene.load_overworld({}, {}, -1, 3523);
        walker = Walker(room);
        // Clears the log so that the rig's own load is not counted and a test sees only the loads
        // it causes.
        log.clear();
    }
};

TEST(WorldMapFollow, ANewSectionLoadsOnlyWhenTheCellChanges) {
    WorldRig rig;
    ASSERT_EQ(rig.room.variant, 29);
    // The walker is still where it arrived, so no section load happens and no trigger fires.
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_TRUE(rig.log.empty());

    // Moving from marker 3523's x of 700 to 1300 changes the section (variant 29 to 30). The
    // camera, gait and gauge values set next are there so the equality check can show that every
    // walker field survives the reload.
    rig.walker.x = 1300;
    rig.walker.gait = 2;
    rig.walker.heading = 1.25f;
    rig.walker.cycle = 0.375f;
    rig.walker.encounter_gauge = 55;
    rig.walker.camera_pitch = -0.5f;
    rig.walker.camera_distance = 30;
    rig.walker.camera_yaw = 0.75f;
    const Walker old = rig.walker;
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.log, (WorldLog{"overworld 30 3523"}));
    EXPECT_EQ(rig.room.variant, 30);
    // The new arrival point is the walker's own position: x 1300, with z 1300 kept from the
    // marker.
    EXPECT_EQ(rig.room.arrival, (field::Point{1300, 0, 1300}));
    // The same walker, only in the new section's room.
    EXPECT_EQ(rig.walker, old);

    // A second run in the same cell loads nothing, so the log still has one entry.
    EXPECT_FALSE(run_story_triggers(rig.context));
    EXPECT_EQ(rig.log.size(), 1u);
}

TEST(WorldMapFollow, TheStoredCircleHoldsOnlyAtStage153) {
    for (const std::uint16_t stage : {152, 153, 154}) {
        WorldRig rig;
        rig.set_stage(stage);
        // A non-empty circle is set first so the test can tell a cleared circle apart from one
        // left alone. At 152 and 154 it ends up default-constructed.
        rig.room.event_circle = {5, 0, 5, 1, 99};
        EXPECT_FALSE(run_story_triggers(rig.context));
        const field::TriggerCircle expected = stage == 153 ? rig.room.npc_circle : field::TriggerCircle{};
        EXPECT_EQ(rig.room.event_circle, expected) << stage;
    }
}

TEST(ReturnToOverworld, TheWorldMapAtTheMarkerAndAFreshRoll) {
    for (const std::uint16_t stage : {3, 5, 6, 10}) {
        // Tracks 44 and 45 are cached, so that starting one makes it current.
        test_support::SoundLog sounds;
        // Both tracks are cached, so switching from 44 to 45 shows up in current_music_id.
        sounds.engine().music[44] = MusicTrack{{0}, 0, 1};
        sounds.engine().music[45] = MusicTrack{{0}, 0, 1};
        play_music(44);
        StoryRig rig;
        rig.world = world_floor();
        // This circle sits on marker 3536's point, so landing there makes 3536 the current
        // trigger.
        rig.world.trigger_circles.push_back({2000, 0, 2000, 5, 3536});
        test_support::WalkRoomBuilder town;
        town.room_id(17515).arrival({5, 0, 5}).square_floor(0, 0, 10, 10, 0);
        rig.enter(town.room());
        // The old walker, encounter roll, toast and camera distance are all given non-default
        // values, so the checks below prove each one is reset.
        rig.walker.camera_pitch = -0.1f;
        rig.walker.gait = 1;
        rig.values.encounter_roll.generator = 5;
        rig.values.encounter_roll.enemies = {1, 2, 3, 4, 5};
        rig.values.encounter_roll.distance = 40;
        rig.values.toast = {"Destination unavailable", 1234};
        rig.fixture.renderer->camera_distance = 90;
        rig.set_stage(stage);

        return_to_overworld(rig.context, 3536);
        // A return loads with variant -1 and the requested marker.
        EXPECT_EQ(rig.log, (WorldLog{"overworld -1 3536"}));
        EXPECT_EQ(rig.room.room_id, 4u);
        EXPECT_EQ(rig.room.variant, 45);
        EXPECT_EQ(rig.walker, Walker(rig.room)) << "nothing of the old walker remains";
        EXPECT_EQ(rig.walker.heading, 1.0f);
        EXPECT_EQ(rig.values.encounter_roll, EncounterRoll{});
        EXPECT_EQ(current_music_id(), 45) << "the world-map music";
        EXPECT_EQ(rig.values.toast, Toast{});
        EXPECT_EQ(rig.values.trigger, 3536);
        EXPECT_EQ(rig.fixture.renderer->camera_follow, 1);
        EXPECT_EQ(rig.fixture.renderer->camera_distance, rig.walker.camera_distance);
        // The stage is raised to at least 6: 3 and 5 become 6, while 6 and 10 stay as they are.
        const std::int32_t expected = stage < 6 ? 6 : stage;
        EXPECT_EQ(rig.events.progress.stage, expected) << stage;
        EXPECT_EQ(rig.events.vars[6], expected) << stage;
    }
}

TEST(ReturnToOverworld, ADoorToTheWorldMap) {
    struct Case {
        std::uint32_t room;
        std::uint32_t trigger;
        std::uint32_t marker;
        std::string load;
    };
    // At stage 40 the load does not always use the exit's marker. From room 18197, marker 3518
    // becomes 3536, while room 18199 keeps 3518 and other markers pass through unchanged.
    const Case cases[] = {
        {18197, 3518, 3518, "overworld -1 3536"},
        {18199, 3518, 3518, "overworld -1 3518"},
        {18197, 3519, 3539, "overworld -1 3539"},
        {17515, 3700, 3523, "overworld -1 3523"},
    };
    for (const Case& c : cases) {
        StoryRig rig;
        rig.world = world_floor();
        // Adds marker 3518 so that every exit in the cases names a marker that exists.
        rig.world.arrival_markers.push_back({3518, 100, 0, 100, 0});
        test_support::WalkRoomBuilder b;
        b.room_id(c.room)
            .arrival({5, 0, 5})
            .square_floor(0, 0, 40, 40, 0)
            .trigger_circle({20, 0, 20}, 3, c.trigger);
        field::Room room = b.room();
        room.exits = {{c.trigger, 4, c.marker}};
        rig.enter(room);
        rig.set_stage(40);
        // Puts the walker at the centre of the radius-3 trigger circle so the exit fires.
        rig.walker.x = 20;
        rig.walker.z = 20;
        EXPECT_TRUE(run_story_triggers(rig.context)) << c.load;
        EXPECT_EQ(rig.log, (WorldLog{c.load}));
        EXPECT_EQ(rig.room.room_id, 4u) << c.load;
    }
}

TEST(LandOnOverworld, TheHighestFloorUnderThePoint) {
    StoryRig rig;
    rig.world = world_floor();
    // At (3000, 600) the deck lies at height 12 and the ramp at about 5 + 20 / 60 × 4 ≈ 6.3. The
    // deck is therefore the highest floor that counts.
    const field::WalkTriangle deck =
        test_support::walk_triangle({2990, 12, 590}, {3010, 12, 590}, {3000, 12, 620}, 3);
    const field::WalkTriangle ramp =
        test_support::walk_triangle({2980, 5, 580}, {3020, 5, 580}, {3000, 9, 640}, 2);
    // Higher still, but wound the other way: no floor holds a point that way.
    const field::WalkTriangle underside =
        test_support::walk_triangle({2980, 20, 580}, {3020, 20, 580}, {3000, 20, 640}, 4, 0, false);
    rig.world.floor.push_back(deck);
    rig.world.floor.push_back(ramp);
    rig.world.floor.push_back(underside);
    // The circle is at the landing point, so landing makes 4100 the trigger.
    rig.world.trigger_circles.push_back({3000, 12, 600, 5, 4100});
    rig.enter(rig.world);
    // Clears the log after entering so that only the landing's load is checked.
    rig.log.clear();

    land_on_overworld(rig.context, 3000, 600);
    EXPECT_EQ(rig.log, (WorldLog{"overworld 19 3539"}));
    EXPECT_EQ(rig.room.variant, 19);
    EXPECT_EQ(rig.room.arrival, (field::Point{3000, 12, 600}));
    EXPECT_EQ(rig.walker.x, 3000.0f);
    EXPECT_EQ(rig.walker.y, 12.0f);
    EXPECT_EQ(rig.walker.z, 600.0f);
    EXPECT_EQ(rig.walker.heading, -0.75f);
    EXPECT_EQ(rig.values.trigger, 4100);
}

// With no floor under the point, landing throws, and the town room and walker stay exactly as they
// were.
TEST(LandOnOverworld, NoFloorLeavesRoomAndWalker) {
    StoryRig rig;
    test_support::WalkRoomBuilder b;
    // This world floor only spans 100 by 100, so the point (5000, 4000) has no floor under it.
    b.room_id(4).square_floor(0, 0, 100, 100, 0);
    rig.world = b.room();
    rig.world.arrival_markers = {{3539, 50, 0, 50, 0}};
    field::Room town = test_support::WalkRoomBuilder().room_id(17515).square_floor(0, 0, 10, 10, 0).room();
    town.arrival = {5, 0, 5};
    rig.enter(town);
    const Walker walker = rig.walker;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { land_on_overworld(rig.context, 5000, 4000); },
                                                         "Missing Skarn landing floor"));
    EXPECT_EQ(rig.room.room_id, 17515u);
    EXPECT_EQ(rig.walker, walker);
}

TEST(RoomStoryPassed, ThresholdsInOrder) {
    struct Case {
        std::uint32_t room;
        std::uint32_t stage;
        bool passed;
    };
    // The pairs sit on either side of each room's threshold, for example 18641 fails at 53 and
    // passes at 54. Room 4 does not pass at stage 0.
    const Case cases[] = {
        {17981, 70, false}, {17999, 71, true},  {17982, 4, true},   {18181, 59, false}, {18183, 60, true},
        {18641, 53, false}, {18641, 54, true},  {18639, 56, false}, {18645, 57, true},  {18039, 46, false},
        {18039, 47, true},  {18025, 45, false}, {18037, 46, true},  {18199, 34, false}, {18199, 35, true},
        {18197, 32, false}, {18257, 33, true},  {18259, 4, true},   {18173, 23, false}, {18177, 24, true},
        {17953, 16, false}, {17979, 17, true},  {17515, 3, false},  {17515, 4, true},   {4, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(room_story_passed(c.room, c.stage), c.passed) << c.room << " " << c.stage;
}

}  // namespace
