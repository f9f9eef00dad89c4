#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "session/self_test/smoke_context.hpp"
#include "session/self_test/world_tables.hpp"
#include "session/session.hpp"
#include "support/battle_data.hpp"
#include "support/encounter_writer.hpp"
#include "support/session_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

constexpr std::uint16_t audit_none = 0xFFFF;

// The test disc with every arena the audit loads: 1 to 7.
test_support::DiscWriter world_audit_disc() {
    test_support::DiscWriter disc = test_support::session_disc();
    for (std::int32_t n = 1; n <= 7; ++n) {
        for (const auto& [entry, bytes] : test_support::arena_entries(n, false)) {
            if (entry == 2 * std::int64_t{n} + 18815 || entry == 2 * std::int64_t{n} + 18816)
                disc.archive.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
        }
    }
    return disc;
}

class WorldAudit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disc_ = std::make_unique<test_support::TempDir>();
        world_audit_disc().write(disc_->path());
    }
    static void TearDownTestSuite() { disc_.reset(); }
    static std::filesystem::path disc_archive() { return disc_->path() / "AFSLIST0.AFS"; }

    // A resumed game of the leader and Drusk, without a guest, on a floor whose encounter
    // bytes list `teams` in one group over `formations`; the template fights
    // the test disc's drone.
    Session& open(const std::vector<std::int16_t>& teams,
                  std::vector<std::array<std::uint16_t, 5>> formations) {
        test_support::EncounterBlockWriter block;
        block.n = 1;
        block.group(0, teams);
        block.formations = std::move(formations);
        field::Room room = test_support::session_floor_room();
        room.encounter_data = block.bytes();
        ResumeRecord record;
        record.map_id = 17515;
        record.progress = test_support::party_progress();
        // Early in the story, with the solo flag the encounter roll sets.
        record.progress.stage = 6;
        record.progress.leader_hp = 100;
        record.progress.formation = 1;
        SessionStart start = fixture.start(disc_archive());
        start.record = record;
        start.self_test = true;
        return fixture.open(std::move(start), std::move(room));
    }

    // The audit's lines and the text it ended with (empty: it passed).
    std::string audit(Session& s, std::vector<std::string>& lines) {
        SmokeContext context(s);
        context.encounter_template.enemies = {1, audit_none, audit_none, audit_none, audit_none};
        context.run.ops.write_line = [&](std::string_view line) { lines.emplace_back(line); };
        try {
            smoke_encounter_audit(context);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    test_support::SessionFixture fixture;

  private:
    static inline std::unique_ptr<test_support::TempDir> disc_;
};

// The drone (1) and the walker (2) are the test disc's enemies; the drone in
// the middle slot, where the first target choice falls, is beaten at once.
// An id of 270 or more is past the audit's model list.
constexpr std::array<std::uint16_t, 5> walker_and_drone{2, audit_none, 1, audit_none, audit_none};
constexpr std::array<std::uint16_t, 5> lone_drone{audit_none, audit_none, 1, audit_none, audit_none};
TEST_F(WorldAudit, EachTeamFightsAloneAndWithTheParty) {
    Session& s = open({0, 2}, {walker_and_drone, {270, audit_none, 270, audit_none, audit_none}, lone_drone});
    std::vector<std::string> lines;
    EXPECT_EQ(audit(s, lines), "");
    EXPECT_EQ(lines, std::vector<std::string>{"ENC audit 2 teams 2 models"});
    EXPECT_EQ(s.events.progress.formation, 1);
    EXPECT_TRUE(s.events.queue.empty());
}

TEST_F(WorldAudit, AFailingTeamIsReportedAndTheNextStillRuns) {
    Session& s =
        open({0, 1, 2}, {walker_and_drone, {270, audit_none, 1, audit_none, audit_none}, lone_drone});
    std::vector<std::string> lines;
    EXPECT_EQ(audit(s, lines), "World encounter coverage failed");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("ENC failure 1 ")) << lines[0];
    EXPECT_EQ(lines[1], "ENC audit 3 teams 2 models");
    // The last battle fought was team 2's, with the party.
    EXPECT_EQ(s.last_formation,
              (std::array<std::uint32_t, 5>{audit_none, audit_none, 1, audit_none, audit_none}));
    EXPECT_TRUE(has_second_member(s.battle.setup));
    EXPECT_EQ(s.events.progress.formation, 1);
    EXPECT_TRUE(s.events.queue.empty());
}

// A group listing a team the data does not hold ends the run before any
// team is fought.
TEST_F(WorldAudit, AListedTeamPastTheCountFailsTheRun) {
    Session& s = open({0, 3}, {walker_and_drone, lone_drone, lone_drone});
    std::vector<std::string> lines;
    EXPECT_EQ(audit(s, lines), "invalid vector subscript");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
