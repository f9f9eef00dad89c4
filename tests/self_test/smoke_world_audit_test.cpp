#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "menus/save_files.hpp"
#include "self_test/closing_phases.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/world_tables.hpp"
#include "session/session.hpp"
#include "support/battle_data.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/encounter_writer.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/session_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

constexpr std::uint16_t audit_none = 0xFFFF;

// The drone (1) and the walker (2) are the test disc's enemies; the drone in
// the middle slot, where the first target choice falls, is beaten at once.
// An id of 270 or more is past the audit's model list.
constexpr std::array<std::uint16_t, 5> walker_and_drone{2, audit_none, 1, audit_none, audit_none};
constexpr std::array<std::uint16_t, 5> lone_drone{audit_none, audit_none, 1, audit_none, audit_none};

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

    // A resumed game of the leader and Drusk, without a guest, on a floor of
    // room `room_id` whose encounter bytes list `teams` in one group over
    // `formations`; the template fights the test disc's drone.
    Session& open(const std::vector<std::int16_t>& teams,
                  std::vector<std::array<std::uint16_t, 5>> formations, std::uint32_t room_id = 17515) {
        test_support::EncounterBlockWriter block;
        block.n = 1;
        block.group(0, teams);
        block.formations = std::move(formations);
        field::Room room = test_support::session_floor_room(room_id);
        room.encounter_data = block.bytes();
        ResumeRecord record;
        record.map_id = room_id;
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

    // The context the world battles play in: the battle HUD loaded, the
    // template fighting `enemies`, record E kept as the encounter roll keeps
    // it.
    SmokeContext& battles(Session& s, const std::array<std::uint16_t, 5>& enemies) {
        s.frame.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        battle_context = std::make_unique<SmokeContext>(s);
        battle_context->encounter_template.enemies = enemies;
        battle_context->encounter_record = fresh_record(*battle_context);
        return *battle_context;
    }

    // A game on the world map (room 4) that can save there: the party
    // progress without its guest.
    Session& world_map() {
        Session& s = open({0}, {lone_drone}, 4);
        s.events.progress.guest_id = 0;
        s.events.progress.guest_d = MemberTriple{.hp = 0xFFFF, .exp = 0, .level = 0};
        return s;
    }

    test_support::SessionFixture fixture;
    std::unique_ptr<SmokeContext> battle_context;  // dropped before the session

  private:
    static inline std::unique_ptr<test_support::TempDir> disc_;
};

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

// Target order and defeat on live battles: team 11 fields three drones, team
// 235 five. Right walks the cursor one enemy a press and wraps after the
// last; a leader put on 1 HP falls to the drones' attacks; Enter retries with
// record E's HP and z leaves with nothing changed.
TEST_F(WorldAudit, TheTeamBattlesWrapTheTargetLoseAndRetry) {
    std::vector<std::array<std::uint16_t, 5>> formations(236, lone_drone);
    formations[11] = {1, 1, 1, audit_none, audit_none};
    formations[235] = {1, 1, 1, 1, 1};
    Session& s = open({0}, formations);
    SmokeContext& c = battles(s, lone_drone);
    for (const std::int32_t team : {11, 235}) {
        SCOPED_TRACE(team);
        EXPECT_NO_THROW(run_step_rows(c.run, smoke_team_table(team).rows));
        EXPECT_TRUE(s.events.queue.empty());
    }
}

