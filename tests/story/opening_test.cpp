/*
 * Drives the opening of a new game through the event-state functions and checks each stop along
 * the way. The path runs from the init script to trigger 1256's room script, then through the
 * queued messages, each advanced by advance_event_queue, to the scripted battle's loss and win.
 * Settling the rewards, finishing at stage 4 and the stage-4 script follow. The Opening fixture
 * installs the opening files and battle tables on a state without a disc. reach_battle_request
 * replays the main test's calls in order, so later tests start at the battle request, and lose and
 * win only write the phase and unit hp that the queue and settle_first_battle read.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/setup_battle.hpp"
#include "story/event_script.hpp"
#include "story/event_state.hpp"
#include "story_errors.hpp"
#include "support/battle_data.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "support/opening_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/script_writer.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::Bytes;
using test_support::event_container;
using test_support::raises;
using test_support::raises_by_message;
using test_support::ScriptWriter;

using story_test::array_error;
using story_test::event_error;

// Enemy 4 of the battle game data, a single foe with the weapons 202 and 201,
// 100 experience and 300 credits.
constexpr std::uint32_t foe = 4;
// The enemy slots the room script must produce: foe in slot 2 and 0xFFFF elsewhere, the same
// layout map_with gives encounter record 898 in StartScriptBattleChecks.
constexpr std::array<std::uint32_t, 5> first_battle_enemies{0xFFFF, 0xFFFF, foe, 0xFFFF, 0xFFFF};

// The opening's files on a state without a disc, with the battle game data.
class Opening : public ::testing::Test {
  protected:
    // Each test starts from this state: the opening files built around foe, battle_glbdata's
    // tables, a strategy entry as camera data, and leader level 3, the level expected_setup also
    // passes.
    Opening() {
        test_support::install_opening(state, test_support::opening_files(foe));
        state.glbdata = test_support::battle_glbdata().bytes();
        state.battle_camera_data = test_support::strategy_entry(0, {1, 2, 3, 4});
        state.leader_level = 3;
    }

    // Calls setup_battle with the fixture's own data, enemy slots and level 3, so tests compare
    // the scripts' result with what the set-up code itself builds.
    field::BattleSetup expected_setup() const {
        return setup_battle(state.glbdata, state.battle_camera_data, first_battle_enemies, 3, 0, nullptr);
    }

    // From a new game to the battle request of the scripted battle.
    void reach_battle_request() {
        // Variable 22 is set to 1 before the init script, as in the main test's step 1, where the
        // script leaves it at 0.
        state.vars[22] = 1;
        run_script(state, 1, "Aldo", false, false);
        run_trigger_script(state, 1256, "Aldo");
        // The first advance confirms the room message and hands over to the battle script; the
        // second confirms the battle message and leaves the battle request queued.
        advance_event_queue(state, "Aldo");
        advance_event_queue(state, "Aldo");
    }

    // Phase 4 with unit 0, the leader, at 0 hp is the loss that makes the queue rebuild the
    // battle; phase 4 with the leader at 1 hp is not a loss.
    void lose() {
        state.battle.phase = 4;
        state.battle.turn_result.units[0].hp = 0;
    }

    // Phase 4 with unit 1 down and the leader at leader_hp; settle_first_battle copies that hp
    // into progress.leader_hp, as 123 in the main test shows.
    void win(std::int32_t leader_hp) {
        state.battle.phase = 4;
        state.battle.turn_result.units[0].hp = leader_hp;
        state.battle.turn_result.units[1].hp = 0;
    }

    // The record the battle script's end must queue: a battle record with the set-up's leader
    // status and a pointer to the fixture's own battle scene.
    EventRecord battle_request() {
        EventRecord request;
        request.is_battle = true;
        request.leader_status = state.battle.setup.leader;
        request.battle_scene = &state.battle;
        return request;
    }

    // NoDisc builds a state with no disc files; the constructor supplies the opening files
    // instead.
    EventState state{EventState::NoDisc{}};
    // Passed to settle_first_battle, which adds the foe's weapons to these counts.
    InventoryBlock inventory;
};

TEST_F(Opening, RunsFromTheNewGameToStageFour) {
    // 1. The init script of a new game.
    state.vars[22] = 1;
    run_script(state, 1, "Aldo", false, false);
    EXPECT_EQ(state.vars[6], 1);
    EXPECT_EQ(state.vars[22], 0);

    // 2. Trigger 1256: the room script queues its message and pauses.
    run_trigger_script(state, 1256, "Aldo");
    EXPECT_EQ(state.next_action, 723);
    ASSERT_EQ(state.queue.size(), 1u);
    const EventRecord& message = state.queue.front();
    EXPECT_EQ(message.message_id, test_support::opening_room_message);
    EXPECT_EQ(message.value, 2);
    EXPECT_EQ(message.pages, std::vector<std::string>{"Hello"});
    EXPECT_FALSE(message.is_battle);
    EXPECT_EQ(message.presentation[1], 4321);
    EXPECT_EQ(message.presentation[9], 7);
    EXPECT_EQ(
        (std::vector<std::int32_t>(message.presentation.begin() + 10, message.presentation.begin() + 14)),
        (std::vector<std::int32_t>{1, 2, 3, 4}));
    // A nonzero saved position marks the room script paused at its message; it is back to 0 once
    // the battle script ends in the request.
    EXPECT_NE(state.saved_position, 0u);
    EXPECT_EQ(state.script_battle, 0);

    // 3. Confirmed: the room script builds the battle and hands over to the
    // battle script, which queues a battle message and pauses.
    advance_event_queue(state, "Aldo");
    EXPECT_EQ(state.script_battle, 898);
    EXPECT_EQ(state.script_arena, 42);
    EXPECT_EQ(state.enemy_ids, first_battle_enemies);
    EXPECT_EQ(state.battle.setup, expected_setup());
    EXPECT_EQ(state.vars[6], 2);
    ASSERT_EQ(state.queue.size(), 1u);
    const EventRecord& battle_message = state.queue.front();
    EXPECT_EQ(battle_message.message_id, test_support::opening_battle_message);
    EXPECT_EQ(battle_message.pages, std::vector<std::string>{"Fight"});
    EXPECT_TRUE(battle_message.is_battle);
    EXPECT_EQ(battle_message.leader_status, state.battle.setup.leader);
    EXPECT_EQ(battle_message.presentation[1], 4321);
    // The battle message keeps presentation word 1 but, unlike the room message, has words 9 to 13
    // at zero.
    for (std::size_t word = 9; word <= 13; ++word) EXPECT_EQ(battle_message.presentation[word], 0) << word;
    EXPECT_EQ(battle_message.battle_scene, nullptr);

    // Confirmed: the battle script ends in the battle request.
    advance_event_queue(state, "Aldo");
    EXPECT_EQ(state.vars[6], 3);
    EXPECT_EQ(state.saved_position, 0u);
    ASSERT_EQ(state.queue.size(), 1u);
    EXPECT_EQ(state.queue.front(), battle_request());

    // 4. Lost: the same battle from a fresh set-up, with a new request.
    state.battle.turn = 5;
    state.battle.setup.leader.hp = 1;
    lose();
    advance_event_queue(state, "Aldo");
    BattleScene fresh;
    fresh.setup = expected_setup();
    EXPECT_EQ(state.battle, fresh);
    ASSERT_EQ(state.queue.size(), 1u);
    EXPECT_EQ(state.queue.front(), battle_request());
    EXPECT_EQ(state.script_battle, 898);

    // 5. Won: the rewards, then the battle script's closing member.
    win(123);
    // Values near their limits: 999800 plus the foe's 300 credits is 1000100, held at 999999;
    // 65500 plus 100 experience is 65600, which wraps to 64 modulo 65536. Weapon 202 at 99 stays
    // 99 while 201 goes from 5 to 6.
    state.progress.money = 999800;
    state.progress.leader_exp = 65500;
    inventory.counts[202] = 99;
    inventory.counts[201] = 5;
    settle_first_battle(state, "Aldo", inventory);
    EXPECT_EQ(state.progress.leader_hp, 123);
    EXPECT_EQ(state.progress.money, 999999);
    EXPECT_EQ(state.progress.leader_exp, (65500 + 100) % 65536);
    EXPECT_EQ(inventory.counts[202], 99);
    EXPECT_EQ(inventory.counts[201], 6);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.script_battle, 0);
    EXPECT_EQ(state.script_arena, 0);
    EXPECT_EQ(state.battle, BattleScene{});
    EXPECT_EQ(state.enemy_ids, (std::array<std::uint32_t, 5>{}));
    EXPECT_EQ(state.next_action, 724);
    EXPECT_EQ(state.vars[6], 3) << "settling leaves the variables";

    // The values checked here are the ones FinishChecks' good scripts set: stage 4, variable 6 at
    // 4, variable 22 cleared and party mode 2 from call 57.
    finish_first_battle(state, "Aldo");
    EXPECT_EQ(state.progress.stage, 4);
    EXPECT_EQ(state.vars[6], 4);
    EXPECT_EQ(state.vars[22], 0);
    EXPECT_EQ(state.progress.party_mode, 2);

    // The stage-4 script, named by trigger 1622.
    run_trigger_script(state, 1622, "Aldo");
    run_stage4_script(state, "Aldo");
    EXPECT_EQ(state.vars[6], 6);
    EXPECT_EQ(state.next_action, 0);
}

TEST_F(Opening, BackingOutEndsTheScriptedBattle) {
    reach_battle_request();
    // Presentation word 3 is set beforehand to show that backing out leaves it alone.
    state.presentation[3] = 17;
    advance_event_queue(state, "Aldo");  // phase 0: the player left the battle
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.script_battle, 0);
    EXPECT_EQ(state.script_arena, 0);
    EXPECT_EQ(state.battle, BattleScene{});
    EXPECT_EQ(state.enemy_ids, (std::array<std::uint32_t, 5>{}));
    EXPECT_EQ(state.vars[6], 1);
    EXPECT_EQ(state.vars[22], 0);
    EXPECT_EQ(state.next_action, 0);
    EXPECT_EQ(state.presentation[3], 17);

    // A turn that ended with the leader standing is no loss either.
    reach_battle_request();
    state.battle.phase = 4;
    state.battle.turn_result.units[0].hp = 1;
    advance_event_queue(state, "Aldo");
    EXPECT_EQ(state.script_battle, 0);
}

TEST_F(Opening, QueueAdvancesOnlyWhenItEmpties) {
    advance_event_queue(state, "Aldo");  // nothing queued: nothing happens
    // All 128 variables still zero shows no script ran.
    EXPECT_EQ(state.vars, (std::array<std::int32_t, 128>{}));
    reach_battle_request();
    // An extra record behind the battle request makes two in the queue.
    state.queue.emplace_back();
    lose();
    advance_event_queue(state, "Aldo");
    // The advance takes the front record; with one left it does not retry, so phase 4 and the loss
    // stay as they were.
    EXPECT_EQ(state.queue.size(), 1u);
    EXPECT_EQ(state.battle.phase, 4) << "no retry while records remain";
}

// Each case breaks one input of start_script_battle: an encounter index past the 899 records, an
// arena other than 42, a map too short to hold record 898, a room map file of seven members
// instead of six, or a foe id the battle tables lack. The last gives the glbdata error, the others
// the event error.
TEST_F(Opening, StartScriptBattleChecks) {
    struct Case {
        const char* what;
        std::int32_t a;
        std::int32_t b;
        Bytes map;
        std::string error = event_error;
    };
    // Builds 899 encounter records of five 0xFFFF slots with slot 2 of record 898 set to the given
    // id.
    auto map_with = [](std::uint16_t slot2) {
        test_support::RoomEncounterBlock block;
        block.encounters.resize(899, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
        block.encounters[898][2] = slot2;
        return block;
    };
    test_support::RoomEncounterBlock short_block = map_with(foe);
    // Cut to 898 records, so index 898 is one past the end.
    short_block.encounters.resize(898);
    const std::vector<Case> cases{
        {"encounter 899", 899, 42, test_support::six_member_file(map_with(foe).bytes())},
        {"arena 41", 898, 41, test_support::six_member_file(map_with(foe).bytes())},
        {"no record 898", 898, 42, test_support::six_member_file(short_block.bytes())},
        {"seven members", 898, 42, test_support::room_map_file(map_with(foe).bytes(), 7)},
        {"a foe outside the tables", 898, 42, test_support::six_member_file(map_with(5000).bytes()),
         "Invalid battle table in glbdata"},
    };
    for (const Case& c : cases) {
        state.first_battle_map = c.map;
        EXPECT_TRUE(raises<std::runtime_error>([&] { start_script_battle(state, c.a, c.b); }, c.error))
            << c.what;
    }
    // After the failures, a valid map on the same state still yields the expected set-up with
    // phase 0.
    state.first_battle_map = test_support::six_member_file(map_with(foe).bytes());
    start_script_battle(state, 898, 42);
    EXPECT_EQ(state.battle.setup, expected_setup());
    EXPECT_EQ(state.battle.phase, 0);
}

// settle_first_battle must refuse a battle not yet over, a loss, variable 6 other than 3, a stage
// other than 1, a salvaged item id of 983, and a closing member that names no next action.
TEST_F(Opening, SettleChecks) {
    auto won_battle = [&] {
        reach_battle_request();
        win(50);
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string error = event_error;
    };
    const std::vector<Case> cases{
        {"the battle is not over", [&] { reach_battle_request(); }},
        {"lost",
         [&] {
             reach_battle_request();
             lose();
         }},
        {"variable 6 is not 3",
         [&] {
             won_battle();
             state.vars[6] = 2;
         }},
        {"the stage is not 1",
         [&] {
             won_battle();
             state.progress.stage = 2;
         }},
        {"a salvaged item id of 983",
         [&] {
             won_battle();
             state.battle.setup.weapons[3].item = 983;
         },
         array_error},
        {"the closing member names no next action",
         [&] {
             won_battle();
             // Keeps member 0 of the battle script and replaces the closing member with one that
             // only calls 24.
             const auto main_member = mrg_entry(state.battle_script, 0);
             state.battle_script = event_container(
                 {Bytes(main_member.begin(), main_member.end()), ScriptWriter().call(24).end()});
         }},
    };
    // Every field the cases touch is reset before prepare, so one case's changes cannot carry into
    // the next.
    for (const Case& c : cases) {
        state.queue.clear();
        state.script_battle = 0;
        state.progress = ProgressBlock{};
        state.battle_script = test_support::opening_files(foe).battle_script;
        state.next_action = 0;
        state.vars = {};
        state.battle = BattleScene{};
        c.prepare();
        EXPECT_TRUE(raises_by_message([&] { settle_first_battle(state, "Aldo", inventory); }, c.error))
            << c.what;
    }
}

// Each case breaks one part of a good after-battle or event member: next action 466 instead of
// 465, variable 22 not set to 1, variable 6 set to 5, variable 22 not cleared, or the party-mode
// call left out.
TEST_F(Opening, FinishChecks) {
    struct Case {
        const char* what;
        Bytes after_battle;
        Bytes event_member;
    };
    const Bytes good_after = ScriptWriter().call(46, {465}).set(22, 1).end();
    const Bytes good_event = ScriptWriter().set(6, 4).set(22, 0).call(57, {2}).end();
    const std::vector<Case> cases{
        {"next action 466", ScriptWriter().call(46, {466}).set(22, 1).end(), good_event},
        {"variable 22 left at 0", ScriptWriter().call(46, {465}).end(), good_event},
        {"stage 5", good_after, ScriptWriter().set(6, 5).set(22, 0).call(57, {2}).end()},
        {"variable 22 left at 1", good_after, ScriptWriter().set(6, 4).call(57, {2}).end()},
        {"no party mode", good_after, ScriptWriter().set(6, 4).set(22, 0).end()},
    };
    for (const Case& c : cases) {
        state.progress = ProgressBlock{};
        state.vars = {};
        // Member 0 is the single byte 0x7F in both files; the member under test is member 1.
        state.after_battle_script = event_container({{0x7F}, c.after_battle});
        state.event_script = event_container({{0x7F}, c.event_member});
        EXPECT_TRUE(raises<std::runtime_error>([&] { finish_first_battle(state, "Aldo"); }, event_error))
            << c.what;
        // A failed check leaves the stage at its reset value of 1.
        EXPECT_EQ(state.progress.stage, 1) << c.what;
    }
}

}  // namespace
