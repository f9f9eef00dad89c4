/*
 * Tests that opening a Session from a SessionStart and a floor room sets up its state: the
 * defaults of a new game, the addresses its scene, dialogue and story contexts hold into the
 * session, and what a resume record, a developer selection, the self-test or the environment
 * change. Each test opens through SessionFixture on the session disc archive, so the values
 * checked are the ones the open produced. The last test writes its own disc with a bad event file
 * and expects the open to throw and leave no session behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "menus/camp_menu.hpp"
#include "session/session.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/session_fixture.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::SessionFixture;

// Members are built in declaration order, so the sound log exists before the fixture opens any
// session and is destroyed after it.
class SessionBuild : public test_support::OnSessionDisc {
  protected:
    static std::filesystem::path archive() { return disc_archive(); }

    test_support::SoundLog sounds;
    SessionFixture fixture;
};

// A resume record whose camera, level, stage, hp and money differ from what a new game or
// developer run gets, so a test can tell the record's values from defaults; has_leader_level is 0
// while leader_level is 9.
ResumeRecord session_test_record() {
    ResumeRecord record;
    record.name = "Tavrin";
    record.map_id = 17515;
    record.camera_follow = 0;
    record.inventory.counts[852] = 3;
    record.inventory.flags[1] = 0x04;
    record.has_leader_level = 0;
    record.leader_level = 9;
    record.progress.stage = 40;
    record.progress.leader_hp = 120;
    record.progress.money = 4321;
    return record;
}

// A new game with no record: the camp menu is wired to the session's own progress, inventory, name
// and leader level, and the per-run values start at their empty forms.
TEST_F(SessionBuild, ANewGameStartsFromItsStatedValues) {
    Session& s = fixture.open(fixture.start(archive()), test_support::session_floor_room());

    EXPECT_EQ(s.frame.camera_follow, 1);
    EXPECT_EQ(s.frame.archive_path, archive());
    EXPECT_EQ(s.frame.instant_text, 0);
    ASSERT_NE(s.frame.camp_menu, nullptr);
    EXPECT_EQ(s.frame.camp_menu->progress, &s.events.progress);
    EXPECT_EQ(s.frame.camp_menu->inventory, &s.frame.inventory);
    EXPECT_EQ(s.frame.camp_menu->player_name, &s.player_name);
    EXPECT_EQ(s.frame.camp_menu->leader_level, &s.events.leader_level);

    EXPECT_EQ(s.shop, ShopState{});
    EXPECT_FALSE(s.message.has_value());
    EXPECT_EQ(s.save_screen.sub_state, 0);
    EXPECT_FALSE(s.quit);
    EXPECT_FALSE(s.save_point_prompt);
    EXPECT_FALSE(s.overworld_return_pending);
    EXPECT_FALSE(s.formation_from_battle);
    // Every remembered formation slot starts as 0xFFFF, the same value the battle test uses for an
    // empty roll.
    for (const std::uint32_t enemy : s.last_formation) EXPECT_EQ(enemy, 0xFFFFu);
    EXPECT_EQ(s.values.toast, Toast{});
    EXPECT_EQ(s.values.prison_countdown, -1);
    EXPECT_EQ(s.values.prison_clock, 0);
    EXPECT_EQ(s.values.story_battle, 0);
    EXPECT_EQ(s.values.lift_floor, 0);
    EXPECT_EQ(s.values.encounter_roll, EncounterRoll{});
    // The encounter generator starts from a fixed seed, and a default EncounterRoll already
    // carries it, so both checks hold together.
    EXPECT_EQ(s.values.encounter_roll.generator, 0x4782BD00u);
    EXPECT_EQ(s.dialogue.self_test_answer, 0);
    EXPECT_EQ(s.dialogue.choice_answer, -1);
    EXPECT_EQ(s.scene.subtitle_counter, 0);
    EXPECT_EQ(s.battle, BattleScene{});
    EXPECT_EQ(s.battle_setup, field::BattleSetup{});
    EXPECT_TRUE(s.battle_table.empty());
    // Event data is loaded even for a new game, before any script runs.
    EXPECT_FALSE(s.dialogue.event_data.empty());
    EXPECT_EQ(s.leash_radius, 60.0f);
}

TEST_F(SessionBuild, TheContextsReferToTheSessionsOwnObjects) {
    Session& s = fixture.open(fixture.start(archive()), test_support::session_floor_room());

    // The contexts hold addresses, not copies, so a write through scene, dialogue or story lands
    // in the session's own fields.
    EXPECT_EQ(&s.scene.room, &s.room);
    EXPECT_EQ(&s.scene.walker, &s.walker);
    EXPECT_EQ(&s.scene.events, &s.events);
    EXPECT_EQ(&s.scene.frame, &s.frame);
    EXPECT_EQ(&s.scene.quit, &s.quit);
    EXPECT_EQ(s.scene.renderer, fixture.sdl());
    EXPECT_EQ(s.scene.player_name, "Tavrin");
    EXPECT_EQ(&s.dialogue.scene, &s.scene);
    EXPECT_EQ(&s.dialogue.camp_menu, s.frame.camp_menu.get());
    EXPECT_EQ(&s.story.scene, &s.scene);
    EXPECT_EQ(&s.story.dialogue, &s.dialogue);
    EXPECT_EQ(&s.story.battle, &s.battle);
    EXPECT_EQ(&s.story.storage, &fixture.storage);
    EXPECT_EQ(&s.story.trigger, &s.values.trigger);
    EXPECT_EQ(&s.story.toast, &s.values.toast);
    EXPECT_EQ(&s.story.story_battle, &s.values.story_battle);
    EXPECT_EQ(&s.story.hall_battle, &s.values.hall_battle);
    EXPECT_EQ(&s.story.courtyard_battle, &s.values.courtyard_battle);
    EXPECT_EQ(&s.story.prison_countdown, &s.values.prison_countdown);
    EXPECT_EQ(&s.story.lift_floor, &s.values.lift_floor);
    EXPECT_EQ(&s.story.encounter_roll, &s.values.encounter_roll);

    // The time of every blocking call is the session's.
    fixture.loop->now_ns = 7'000'000'000;
    // Both service sets read the fixture loop's clock: setting now_ns once moves both to the same
    // 7e9.
    EXPECT_EQ(s.scene.services.now(), 7'000'000'000u);
    EXPECT_EQ(s.frame.services.now(), 7'000'000'000u);
}

TEST_F(SessionBuild, TheStorysBattleStarterStartsTheSessionsBattle) {
    Session& s = fixture.open(fixture.start(archive()), test_support::session_floor_room());
    // Clearing the queue first makes the single entry after start_battle the battle's own.
    s.events.queue.clear();
    EncounterRoll roll;
    roll.enemies = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

    s.story.start_battle(roll, 12, true);

    EXPECT_EQ(s.battle_setup.mode, 12);  // kept, not moved down by four
    ASSERT_EQ(s.events.queue.size(), 1u);
    // The queued event points at the session's battle scene, the one the story context also refers
    // to.
    EXPECT_EQ(s.events.queue.front().battle_scene, &s.battle);
}

// A radius-5 trigger circle centred on the arrival point puts the walker inside it at open, so the
// trigger is 1441 without any movement.
TEST_F(SessionBuild, TheCurrentTriggerIsTheOneTheWalkerStandsIn) {
    test_support::WalkRoomBuilder builder;
    builder.room_id(17515)
        .arrival({0, 0, 0})
        .square_floor(-50, -50, 50, 50, 0)
        .trigger_circle({0, 0, 0}, 5, 1441);
    Session& s = fixture.open(fixture.start(archive()), builder.room());
    EXPECT_EQ(s.values.trigger, 1441);
}

TEST_F(SessionBuild, AResumedGameTakesTheRecordsPartyAndCamera) {
    struct Case {
        std::uint8_t camera_follow;
        std::uint8_t expected_follow;
    };
    // Any nonzero camera_follow becomes 1: 7 reads as 1, 0 stays 0.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{7, 1}}) {
        SessionStart start = fixture.start(archive());
        ResumeRecord record = session_test_record();
        record.camera_follow = c.camera_follow;
        start.record = record;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room());

        EXPECT_EQ(s.frame.camera_follow, c.expected_follow);
        EXPECT_EQ(s.frame.inventory.flags[1], 0x04);
        // The record's level is taken whether or not it says it has one.
        EXPECT_EQ(s.events.leader_level, 9);
        EXPECT_EQ(s.events.progress.stage, 40);
        // The event variable 6 carries the stage too, so scripts that read vars see 40.
        EXPECT_EQ(s.events.vars[6], 40);
        EXPECT_EQ(s.events.progress.money, 4321);
        EXPECT_TRUE(s.events.queue.empty());  // no opening script for a resume
        EXPECT_EQ(s.frame.camp_menu->progress, &s.events.progress);
    }
}

// The camp menu grants the leader's mounted parts (600 to 603 on the session
// disc) to a new game and to an old save that carries no leader level; a save
// with one keeps its inventory as it was saved.
TEST_F(SessionBuild, OnlyARecordWithALeaderLevelKeepsItsInventoryAsSaved) {
    struct Case {
        bool resumed;
        std::uint8_t has_leader_level;
        std::uint8_t mounted_part_count;
    };
    // A new game and a resume without a leader level both get the parts; only has_leader_level 1
    // keeps the saved counts.
    for (const Case c : {Case{false, 0, 1}, Case{true, 0, 1}, Case{true, 1, 0}}) {
        SessionStart start = fixture.start(archive());
        if (c.resumed) {
            ResumeRecord record = session_test_record();
            record.has_leader_level = c.has_leader_level;
            start.record = record;
        }
        Session& s = fixture.open(std::move(start), test_support::session_floor_room());
        // Parts 600 to 603 hold 1 each when granted and 0 when the saved inventory is kept.
        for (std::uint32_t part = 600; part <= 603; ++part) {
            EXPECT_EQ(s.frame.inventory.counts[part], c.mounted_part_count)
                << "resumed " << c.resumed << " leader level " << int{c.has_leader_level} << " part " << part;
        }
        if (c.resumed) {
            // The saved count of item 852 survives in both resumed cases.
            EXPECT_EQ(s.frame.inventory.counts[852], 3);
        }
    }
}

TEST_F(SessionBuild, DeveloperRunsStartFromTheirOwnParty) {
    struct Case {
        std::int32_t tool;
        std::int32_t party;
        std::int32_t stage;
        std::uint16_t party_mode;
        std::uint16_t solo;
    };
    // Tools 2 and 7 with party 0 start solo with party_mode 0xFFFF; a party choice gives mode 2
    // and no solo flag. Tool 1 always gets mode 2. Tool 6 picks by stage: 3 and 125 get 0xFFFF, 4
    // and 127 get 2, never solo.
    const Case cases[] = {
        {2, 0, 6, 0xFFFF, 1}, {2, 2, 30, 2, 0},     {7, 0, 6, 0xFFFF, 1},   {7, 1, 6, 2, 0},
        {1, 0, 6, 2, 0},      {6, 0, 3, 0xFFFF, 0}, {6, 0, 125, 0xFFFF, 0},  // a guest stage
        {6, 0, 127, 2, 0},    {6, 0, 4, 2, 0},  // the first stage of the three-slot party
    };
    for (const Case& c : cases) {
        SessionStart start = fixture.start(archive());
        start.dev = DevSelection{.tool = c.tool, .target = 0, .option = 0, .party = c.party, .probe = false};
        start.stage = c.stage;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room());

        const std::string label = "tool " + std::to_string(c.tool) + " party " + std::to_string(c.party) +
                                  " stage " + std::to_string(c.stage);
        EXPECT_EQ(s.events.progress.stage, c.stage) << label;
        EXPECT_EQ(s.events.progress.party_mode, c.party_mode) << label;
        EXPECT_EQ(s.events.progress.formation, c.solo) << label;
        EXPECT_EQ(s.events.progress.leader_hp, 150) << label;  // the leader's maximum at level 0
        EXPECT_EQ(s.events.progress.money, 200) << label;
        // Lower bounds only: a developer run carries at least 8 of item 852 and 1 of item 858.
        EXPECT_GE(s.frame.inventory.counts[852], 8) << label;
        EXPECT_GE(s.frame.inventory.counts[858], 1) << label;
        EXPECT_TRUE(s.events.queue.empty()) << label;
    }
}

TEST_F(SessionBuild, MessagesShowWholeUnderTheSelfTestAndTheProbe) {
    struct Case {
        bool self_test;
        bool probe;
        std::uint8_t instant;
    };
    // Whole messages come from either the self-test or the probe; a plain run keeps instant_text
    // at 0.
    for (const Case c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 1}}) {
        SessionStart start = fixture.start(archive());
        start.self_test = c.self_test;
        start.dev.tool = c.probe ? 1 : 0;
        start.dev.probe = c.probe;
        start.stage = 6;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room());
        EXPECT_EQ(s.frame.instant_text, c.instant);
    }
}

TEST_F(SessionBuild, TheShotsAndFullIntroFlagsComeFromTheEnvironment) {
    struct Case {
        const char* shots;
        const char* intro;
        bool self_test;
        bool expected_shots;
        bool expected_intro;
    };
    // The shots flag follows only whether its variable is set, even to an empty string; the full
    // intro needs both its variable and the self-test.
    const Case cases[] = {
        {nullptr, nullptr, true, false, false},
        {"", nullptr, false, true, false},  // set, even empty
        {nullptr, "1", true, false, true},
        {nullptr, "1", false, false, false},  // only under the self-test
    };
    for (const Case& c : cases) {
        // Each case sets both variables for its own iteration before the session reads them at
        // open.
        test_support::ScopedEnv shots("OSTRANE_SMOKE_SHOTS", c.shots);
        test_support::ScopedEnv intro("OSTRANE_FULL_INTRO", c.intro);
        SessionStart start = fixture.start(archive());
        start.self_test = c.self_test;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room());
        EXPECT_EQ(s.scene.screenshots, c.expected_shots);
        EXPECT_EQ(s.scene.full_intro, c.expected_intro);
    }
}

// A disc whose event entry 17133 carries a leash radius of 0 must fail to open with a
// runtime_error naming the unsupported event data.
TEST(SessionBuildErrors, AnEventFileWithoutALeashRadiusIsRefused) {
    test_support::SoundLog sounds;
    test_support::TempDir disc;
    test_support::DiscWriter writer = test_support::test_disc();
    writer.archive.sd0_entry(17133, test_support::leash_event_file(0));
    writer.write(disc.path());
    SessionFixture fixture;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { fixture.open(fixture.start(disc / "AFSLIST0.AFS"), test_support::session_floor_room()); },
        "Unsupported Khoros 01 event data"));
    // A failed open leaves the fixture without a session, so nothing half-built remains.
    EXPECT_EQ(fixture.session, nullptr);
}

}  // namespace
