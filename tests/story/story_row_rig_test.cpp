#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scene_rooms.hpp"
#include "story/story_steps.hpp"
#include "support/story_file_builder.hpp"
#include "support/story_row_rig.hpp"

namespace {

using scene_test::Log;
using test_support::RowCall;
using test_support::RowOutcome;
using test_support::RowRig;

// The harbour door of the world map at stage 6 leads to room 17517: the
// kit's log shows the music around the departure's talk and cinema, the
// door's room load, the arrival's talk, and what the call left.
TEST(StoryRowRig, OneCallAsTheDispatcherRunsIt) {
    struct Case {
        std::int64_t quit_at;
        bool result;
        Log log;
        std::uint32_t room;
        std::int32_t trigger;
        std::uint16_t stage;
    };
    const Case cases[] = {
        {0,
         true,
         {"music 44", "dialogue 25639 58 67", "music 0", "cinema 8", "room 17517 7 1 0 0 6 0",
          "dialogue 25631 68 68"},
         17517,
         601,
         7},
        {1, false, {"music 44", "dialogue 25639 58 67"}, 4, 3546, 6},
    };
    for (const Case& c : cases) {
        RowRig rig;
        rig.use_story_files(test_support::StoryFileBuilder(story_check_tables_6_59()));
        field::Room world = scene_test::scene_room(4, {});
        world.exits.push_back({3546, 17517, 7});
        rig.world = world;
        field::Room harbour = scene_test::scene_room(17517, {7});
        // Marker 7 stands in the door back.
        const field::ArrivalMarker& seven = scene_test::marker_of(harbour, 7);
        harbour.trigger_circles.push_back({seven.x, 0, seven.z, 2, 601});
        rig.rooms[17517] = harbour;
        rig.values.toast = {"World map unavailable", 99};

        const RowOutcome out =
            rig.run(RowCall{.room = world, .trigger = 3546, .stage = 6, .quit_at = c.quit_at});
        EXPECT_EQ(out.result, c.result) << c.quit_at;
        EXPECT_EQ(out.log, c.log) << c.quit_at;
        EXPECT_TRUE(out.trace.empty()) << c.quit_at;
        EXPECT_EQ(out.room, c.room) << c.quit_at;
        EXPECT_EQ(out.stage, c.stage) << c.quit_at;
        EXPECT_EQ(out.trigger, c.trigger) << c.quit_at;
        EXPECT_TRUE(out.loop_off) << c.quit_at;
        EXPECT_EQ(out.toast, c.result ? "" : "World map unavailable") << c.quit_at;
    }
}

// The trigger's region: a circle the room already has is where the walker
// stands; otherwise one is put at the arrival point, ahead of the others.
TEST(StoryRowRig, TheWalkerStandsInTheTriggersRegion) {
    for (const bool own : {false, true}) {
        RowRig rig;
        field::Room room = scene_test::scene_room(17515, {});
        room.trigger_circles.push_back({50, 0, 95, 3, 500});  // around the arrival point
        if (own) room.trigger_circles.push_back({20, 0, 20, 3, 600});
        const RowOutcome out = rig.run(RowCall{.room = room, .trigger = 600, .stage = 40});
        EXPECT_FALSE(out.result) << own;
        EXPECT_EQ(out.trigger, 600) << own;
        EXPECT_EQ(out.toast, "Destination unavailable") << own;
        EXPECT_EQ(rig.walker.x, own ? 20.0f : 50.0f) << own;
        EXPECT_EQ(rig.walker.z, own ? 20.0f : 95.0f) << own;
        EXPECT_EQ(out.log, Log{}) << own;
        EXPECT_FALSE(out.loop_off) << own;
    }
}

}  // namespace
