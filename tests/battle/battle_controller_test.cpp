/*
 * Drives the battle controller the way a player would. Pad bits go to battle_input and frame time
 * to battle_frame_step; the tests read the scene's phase, cursors and stored commands, and the
 * sounds kept by SoundLog. The phases seen here are 0 the command ring, 1 the weapon list, 2 enemy
 * targeting, 3 playback of a resolved turn, 4 the finished turn that confirm closes, 5 the item
 * list, 7 the technique list and 8 the pilot target. Confirming the last pilot's command resolves
 * the turn, and battle_input returns true when the battle ends, and also for cancel on the first
 * menu of turn 0. Sounds seen are 252 on a cursor move, 253 on an accepted choice, 254 on backing
 * out and 255 on a refusal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/enemy_strategy.hpp"
#include "battle/setup_battle.hpp"
#include "battle/turn_resolution.hpp"
#include "battle_values.hpp"
#include "settings/option_tables.hpp"
#include "settings/pad_bits.hpp"
#include "support/battle_data.hpp"
#include "support/battle_scene_fixture.hpp"
#include "support/sound_log.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::Bytes;
using test_support::GlbdataWriter;
using test_support::party_progress;
using test_support::party_setup;
using test_support::SoundLog;
using Sounds = std::vector<std::int32_t>;

using battle_test::none;
using battle_test::seed;
// Short names for the pad bits; the shortcut test also presses the raw bits 0x80 and 0x04.
constexpr std::uint16_t confirm = pad::confirm;
constexpr std::uint16_t cancel = pad::cancel;
constexpr std::uint16_t up = pad::up;
constexpr std::uint16_t down = pad::down;
constexpr std::uint16_t left = pad::left;
constexpr std::uint16_t right = pad::right;

// Sets in-game options for one test and puts the old values back.
class OptionGuard {
  public:
    // Saves the whole global option table before writing the given values, so the destructor
    // restores every option, not only the changed ones.
    OptionGuard(std::initializer_list<std::pair<std::size_t, std::uint8_t>> values)
        : saved_(g_option_tables.current) {
        for (auto [option, value] : values) g_option_tables.current[option] = value;
    }
    ~OptionGuard() { g_option_tables.current = saved_; }
    // Copying is deleted so that only one guard restores a saved table.
    OptionGuard(const OptionGuard&) = delete;
    OptionGuard& operator=(const OptionGuard&) = delete;

  private:
    OptionValues saved_;
};

// Resets a scene onto the fixture party with the shared seed; formation is allowed only when asked
// for.
BattleScene party_scene(bool formation_allowed = false) {
    BattleScene scene;
    reset_battle_scene(scene, party_setup(), seed, formation_allowed);
    return scene;
}

void press(BattleScene& scene, std::initializer_list<std::uint16_t> pads) {
    for (std::uint16_t pad : pads) battle_input(scene, pad);
}

// Plays a resolved turn out in frames of 1/60 s, up to phase 4.
void play_out(BattleScene& scene) {
    // Stops once phase 3 ends or after 3600 frames, one minute of play, so a stuck playback fails
    // the phase 4 assertion instead of looping.
    for (int frame = 0; frame < 60 * 60 && scene.phase == 3; ++frame) battle_frame_step(scene, 1.0f / 60.0f);
    ASSERT_EQ(scene.phase, 4);
}

TEST(BattleController, ResetPicksTheFirstLivingPilotAndEnemy) {
    const BattleScene scene = party_scene(true);
    EXPECT_EQ(scene.pilot, 0);
    EXPECT_EQ(scene.target_cursor, 1);  // slot 0 is empty
    EXPECT_EQ(scene.seed, static_cast<std::int32_t>(seed));
    EXPECT_EQ(scene.formation_allowed, 1);
    EXPECT_EQ(scene.menu.cell_disabled, (std::array<std::int32_t, 8>{0, -1, 0, -1, 0, 0, 0, -1}));
    EXPECT_EQ(scene.menu.result, -1);

    field::BattleSetup setup = party_setup();
    setup.leader.hp = 0;
    BattleScene later;
    reset_battle_scene(later, setup, seed, false);
    EXPECT_EQ(later.pilot, 1);
    setup.member2.hp = 0;
    setup.guest.hp = 0;
    reset_battle_scene(later, setup, seed, false);
    // With every pilot destroyed, no pilot is chosen.
    EXPECT_EQ(later.pilot, -1);
    EXPECT_EQ(later.menu.cell_disabled[2], -1);  // nothing per pilot is read
}

TEST(BattleController, DefaultSceneFightsTheScriptedBattle) {
    // A default-built scene already holds a battle of its own, with only cell 0 enabled and the
    // target cursor on slot 2.
    const BattleScene scene;
    EXPECT_EQ(scene.menu.cell_disabled, (std::array<std::int32_t, 8>{0, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(scene.menu.result, -1);
    EXPECT_EQ(scene.pilot, 0);
    EXPECT_EQ(scene.target_cursor, 2);
    EXPECT_EQ(scene.seed, static_cast<std::int32_t>(seed));
}

TEST(BattleController, CancelInCommandMenu) {
    SoundLog log(effect_count);
    BattleScene scene = party_scene();
    // On turn 0, cancel on the first pilot's menu returns true. From turn 1 it returns false and
    // changes nothing, not even a sound.
    EXPECT_TRUE(battle_input(scene, cancel));
    scene.turn = 1;
    const BattleScene before = scene;
    EXPECT_FALSE(battle_input(scene, cancel));
    EXPECT_EQ(scene, before);
    EXPECT_EQ(log.take(), Sounds{});

    // The leader and Drusk Defend; cancel goes back to Drusk only.
    press(scene, {right, confirm});
    EXPECT_EQ(scene.pilot, 1);
    press(scene, {right, confirm});
    EXPECT_EQ(scene.pilot, 2);
    EXPECT_EQ(log.take(), (Sounds{252, 253, 252, 253}));
    // Cancel also clears Drusk's stored command and the pending one, while the leader's Defend
    // stays.
    EXPECT_FALSE(battle_input(scene, cancel));
    EXPECT_EQ(scene.pilot, 1);
    EXPECT_EQ(scene.stored[0].kind, 5);
    EXPECT_EQ(scene.stored[0].actor, 0);
    EXPECT_EQ(scene.stored[1], BattleCommand{});
    EXPECT_EQ(scene.pending_command, BattleCommand{});
    EXPECT_EQ(log.take(), Sounds{});
}

TEST(BattleController, RingIgnoresASecondPressTheWayItTurns) {
    SoundLog log(effect_count);
    BattleScene scene = party_scene();
    // A left press turns the ring to column 1 with slide -1. A second left is dropped without
    // sound, and right then turns back with slide 1 and cell 0 selected.
    press(scene, {left});
    EXPECT_EQ(scene.menu.column, 1);
    EXPECT_EQ(scene.menu.slide, -1);
    press(scene, {left});
    EXPECT_EQ(scene.menu.column, 1);
    EXPECT_EQ(log.take(), Sounds{252});
    press(scene, {right});
    EXPECT_EQ(scene.menu.column, 0);
    EXPECT_EQ(scene.menu.slide, 1);
    EXPECT_EQ(scene.menu.selected_cell, 0);
    EXPECT_EQ(log.take(), Sounds{252});
}

TEST(BattleController, ShortcutKeys) {
    SoundLog log(effect_count);
    {
        // With options 1 to 3 all set to 0, pressing 0x80 leaves the first pilot and the menu
        // untouched.
        OptionGuard options{{1, 0}, {2, 0}, {3, 0}};
        BattleScene scene = party_scene();
        press(scene, {0x80});
        EXPECT_EQ(scene.pilot, 0);  // an option of 0 never matches
        EXPECT_EQ(scene.menu.result, -1);
    }
    {
        OptionGuard options{{1, 1}, {2, 1}, {3, 2}};
        BattleScene scene = party_scene();
        // Clears the sounds of the reset so only the shortcut sounds are compared.
        log.take();
        press(scene, {0x80});
        EXPECT_EQ(scene.stored[0].kind, 5);  // the lower-numbered command: Defend
        press(scene, {0x04});
        // The formation cell is only for the first pilot of turn 0.
        EXPECT_EQ(scene.pilot, 1);
        EXPECT_EQ(log.take(), (Sounds{253, 255}));
    }
}

TEST(BattleController, ItemCellClosesWhenQueuedKitsUseTheCounts) {
    SoundLog log(effect_count);
    field::BattleSetup setup = party_setup();
    setup.leader.hp = 200;
    BattleScene scene;
    reset_battle_scene(scene, setup, seed, false);
    // Three downs reach the item cell, and the two confirms queue a Repair Kit on the leader.
    press(scene, {down, down, down, confirm});
    EXPECT_EQ(scene.phase, 5);
    press(scene, {confirm, confirm});
    EXPECT_EQ(scene.pilot, 1);
    EXPECT_EQ(scene.stored[0].item, 852);
    EXPECT_EQ(scene.stored[0].target, 0);
    // The queued kit already counts against the stock, so none is left for Drusk.
    EXPECT_EQ(kits_left(scene, 0), 0);
    log.take();
    press(scene, {down, down, down, confirm});
    // The item cell is refused with 255 and closed, and a frame step does not reopen it.
    EXPECT_EQ(scene.phase, 0);
    EXPECT_EQ(scene.menu.cell_disabled[3], -1);
    EXPECT_EQ(log.take(), (Sounds{252, 252, 252, 255}));
    battle_frame_step(scene, 0.0f);
    EXPECT_EQ(scene.menu.cell_disabled[3], -1);
}

TEST(BattleController, RefusedWeaponPlaysAcceptThenRefuse) {
    SoundLog log(effect_count);
    field::BattleSetup setup = party_setup();
    setup.leader.en = 1;
    BattleScene scene;
    reset_battle_scene(scene, setup, seed, false);
    // confirm opens the weapon list and down moves to the Rifle. With 1 EN the next confirm plays
    // 253 then 255, and the list stays open.
    press(scene, {confirm, down});
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(scene.list_cursor, 1);
    press(scene, {confirm});  // the Rifle costs 2
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(log.take(), (Sounds{253, 252, 253, 255}));
}

TEST(BattleController, NextTurnStartsWithTheFirstLivingPilot) {
    struct Case {
        std::int32_t leader_hp;
        std::int32_t drusk_hp;
        std::int32_t pilot;
    };
    for (const Case& c : {Case{10, 10, 0}, Case{0, 10, 1}, Case{0, 0, 2}}) {
        BattleScene scene = party_scene();
        scene.phase = 4;
        // Phase 4 is faked by filling turn_result: units 0, 2 and 3 are the leader, Drusk and the
        // guest, and 4 onward are the enemy slots.
        scene.turn_result.units[0] = scene.setup.leader;
        scene.turn_result.units[0].hp = c.leader_hp;
        scene.turn_result.units[2] = scene.setup.member2;
        scene.turn_result.units[2].hp = c.drusk_hp;
        scene.turn_result.units[3] = scene.setup.guest;
        for (std::size_t slot = 0; slot < 5; ++slot)
            scene.turn_result.units[4 + slot] = scene.setup.enemy_units[slot];
        // Confirm carries the result back, starts turn 1 in phase 0 and picks the first pilot
        // whose HP is above 0.
        EXPECT_FALSE(battle_input(scene, confirm));
        EXPECT_EQ(scene.pilot, c.pilot);
        EXPECT_EQ(scene.phase, 0);
        EXPECT_EQ(scene.turn, 1);
    }
}

TEST(BattleController, CursorMemoryAcrossATurn) {
    for (std::uint8_t memory : {0, 1}) {
        // Option 4 is cursor memory. Both settings record the last cells and weapon, but only with
        // memory on do the cursors start there.
        OptionGuard options{{4, memory}};
        BattleScene scene = party_scene();
        // Leader: Rifle on the Drone; Drusk Defends; the guest Charges.
        press(scene, {confirm, down, confirm, confirm});
        press(scene, {right, confirm});
        press(scene, {right, down, confirm});
        ASSERT_EQ(scene.phase, 3);
        play_out(scene);
        // Confirm closes the finished turn and starts the next one with the leader.
        battle_input(scene, confirm);
        ASSERT_EQ(scene.phase, 0);
        ASSERT_EQ(scene.pilot, 0);
        EXPECT_EQ(scene.last_cell, (std::array<std::int32_t, 3>{0, 4, 5}));
        EXPECT_EQ(scene.last_weapon[0], 1);
        press(scene, {confirm});
        // With memory on, the weapon list opens on the Rifle, entry 1.
        EXPECT_EQ(scene.list_cursor, memory != 0 ? 1 : 0);
        press(scene, {confirm, confirm});
        ASSERT_EQ(scene.pilot, 1);
        EXPECT_EQ(scene.menu.selected_cell, memory != 0 ? 4 : 0);
        EXPECT_EQ(scene.menu.column, memory != 0 ? 1 : 0);
        // Drusk's ring returns to his Defend cell 4, at ring position 7.
        EXPECT_EQ(scene.menu.ring_pos, memory != 0 ? 7 : 0);
    }
}

TEST(BattleController, SingleFoeOnlyAttacksAndMarksKindFourSlots) {
    SoundLog log(effect_count);
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    const Bytes entry4 = test_support::strategy_entry(0, {30, 30, 0, 0});
    // Mode 0 with the foe in slot 2; label 0 gets slot kind 4.
    field::BattleSetup setup = setup_battle(glbdata, entry4, {none, none, 4, none, none}, 5, 0, nullptr);
    setup.labels[0].slot_kind = 4;
    BattleScene scene;
    reset_battle_scene(scene, setup, seed, false);
    // The menu has the same disabled cells as a default scene.
    EXPECT_EQ(scene.menu.cell_disabled, BattleScene{}.menu.cell_disabled);
    press(scene, {right, confirm});
    EXPECT_EQ(scene.phase, 0);  // cell 4 is disabled here
    press(scene, {left, confirm, confirm});
    EXPECT_EQ(scene.phase, 2);
    // The pending command carries item 100 with bit 15 set; the resolved action below shows plain
    // 100.
    EXPECT_EQ(scene.pending_command.item, 100 | 0x8000);
    log.take();
    // With one foe the target cursor cannot move, and these presses make no sound.
    press(scene, {left, up, right});
    EXPECT_EQ(scene.target_cursor, 2);
    EXPECT_EQ(log.take(), Sounds{});
    press(scene, {confirm});
    EXPECT_EQ(scene.phase, 3);
    // The turn resolves into three actions and a next seed fixed by the shared seed.
    EXPECT_EQ(scene.turn_result.actions.size(), 3u);
    EXPECT_EQ(scene.turn_result.actions[0].item, 100);
    EXPECT_EQ(static_cast<std::uint32_t>(scene.turn_result.next_seed), 663240103u);
}

TEST(BattleController, TargetCursorCyclesOverLivingEnemies) {
    SoundLog log(effect_count);
    const Bytes glbdata = test_support::battle_glbdata().bytes();
    const ProgressBlock progress = party_progress();
    BattleScene scene;
    // Enemies fill slots 1 to 3, so the cursor starts on slot 1.
    reset_battle_scene(scene, setup_battle(glbdata, {}, {none, 1, 2, 3, none}, 5, 1, &progress), seed, false);
    EXPECT_EQ(scene.target_cursor, 1);
    press(scene, {confirm, confirm});
    ASSERT_EQ(scene.phase, 2);
    log.take();
    struct Step {
        std::uint16_t pad;
        std::int32_t cursor;
    };
    // Down and right step forward, up and left step back, wrapping between 1 and 3: left from 1
    // lands on 3, and right from 3 lands on 1.
    for (const Step& step : {Step{down, 2}, Step{up, 1}, Step{left, 3}, Step{right, 1}, Step{right, 2}}) {
        press(scene, {step.pad});
        EXPECT_EQ(scene.target_cursor, step.cursor) << step.pad;
        EXPECT_EQ(log.take(), Sounds{252}) << step.pad;
    }
    press(scene, {confirm});
    // Enemy slot 2 is stored as position 8, with extra 0x00FF.
    EXPECT_EQ(scene.stored[0].target, 8);
    EXPECT_EQ(scene.stored[0].extra, 0x00FF);
}

// The leader mends with technique 18. Drusk is down (techniques do not
// revive); the target step passes over an absent guest.
TEST(BattleController, TechniqueListAndTarget) {
    SoundLog log(effect_count);
    field::BattleSetup setup = party_setup();
    setup.member2.hp = 0;
    BattleScene scene;
    reset_battle_scene(scene, setup, seed, false);
    // Two downs reach the technique cell.
    press(scene, {down, down, confirm});
    EXPECT_EQ(scene.phase, 7);
    press(scene, {cancel});
    EXPECT_EQ(scene.phase, 0);
    EXPECT_EQ(scene.menu.entry, 0);
    EXPECT_EQ(log.take(), (Sounds{252, 252, 253, 254}));

    // The first confirm picks technique 18, and the second starts targeting on the leader.
    press(scene, {down, down, confirm, confirm});
    EXPECT_EQ(scene.phase, 8);
    EXPECT_EQ(scene.target_pilot, 0);
    log.take();
    struct Step {
        std::uint16_t pad;
        std::int32_t target;
        std::int32_t sound;
    };
    // Up steps from 0 to 2 and then to 1. Confirm on the destroyed Drusk is refused, right moves
    // from 1 to 2, and down wraps from 2 to 0.
    for (const Step& step : {Step{up, 2, 252}, Step{up, 1, 252}, Step{confirm, 1, 255}, Step{right, 2, 252},
                             Step{down, 0, 252}}) {
        press(scene, {step.pad});
        EXPECT_EQ(scene.phase, 8) << step.pad;
        EXPECT_EQ(scene.target_pilot, step.target) << step.pad;
        EXPECT_EQ(log.take(), Sounds{step.sound}) << step.pad;
    }
    press(scene, {confirm});
    EXPECT_EQ(scene.pilot, 2);  // the guest chooses next
    // The stored command holds technique 18 aimed at the leader.
    EXPECT_EQ(scene.stored[0], test_support::command(0, 0, 2, 18));
    EXPECT_EQ(log.take(), Sounds{253});

    // With the guest absent, up from the leader lands on Drusk at 1, passing over 2.
    setup.guest = field::UnitStatus{};
    reset_battle_scene(scene, setup, seed, false);
    press(scene, {down, down, confirm, confirm, up});
    EXPECT_EQ(scene.target_pilot, 1);

    // Without EN the list refuses the technique.
    setup.leader.en = 0;
    reset_battle_scene(scene, setup, seed, false);
    press(scene, {down, down, confirm});
    log.take();
    press(scene, {confirm});
    EXPECT_EQ(scene.phase, 7);
    EXPECT_EQ(log.take(), Sounds{255});
}

// In a single-foe battle the next turn's seed is the turn's next seed
// advanced 16 times after a timeline of exactly four actions, else 18 times,
// and the foe's plan from it sets the first-action class.
TEST(BattleController, SingleFoeNextTurnAdvancesTheSeed) {
    GlbdataWriter g = test_support::battle_glbdata();
    g.enemies[4].weapon1 = 478;
    g.enemies[4].weapon2 = 550;
    const Bytes glbdata = g.bytes();
    const Bytes entry4 = test_support::strategy_entry(0, {30, 30, 0, 0});
    const field::BattleSetup setup =
        setup_battle(glbdata, entry4, {none, none, 4, none, none}, 5, 0, nullptr);
    for (std::size_t actions : {3u, 4u, 5u}) {
        for (std::uint32_t next : {seed, 2336616575u, 79104180u, 1u}) {
            BattleScene scene;
            reset_battle_scene(scene, setup, seed, false);
            scene.phase = 4;
            scene.turn_result.actions.assign(actions, BattleAction{});
            scene.turn_result.next_seed = static_cast<std::int32_t>(next);
            scene.turn_result.units[0] = setup.leader;
            // In a single-foe result the foe's unit is units[1], and its EN is carried back into
            // enemy slot 2.
            scene.turn_result.units[1] = setup.enemy_units[2];
            scene.turn_result.units[1].en = 1;  // only the close-combat 550 is affordable
            EXPECT_FALSE(battle_input(scene, confirm));
            BattleRandom expected{next};
            // Four actions mean 16 steps and any other count 18, checked over three action counts
            // and four seeds.
            for (int n = 0; n < (actions == 4 ? 16 : 18); ++n) expected.step();
            EXPECT_EQ(static_cast<std::uint32_t>(scene.seed), expected.state) << actions;
            EXPECT_EQ(scene.setup.enemy_units[2].en, 1);
            // With only 550 affordable, the plan's first action is class 1.
            EXPECT_EQ(scene.setup.first_action_class, 1) << actions << " " << next;
            EXPECT_EQ(scene.turn, 1);
        }
    }
}

// A battle shaped like the story's first: a foe with the ranged 478 and the
// close-combat 550, fought on a default-constructed scene holding its set-up,
// by pad bits and frames alone.
std::vector<std::vector<BattleAction>> first_battle() {
    GlbdataWriter g = test_support::battle_glbdata();
    g.enemies[4].weapon1 = 478;
    g.enemies[4].weapon2 = 550;
    g.enemy_units[4].hp = 400;
    const Bytes glbdata = g.bytes();
    const Bytes entry4 = test_support::strategy_entry(0, {30, 30, 0, 0});
    BattleScene scene;
    // The set-up is assigned without reset_battle_scene, so the default scene's seed and its
    // target cursor on slot 2 are used.
    scene.setup = setup_battle(glbdata, entry4, {none, none, 4, none, none}, 20, 0, nullptr);

    std::vector<std::vector<BattleAction>> timelines;
    // The battle gets at most 50 turns; reaching the end without a victory is recorded as a
    // failure.
    for (int turn = 0; turn < 50; ++turn) {
        // Each turn the planned first action matches the class rule of the
        // opening plan.
        const auto context = make_battle_context(scene.setup);
        // The plan is recomputed from the current seed and the foe's EN to check the class stored
        // in the set-up.
        const EnemyPlan plan = plan_enemy_action(*context, static_cast<std::uint32_t>(scene.seed),
                                                 scene.setup.enemy_units[2].en);
        EXPECT_EQ(scene.setup.first_action_class, plan.item == 550 ? 1 : 0) << "turn " << turn;

        // Three confirms choose attack, the first weapon and the only target.
        press(scene, {confirm, confirm, confirm});
        EXPECT_EQ(scene.phase, 3);
        play_out(scene);
        timelines.push_back(scene.turn_result.actions);
        // Confirm on the finished turn returns true when the battle ends, which must be a win.
        if (battle_input(scene, confirm)) {
            EXPECT_TRUE(battle_won(scene));
            return timelines;
        }
    }
    ADD_FAILURE() << "no victory";
    return timelines;
}

TEST(BattleController, WholeSingleFoeBattleToVictory) {
    const auto first = first_battle();
    // The battle lasts more than one turn, and a second run gives the same timelines, so the
    // set-up and the seed decide the whole fight.
    EXPECT_GT(first.size(), 1u);
    EXPECT_EQ(first_battle(), first);
}

TEST(BattleController, WholeBattleToDefeat) {
    GlbdataWriter g = test_support::battle_glbdata();
    // Five Wardens that the party cannot hurt and that strike hard.
    g.enemy_units[3].melee_attack = 400;
    g.enemy_units[3].defence = 1000;
    const Bytes glbdata = g.bytes();
    const ProgressBlock progress = party_progress();
    const field::BattleSetup setup = setup_battle(glbdata, {}, {3, 3, 3, 3, 3}, 1, 1, &progress);
    BattleScene scene;
    reset_battle_scene(scene, setup, seed, false);
    // Playback is stepped 0.1 s per frame; otherwise every menu and turn end is confirmed, for up
    // to 1000 steps.
    for (int step = 0; step < 1000; ++step) {
        if (scene.phase == 3) {
            battle_frame_step(scene, 0.1f);
        } else if (battle_input(scene, confirm)) {
            EXPECT_TRUE(party_defeated(scene));
            EXPECT_FALSE(battle_won(scene));
            return;
        }
    }
    FAIL() << "the battle did not end";
}

}  // namespace
