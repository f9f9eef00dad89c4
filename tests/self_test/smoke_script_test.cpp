/*
 * Checks the new-game script and the step tables it plays. smoke_new_game is driven against a
 * recorder that logs each operation, so a test compares the log and the written lines with what
 * the script should issue. Each listed table is replayed once with all planned answers passing,
 * then once per check with only that check broken. Each failing run must raise the failure text of
 * the row the broken check belongs to. smoke_row_with_check finds that row by walking the play
 * order and summing checks.
 */
#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "self_test/contact_sequence.hpp"
#include "self_test/final_camp.hpp"
#include "self_test/final_party.hpp"
#include "self_test/opening_rows.hpp"
#include "self_test/self_test.hpp"
#include "self_test/step_engine.hpp"
#include "self_test/walkthrough.hpp"
#include "self_test/world_tables.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_recorder.hpp"

namespace {

using test_support::SmokeRecorder;

// The step tables the script plays, in the order it plays them. Each phase
// adds its tables here as it is built.
struct SmokeScriptTable {
    std::string_view name;
    std::span<const StepRow> rows;
};
// Most names come from the table itself; the rest are spelled out here. The team table appears
// twice, built for arguments 11 and 235.
const std::vector<SmokeScriptTable> smoke_script_tables = {
    {smoke_opening_table().name, smoke_opening_table().rows},
    {smoke_contact_table().name, smoke_contact_table().rows},
    {smoke_first_areas_table().name, smoke_first_areas_table().rows},
    {"quellspire", smoke_quellspire_table().rows},
    {"vessin", smoke_vessin_table().rows},
    {"iluin", smoke_iluin_table().rows},
    {"khoros02", smoke_khoros02_table().rows},
    {"mining", smoke_mining_table().rows},
    {"market", smoke_market_table().rows},
    {"landing", smoke_landing_table().rows},
    {smoke_town_shop_table().name, smoke_town_shop_table().rows},
    {smoke_world_battle_table().name, smoke_world_battle_table().rows},
    {smoke_world_first_turn_table().name, smoke_world_first_turn_table().rows},
    {smoke_world_later_turn_table().name, smoke_world_later_turn_table().rows},
    {smoke_team_table(11).name, smoke_team_table(11).rows},
    {smoke_team_table(235).name, smoke_team_table(235).rows},
    {smoke_party_table().name, smoke_party_table().rows},
    {smoke_party_repair_table().name, smoke_party_repair_table().rows},
    {smoke_party_first_turn_table().name, smoke_party_first_turn_table().rows},
    {smoke_party_later_turn_table().name, smoke_party_later_turn_table().rows},
    {smoke_field_kit_table().name, smoke_field_kit_table().rows},
    {smoke_seam_table().name, smoke_seam_table().rows},
    {smoke_camp_menu_table().name, smoke_camp_menu_table().rows},
};

// The row whose checks include check `broken` (counted from 0 over the
// table's rows as they play, two-pass rows in each pass).
const StepRow& smoke_row_with_check(std::span<const StepRow> rows, std::int32_t broken) {
    // Running total of checks over the rows played so far. With rows of 2, 3 and 1 checks, broken
    // 4 passes the first row (before 2) and stops at the second (before 5).
    std::int32_t before = 0;
    for (const PlayedRow& played : smoke_play_order(rows)) {
        before += test_support::count_checks(played);
        if (broken < before) return *played.row;
    }
    // A broken index at or beyond the total matches no row.
    throw std::logic_error("no such check");
}

TEST(SmokeScript, TheNewGameRunsItsPhasesAroundTheVisitLoop) {
    SmokeRecorder r;
    // Gates the recorder answers with; the expected log shows the visits the loop makes from them.
    r.gates = {{2802, 17489}, {3546, 4}, {3547, 6}};
    SmokeRun run{test_support::recorder_ops(r), false};
    EXPECT_EQ(smoke_new_game(run), 1);
    const std::vector<std::string> expected = {
        "procedure opening phases",
        "gate list",
        "overworld 2802",
        "gate 2802 17489",
        "frame '' 0.016666668 none",
        "walk 0x1000 0.016666668",
        "frame '' 0.016666668 none",
        "gate 2802 4",
        "overworld 3547",
        "gate 3547 6",
        "frame '' 0.016666668 none",
        "walk 0x1000 0.016666668",
        "frame '' 0.016666668 none",
        "procedure town and shop",
        "procedure closing phases",
    };
    EXPECT_EQ(r.log, expected);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Visit 17489 gate 2802", "Visit 6 gate 3547"}));
}

// Pictures are named only with the shots flag; the lines are the same.
TEST(SmokeScript, ShotsChangeOnlyThePictureNames) {
    // Indexed by the shots flag: 0 without pictures, 1 with them.
    std::vector<std::string> lines[2];
    std::vector<std::string> logs[2];
    for (const bool shots : {false, true}) {
        SmokeRecorder r;
        r.gates = {{2802, 17489}, {3546, 5}};
        SmokeRun run{test_support::recorder_ops(r), shots};
        EXPECT_EQ(smoke_new_game(run), 1);
        lines[shots] = r.lines;
        logs[shots] = r.log;
    }
    EXPECT_EQ(lines[0], lines[1]);
    ASSERT_EQ(logs[0].size(), logs[1].size());
    for (std::size_t i = 0; i < logs[0].size(); ++i) {
        // Entries may differ only as frames, and only by the picture name the shots run adds.
        if (logs[0][i] == logs[1][i]) continue;
        EXPECT_EQ(logs[0][i], "frame '' 0.016666668 none");
        EXPECT_TRUE(logs[1][i] == "frame 'visit17489.bmp' 0.016666668 none" ||
                    logs[1][i] == "frame 'visit5.bmp' 0.016666668 none")
            << logs[1][i];
    }
}

// A phase that raises ends the run there: nothing after it is driven.
TEST(SmokeScript, AFailingPhaseEndsTheRun) {
    SmokeRecorder r;
    r.gates = {{2802, 17489}};
    SmokeRun run{test_support::recorder_ops(r), false};
    // Replaces the recorder's procedure operation so that the opening procedure raises; the log
    // then holds that one call alone.
    run.ops.procedure = [&r](std::string_view name) {
        r.log.emplace_back(name);
        if (name == smoke_opening_procedure) throw std::runtime_error("Missing intro dialogue");
    };
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { smoke_new_game(run); }, "Missing intro dialogue"));
    EXPECT_EQ(r.log, std::vector<std::string>{"opening phases"});
}

