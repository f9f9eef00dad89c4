/*
 * Runs smoke_visit_loop against a recording drive and checks which gates it takes, in what order,
 * and what it prints. The first test feeds a mixed gate list. Gates into rooms 17489, 7, 5 and 6
 * are visited, while the others are passed over. The second test shows that gates whose trigger is
 * in smoke_walkthrough_triggers are never taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "self_test/step_engine.hpp"
#include "self_test/visit_loop.hpp"
#include "support/smoke_recorder.hpp"

namespace {

using test_support::SmokeRecorder;

TEST(SmokeVisitLoop, VisitsRoomsAndHandsOverRoomsFiveAndSix) {
    // Gates 3534 and 3540 do not appear in the expected log, so room 17489 is reached through 2802
    // and room 17000 is not visited at all.
    const std::vector<SmokeGate> gates = {
        {3546, 4},      // a world-map section
        {3520, 3},      // another
        {3534, 17489},  // the walkthrough takes it itself
        {3540, 17000},  // likewise
        {2802, 17489}, {3300, 7}, {3546, 5}, {3547, 6},
    };
    // Screenshots only change the file name in each visit's first frame. The log's order and the
    // printed lines are the same both ways.
    for (const bool shots : {true, false}) {
        SmokeRecorder r;
        r.gates = gates;
        SmokeRun run{test_support::recorder_ops(r), shots};
        smoke_visit_loop(run);
        const std::string shot17489 = shots ? "visit17489.bmp" : "";
        const std::string shot7 = shots ? "visit7.bmp" : "";
        const std::string shot5 = shots ? "visit5.bmp" : "";
        const std::string shot6 = shots ? "visit6.bmp" : "";
        // Each visit enters from the overworld, draws a frame, walks one step and draws another
        // frame. It then leaves through a gate into room 4, except rooms 5 and 6, which end in
        // their procedure instead.
        const std::vector<std::string> expected = {
            "gate list",
            "overworld 2802",
            "gate 2802 17489",
            "frame '" + shot17489 + "' 0.016666668 none",
            "walk 0x1000 0.016666668",
            "frame '' 0.016666668 none",
            "gate 2802 4",
            "overworld 3300",
            "gate 3300 7",
            "frame '" + shot7 + "' 0.016666668 none",
            "walk 0x1000 0.016666668",
            "frame '' 0.016666668 none",
            "gate 3269 4",
            "overworld 3546",
            "gate 3546 5",
            "frame '" + shot5 + "' 0.016666668 none",
            "walk 0x1000 0.016666668",
            "frame '' 0.016666668 none",
            "procedure walkthrough",
            "overworld 3547",
            "gate 3547 6",
            "frame '" + shot6 + "' 0.016666668 none",
            "walk 0x1000 0.016666668",
            "frame '' 0.016666668 none",
            "procedure town and shop",
        };
        EXPECT_EQ(r.log, expected) << shots;
        EXPECT_EQ(r.lines, (std::vector<std::string>{"Visit 17489 gate 2802", "Visit 7 gate 3300",
                                                     "Visit 5 gate 3546", "Visit 6 gate 3547"}))
            << shots;
    }
}

TEST(SmokeVisitLoop, EverySkippedTriggerIsPassedOver) {
    SmokeRecorder r;
    // Every gate here leads to the same room, so the empty log shows that no listed trigger was
    // taken.
    for (const std::int32_t t : smoke_walkthrough_triggers) r.gates.push_back({t, 17500});
    SmokeRun run{test_support::recorder_ops(r), true};
    smoke_visit_loop(run);
    EXPECT_EQ(r.log, std::vector<std::string>{"gate list"});
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(smoke_walkthrough_triggers.size(), 18u);
}

}  // namespace
