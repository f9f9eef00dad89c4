#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "self_test/step_engine.hpp"
#include "self_test/world_encounters.hpp"
#include "self_test/world_tables.hpp"
#include "support/encounter_writer.hpp"
#include "support/expect_error.hpp"
#include "support/smoke_recorder.hpp"

namespace {

using test_support::SmokeRecorder;

const StepRow& world_row(std::span<const StepRow> rows, std::int32_t number) {
    for (const StepRow& row : rows) {
        if (row.number == number) return row;
    }
    throw std::logic_error("no such row");
}

// A7 with money M 5000, count C 3 and price P 151: the kit is sold back for
// 75, so the money is 5000 - 151 + 75.
TEST(WorldTables, TheShopSellsForHalfThePriceRoundedDown) {
    const StepRow& sale = world_row(smoke_town_shop_table().rows, 7);
    struct Case {
        double count, money;
        std::string error;
    };
    const Case cases[] = {
        {3, 4924, ""},
        {3, 4924.5, "Shop sale"},
        {3, 4925, "Shop sale"},
        {4, 4924, "Shop sale"},
    };
    for (const Case& c : cases) {
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        run.noted = {5000, 3, 151, 75};
        r.answers = {c.count, c.money};
        if (c.error.empty()) {
            EXPECT_NO_THROW(run_step_row(run, sale)) << c.money;
            EXPECT_EQ(r.log, (std::vector<std::string>{"procedure shop sale cursor", "key 13", "key 13"}));
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_step_row(run, sale); }, c.error))
                << c.count << " " << c.money;
        }
    }
}

// The shop's price notes: P as the table gives it, P/2 toward zero.
TEST(WorldTables, TheShopNotesThePriceAndItsHalf) {
    const StepRow& keep = world_row(smoke_town_shop_table().rows, 2);
    SmokeRecorder r;
    SmokeRun run{test_support::recorder_ops(r)};
    r.answers = {5000.0, 3.0, 151.0, 151.0, 5000.0, 3.0, 1.0};
    run_step_row(run, keep);
    EXPECT_EQ(run.noted, (std::array<double, 4>{5000, 3, 151, 75}));
    EXPECT_EQ(r.log, (std::vector<std::string>{"frame '' 0.016666668 message", "key 13", "key 122"}));
}

// E1: the battle against the team, then Right presses, the cursor checked
// before each press after the first against the first target plus the
// presses made; E2: back on the first target after the last. The cursor here
// is a battle's: it stands where the case puts it after each press, and is
// read whenever a check looks.
TEST(WorldTables, TheTargetCursorStepsThroughTheTeamAndWraps) {
    struct Case {
        const char* name;
        std::int32_t team;
        std::vector<double> cursors;  // the first target, then the cursor after each press
        std::string error;
        std::size_t rights;  // presses made
    };
    const std::vector<Case> cases = {
        {"three enemies from slot 1", 11, {1, 2, 3, 1}, "", 3},
        {"five enemies", 235, {0, 1, 2, 3, 4, 0}, "", 5},
        {"a press that skips an enemy", 11, {1, 3, 1, 1}, "ENC target order", 1},
        {"a press that leaves the cursor", 11, {1, 2, 2, 1}, "ENC target order", 2},
        {"no wrap after the fifth", 235, {0, 1, 2, 3, 4, 4}, "ENC target wrap", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const StepRow> rows = smoke_team_table(c.team).rows;
        const auto first_ending = std::find_if(
            rows.begin(), rows.end(), [](const StepRow& row) { return row.failure == "ENC target wrap"; });
        ASSERT_NE(first_ending, rows.end());
        const std::span<const StepRow> e1_and_e2(rows.begin(), first_ending + 1);
        SmokeRecorder r;
        SmokeRun run{test_support::recorder_ops(r)};
        std::size_t rights = 0;
        run.ops.press_key = [&](std::int32_t key) {
            r.log.push_back("key " + std::to_string(key));
            if (key == smoke_key::right) ++rights;
        };
        run.ops.read = [&](SmokeValue value, std::int32_t) {
            EXPECT_EQ(value, SmokeValue::target_cursor);
            return c.cursors.at(rights);
        };
        if (c.error.empty()) {
            EXPECT_NO_THROW(run_step_rows(run, e1_and_e2));
        } else {
            EXPECT_TRUE(
                test_support::raises<std::runtime_error>([&] { run_step_rows(run, e1_and_e2); }, c.error));
        }
        std::vector<std::string> expected = {"battle start " + std::to_string(c.team), "step 0.2", "key 13",
                                             "key 13"};
        expected.insert(expected.end(), c.rights, "key 1073741903");
        EXPECT_EQ(r.log, expected);
    }
}

// Five teams after one group of n = 1 whose list holds them.
test_support::EncounterBlockWriter world_block() {
    test_support::EncounterBlockWriter w;
    w.n = 1;
    w.group(0, {0, 1, 2, 3, 4});
    for (std::uint16_t t = 0; t < 5; ++t)
        w.formations.push_back(
            {static_cast<std::uint16_t>(t + 1), 0xFFFF, static_cast<std::uint16_t>(t + 100), 0xFFFF, 0xFFFF});
    return w;
}

TEST(WorldEncounters, TeamsReadTheirEnemiesWithinTheData) {
    EncounterRoll base;
    base.generator = 77;
    const std::vector<std::uint8_t> data = world_block().bytes();
    const EncounterRoll team = smoke_encounter_team(base, data, 3);
    EXPECT_EQ(team.team, 3);
    EXPECT_EQ(team.enemies, (std::array<std::uint16_t, 5>{4, 0xFFFF, 103, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(team.generator, 77u);  // the rest is the template's
    EXPECT_EQ(enc_word(data, 26), 1);
    EXPECT_EQ(enc_word(data, 28), 5);
    EXPECT_EQ(enc_word(data, data.size() - 2), 0);
}

TEST(WorldEncounters, ReadsOutsideTheDataFail) {
    const std::vector<std::uint8_t> full = world_block().bytes();
    const std::vector<std::uint8_t> short_data(full.begin(), full.begin() + 29);

    // Both counts at 65,535 over data that holds no team.
    const std::vector<std::uint8_t> wide_counts = [] {
        std::vector<std::uint8_t> bytes = test_support::EncounterBlockWriter{}.bytes();
        bytes[26] = bytes[27] = bytes[28] = bytes[29] = 0xFF;
        return bytes;
    }();
    // A team whose last id lies just past the data.
    const std::vector<std::uint8_t> cut(full.begin(), full.end() - 4);

    struct Case {
        const char* name;
        std::span<const std::uint8_t> data;
        std::uint64_t team;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"data under 30 bytes", short_data, 0, "invalid vector subscript"},
        {"team at the count", full, 5, "ENC team out of bounds"},
        {"team far past the count", full, 65535, "ENC team out of bounds"},
        {"n and t near 65,535", wide_counts, 65534, "invalid vector subscript"},
        {"an id past the data", cut, 4, "invalid vector subscript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(test_support::raises_by_message(
            [&] { smoke_encounter_team(EncounterRoll{}, c.data, c.team); }, c.error));
    }
    for (const std::uint64_t offset : {std::uint64_t{28}, std::uint64_t{29}, ~std::uint64_t{0}}) {
        EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { enc_word(short_data, offset); },
                                                            "invalid vector subscript"))
            << offset;
    }
}

}  // namespace
