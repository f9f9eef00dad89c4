/*
 * Checks two parts of the market and prison walk. The prison countdown check runs on event files
 * built in memory, and row 13 of the market table is played alone against a recorder. The file
 * builder changes either the countdown value or a guard byte, which decides which failure, if any,
 * smoke_prison_check raises. The row test plans the recorder's answers so every check holds, then
 * compares the operations it drove, in order.
 */
#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "self_test/step_engine.hpp"
#include "self_test/walk_market_prison.hpp"
#include "self_test/walkthrough.hpp"
#include "story/story_steps.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_recorder.hpp"
#include "support/story_file_builder.hpp"

namespace {

using test_support::SmokeRecorder;

// Event file 17167 with the cell's countdown of `seconds`; `guard` changes
// the first byte the countdown's reader compares.
std::vector<std::uint8_t> walkc_prison_file(std::uint8_t seconds, bool guard = false) {
    test_support::StoryFileBuilder b(story_check_tables_6_59());
    b.set(17167, 2, 611, seconds);
    auto members = b.members(17167);
    // XOR with 0x01 always changes the byte, whatever its value, so the guard no longer matches
    // while the seconds stay as set.
    if (guard) members.at(2).at(607) ^= 0x01;
    return test_support::StoryFileBuilder::container(members);
}

TEST(SmokeWalkMarket, PrisonCheckNeedsTheDiscsTenSeconds) {
    struct Case {
        const char* name;
        std::uint8_t seconds;
        bool guard;
        const char* failure;  // none: passes at both divisors
    };
    const Case cases[] = {
        {"10 s", 10, false, nullptr},
        {"9 s fires early", 9, false, "Early prison timeout"},
        {"11 s fires late", 11, false, "Prison timeout dispatch"},
        {"changed guard byte", 10, true, "Unsupported Khoros 01 event data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = walkc_prison_file(c.seconds, c.guard);
        if (c.failure == nullptr)
            EXPECT_NO_THROW(smoke_prison_check(file));
        else
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { smoke_prison_check(file); }, c.failure));
    }
}

// The lift's floors by the market scene selector, then the walk back out to
// the world map and its save.
TEST(SmokeWalkMarket, ControlRoomWorldSaveTakesEveryLiftFloor) {
    const SmokeTable table = smoke_market_table();
    // Rows are numbered from 1 in order, so row 13 sits at index 12; the ASSERT stops the test if
    // that ever stops holding.
    const StepRow& row = table.rows[12];
    ASSERT_EQ(row.number, 13);
    SmokeRecorder r;
    // With false, the shots flag is off, so frames are drawn without picture names.
    SmokeRun run{test_support::recorder_ops(r), false};
    test_support::plan_answers(r, std::span<const StepRow>(&row, 1));
    run_step_row(run, row);
    const std::vector<std::string> expected = {
        "market 127",      "gate 2896 17781", "market -1",       "gate 2897 17787", "market 1",
        "gate 2894 17789", "gate 2893 17779", "gate 3618 17777", "gate 3617 17775", "gate 2889 17773",
        "gate 3616 17771", "gate 3539 4",     "round trip",
    };
    EXPECT_EQ(r.log, expected);
}

}  // namespace