// The world battle against the test disc's walker and drone, at positions 7
// and 8: a retreat, then turns until the leader has hit both, and the
// rewards saved with the checkpoint before record E's progress comes back.
TEST_F(WorldAudit, TheWorldBattleRetreatsThenWinsAndSavesItsRewards) {
    Session& s = world_map();
    SmokeContext& c = battles(s, {audit_none, 2, 1, audit_none, audit_none});
    std::vector<std::string> lines;
    c.run.ops.write_line = [&](std::string_view line) { lines.emplace_back(line); };
    const ProgressBlock e = c.encounter_record->progress;
    ASSERT_NO_THROW(run_step_rows(c.run, smoke_world_battle_table().rows));

    std::string why;
    const std::optional<ResumeRecord> saved = read_checkpoint(fixture.storage, why);
    ASSERT_TRUE(saved) << why;
    const ProgressBlock& won = saved->progress;
    EXPECT_EQ(won.leader_hp, s.battle.turn_result.units[0].hp);
    EXPECT_EQ(won.leader_exp, e.leader_exp + s.battle_setup.exp_reward);
    EXPECT_EQ(won.money, e.money + s.battle_setup.credits_reward);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Party slots: active, reserve, empty, status and KO OK");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("World action ")) << lines[i];
    EXPECT_EQ(lines.back(), fmt::format("World victory 384 128 {} {} {}", won.leader_hp,
                                        s.battle_setup.exp_reward, s.battle_setup.credits_reward));
    EXPECT_TRUE(progress_equal(s.events.progress, e));
}

// The rewards take the leader's HP as the last turn left it: a hit in that
// turn lowers it below the HP the turn began with.
TEST_F(WorldAudit, TheWorldRewardsTakeTheFinishedTurnsLeaderHp) {
    Session& s = world_map();
    SmokeContext& c = battles(s, {audit_none, 2, 1, audit_none, audit_none});
    const std::span<const StepRow> rows = smoke_world_battle_table().rows;
    const auto rewards = std::find_if(rows.begin(), rows.end(),
                                      [](const StepRow& row) { return row.failure == "World rewards"; });
    ASSERT_NE(rewards, rows.end());
    ASSERT_NO_THROW(run_step_rows(c.run, std::span<const StepRow>(rows.begin(), rewards)));
    s.battle.setup.leader.hp = s.battle.turn_result.units[0].hp + 10;
    EXPECT_NO_THROW(run_step_rows(c.run, std::span<const StepRow>(rewards, rows.end())));
    std::string why;
    const std::optional<ResumeRecord> saved = read_checkpoint(fixture.storage, why);
    ASSERT_TRUE(saved) << why;
    EXPECT_EQ(saved->progress.leader_hp, s.battle.turn_result.units[0].hp);
}

// A leader who falls in a turn fails the turn's playback check, before the
// loop can retry the battle.
TEST_F(WorldAudit, ALeaderWhoFallsFailsTheWorldPlayback) {
    Session& s = world_map();
    s.events.progress.leader_hp = 1;
    SmokeContext& c = battles(s, {audit_none, 2, 1, audit_none, audit_none});
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run_step_rows(c.run, smoke_world_battle_table().rows); }, "World playback"));
    EXPECT_EQ(s.battle.turn_result.units[0].hp, 0);
}

