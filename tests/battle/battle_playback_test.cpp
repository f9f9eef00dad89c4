/*
 * Pins the timing of battle action playback: when each action's hit, damage number and end fall,
 * and which sound cues battle_frame_step fires as the clock crosses them. It also covers actions
 * ending one per frame with the clock carried over, and the HP, TP and EN shown while they play.
 * playing() builds a phase-3 scene whose set-up holds the state before the turn and whose turn
 * result holds the actions and the state after it. Tests then move scene.clock and action_index by
 * hand or through battle_frame_step. The last two tests step the command ring and the item cell.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "support/expect_error.hpp"
#include "support/sound_log.hpp"

namespace {

using test_support::raises;
using test_support::SoundLog;
using Sounds = std::vector<std::int32_t>;

// The target's HP after the action is hp_after; the 5 is read back later as the actor's EN after
// the action, and counter and close are stored as 0 or 1 bytes.
BattleAction hit_on(std::uint8_t target, std::int32_t amount, std::int32_t hp_after, bool close,
                    bool counter = false, std::uint8_t actor = 0) {
    return BattleAction{
        actor, target, 13, 5, 100, amount, hp_after, std::uint8_t(counter), std::uint8_t(close), "W"};
}

BattleScene playing(std::vector<BattleAction> actions) {
    BattleScene scene;
    scene.setup.mode = 1;
    scene.setup.leader = field::UnitStatus{.id = 0, .tp = 20, .hp = 200, .en = 7};
    scene.setup.enemy_units[0] = field::UnitStatus{.id = 1, .hp = 80};
    scene.turn_result.actions = std::move(actions);
    scene.turn_result.units[0] = field::UnitStatus{.id = 0, .tp = 12, .hp = 150, .en = 3};
    scene.turn_result.units[4] = field::UnitStatus{.id = 1, .hp = 0};
    scene.phase = 3;
    return scene;
}

TEST(BattlePlayback, ActionTimes) {
    const BattleAction counter = hit_on(0, -5, 10, true, true);
    // These are exact single-precision results, so reordering the timing arithmetic can break them
    // even when the real values match.
    EXPECT_EQ(action_hit_time(counter), 0.50777775f);
    EXPECT_EQ(action_number_time(counter), 0.70999999f);
    EXPECT_EQ(action_length(counter), 1.8f);
    // A target left at 0 HP stretches the counter from 1.8 to 2.6 s.
    EXPECT_EQ(action_length(hit_on(0, -5, 0, true, true)), 2.6f);
    EXPECT_EQ(action_hit_time(hit_on(6, -5, 10, true)), 0.84f);
    // For a close attack the damage number follows the hit by 0.21 s.
    EXPECT_EQ(action_number_time(hit_on(6, -5, 10, true)), 0.21f + 0.84f);
    EXPECT_EQ(action_length(hit_on(6, -5, 10, true)), 1.6f);
    EXPECT_EQ(action_hit_time(hit_on(6, -5, 10, false)), 1.0f);
    EXPECT_EQ(action_length(hit_on(6, -5, 10, false)), 2.3f);
    EXPECT_TRUE(is_close_combat(counter));
    EXPECT_FALSE(is_close_combat(hit_on(6, -5, 10, false)));
    // Items 852, 858, 18 and 19 each count as kits.
    for (std::uint16_t item : {852, 858, 18, 19}) {
        BattleAction kit = hit_on(1, 30, 60, false);
        kit.item = item;
        EXPECT_TRUE(is_kit_action(kit));
    }
    EXPECT_FALSE(is_kit_action(counter));
}

TEST(BattlePlayback, CuesFireInOrderWhenTheClockCrossesThem) {
    // Collects the sound effects started during each step; take() returns them and clears the log.
    SoundLog log(effect_count);
    struct Case {
        const char* what;
        BattleAction action;
        float clock;
        float dt;
        Sounds sounds;
    };
    BattleAction kit = hit_on(1, 30, 60, false);
    kit.item = 852;
    kit.kind = 0;
    BattleAction defend{1, 1, 4, 7, 0xFFFF, 0, 100, 0, 0, "Defend"};
    // A cue fires when its time lies in (clock, clock + dt]: one at exactly clock + dt fires, one
    // at the old clock does not, and dt 0 fires nothing. The ranged hit at 1.0 puts the destroyed
    // cue at 1.3, which 1.2 + 0.1 reaches and 1.0 + 0.29 does not.
    const Case cases[] = {
        {"past the hit and the destroyed cue", hit_on(6, -90, 0, true), 0.0f, 1.2f, {293, 286, 287}},
        {"a ranged miss", hit_on(6, 0, 80, false), 0.0f, 2.0f, {270}},
        {"the destroyed cue at hit + 0.3", hit_on(6, -90, 0, false), 1.2f, 0.1f, {287}},
        {"just before it", hit_on(6, -90, 0, false), 1.0f, 0.29f, {}},
        {"a moment at clock + dt fires", hit_on(6, -90, 10, true), 0.0f, 0.33f, {293}},
        {"a moment at clock does not", hit_on(6, -90, 10, true), 0.33f, 0.1f, {}},
        {"dt 0", hit_on(6, -90, 0, true), 0.84f, 0.0f, {}},
        {"a kit", kit, 0.0f, 1.0f, {253}},
        {"Defend has no cue", defend, 0.0f, 1.0f, {}},
    };
    for (const Case& c : cases) {
        BattleScene scene = playing({c.action});
        scene.clock = c.clock;
        battle_frame_step(scene, c.dt);
        EXPECT_EQ(log.take(), c.sounds) << c.what;
        // No case ends its action, so the clock is simply clock + dt.
        EXPECT_EQ(scene.clock, c.clock + c.dt) << c.what;
    }
}

TEST(BattlePlayback, OneActionEndsPerFrame) {
    BattleScene scene = playing({hit_on(6, -5, 70, true), hit_on(6, -5, 65, true), hit_on(6, -90, 0, false)});
    // Only action 0 ends despite the 5 s step: its 1.6 s length is subtracted and the remaining
    // 3.4 s carried into the next frame.
    battle_frame_step(scene, 5.0f);
    EXPECT_EQ(scene.action_index, 1u);
    EXPECT_EQ(scene.clock, 5.0f - 1.6f);
    // A zero step still ends action 1, since the carried 3.4 s already covers its 1.6 s.
    battle_frame_step(scene, 0.0f);
    EXPECT_EQ(scene.action_index, 2u);
    // A destroyed target keeps its action 2.6 s.
    scene.clock = 0.0f;
    battle_frame_step(scene, 2.5f);
    EXPECT_EQ(scene.phase, 3);
    battle_frame_step(scene, 0.1f);
    // Ending the last action moves playback to phase 4.
    EXPECT_EQ(scene.phase, 4);
    EXPECT_EQ(scene.action_index, 3u);

    BattleScene empty = playing({});
    // With no actions the step reads actions[0] and throws.
    EXPECT_TRUE(
        raises<std::out_of_range>([&] { battle_frame_step(empty, 0.1f); }, "invalid vector subscript"));
}

TEST(BattlePlayback, ShownStateFollowsThePlayback) {
    BattleAction on_leader = hit_on(0, -50, 150, true, false, 6);
    BattleScene scene = playing({hit_on(6, -30, 50, false), on_leader});
    // Before the number time the enemy shows its set-up HP of 80.
    EXPECT_EQ(enemy_hp_shown(scene, 0), 80);
    scene.clock = 1.21f;  // past the ranged number time, not yet 0.5 s more
    EXPECT_EQ(enemy_hp_shown(scene, 0), 80);
    EXPECT_EQ(shown_member_status(scene, 0).en, 5);  // the actor's EN after its action
    scene.clock = 1.71f;
    // 0.5 s after the ranged number time of 1.21, the enemy shows the action's hp_after.
    EXPECT_EQ(enemy_hp_shown(scene, 0), 50);
    EXPECT_EQ(focused_enemy(scene), 0);

    scene.action_index = 1;
    scene.clock = 0.0f;
    EXPECT_EQ(shown_member_status(scene, 0).hp, 200);
    EXPECT_EQ(focused_enemy(scene), 0);  // an enemy actor
    scene.clock = 0.21f + 0.84f;
    // From the close hit's number time of 1.05, the leader shows the action's HP of 150.
    EXPECT_EQ(shown_member_status(scene, 0).hp, 150);
    EXPECT_EQ(shown_member_status(scene, 0).tp, 20);  // from the set-up until the end

    // A repair technique of the pilot shows the final TP as soon as it is
    // the current entry.
    BattleAction mend{0, 0, 0, 4, 18, 30, 180, 0, 0, "Field Repair"};
    // As the current entry, item 18 shows its own EN of 4 and leaves HP at the earlier hit's 150.
    scene.turn_result.actions.push_back(mend);
    scene.action_index = 2;
    scene.clock = 0.0f;
    EXPECT_EQ(shown_member_status(scene, 0).tp, 12);
    EXPECT_EQ(shown_member_status(scene, 0).en, 4);
    EXPECT_EQ(shown_member_status(scene, 0).hp, 150);

    scene.phase = 4;
    // In phase 4 the shown status is exactly the turn result, and the enemy shows its final 0 HP.
    EXPECT_EQ(shown_member_status(scene, 0), scene.turn_result.units[0]);
    EXPECT_EQ(enemy_hp_shown(scene, 0), 0);
    scene.phase = 0;
    // In phase 0 the focus follows the target cursor, and the leader shows its set-up status.
    scene.target_cursor = 3;
    EXPECT_EQ(focused_enemy(scene), 3);
    EXPECT_EQ(shown_member_status(scene, 0), scene.setup.leader);
}

TEST(BattlePlayback, RingSteps) {
    BattleScene scene;
    scene.phase = 1;
    scene.menu.slide = 1;
    // A step shorter than 1/60 s moves nothing.
    battle_frame_step(scene, 0.016f);  // less than a whole step
    EXPECT_EQ(scene.menu.ring_pos, 0);
    EXPECT_EQ(scene.menu.open_step, 0);
    // Each 1/60 s step moves ring_pos one place until it reaches 7, where slide drops to 0;
    // open_step keeps counting up to 8.
    for (int step = 1; step <= 8; ++step) {
        battle_frame_step(scene, 1.0f / 60.0f);
        EXPECT_EQ(scene.menu.ring_pos, std::min(step, 7)) << step;
        EXPECT_EQ(scene.menu.slide, step >= 7 ? 0 : 1) << step;
        EXPECT_EQ(scene.menu.open_step, step) << step;
    }
    scene.menu.slide = -1;
    // With slide -1, a long step runs ring_pos back to 0 and stops there; open_step stays at 8.
    battle_frame_step(scene, 1.0f);
    EXPECT_EQ(scene.menu.ring_pos, 0);
    EXPECT_EQ(scene.menu.open_step, 8);
}

TEST(BattlePlayback, ItemCellFollowsTheKitsInPhaseZero) {
    BattleScene scene;
    scene.setup.mode = 1;
    // In mode 1, cell 3 is enabled (0) while repair kits remain and disabled (-1) when none are
    // left.
    scene.setup.repair_kits = 1;
    battle_frame_step(scene, 0.0f);
    EXPECT_EQ(scene.menu.cell_disabled[3], 0);
    scene.setup.repair_kits = 0;
    battle_frame_step(scene, 0.0f);
    EXPECT_EQ(scene.menu.cell_disabled[3], -1);
    scene.setup.mode = 0;
    // In mode 0, a regen kit alone leaves cell 3 disabled while repair kits are 0.
    scene.setup.regen_kits = 1;
    battle_frame_step(scene, 0.0f);
    EXPECT_EQ(scene.menu.cell_disabled[3], -1);
}

}  // namespace
