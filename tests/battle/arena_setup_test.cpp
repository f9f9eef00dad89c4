/*
 * Runs setup_battle on battle glbdata whose guest has an added optional part, then feeds the
 * resulting setup to load_first_arena with test arena entries and a model directory. The checks
 * cover the guest model list and how the loaded room numbers its nodes.
 */
#include <gtest/gtest.h>

#include "battle/setup_battle.hpp"
#include "battle_values.hpp"
#include "field/field_scene/arena.hpp"
#include "support/battle_data.hpp"
#include "support/world_writer.hpp"
#include "world/session_records.hpp"

namespace {

using battle_test::none;

TEST(ArenaSetup, TheArenaLoadsASetupBuiltHereWithAFivePartGuest) {
    // The guest (character 4) gains an optional part, item 604 of directory
    // index 5: five parts with an empty word between them.
    test_support::GlbdataWriter glbdata = test_support::battle_glbdata();
    glbdata.part(604, 5, test_support::PartRow{.hp = 10, .en = 1, .defence = 1});
    glbdata.characters[4].optional_parts = {604, 0xFFFF};
    const ProgressBlock progress = test_support::party_progress();
    const field::BattleSetup setup =
        setup_battle(glbdata.bytes(), {}, {2, 1, none, 3, none}, 5, 7, &progress);
    ASSERT_EQ(setup.guest_models, (std::array<std::uint16_t, 6>{1, 5, 0xFFFF, 2, 3, 4}));

    field::detail::EntryReader entries{{}, {}, test_support::arena_entries(7)};
    const test_support::Bytes directory = test_support::model_directory(test_support::arena_directory());
    const field::Room room = field::detail::load_first_arena(entries, &setup, [&] { return directory; });
    // The 7 given to setup_battle and to arena_entries appears as the low part of the room id,
    // above 65536.
    EXPECT_EQ(room.room_id, 65536u + 7);
    // Node numbers step by 43: party nodes at 43 and 86, enemies from 129 on, and 258 nodes in
    // all, six blocks of 43.
    EXPECT_EQ(room.party_node_2, 43u);
    EXPECT_EQ(room.party_node_3, 86u);
    EXPECT_EQ(room.first_enemy_node, 129u);
    // Three jointed enemies in slots 0, 1 and 3.
    EXPECT_EQ(room.enemy_nodes[0], 129u);
    EXPECT_EQ(room.enemy_nodes[1], 172u);
    EXPECT_EQ(room.enemy_nodes[3], 215u);
    EXPECT_EQ(room.nodes.size(), 258u);
}

}  // namespace
