/*
 * Checks the default state of the battle records (an empty command, a fresh turn result and a
 * default scene) and that copying a scene gives it its own strings and action list, so changing
 * the copy leaves the original as it was.
 */
#include <gtest/gtest.h>

#include "battle/battle_records.hpp"
#include "battle/battle_scene.hpp"

namespace {

// The status that every unit slot of a fresh TurnResult must equal, compared as a whole value.
const field::UnitStatus empty_unit{0xFFFF, 0, 0, 0, 10, 0, 0};

TEST(BattleCommand, DefaultIsEmpty) {
    const BattleCommand c;
    EXPECT_EQ(c.actor, 0xFF);
    EXPECT_EQ(c.target, 0xFF);
    EXPECT_EQ(c.marker, 0xFF);
    EXPECT_EQ(c.reserved, (std::array<std::uint8_t, 10>{}));
    EXPECT_EQ(c.kind, 0xFF);
    EXPECT_EQ(c.item, 0xFFFF);
    EXPECT_EQ(c.extra, 0xFFFF);
}

TEST(TurnResult, FreshHoldsNineEmptyUnits) {
    const TurnResult r;
    EXPECT_TRUE(r.actions.empty());
    EXPECT_EQ(r.next_seed, 0);
    EXPECT_EQ(r.repair_kits_used + r.regen_kits_used, 0);
    // The loop walks whatever units holds, so every default unit must match empty_unit.
    for (const field::UnitStatus& unit : r.units) EXPECT_EQ(unit, empty_unit);
}

TEST(BattleScene, Default) {
    const BattleScene scene;
    EXPECT_EQ(scene.pending_command, BattleCommand{});
    EXPECT_EQ(scene.stored[0], BattleCommand{});
    EXPECT_EQ(scene.stored[1], BattleCommand{});
    EXPECT_EQ(scene.pilot, 0);
    EXPECT_EQ(scene.phase, 0);
    EXPECT_EQ(scene.setup, field::BattleSetup{});
    EXPECT_EQ(scene.turn_result, TurnResult{});
    EXPECT_EQ(scene.action_index, 0u);
    // This is the same number as battle_test::seed, the random state a battle starts from.
    EXPECT_EQ(scene.seed, 1035848009);
    EXPECT_EQ(scene.turn, 0);
    EXPECT_EQ(scene.target_cursor, 2);
    EXPECT_EQ(scene.formation_allowed, 0);
    // The scripted first battle is fought on a scene nobody reset: its menu
    // must let the pilot attack.
    EXPECT_EQ(scene.menu.cell_disabled, (std::array<std::int32_t, 8>{0, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(scene.menu.result, -1);
    EXPECT_EQ(scene.menu.column + scene.menu.entry + scene.menu.selected_cell + scene.menu.ring_pos +
                  scene.menu.open_step + scene.menu.slide,
              0);
}

// The copy's foe name and first action label are changed. The original must keep "Warden" and
// "Defend", so both the string and the actions vector are copied by value and not shared.
TEST(BattleScene, CopiesAreDeep) {
    BattleScene scene;
    scene.setup.foe_name = "Warden";
    scene.turn_result.actions.push_back(BattleAction{.label = "Defend"});
    BattleScene branch = scene;
    branch.setup.foe_name = "other";
    branch.turn_result.actions[0].label = "Charge";
    EXPECT_EQ(scene.setup.foe_name, "Warden");
    EXPECT_EQ(scene.turn_result.actions[0].label, "Defend");
}

}  // namespace
