#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "session/self_test/smoke_procedure.hpp"
#include "session/self_test/step_engine.hpp"
#include "session/self_test/walkthrough.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_recorder.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& quellspire_row(std::int32_t number) {
    return smoke_quellspire_table().rows[static_cast<std::size_t>(number - 1)];
}

const std::string quellspire_enter = "key 13";
const std::string quellspire_down = "key 1073741905";

TEST(SmokeWalkQuellspire, OneRowPerRowOfTheWalkInOrder) {
    const std::span<const StepRow> rows = smoke_quellspire_table().rows;
    ASSERT_EQ(rows.size(), 40u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].number, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(test_support::gate_steps(rows), 57);
}

// Opening the credit chest twice pays once: the money must be exactly 10,000
// above the note after both openings.
TEST(SmokeWalkQuellspire, CreditChestPaysOnce) {
    struct Case {
        double after;
        bool passes;
    };
    for (const Case& c : {Case{15000, true}, Case{25000, false}, Case{5000, false}}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers = {5000.0, c.after, 1.0};  // the note, the money after, chest 2162's bit
        if (c.passes) {
            run_step_row(run, quellspire_row(22));
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>(
                [&] { run_step_row(run, quellspire_row(22)); }, "Quellspire credit chest"));
        }
        const std::vector<std::string> expected = {
            quellspire_enter, "gate 3009 17975", "gate 3010 17977", "gate 3011 17979",
            "face 2162",      quellspire_enter,  "face 2162",       quellspire_enter,
        };
        EXPECT_EQ(r.log, expected) << c.after;
    }
}

// The party preparation moves the item cursor down to the Repair Kit, at
// most once per listed item, then uses it.
TEST(SmokeWalkQuellspire, PartyPreparationSeeksTheRepairKit) {
    struct Case {
        std::vector<double> list;  // the entry count, then the ids the cursor reads
        std::int32_t downs;
    };
    const Case cases[] = {
        {{3.0, 478.0, 550.0, 852.0}, 2},  // third in the list
        {{2.0, 852.0}, 0},                // under the cursor already
        {{2.0, 478.0, 550.0}, 2},         // missing: one press per entry, no more
    };
    for (const Case& c : cases) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers.assign(c.list.begin(), c.list.end());
        for (const double check : {1.0, 1.0, 2.0}) r.answers.emplace_back(check);
        run_step_row(run, quellspire_row(24));
        std::vector<std::string> expected(static_cast<std::size_t>(c.downs), quellspire_down);
        for (const char* k : {"key 13", "key 13", "key 13", "key 109"}) expected.emplace_back(k);
        EXPECT_EQ(r.log, expected) << c.list.size();
        EXPECT_TRUE(r.answers.empty());
    }
}

// The boss's room is reloaded the way the story would load it: passed from
// stage 17 on, so the boss stays away only because the story moved past it.
TEST(SmokeWalkQuellspire, BossReplayReloadIsPassedFromStage17) {
    struct Case {
        double stage;
        const char* reload;
    };
    for (const Case& c : {Case{17, "reload 17973 3012 true 0 0 0 false scratch"},
                          Case{20, "reload 17973 3012 true 0 0 0 false scratch"},
                          Case{16, "reload 17973 3012 false 0 0 0 false scratch"}}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers = {c.stage, 0.0};  // the stage, the scratch room's circle id
        run_step_row(run, quellspire_row(33));
        EXPECT_EQ(r.log, std::vector<std::string>{c.reload}) << c.stage;
        EXPECT_TRUE(r.answers.empty()) << c.stage;
    }
}

// Bruk's question is asked twice from the progress kept before it, once with
// each answer, and each pass requires its own answer back.
TEST(SmokeWalkQuellspire, BrukIsAnsweredBothWays) {
    const std::span<const StepRow> rows = smoke_quellspire_table().rows.subspan(37);
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    test_support::plan_answers(r, rows);
    run_step_rows(run, rows);
    const std::vector<std::string> pass = {
        "import stage 1",  "gate 3534 17489", "gate 2803 17501", "gate 2812 17505",
        "gate 2812 17501", "gate 2803 17489", "gate 3534 4",     "round trip",
    };
    std::vector<std::string> expected = {"progress", "overworld 3510", "gate 3510 4", "overworld 3534"};
    for (const char* answer : {"answer 0", "answer 1"}) {
        expected.emplace_back(answer);
        expected.insert(expected.end(), pass.begin(), pass.end());
    }
    EXPECT_EQ(r.log, expected);
}

// A procedure a row names but its table's list lacks would stop the run
// with "Unknown self-test procedure".
TEST(SmokeWalkQuellspire, EveryProcedureTheRowsNameIsListed) {
    struct Case {
        SmokeTable table;
        std::span<const SmokeProcedure> procedures;
    };
    for (const Case& c : {Case{smoke_quellspire_table(), smoke_quellspire_procedures()},
                          Case{smoke_vessin_table(), smoke_vessin_procedures()}}) {
        for (const StepRow& row : c.table.rows) {
            for (const Step& step : row.steps.list()) {
                const auto* p = std::get_if<ProcedureStep>(&step);
                if (!p) continue;
                EXPECT_TRUE(std::ranges::any_of(c.procedures,
                                                [&](const SmokeProcedure& q) { return q.name == p->name; }))
                    << c.table.name << " row " << row.number << ": " << p->name;
            }
        }
    }
}

}  // namespace
