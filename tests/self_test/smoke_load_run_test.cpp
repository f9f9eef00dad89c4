/*
 * Tests the load run's resume check. A matching checkpoint and live state give a "Resumed" line.
 * Each listed change makes the check throw "Resume lost player state": a change to the checkpoint,
 * a change to the live state alone, or a queued event. Every case starts from the same saved game,
 * so it differs from a passing resume in one point only.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

#include "self_test/load_run.hpp"
#include "self_test/smoke_output.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_checkpoint.hpp"

namespace {

// The state the new-game run saves before the load run reads it back.
ResumeRecord saved_game() {
    return test_support::load_run_checkpoint(5, 12.5f, -3.25f);
}

TEST(SmokeLoadRun, APassingResumePrintsItsLine) {
    // Kept so that the std::cout precision changed by smoke_long_precision can be put back at the
    // end for the tests that follow.
    const std::streamsize kept = std::cout.precision();
    smoke_long_precision();
    const ResumeRecord saved = saved_game();
    EXPECT_EQ(smoke_check_resume(saved, saved, true), "Resumed Aavrin at 12.5, -3.25");
    ResumeRecord far = saved;
    // At the long precision the float nearest 1/3 prints as 0.333333343, not 0.333333, so the line
    // shows the stored value exactly.
    far.x = far.z = 1.0f / 3.0f;
    EXPECT_EQ(smoke_check_resume(far, far, true), "Resumed Aavrin at 0.333333343, 0.333333343");
    std::cout.precision(kept);
}

TEST(SmokeLoadRun, EachLostValueFails) {
    struct Case {
        const char* what;
        bool queue_empty;
        std::function<void(ResumeRecord&)> given;  // change to the checkpoint, kept in the live state too
        std::function<void(ResumeRecord&)> fresh;  // change to the live state only
    };
    // The no-op for whichever side a case leaves as saved.
    const auto unchanged = [](ResumeRecord&) {};
    const Case cases[] = {
        {"a queued event", false, unchanged, unchanged},
        {"another name", true, [](ResumeRecord& r) { r.name = "Bram"; }, unchanged},
        {"another stage", true, [](ResumeRecord& r) { r.progress.stage = 7; }, unchanged},
        {"no party", true, [](ResumeRecord& r) { r.progress.party_mode = 0; }, unchanged},
        {"leader down", true, [](ResumeRecord& r) { r.progress.leader_hp = 0; }, unchanged},
        {"no gun", true, [](ResumeRecord& r) { r.inventory.counts[478] = 0; }, unchanged},
        {"no axe", true, [](ResumeRecord& r) { r.inventory.counts[550] = 0; }, unchanged},
        {"moved", true, unchanged, [](ResumeRecord& r) { r.x += 0.5f; }},
        {"lost kit", true, unchanged, [](ResumeRecord& r) { r.inventory.counts[852] = 7; }},
        {"two regeneration kits", true, [](ResumeRecord& r) { r.inventory.counts[858] = 2; }, unchanged},
        {"nine repair kits", true, [](ResumeRecord& r) { r.inventory.counts[852] = 9; }, unchanged},
        {"item 888", true, [](ResumeRecord& r) { r.inventory.counts[888] = 1; }, unchanged},
        {"leader level 2", true, [](ResumeRecord& r) { r.leader_level = 2; }, unchanged},
        {"chest 2417 closed", true,
         [](ResumeRecord& r) {
             // With the flags cleared only chest 2416 is opened again, so 2417 reads as closed.
             r.inventory.flags = {};
             EXPECT_TRUE(open_chest(r.inventory, 2416, 300, 1));
         },
         unchanged},
        {"chest 2416 closed", true,
         [](ResumeRecord& r) {
             // Same as above with the chests swapped.
             r.inventory.flags = {};
             EXPECT_TRUE(open_chest(r.inventory, 2417, 300, 1));
         },
         unchanged},
    };
    for (const Case& c : cases) {
        ResumeRecord given = saved_game();
        c.given(given);
        // The live state starts as a copy of the changed checkpoint, so only the `fresh` change
        // separates the two records.
        ResumeRecord fresh = given;
        c.fresh(fresh);
        // The case name streamed after the expectation says which change failed to raise the
        // error.
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { smoke_check_resume(given, fresh, c.queue_empty); }, "Resume lost player state"))
            << c.what;
    }
}

}  // namespace
