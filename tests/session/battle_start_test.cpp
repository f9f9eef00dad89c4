/*
 * Tests for starting a field battle from an encounter record. Each fixture test opens a resumed
 * session, calls start_field_battle with a record, an arena number and a keep flag, then checks
 * the session's battle set-up, scene, music, sounds, screen wipe and event queue. A refused start
 * is expected to leave the queue, music and sound log untouched. The file also tests the
 * battle_arena remapping, and start_battle_scene both as the formation rule and as a restart of a
 * scene already set up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "media/game_audio.hpp"
#include "render/screen_wipe.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "support/battle_data.hpp"
#include "support/expect_error.hpp"
#include "support/session_fixture.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"

namespace {

// Marks an empty slot in the five-slot formation; the same value comes back in last_formation.
constexpr std::uint16_t no_foe = 0xFFFF;

// Drone (class 3) and Walker (class 14): a battle of kind 6, which the test
// disc's battle table wipes with switch 0 and plays to track 35.
constexpr std::array<std::uint16_t, 5> drone_and_walker{1, no_foe, 2, no_foe, no_foe};
constexpr std::int32_t drone_and_walker_music = 35;
constexpr std::uint32_t drone_and_walker_wipe = 0;

EncounterRoll battle_record(std::uint32_t seed, std::array<std::uint16_t, 5> enemies) {
    EncounterRoll record;
    record.generator = seed;
    record.enemies = enemies;
    return record;
}

// Every test opens its sessions through fixture; sounds logs what the engine plays, and take()
// drains that log, which is why tests call it before the start to keep only the battle's sounds.
class BattleStart : public test_support::OnSessionDisc {
  protected:
    static std::filesystem::path archive() { return disc_archive(); }

    // A resumed game at stage 40 in the three-slot party, the leader at
    // level 0 (maximum HP 150).
    Session& open(SessionStart start) {
        ResumeRecord record;
        record.map_id = 17515;
        record.progress = test_support::party_progress();
        record.progress.leader_hp = 100;
        start.record = record;
        Session& s = fixture.open(std::move(start), test_support::session_floor_room());
        // Level 0 gives the leader the 150 HP maximum that TheLeadersHitPointsStopAtTheMaximum
        // relies on.
        s.events.leader_level = 0;
        return s;
    }
    Session& open() { return open(fixture.start(archive())); }

    // Tracks the engine can play: the field's and the battle tracks of the
    // test disc's table.
    void SetUp() override {
        // Each listed track gets a one-sample stand-by so play_music can switch to it; 22 is the
        // field track the tests play first, the rest cover the battle table's tracks.
        for (std::int32_t track : {22, 29, 30, 31, 32, 33, 34, 35, 36, 37, 50})
            sounds.engine().music[track] = MusicTrack{{0}, 0, 1};
    }

    test_support::SoundLog sounds{16};
    test_support::SessionFixture fixture;
};

// The mapping is checked case by case rather than by a formula: for example 8 becomes 1 and 9
// becomes 2, 41 stays 41, and a kept arena is returned unchanged.
TEST(BattleArena, NumbersRemapUnlessKeptOr41) {
    struct Case {
        std::uint32_t arena;
        bool keep;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, false, 0},  {7, false, 7},   {8, false, 1},   {9, false, 2},   {10, false, 5}, {11, false, 6},
        {12, false, 8}, {40, false, 36}, {41, false, 41}, {42, false, 38}, {9, true, 9},   {0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(battle_arena(c.arena, c.keep), c.expected) << c.arena << " " << c.keep;
}

TEST_F(BattleStart, StartsTheRecordsBattleAndQueuesItsRequest) {
    Session& s = open();
    s.events.progress.money = 777;
    s.frame.inventory.counts[852] = 5;
    s.frame.inventory.counts[858] = 2;
    s.values.toast = Toast{"Save on the world map", 99'999};
    s.frame.arena_room = std::make_unique<field::Room>();
    EventRecord page;
    page.pages = {"Before the battle"};
    s.events.queue = {page};
    s.result_music = 41;  // the last battle's victory track
    // Giving the loop sound a sample and switching it on puts an effect in voice 0, so the later
    // null check proves the start stopped it.
    sounds.engine().effects[loop_sound_id - first_effect_id].samples = {0};
    set_loop_sound(true);
    ASSERT_NE(sounds.engine().voices[0].effect, nullptr);
    play_music(22);
    sounds.take();

    // Arena 9 is not kept, so battle_arena turns it into mode 2.
    start_field_battle(s, battle_record(12345, drone_and_walker), 9, false);

    EXPECT_EQ(s.last_formation, (std::array<std::uint32_t, 5>{1, no_foe, 2, no_foe, no_foe}));
    EXPECT_EQ(s.battle_setup.mode, 2);  // arena 9 is fought in arena 2
    EXPECT_EQ(s.battle_setup.battle_kind, 6);
    EXPECT_EQ(s.field_music, 22);
    EXPECT_EQ(s.battle_music, drone_and_walker_music);
    // The previous battle's victory track is cleared, while the field's track is saved in
    // field_music for the return.
    EXPECT_EQ(s.result_music, 0);
    EXPECT_EQ(current_music_id(), drone_and_walker_music);
    // Exactly one effect is logged for the start.
    EXPECT_EQ(sounds.take(), std::vector<std::int32_t>{261});
    EXPECT_EQ(sounds.engine().voices[0].effect, nullptr);  // the loop sound stopped

    // The live party goes into the battle.
    EXPECT_EQ(s.battle_setup.leader.hp, 100);
    EXPECT_EQ(s.battle_setup.money, 777);
    EXPECT_EQ(s.battle_setup.repair_kits, 5);
    EXPECT_EQ(s.battle_setup.regen_kits, 2);
    // The scene receives the same set-up the session keeps, including the clamped leader.
    EXPECT_EQ(s.battle.setup, s.battle_setup);
    EXPECT_EQ(s.battle_seed, 12345u);
    EXPECT_EQ(s.battle.seed, 12345);
    EXPECT_EQ(s.battle.pilot, 0);

    // Behind the page already queued.
    ASSERT_EQ(s.events.queue.size(), 2u);
    EXPECT_EQ(s.events.queue.front(), page);
    EventRecord expected;
    expected.is_battle = true;
    expected.battle_scene = &s.battle;
    expected.message_id = -2;
    expected.leader_status = s.battle_setup.leader;
    EXPECT_EQ(s.events.queue.back(), expected);

    // The start releases the arena room and clears the pending toast.
    EXPECT_EQ(s.frame.arena_room, nullptr);
    EXPECT_EQ(s.values.toast, Toast{});
    // The battle table is loaded into the session on first use.
    EXPECT_FALSE(s.battle_table.empty());
}

// The start leaves the closing wipe loaded, seeded from the random state the opening wipe ended
// with rather than from the record's seed.
TEST_F(BattleStart, TheClosingWipeContinuesFromTheOpeningWipesGenerator) {
    Session& s = open();
    start_field_battle(s, battle_record(12345, drone_and_walker), 9, false);

    ScreenWipe opening;
    load_swef_layout(opening, archive(), drone_and_walker_wipe, 12345);
    ScreenWipe closing;
    load_swef_layout(closing, archive(), 5, opening.random_state);
    ScreenWipe other;
    load_swef_layout(other, archive(), 5, 12345);
    // Layout 5 built from the raw seed must differ, or the comparison below could not tell the two
    // seeds apart.
    ASSERT_NE(closing.path, other.path);  // the seed shows in the route

    ASSERT_NE(s.frame.screen_wipe, nullptr);
    EXPECT_EQ(s.frame.screen_wipe->path, closing.path);
    EXPECT_EQ(s.frame.screen_wipe->segment_x, closing.segment_x);
    EXPECT_EQ(s.frame.screen_wipe->random_state, closing.random_state);
}

// A normal run (tool 0, no self-test) gets a full wipe and a loop deadline to wait on; tool 2 or
// the self-test switches quick_wipe on and adds no deadline.
TEST_F(BattleStart, TheWipeBlocksOnlyOutsideToolsAndTheSelfTest) {
    struct Case {
        std::int32_t tool;
        bool self_test;
        std::uint8_t quick;
        bool waited;
    };
    for (const Case c : {Case{0, false, 0, true}, Case{2, false, 1, false}, Case{0, true, 1, false}}) {
        SessionStart start = fixture.start(archive());
        start.dev.tool = c.tool;
        start.self_test = c.self_test;
        Session& s = open(std::move(start));
        // Cleared so only deadlines added by the battle start are counted.
        fixture.loop->deadlines.clear();

        start_field_battle(s, battle_record(7, drone_and_walker), 9, false);

        EXPECT_EQ(s.frame.quick_wipe, c.quick) << c.tool << " " << c.self_test;
        EXPECT_EQ(!fixture.loop->deadlines.empty(), c.waited) << c.tool << " " << c.self_test;
        EXPECT_EQ(s.events.queue.size(), 1u);
    }
}

// The pilot is the first of leader, second member and guest with nonzero HP, and -1 when all three
// are at 0.
TEST_F(BattleStart, TheFirstStandingPilotStartsTheBattle) {
    struct Case {
        std::uint16_t leader_hp;
        std::uint16_t member2_hp;
        std::uint16_t guest_hp;
        std::int32_t pilot;
    };
    const Case cases[] = {
        {100, 150, 100, 0},
        {0, 150, 100, 1},  // a leader at 0 HP leaves the command to the second member
        {0, 0, 100, 2},
        {0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Session& s = open();
        s.events.progress.leader_hp = c.leader_hp;
        s.events.progress.member2.hp = c.member2_hp;
        s.events.progress.guest_d.hp = c.guest_hp;

        start_field_battle(s, battle_record(7, drone_and_walker), 9, false);

        // The leader's HP is copied even when it is 0.
        EXPECT_EQ(s.battle_setup.leader.hp, c.leader_hp);
        EXPECT_EQ(s.battle.pilot, c.pilot) << c.leader_hp << " " << c.member2_hp << " " << c.guest_hp;
    }
}

// 500 HP is clamped to the 150 maximum in the set-up and in the queued record.
TEST_F(BattleStart, TheLeadersHitPointsStopAtTheMaximum) {
    Session& s = open();
    s.events.progress.leader_hp = 500;
    start_field_battle(s, battle_record(7, drone_and_walker), 9, false);
    EXPECT_EQ(s.battle_setup.leader_max_hp, 150);
    EXPECT_EQ(s.battle_setup.leader.hp, 150);
    EXPECT_EQ(s.events.queue.back().leader_status.hp, 150);
}

// No strategy table is handed to the set-up, so a single foe (arena 0, from
// floor region 0 or a kept 0) has none to read.
TEST_F(BattleStart, ASingleFoeHasNoStrategyTableAndIsRefused) {
    // A lone foe in the middle slot.
    const std::array<std::uint16_t, 5> colossus{no_foe, no_foe, 4, no_foe, no_foe};
    struct Case {
        std::uint32_t arena;
        bool keep;
        bool refused;
    };
    // Arena 0 is refused whether it comes from the remapping or is kept; arena 8 maps to mode 1
    // and starts.
    for (const Case c : {Case{0, false, true}, Case{0, true, true}, Case{8, false, false}}) {
        Session& s = open();
        play_music(22);
        sounds.take();
        const auto run = [&] { start_field_battle(s, battle_record(7, colossus), c.arena, c.keep); };
        if (!c.refused) {
            run();
            EXPECT_EQ(s.battle_setup.mode, 1);
            continue;
        }
        // The refusal comes before any side effect: nothing is queued, the field track keeps
        // playing and no sound is logged.
        EXPECT_TRUE(test_support::raises<std::runtime_error>(run, "Invalid battle table in glbdata"));
        EXPECT_TRUE(s.events.queue.empty());
        EXPECT_EQ(current_music_id(), 22);
        EXPECT_TRUE(sounds.take().empty());
    }
}

TEST_F(BattleStart, TheBattleTableIsReadOnceAndEachRowIsBoundsTested) {
    Session& s = open();
    // Each kind has a four-byte row from battle_table_offset; kind 6's row is the last, with the
    // wipe switch in byte 0 and the track in byte 2.
    std::vector<std::uint8_t> table(battle_table_offset + 4 * 6 + 4, 0);
    table[battle_table_offset + 4 * 6] = 1;       // kind 6: wipe switch 1
    table[battle_table_offset + 4 * 6 + 2] = 50;  // and track 50
    s.battle_table = table;

    start_field_battle(s, battle_record(7, drone_and_walker), 9, false);
    EXPECT_EQ(s.battle_music, 50);
    // A table already in the session is used as it is and not reloaded.
    EXPECT_EQ(s.battle_table, table);

    // Emptied so the check after the failure sees only what that start queued.
    s.events.queue.clear();
    // One byte short of kind 6's row makes the row lookup throw before anything is queued.
    s.battle_table.resize(battle_table_offset + 4 * 6 + 3);
    EXPECT_TRUE(test_support::raises<std::out_of_range>(
        [&] { start_field_battle(s, battle_record(7, drone_and_walker), 9, false); },
        "invalid vector subscript"));
    EXPECT_TRUE(s.events.queue.empty());
}

// Formation changes are allowed only with party_mode 2, a camp menu progress pointer and a stage
// other than 125; stage 127 is allowed.
TEST_F(BattleStart, FormationChangesOnlyForTheThreeSlotPartyOutsideGuestStages) {
    struct Case {
        std::uint16_t party_mode;
        std::uint16_t stage;
        bool menu_progress;
        std::uint8_t allowed;
    };
    const Case cases[] = {
        {2, 40, true, 1}, {0, 40, true, 0}, {2, 125, true, 0}, {2, 127, true, 1}, {2, 40, false, 0},
    };
    for (const Case& c : cases) {
        Session& s = open();
        s.events.progress.party_mode = c.party_mode;
        s.events.progress.stage = c.stage;
        if (!c.menu_progress) camp_menu(s).progress = nullptr;

        start_battle_scene(s);

        EXPECT_EQ(s.battle.formation_allowed, c.allowed) << c.party_mode << " " << c.stage;
    }
}

// start_battle_scene rebuilds the scene from the stored set-up and seed, discarding phase, turn
// and seed changes made in play.
TEST_F(BattleStart, ARestartedSceneFightsTheSameBattleFromTheSameSeed) {
    Session& s = open();
    start_field_battle(s, battle_record(4242, drone_and_walker), 9, false);
    const BattleScene fresh = s.battle;
    s.battle.phase = 4;
    s.battle.turn = 3;
    s.battle.seed = 99;

    start_battle_scene(s);

    EXPECT_EQ(s.battle, fresh);
}

}  // namespace
