#include <gtest/gtest.h>

#include <cstdint>

#include "field/field_scene.hpp"
#include "story/story_dispatcher.hpp"
#include "support/story_rig.hpp"
#include "support/test_disc.hpp"

namespace {

// The player on the test disc, with the game's own loaders.
struct DiscWalk : test_support::StoryRig {
    DiscWalk() {
        test_support::write_test_disc(disc.path());
        scene.archive = disc / "AFSLIST0.AFS";
        scene.load_room = field::load_room;
        scene.load_overworld = field::load_overworld;
        set_stage(10);
        enter(field::load_room(scene.archive, {}, {17987, 10}, true, 0, 0, 10, false));
    }

    // Walks into the region round (x, z) and lets the story act on it.
    bool step_into(float x, float z) {
        walker.x = x;
        walker.z = z;
        return run_story_triggers(context);
    }
};

TEST(DoorWalk, ThroughTheDoorAndBackThenOutToTheWorldMap) {
    DiscWalk walk;
    ASSERT_EQ(walk.room.room_id, 17987u);
    EXPECT_FALSE(run_story_triggers(walk.context)) << "the arrival marker is in no region";

    EXPECT_TRUE(walk.step_into(60, 60));
    EXPECT_EQ(walk.room.room_id, 17989u);
    EXPECT_EQ(walk.walker.x, -30.0f);
    EXPECT_EQ(walk.walker.z, -30.0f);
    EXPECT_EQ(walk.walker.heading, 1.0f);
    EXPECT_EQ(walk.values.trigger, 0);

    EXPECT_TRUE(walk.step_into(60, 60));
    EXPECT_EQ(walk.room.room_id, 17987u);
    EXPECT_EQ(walk.walker.x, 30.0f);
    EXPECT_EQ(walk.walker.z, 30.0f);
    EXPECT_EQ(walk.walker.heading, 0.5f);

    EXPECT_TRUE(walk.step_into(-60, 60));
    EXPECT_EQ(walk.room.room_id, 4u);
    EXPECT_EQ(walk.room.variant, 0);
    EXPECT_EQ(walk.walker.x, 2.0f);
    EXPECT_EQ(walk.walker.z, 2.0f);
    EXPECT_EQ(walk.walker.heading, 0.25f);
    EXPECT_EQ(walk.events.progress.stage, 10);
    EXPECT_TRUE(walk.log.empty()) << "no scene played on the way";

    // On the world map the walker stays in its section and stands in nothing.
    EXPECT_FALSE(run_story_triggers(walk.context));
    EXPECT_EQ(walk.room.variant, 0);
}

}  // namespace