// The encounter roll on the world map's floor (terrain 7, cell (0, 0), one
// group of team 0) where the first 10-unit step past the minimum distance
// always strikes: the roll calls come 10.0 units apart, so a minimum of 100
// gives ten misses. Whatever the template held before (here a roll that
// would strike at once), the roll starts from a fresh one, and it walks a
// copy of the walker.
TEST_F(WorldAudit, TheEncounterRollCountsItsMissesOnAFreshTemplateAndAWalkerCopy) {
    struct Case {
        const char* name;
        std::int16_t distance;  // before the first encounter on the terrain
        std::array<std::uint16_t, 5> team;
        std::string result;  // the line, or the failure
        float walked;        // by the template when the roll ends
    };
    const std::string failed = "World encounter roll failed";
    const std::vector<Case> cases = {
        {"ten misses", 100, walker_and_drone, "Encounter roll 10 0 7 2 65535 1 65535 65535", 0},
        {"nine misses", 99, walker_and_drone, failed, 0},
        {"the last call strikes", 7490, walker_and_drone, "Encounter roll 749 0 7 2 65535 1 65535 65535", 0},
        {"no strike in 750 calls", 7500, walker_and_drone, failed, 7500},
        {"one enemy below 270",
         100,
         {270, 269, 0xFFFF, 300, 0xFFFF},
         "Encounter roll 10 0 7 270 269 65535 300 65535",
         0},
        {"no enemy below 270", 100, {270, 0xFFFF, 65534, 300, 0xFFFF}, failed, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Session& s = open({0}, {t.team});
        test_support::EncounterBlockWriter block;
        block.group(0, {0});
        block.formations = {t.team};
        block.terrain(7, t.distance, 1);
        s.room.encounter_data = block.bytes();
        s.walker.encounter_gauge = 50;
        s.events.progress.formation = 0;
        SmokeContext c(s);
        c.encounter_template = EncounterRoll{.generator = 5,
                                             .group = 0,
                                             .terrain = 7,
                                             .team = 3,
                                             .count = 50,
                                             .distance = 1e6f,
                                             .step = 20,
                                             .enemies = {1, 1, 1, 1, 1}};
        std::vector<std::string> lines;
        std::vector<std::int32_t> markers;
        c.run.ops.write_line = [&](std::string_view line) { lines.emplace_back(line); };
        c.run.ops.return_to_overworld = [&](std::int32_t marker) { markers.push_back(marker); };
        std::string error;
        try {
            smoke_encounter_roll(c);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(markers, std::vector<std::int32_t>{3523});
        EXPECT_FLOAT_EQ(c.encounter_template.distance, t.walked);
        EXPECT_EQ(s.walker.encounter_gauge, 50);
        if (t.result == failed) {
            EXPECT_EQ(error, failed);
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(lines, std::vector<std::string>{t.result});
        EXPECT_EQ(s.events.progress.formation, 1);
        ASSERT_TRUE(c.encounter_record);
        EXPECT_TRUE(resume_equal(*c.encounter_record, fresh_record(c)));
        EXPECT_EQ(c.encounter_record->progress.formation, 1);
        EXPECT_EQ(c.encounter_clock, s.frame.animation_clock);
    }
}

// The phases after the visit loop on one world map: the roll finds team 0
// (the walker and the drone at positions 7 and 8), the world battle beats it,
// and teams 11 and 235 are lost and retried. The audit runs between the roll
// and the battles only when its variable is set, whatever its value.
TEST_F(WorldAudit, TheWorldPhasesAuditTheTeamsOnlyWhenAsked) {
    for (const char* audit_variable : {static_cast<const char*>(nullptr), "", "1"}) {
        SCOPED_TRACE(audit_variable == nullptr ? "unset" : audit_variable);
        const test_support::ScopedEnv env("OSTRANE_AUDIT_ENCOUNTERS", audit_variable);
        Session& s = world_map();
        test_support::EncounterBlockWriter block;
        block.group(0, {0});
        block.formations.assign(236, lone_drone);
        block.formations[0] = {audit_none, 2, 1, audit_none, audit_none};
        block.formations[11] = {1, 1, 1, audit_none, audit_none};
        block.formations[235] = {1, 1, 1, 1, 1};
        block.terrain(7, 100, 1);
        s.room.encounter_data = block.bytes();
        SmokeContext& c = battles(s, {});
        std::vector<std::string> lines;
        c.run.ops.write_line = [&](std::string_view line) { lines.emplace_back(line); };
        c.run.ops.return_to_overworld = [](std::int32_t) {};
        ASSERT_NO_THROW(smoke_world_battles(c));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Encounter roll 10 0 7 65535 2 1 65535 65535");
        const std::vector<std::string> next =
            audit_variable == nullptr
                ? std::vector<std::string>{"Party slots: active, reserve, empty, status and KO OK"}
                : std::vector<std::string>{"ENC audit 1 teams 2 models",
                                           "Party slots: active, reserve, empty, status and KO OK"};
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + std::ssize(next)), next);
        EXPECT_TRUE(lines.back().starts_with("World victory 384 128 ")) << lines.back();
        EXPECT_TRUE(s.events.queue.empty());
        EXPECT_TRUE(resume_equal(fresh_record(c), *c.encounter_record));
    }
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
