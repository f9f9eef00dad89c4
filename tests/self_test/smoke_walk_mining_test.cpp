#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "self_test/step_engine.hpp"
#include "self_test/walk_mining_procedures.hpp"
#include "self_test/walkthrough.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_recorder.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& walkc_row(const SmokeTable& table, std::int32_t number) {
    for (const StepRow& row : table.rows)
        if (row.number == number) return row;
    throw std::logic_error("no row " + std::to_string(number));
}

// One row played alone with every check holding: what it drove.
std::vector<std::string> walkc_row_log(const StepRow& row) {
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), false};
    test_support::plan_answers(r, std::span<const StepRow>(&row, 1));
    run_step_row(run, row);
    std::vector<std::string> log = r.log;
    for (const std::string& line : r.lines) log.push_back("line " + line);
    return log;
}

// Malvek's question in two passes from one start: the second pass imports the
// kept progress, reloads the siege room into the session and stands a new
// walker there before its contact; both passes require the last answer 0.
TEST(SmokeWalkMining, MalvekRecruitmentPlaysBothAnswersFromOneStart) {
    const std::vector<std::string> expected = {
        "progress",
        "answer 0",
        "stand on circle",
        "run story",
        "round trip",
        "import stage 1",
        "reload 18197 3518 true 0 0 80 false session",
        "new walker",
        "answer 1",
        "stand on circle",
        "run story",
        "round trip",
        "line Malvek reply 0 0 0",
        "line Malvek reply 1 0 0",
    };
    EXPECT_EQ(walkc_row_log(walkc_row(smoke_mining_table(), 35)), expected);

    // The answer 1 that sticks (a scene that does not ask again) fails.
    const StepRow& row = walkc_row(smoke_mining_table(), 35);
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), false};
    test_support::plan_answers(r, std::span<const StepRow>(&row, 1));
    r.answers.at(10) = 1.0;  // the second pass's last answer
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { run_step_row(run, row); }, "Malvek recruitment"));
}

// The departed pilot's record must be refused: a write that is accepted fails
// the row before the checkpoint is compared.
TEST(SmokeWalkMining, DepartedPilotSaveNeedsTheWriteRefused) {
    const StepRow& row = walkc_row(smoke_mining_table(), 59);
    EXPECT_EQ(walkc_row_log(row), (std::vector<std::string>{"save with guest 3", "saved check"}));

    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), false};
    r.answers = {1.0};  // written
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { run_step_row(run, row); }, "Departed pilot save"));
    EXPECT_EQ(r.log, std::vector<std::string>{"save with guest 3"});
}

TEST(SmokeWalkMiningSteps, GuestPartyLineListsEachWeaponOfTheCount) {
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), false};
    r.answers = {4.0, 10.0, 1234.0, 3.0, 552.0, 0.0, 488.0, 1.0, 593.0, 5.0, 220.0};
    smoke_guest_party_line(run, "Harrowick party ", 66);
    r.answers = {7.0, 13.0, 900.0, 0.0, 420.0};
    smoke_guest_party_line(run, "Malvek party ", 74);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Harrowick party 4 10 1234 3 552/0 488/1 593/5 220",
                                                 "Malvek party 7 13 900 0 420"}));
    EXPECT_TRUE(r.answers.empty());
}

// The siege room comes back with the battle bits and stage of the imported
// checkpoint; a failed save stops before the import.
TEST(SmokeWalkMiningSteps, SiegeRestoreReloadsWithTheImportedBitsAndStage) {
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r), false};
    r.answers = {1.0, 31.0, 84.0};
    smoke_siege_restore(run);
    EXPECT_EQ(r.log, (std::vector<std::string>{"round trip", "import checkpoint",
                                               "reload 18203 0 true 0 31 84 false session"}));

    SmokeRecorder failing;
    SmokeRun bad{test_support::recorder_ops(failing), false};
    failing.answers = {0.0};
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { smoke_siege_restore(bad); }, "Siege wave save"));
    EXPECT_EQ(failing.log, std::vector<std::string>{"round trip"});
}

// Jorvo's suit data: each answer adds 50 of its own item, capped at 99, and
// leaves the other; the second answer starts from the same inventory.
TEST(SmokeWalkMiningSteps, SuitChoiceTriesBothAnswersFromOneInventory) {
    struct Case {
        const char* name;
        std::uint8_t held_904;
        std::int32_t other_gain;  // what the scene wrongly adds to the other item
        bool passes;
    };
    const Case cases[] = {
        {"capped at 99", 98, 0, true},
        {"from none", 0, 0, true},
        {"the other item changed", 10, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InventoryBlock inventory;
        inventory.counts[904] = c.held_904;
        inventory.counts[906] = 3;
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r), false};
        std::int32_t answer = -1;
        run.ops.set_answer = [&](std::int32_t a) { answer = a; };
        run.ops.take_gate = [&](std::int32_t trigger, std::int32_t room) {
            r.log.push_back("gate " + std::to_string(trigger) + " " + std::to_string(room));
            if (room != 17607) return;
            auto& chosen = inventory.counts[static_cast<std::size_t>(904 + 2 * answer)];
            chosen = static_cast<std::uint8_t>(std::min(chosen + 50, 99));
            inventory.counts[static_cast<std::size_t>(906 - 2 * answer)] +=
                static_cast<std::uint8_t>(c.other_gain);
            r.answers.insert(r.answers.end(), {94.0, static_cast<double>(answer), 32231.0});
        };
        const auto play = [&] { smoke_suit_choice(run, inventory); };
        if (!c.passes) {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(play, "Jorvo suit data choice"));
            continue;
        }
        play();
        EXPECT_EQ(r.log, (std::vector<std::string>{"progress", "gate 2843 17607", "gate 2843 17615",
                                                   "import stage 1", "gate 2843 17607", "gate 2843 17615"}));
        EXPECT_EQ(inventory.counts[904], c.held_904);
        EXPECT_EQ(inventory.counts[906], 53);
    }
}

// A ravine room: its gate, its line with the new room's objects, and its
// picture, named only with the shots flag.
TEST(SmokeWalkMiningSteps, RavineRoomTakesItsGateThenPrintsAndDraws) {
    const StepRow row{5, {RavineRoomStep{3667, 18003}}, "Gate transfer failed 3667"};
    for (const bool shots : {false, true}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r), shots};
        r.answers = {18003.0, 14.0};
        run_step_row(run, row);
        const std::string picture = shots ? "ravine-18003.bmp" : "";
        EXPECT_EQ(r.log,
                  (std::vector<std::string>{"gate 3667 18003", "frame '" + picture + "' 0.016666668 none"}));
        EXPECT_EQ(r.lines, std::vector<std::string>{"Ravine room 18003 14"});
    }
}

}  // namespace
