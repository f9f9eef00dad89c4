/*
 * Checks the default state of a battle setup record and how it behaves when copied and moved. The
 * first test pins every default field, including the three preset weapon lists and the unit slots,
 * which all start equal to empty_unit. The second shows that a copy gets its own technique lists
 * and weapon names, while a move hands the lists to the target and leaves the source's lists
 * empty.
 */
#include <gtest/gtest.h>

#include <utility>

#include "field/battle_setup.hpp"

namespace {

// Every unit slot of a fresh setup (member2, guest, leader and each enemy unit) is compared
// against this one value.
const field::UnitStatus empty_unit{0xFFFF, 0, 0, 0, 10, 0, 0};

TEST(BattleSetup, Defaults) {
    const field::BattleSetup s;
    EXPECT_EQ(s.battle_kind, 0);
    EXPECT_EQ(s.money, 200);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.first_action_class, 4);
    EXPECT_EQ(s.weapon_lists[0], (std::array<std::int32_t, 6>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(s.weapon_lists[1], (std::array<std::int32_t, 6>{}));
    EXPECT_EQ(s.weapon_lists[2], (std::array<std::int32_t, 6>{14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(s.weapon_counts, (std::array<std::int32_t, 3>{2, 1, 2}));
    EXPECT_EQ(s.member2, empty_unit);
    EXPECT_EQ(s.guest, empty_unit);
    EXPECT_EQ(s.leader, empty_unit);
    for (const field::UnitStatus& unit : s.enemy_units) EXPECT_EQ(unit, empty_unit);
    for (const field::WeaponEntry& weapon : s.weapons) EXPECT_EQ(weapon, field::WeaponEntry{});
    for (const field::EnemyRecord& enemy : s.enemies) {
        EXPECT_EQ(enemy.max_hp, 0);
        EXPECT_EQ(enemy.weapon_count, 0);
        EXPECT_TRUE(enemy.name.empty());
        EXPECT_EQ(enemy.models, (std::array<std::uint16_t, 6>{}));
    }
    EXPECT_EQ(s.guest_parts, (std::array<std::uint16_t, 6>{}));
    EXPECT_EQ(s.guest_models, (std::array<std::uint16_t, 6>{}));
    EXPECT_TRUE(s.techniques[0].empty() && s.techniques[1].empty() && s.techniques[2].empty());
    EXPECT_TRUE(s.foe_name.empty() && s.labels[0].name.empty() && s.labels[1].name.empty());
}

TEST(BattleSetup, CopiesAreDeepMovesTakeTheLists) {
    field::BattleSetup s;
    s.techniques[1].push_back({18, 4, "Field Repair"});
    s.weapons[14].name = "Lance";
    s.foe_name = "Warden";
    s.mode = 3;

    // Editing the copy must leave Field Repair and Lance in the original, which holds only if the
    // copy owns its own vectors and strings.
    field::BattleSetup copy = s;
    copy.techniques[1][0].name = "changed";
    copy.weapons[14].name = "changed";
    EXPECT_EQ(s.techniques[1][0].name, "Field Repair");
    EXPECT_EQ(s.weapons[14].name, "Lance");

    field::BattleSetup target;
    target = std::move(s);
    EXPECT_EQ(target.techniques[1].size(), 1u);
    EXPECT_EQ(target.foe_name, "Warden");
    EXPECT_EQ(target.mode, 3);
    // The source's technique list is empty after the move, so the vector was moved rather than
    // copied.
    EXPECT_TRUE(s.techniques[1].empty());
}

}  // namespace
