/*
 * Checks that the dialogue context over the rig refers to the rig's room, walker and camp menu,
 * with both answers at zero and no battle staged, and that workshop staging follows the mode
 * flags.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dialogue_rig.hpp"
#include "story/dialogue_context.hpp"

namespace {

using story_test::DialogueRig;

TEST(DialogueContext, ReachesTheSessionThroughTheSceneAndKeepsItsOwnAnswer) {
    DialogueRig rig;
    rig.dialogue.event_data = {1, 2, 3};
    EXPECT_EQ(&rig.dialogue.scene.room, &rig.room);
    EXPECT_EQ(&rig.dialogue.scene.walker, &rig.walker);
    EXPECT_EQ(&rig.dialogue.camp_menu, rig.menu.get());
    EXPECT_EQ(rig.dialogue.choice_answer, 0);
    EXPECT_EQ(rig.dialogue.self_test_answer, 0);
    EXPECT_EQ(rig.dialogue.staging.battle, nullptr);
}

TEST(DialogueContext, WorkshopStagingIsOnInModesAToFAndK) {
    using enum DialogueMode;
    const struct {
        DialogueMode mode;
        bool workshop;
    } cases[] = {{a, true},  {b, true},  {c, true},  {d, true},  {e, true}, {f, true},
                 {g, false}, {h, false}, {i, false}, {j, false}, {k, true}};
    for (const auto& c : cases) {
        DialogueStaging staging;
        // A fresh staging has no mode set, so workshop staging starts off in each case.
        EXPECT_FALSE(workshop_staging(staging));
        // Only one mode is set per case, so each expectation shows what that mode alone does.
        staging.modes[static_cast<std::size_t>(c.mode)] = true;
        EXPECT_TRUE(has_mode(staging, c.mode));
        EXPECT_EQ(workshop_staging(staging), c.workshop) << static_cast<int>(c.mode);
    }
}

}  // namespace
