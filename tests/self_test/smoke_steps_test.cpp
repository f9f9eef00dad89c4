/*
 * Tests the self-test's output formatting and the step engine that plays tables of step rows
 * against a run's bound operations. Most engine tests build a SmokeRun whose operations come from
 * a SmokeRecorder, which logs each operation as a text line and hands back queued answers for
 * reads. plan_answers queues answers that let every check pass, or that break one chosen check.
 * The tests then compare the log and printed lines with the expected order. A broken check must
 * raise runtime_error with its row's failure text, and a missing operation must raise logic_error
 * naming it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "self_test/smoke_output.hpp"
#include "self_test/step_engine.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_recorder.hpp"

namespace {

using test_support::SmokeRecorder;

// Standard output's precision is process-wide; a test that raises it puts it
// back.
struct PrecisionGuard {
    // Captured when the guard is built, so the guard must be declared before the test changes the
    // precision; the destructor restores it when the test body leaves scope.
    std::streamsize kept = std::cout.precision();
    ~PrecisionGuard() { std::cout.precision(kept); }
};

TEST(SmokeOutput, NumbersPrintInTheirFieldWidths) {
    // 16-bit values print unsigned, so casting -1 wraps to 65535.
    EXPECT_EQ(smoke_u16(65535), "65535");
    EXPECT_EQ(smoke_u16(static_cast<std::uint16_t>(-1)), "65535");
    EXPECT_EQ(smoke_int(-25), "-25");
    // Negative values in the unsigned field print as 32-bit unsigned: 2^32 - 25 = 4294967271.
    EXPECT_EQ(smoke_uint(-25), "4294967271");
    EXPECT_EQ(smoke_uint(7), "7");
}

TEST(SmokeOutput, FloatsShareStandardOutputsPrecision) {
    const PrecisionGuard guard;
    // At precision 6, 1234567 needs seven significant digits, so the general format switches to
    // exponent form, 1.23457e+06.
    std::cout.precision(6);
    EXPECT_EQ(smoke_float(1.0f / 3.0f), "0.333333");
    EXPECT_EQ(smoke_float(1234567.0), "1.23457e+06");
    smoke_long_precision();
    EXPECT_EQ(std::cout.precision(), 9);
    // At precision 9 the float's own rounding shows: 1/3 stored as a float prints 0.333333343, and
    // 1234567 fits without an exponent.
    EXPECT_EQ(smoke_float(1.0f / 3.0f), "0.333333343");
    EXPECT_EQ(smoke_float(1234567.0), "1234567");
}

TEST(SmokeOutput, PositionsInFailureTextsHaveSixDecimals) {
    const PrecisionGuard guard;
    smoke_long_precision();
    // Positions print with six fixed decimals whatever the stream precision, so 12345.678f shows
    // its float value 12345.677734.
    EXPECT_EQ(smoke_position(1.0f), "1.000000");
    EXPECT_EQ(smoke_position(-0.1f), "-0.100000");
    EXPECT_EQ(smoke_position(12345.678f), "12345.677734");
}

TEST(SmokeOutput, LinesEndAndFlush) {
    std::ostringstream out;
    // The newline is appended by smoke_line; the caller passes the text without one.
    smoke_line(out, "Visit 17489 gate 2802");
    EXPECT_EQ(out.str(), "Visit 17489 gate 2802\n");
}

TEST(SmokeOutput, AimMakesUpLeadTowardTheTarget) {
    struct Case {
        float dx, dz, yaw;
    };
    // The expected yaws are a half turn plus the heading: ahead along -z gives pi, behind gives
    // 2*pi, right gives 1.5*pi and left gives 0.5*pi.
    const Case cases[] = {
        {0, -1, 3.1415927f},               // straight ahead along -z
        {0, 1, 3.1415927f + 3.1415927f},   // behind
        {1, 0, 3.1415927f + 1.5707964f},   // to the right
        {-1, 0, 3.1415927f - 1.5707964f},  // to the left
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(smoke_aim_yaw(c.dx, c.dz), c.yaw) << c.dx << " " << c.dz;
    // 0.016666668 is the float nearest to 1/60, so this fixes one frame at sixty per second.
    EXPECT_EQ(smoke_frame_dt, 0.016666668f);
}

TEST(SmokeOutput, ShotNamesOnlyWithTheFlag) {
    EXPECT_EQ(smoke_shot_name(true, "visit17489.bmp"), "visit17489.bmp");
    // Without the flag the name is empty, which keeps shots from being written.
    EXPECT_EQ(smoke_shot_name(false, "visit17489.bmp"), "");
}

TEST(SmokeOutput, FailuresAreRuntimeErrorsWithTheirText) {
    // raises checks both the exception type and that the message carries the given text.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([] { smoke_fail("Yard save"); }, "Yard save"));
}

// One row per check kind, each with the row's failure text.
constexpr StepRow check_rows[] = {
    {1, {require(SmokeValue::stage, 7)}, "Missing yard story"},
    {2, {RequireStep{SmokeValue::items_held, 477, Relation::not_equal, 0}}, "Quellspire chest"},
    {3, {RequireStep{SmokeValue::money, 0, Relation::at_least, 100}}, "Money"},
    {3, {RequireStep{SmokeValue::guest_en, 0, Relation::below, 3}}, "Iluin cannon requires three EN"},
    {4,
     {NoteValueStep{SmokeValue::money, 0, 1}, RequireNotedStep{SmokeValue::money, 0, 1, 10000}},
     "Quellspire credit chest"},
    {5, {ContactStep{}, StoryRunsStep{}}, "Missing Quellspire battle"},
    {6, {RoundTripStep{}}, "Yard save"},
    {7, {SavedCheckStep{}}, "Quellspire station save"},
    {8, {PartySlotPageStep{1}}, "Slot selection"},
    {9, {StatusPageStep{"Harrowick"}}, "Status page"},
    {10, {require(SmokeValue::stage, 0, Relation::within, 132, 134)}, "Suvei recruitment checkpoint"},
    {11, {require(SmokeValue::stage, 0, Relation::outside, 132, 134)}, "Lanmei return checkpoint"},
    {12, {StoryStep{}, StoryRunsStep{false}}, "Kovrin contact range"},
    {13, {SlotNameStep{2, "Jorvo"}}, "Jorvo roster save"},
    {14, {RefusedSaveStep{5}}, "Early Jorvo selection"},
    {15, {CircleTestStep{}, StoryStep{}, StoryRunsStep{}}, "Khoros 02 Iluin contact"},
    {16, {RequirePassStep{SmokeValue::last_answer}}, "Bruk reply"},
    {17, {ItemCursorOnStep{852}}, "Jorvo repair"},
};

// Both ends of a range belong to it.
TEST(StepEngine, RangesIncludeBothEnds) {
    struct Case {
        double stage;
        bool within;
    };
    // 132 and 134 are the range's ends and must count as inside; 131 and 135 sit just outside.
    const Case cases[] = {{131, false}, {132, true}, {133, true}, {134, true}, {135, false}};
    for (const Case& c : cases) {
        for (const Relation relation : {Relation::within, Relation::outside}) {
            SmokeRun run;
            // Every read returns the case's stage, whatever value or index is asked for.
            run.ops.read = [&c](SmokeValue, std::int32_t) { return c.stage; };
            const StepRow row{4, {require(SmokeValue::stage, 0, relation, 132, 134)}, "Range"};
            // A row holds when the stage's membership matches the relation: stage 131 with outside
            // holds, stage 131 with within fails.
            const bool holds = (relation == Relation::within) == c.within;
            if (holds)
                EXPECT_NO_THROW(run_step_row(run, row)) << c.stage;
            else
                EXPECT_THROW(run_step_row(run, row), std::runtime_error) << c.stage;
        }
    }
}

// A dispatch the row expects to run nothing fails when a scene ran.
TEST(StepEngine, AStoryStepRecordsWhetherASceneRan) {
    // All four pairings are played: the row passes only when whether a scene ran matches what
    // StoryRunsStep expects.
    for (const bool ran : {false, true}) {
        for (const bool runs : {false, true}) {
            SmokeRun run;
            run.ops.run_story_triggers = [ran] { return ran; };
            const StepRow row{57, {StoryStep{}, StoryRunsStep{runs}}, "Kovrin contact range"};
            if (ran == runs)
                EXPECT_NO_THROW(run_step_row(run, row));
            else
                EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_row(run, row); },
                                                                     "Kovrin contact range"));
        }
    }
}

// Each row is played once with answers that satisfy every check, then once for each check with
// answers that break just that check.
TEST(StepEngine, EachCheckKindPassesAndFails) {
    for (const StepRow& row : check_rows) {
        // plan_answers and count_checks take a span, so one row is wrapped as a span of length
        // one.
        const std::span<const StepRow> one(&row, 1);
        SmokeRecorder passing;
        SmokeRun run{test_support::recorder_ops(passing)};
        test_support::plan_answers(passing, one);
        EXPECT_NO_THROW(run_step_row(run, row)) << row.number;
        // An empty queue shows the row read exactly as many answers as were planned.
        EXPECT_TRUE(passing.answers.empty()) << row.number;

        const std::int32_t checks = test_support::count_checks(one);
        // Without at least one check the failing loop would run zero times and the row would pass
        // without its failure path being tested.
        ASSERT_GE(checks, 1);
        for (std::int32_t broken = 0; broken < checks; ++broken) {
            SmokeRecorder failing;
            SmokeRun bad{test_support::recorder_ops(failing)};
            test_support::plan_answers(failing, one, broken);
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_row(bad, row); },
                                                                 std::string(row.failure)))
                << row.number;
        }
    }
}

TEST(StepEngine, AFalseConditionSkipsTheSave) {
    constexpr StepRow rows[] = {
        {7,
         {gate(4744, 4), require(SmokeValue::stage, 12), require(SmokeValue::items_held, 932, 1),
          RoundTripStep{}},
         "Orphanage return"},
    };
    // Breaking either require (checks 0 and 1) stops the row before the round trip, so only the
    // gate appears in the log.
    for (const std::int32_t broken : {0, 1}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        test_support::plan_answers(r, rows, broken);
        EXPECT_TRUE(
            test_support::raises<std::runtime_error>([&] { run_step_rows(run, rows); }, "Orphanage return"));
        EXPECT_EQ(r.log, std::vector<std::string>{"gate 4744 4"}) << broken;
    }
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // Check 2 is the round trip's own comparison: the save is made and logged, yet the row still
    // fails with its text.
    test_support::plan_answers(r, rows, 2);
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { run_step_rows(run, rows); }, "Orphanage return"));
    EXPECT_EQ(r.log, (std::vector<std::string>{"gate 4744 4", "round trip"}));
}

TEST(StepEngine, RowsDriveInOrderAndNameShotsOnlyWithTheFlag) {
    constexpr StepRow rows[] = {
        {10, {ShotStep{"veloria.bmp", smoke_frame_dt}, gate(3534, 4), RoundTripStep{}}, "Veloria save"},
        {11,
         {gate(3534, 17489), TalkStep{76, "veloria-store.bmp", 0}, require(SmokeValue::shop_stock, 3)},
         "Veloria shop"},
        {23,
         {KeysStep{{smoke_key::m, smoke_key::down, smoke_key::enter}}, key(smoke_key::z), FaceStep{2161},
          ChestStep{2416, 852, 3}, ShotStep{"box.bmp", 0, FrameRecord::message}},
         "Keys"},
        {26, {ContactStep{true, 1}, StoryRunsStep{}, OverworldStep{3510}, ArenaStep{2}}, "Contact"},
        {5, {CircleTestStep{}, StoryStep{}}, "Circle"},
        {33,
         {RoomReloadStep{17973, 3012, true, 0, 0, 0, false, false}, require(SmokeValue::circle_id, 0),
          ProcedureStep{"Quellspire audit"}},
         "Quellspire boss replay"},
        {40,
         {KeepProgressStep{2}, ImportStep{false, 2}, ImportStep{true, 0}, MenuCursorStep{4}, CloseMenuStep{},
          MarketStep{3}, AnswerStep{0}},
         ""},
        {41,
         {StoryStep{}, NewWalkerStep{}, set(SmokeValue::money, 0, 9), set(SmokeValue::progress_word, 84, 8)},
         ""},
    };
    // Require steps read values but log nothing, so only the acting steps appear here, in table
    // order.
    const std::vector<std::string> with_shots = {
        "frame 'veloria.bmp' 0.016666668 none",
        "gate 3534 4",
        "round trip",
        "gate 3534 17489",
        "talk 76 'veloria-store.bmp' 0",
        "key 109",
        "key 1073741905",
        "key 13",
        "key 122",
        "face 2161",
        "chest 2416 852 3",
        "frame 'box.bmp' 0 message",
        "answer 1",
        "stand on circle",
        "run story",
        "overworld 3510",
        "arena 2",
        "stand on circle",
        "move 0 0",
        "run story",
        "reload 17973 3012 true 0 0 0 false scratch",
        "procedure Quellspire audit",
        "progress",
        "import stage 1",
        "import checkpoint",
        "menu cursor 4",
        "close menu",
        "market 3",
        "answer 0",
        "run story",
        "new walker",
        "set money 0 9",
        "set word 84 8",
    };
    // The same rows are played with the shots flag on and off; the flag is the second member of
    // SmokeRun.
    for (const bool shots : {true, false}) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r), shots};
        test_support::plan_answers(r, rows);
        run_step_rows(run, rows);
        std::vector<std::string> expected = with_shots;
        // Only entries 0, 4 and 11 carry file names; without the flag those frames and the talk
        // still play, just with empty names.
        if (!shots) {
            expected[0] = "frame '' 0.016666668 none";
            expected[4] = "talk 76 '' 0";
            expected[11] = "frame '' 0 message";
        }
        EXPECT_EQ(r.log, expected) << shots;
        // An empty queue shows every planned answer was read.
        EXPECT_TRUE(r.answers.empty());
    }
}

TEST(StepEngine, ProgressLinesPrintEachValueInItsFormat) {
    constexpr StepRow rows[] = {
        {8,
         {print("Orphanage return ",
                {{SmokeValue::stage, 0}, {SmokeValue::walker_x, 0}, {SmokeValue::walker_z, 0}})},
         ""},
        {31, {print("Quellspire victory ", {{SmokeValue::money, 0}, {SmokeValue::items_held, 932}})}, ""},
        {11,
         {print("Suvei party ", {{SmokeValue::guest_character, 0},
                                 {SmokeValue::guest_stat_word, 0},
                                 {SmokeValue::guest_weapon_count, 0},
                                 {SmokeValue::weapon_list_item, 14},
                                 {SmokeValue::progress_word, 82}})},
         ""},
    };
    const PrecisionGuard guard;
    smoke_long_precision();
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // Answers are read in print order and formatted by each value's field: stage 65535 as 16-bit,
    // walker_x 1/3 at precision 9, money -25 as signed, and guest_weapon_count -1 as 32-bit
    // unsigned, giving 4294967295.
    r.answers = {65535.0, 1.0 / 3.0, -2.5, -25.0, 1.0, 65535.0, 3.0, -1.0, 614.0, 1000.0};
    run_step_rows(run, rows);
    EXPECT_EQ(r.lines,
              (std::vector<std::string>{"Orphanage return 65535 0.333333333 -2.5", "Quellspire victory -25 1",
                                        "Suvei party 65535 3 4294967295 614 1000"}));
}

// Noted values combine: money M - 2P + P/2, with the half rounded toward zero.
TEST(StepEngine, NotedChecksAddFurtherNotedValues) {
    constexpr StepRow row{
        8,
        {NoteValueStep{SmokeValue::money, 0, 0}, NoteValueStep{SmokeValue::item_price, 852, 1},
         NoteValueStep{SmokeValue::item_price, 852, 2, 2},
         RequireNotedStep{SmokeValue::money, 0, 0, 0, {0, -2, 1, 0}}},
        "Return to buying"};
    struct Case {
        double price;
        double money_after;
        bool holds;
    };
    // With price 75, half of it rounds toward zero to 37, so 1000 - 150 + 37 holds and 37.5 or 38
    // fail; with -75 the half becomes -37, giving 1000 + 150 - 37.
    const Case cases[] = {
        {75, 1000 - 150 + 37, true},
        {75, 1000 - 150 + 37.5, false},
        {75, 1000 - 150 + 38, false},
        {-75, 1000 + 150 - 37, true},
    };
    for (const Case& c : cases) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        // The reads come in step order: the money noted first, the price noted twice, then the
        // money checked.
        r.answers = {1000.0, c.price, c.price, c.money_after};
        if (c.holds)
            EXPECT_NO_THROW(run_step_row(run, row)) << c.price << " " << c.money_after;
        else
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { run_step_row(run, row); }, "Return to buying"))
                << c.money_after;
    }
}

TEST(StepEngine, BattleStepsSetsAndTheVisitGateDrive) {
    constexpr StepRow rows[] = {
        {1,
         {BattleStartStep{}, BattleStepStep{0.2f}, PadStep{0x40}, PlaybackStep{smoke_frame_dt, 1500},
          BattleStartStep{235}, SetValueStep{SmokeValue::battle_leader_hp, 0, 1}},
         ""},
        {2,
         {NoteValueStep{SmokeValue::money, 0, 1}, SetValueStep{SmokeValue::money, 0, 0},
          SetValueStep{SmokeValue::items_held, 852, 1, 1}, gate(smoke_visit_gate, 4)},
         ""},
    };
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // gate(smoke_visit_gate, 4) takes the run's visit gate, so the log shows gate 3589.
    run.visit_gate = 3589;
    // The only read is the noted money; the item set logs 251, the noted 250 plus 1.
    r.answers = {250.0};
    run_step_rows(run, rows);
    const std::vector<std::string> expected = {
        "battle start -1",  "step 0.2",
        "pad 0x40",         "playback 0.016666668 1500",
        "battle start 235", fmt::format("set value {} 0 1", static_cast<int>(SmokeValue::battle_leader_hp)),
        "set money 0 0",    "set item 852 251",
        "gate 3589 4",
    };
    EXPECT_EQ(r.log, expected);
}

// A default SmokeRun binds no operations, so the first operation each step needs is reported by
// name.
TEST(StepEngine, UnboundOperationsNameThemselves) {
    SmokeRun run;
    EXPECT_TRUE(test_support::raises<std::logic_error>(
        [&] {
            run_step_row(run, {1, {gate(3546, 4)}, "Yard"});
        },
        "Self-test operation not bound: take_gate"));
    EXPECT_TRUE(test_support::raises<std::logic_error>(
        [&] {
            run_step_row(run, {1, {require(SmokeValue::stage, 7)}, "Yard"});
        },
        "Self-test operation not bound: read"));
    EXPECT_TRUE(test_support::raises<std::logic_error>(
        [&] {
            run_step_row(run, {1, {RoundTripStep{}}, "Yard"});
        },
        "Self-test operation not bound: save_and_compare"));
}

// KeepProgressStep stores the progress block as read at that moment, so raising the live stage to
// 23 afterwards leaves both imports at 22.
TEST(StepEngine, KeptProgressIsImportedLater) {
    SmokeRun run;
    ProgressBlock live;
    live.stage = 22;
    std::vector<std::uint16_t> imported;
    run.ops.progress = [&] { return live; };
    run.ops.import_progress = [&](const ProgressBlock& p) { imported.push_back(p.stage); };
    run_step_row(run, {38, {KeepProgressStep{1}}, ""});
    live.stage = 23;
    run_step_row(run, {39, {ImportStep{false, 1}, ImportStep{false, 1}}, ""});
    EXPECT_EQ(imported, (std::vector<std::uint16_t>{22, 22}));
}

// Two passes play their rows once per answer: the preparation of a later
// pass is skipped in the first, and each pass answers and requires its own
// answer; a check broken in the second pass still ends with the row's text.
// Repeated steps play as often as they repeat.
TEST(StepEngine, TwoPassRowsPlayOncePerAnswer) {
    constexpr StepRow rows[] = {
        {16, {KeepProgressStep{0}, NoteValueStep{SmokeValue::money, 0, 1}, PassesStep{2, {1, 0}}}, ""},
        {17,
         {LaterPassStep{1}, ImportStep{true, 0}, ImportStep{false, 0}, PassAnswerStep{}, gate(3535, 17531),
          RequirePassStep{}},
         "Gate answer"},
        {18,
         {print("Gate ", {{SmokeValue::pass_answer, 0}, {SmokeValue::stage, 0}, {SmokeValue::noted, 1}})},
         ""},
        {19, {gate(3535, 4), RepeatStep{2, 2}, gate(2843, 17607), gate(2843, 17615)}, ""},
    };
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // Planned answers cover both passes, so the queue must be empty after the run.
    test_support::plan_answers(r, rows);
    run_step_rows(run, rows);
    EXPECT_TRUE(r.answers.empty());
    // The first pass answers 1 and skips the checkpoint import; the second answers 0 and plays it.
    // RepeatStep{2, 2} plays the two gates after it twice.
    EXPECT_EQ(r.log, (std::vector<std::string>{"progress", "import stage 1", "answer 1", "gate 3535 17531",
                                               "import checkpoint", "import stage 1", "answer 0",
                                               "gate 3535 17531", "gate 3535 4", "gate 2843 17607",
                                               "gate 2843 17615", "gate 2843 17607", "gate 2843 17615"}));
    // Each pass prints its own answer, stage 0 and noted slot 1, the 1100 noted from money.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Gate 1 0 1100", "Gate 0 0 1100"}));
    // The pass counter is back at 0 once both passes end.
    EXPECT_EQ(run.pass, 0);

    ASSERT_EQ(test_support::count_checks(rows), 2);
    SmokeRecorder failing;
    SmokeRun bad{test_support::recorder_ops(failing)};
    test_support::plan_answers(failing, rows, 1);
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_rows(bad, rows); }, "Gate answer"));
    // Breaking check 1 fails in the second pass after its gate, so only the first pass's line is
    // printed.
    EXPECT_EQ(failing.log.back(), "gate 3535 17531");
    EXPECT_EQ(failing.lines, std::vector<std::string>{"Gate 1 0 1100"});

    // Row 16's two passes need the rows after it, so a span of just two rows is refused, naming
    // row 16.
    EXPECT_TRUE(test_support::raises<std::logic_error>([&] { smoke_play_order(std::span(rows, 2)); },
                                                       "Two passes past the table's end at row 16"));
    // RepeatStep{2, 2} needs two steps after it, but only one follows.
    constexpr StepRow overlong{20, {gate(3535, 4), RepeatStep{2, 2}, gate(2843, 17607)}, ""};
    EXPECT_TRUE(test_support::raises<std::logic_error>([&] { smoke_row_steps(overlong, 0); },
                                                       "Steps past the end of row 20"));
}

// "Then rows 39 and 40 for a = 0 and a = 1" with the default answers: the
// first pass answers 0, the second 1, each imports, and the table goes on.
TEST(StepEngine, TwoPassRowsPlayOncePerPass) {
    constexpr StepRow rows[] = {
        {38, {KeepProgressStep{0}, OverworldStep{3534}, PassesStep{2}}, ""},
        {39,
         {PassAnswerStep{}, ImportStep{false, 0}, RequirePassStep{SmokeValue::last_answer}},
         "Bruk reply"},
        {40, {gate(3534, 4)}, "Bruk save"},
        {41, {OverworldStep{3510}}, ""},
    };
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    // These are the two reads of last_answer, 0 then 1, each matching its pass's answer. Rows 39
    // and 40 repeat per pass, and row 41 plays once after.
    r.answers = {0.0, 1.0};
    run_step_rows(run, rows);
    EXPECT_TRUE(r.answers.empty());
    EXPECT_EQ(r.log, (std::vector<std::string>{"progress", "overworld 3534", "answer 0", "import stage 1",
                                               "gate 3534 4", "answer 1", "import stage 1", "gate 3534 4",
                                               "overworld 3510"}));
}

TEST(StepEngine, KeyUntilPressesWhileTheValueDiffersUpToItsLimit) {
    struct Case {
        std::int32_t most;
        std::vector<double> answers;  // the limit (per entry), then each read
        std::int32_t presses;
    };
    // A fixed limit stops after that many presses without a further read. A per-entry limit first
    // reads the entry count: with {2, 5, 5} two presses, and with an empty list there are no reads
    // and no presses.
    const Case cases[] = {
        {3, {2.0}, 0},                                    // there at once
        {3, {0.0, 1.0, 2.0}, 2},                          // reached
        {3, {0.0, 0.0, 0.0}, 3},                          // never reached: the limit
        {smoke_per_inventory_entry, {2.0, 5.0, 5.0}, 2},  // once per entry of a 2-entry list
        {smoke_per_inventory_entry, {0.0}, 0},            // an empty list
        {smoke_per_inventory_entry, {4.0, 5.0, 2.0}, 1},  // reached before the list ends
    };
    for (const Case& c : cases) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        r.answers.assign(c.answers.begin(), c.answers.end());
        run_step_row(run,
                     {14, {KeyUntilStep{smoke_key::down, SmokeValue::page_selection, 0, 2, c.most}}, ""});
        EXPECT_EQ(r.log, std::vector<std::string>(static_cast<std::size_t>(c.presses), "key 1073741905"))
            << c.most << " " << c.answers.size();
        // An empty queue proves no read was made past the stopping point.
        EXPECT_TRUE(r.answers.empty()) << c.most << " " << c.answers.size();
    }
}

TEST(OpenLoop, StopsWhenDoneOrAfterTheCap) {
    struct Case {
        std::int32_t ends_after;  // passes until the loop condition turns false
        std::string_view failure;
        std::string error;  // empty: no failure
        std::int32_t passes;
    };
    // The cap is 1000 passes: a loop still running after the 1000th raises the row's failure text,
    // or the generic text when that text is empty.
    const Case cases[] = {
        {0, "Quellspire exchange", "", 0},
        {5, "Quellspire exchange", "", 5},
        {1000, "Quellspire exchange", "", 1000},
        {1001, "Quellspire exchange", "Quellspire exchange", 1000},
        {1 << 30, "", "Dialogue loop did not end", 1000},
    };
    for (const Case& c : cases) {
        std::int32_t passes = 0;
        auto loop = [&] {
            // The condition is checked before each pass, so a loop that ends at once makes zero
            // passes.
            smoke_open_loop([&] { return passes < c.ends_after; }, [&] { ++passes; }, c.failure);
        };
        if (c.error.empty())
            EXPECT_NO_THROW(loop());
        else
            EXPECT_TRUE(test_support::raises<std::runtime_error>(loop, c.error));
        EXPECT_EQ(passes, c.passes) << c.ends_after;
    }
}

}  // namespace