// Every check of every table, broken alone, ends its table with the text of
// the row that makes it; with none broken the table passes.
TEST(SmokeScript, EachBrokenCheckEndsWithItsRowsText) {
    for (const SmokeScriptTable& table : smoke_script_tables) {
        SCOPED_TRACE(table.name);
        SmokeRecorder passing;
        SmokeRun run{test_support::recorder_ops(passing), false};
        test_support::plan_answers(passing, table.rows);
        // The baseline: with no check broken, the table must run through.
        EXPECT_NO_THROW(run_step_rows(run, table.rows));

        const std::int32_t checks = test_support::count_checks(table.rows);
        for (std::int32_t broken = 0; broken < checks; ++broken) {
            // The row is found before the failure is planned, so the expected message is that
            // row's own failure text.
            const StepRow& row = smoke_row_with_check(table.rows, broken);
            // A row that checks without failure text would leave the raised error with nothing to
            // match.
            ASSERT_FALSE(row.failure.empty()) << "row " << row.number << " checks without a text";
            SmokeRecorder failing;
            SmokeRun bad{test_support::recorder_ops(failing), false};
            // The third argument marks the one check whose planned answer fails.
            test_support::plan_answers(failing, table.rows, broken);
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_rows(bad, table.rows); },
                                                                 std::string(row.failure)))
                << "row " << row.number << ", check " << broken;
        }
    }
}

}  // namespace
