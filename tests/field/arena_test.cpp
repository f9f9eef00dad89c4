#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "field/field_scene.hpp"
#include "field/field_scene/arena.hpp"
#include "field_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

using field_test::error_text;
using field_test::raises_room_data;
using test_support::Bytes;

using Entries = std::map<std::int64_t, Bytes>;

const std::string missing_directory = "Missing US model directory in CORE_417.26";

field::Room arena(Entries entries, const field::BattleSetup* setup,
                  const Bytes& directory = test_support::model_directory(test_support::arena_directory())) {
    field::detail::EntryReader reader{{}, {}, std::move(entries)};
    return field::detail::load_first_arena(reader, setup, [&] { return directory; });
}

TEST(FirstArena, WithoutASetupNeverOpensTheExecutable) {
    // The archive alone: no executable beside it.
    test_support::TempDir dir;
    test_support::AfsWriter afs;
    Entries entries = test_support::arena_entries();
    entries.merge(test_support::arena_entries(7));
    for (const auto& [index, bytes] : entries) afs.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    afs.write(dir / "AFSLIST0.AFS");

    const field::Room room = field::load_first_arena(dir / "AFSLIST0.AFS", {}, nullptr);
    EXPECT_EQ(room.room_id, 65578u);
    // The player, then the alternate Vectorframe as opponent (its first part
    // brings the extra model: six groups).
    EXPECT_EQ(room.nodes.size(), 86u);
    EXPECT_EQ(room.first_enemy_node, 43u);
    EXPECT_EQ(room.part_groups.size(), 13u);
    EXPECT_EQ(room.party_node_2, 0u);
    EXPECT_EQ(room.party_node_3, 0u);
    EXPECT_EQ(room.backdrop_colors,
              (std::array<std::array<std::uint8_t, 4>, 2>{{{1, 2, 3, 4}, {5, 6, 7, 8}}}));
    // Vertex colours doubled up to 255.
    ASSERT_EQ(room.world.size(), 1u);
    EXPECT_EQ(room.world[0].v[0].r, 254);
    EXPECT_EQ(room.world[0].v[0].g, 255);
    EXPECT_EQ(room.world[0].v[0].b, 6);
    EXPECT_EQ(room.party_position_1, (field::Point{10, 1, 2}));
    EXPECT_EQ(room.party_position_3, (field::Point{30, 1, 2}));
    EXPECT_EQ(room.enemy_positions[4], (field::Point{104, 0, 50}));
    EXPECT_EQ(room.arena_focus, (field::Point{102, 0, 50}));
    EXPECT_EQ(room.battle_shots[0].position[0], 46.0f);
    EXPECT_EQ(room.battle_shots[1].position[0], 113.0f);
    EXPECT_EQ(room.battle_shots[3].position[0], 53.0f);
    EXPECT_EQ(room.camera_position, (field::Point{0, 40, -90}));
    EXPECT_EQ(room.fov, 50.0f);
    EXPECT_EQ(room.camera_near, 12.0f);
    EXPECT_EQ(room.room_clips[0].tracks.size(), 43u);
    for (const field::Clip& clip : room.extra_clips) EXPECT_EQ(clip.tracks.size(), 43u);

    // With a set-up the executable must be there and whole.
    const field::BattleSetup setup = test_support::arena_setup();
    EXPECT_EQ(error_text([&] { field::load_first_arena(dir / "AFSLIST0.AFS", {}, &setup); }),
              missing_directory);
}

TEST(FirstArena, ReadsTheModelDirectoryBesideTheArchive) {
    test_support::TempDir dir;
    test_support::arena_disc(7).write(dir.path());
    // The executable is found whatever the case of its name.
    std::filesystem::rename(dir / "CORE_417.26", dir / "core_417.26");

    const field::BattleSetup setup = test_support::arena_setup();
    const field::Room room = field::load_first_arena(dir / "AFSLIST0.AFS", {}, &setup);
    EXPECT_EQ(room.room_id, 65543u);
    EXPECT_EQ(room.party_node_2, 43u);
    EXPECT_EQ(room.party_node_3, 86u);
    EXPECT_EQ(room.first_enemy_node, 129u);
    EXPECT_EQ(room.enemy_nodes[0], 129u);
    EXPECT_EQ(room.enemy_nodes[2], 172u);
    EXPECT_EQ(room.enemy_nodes[4], 173u);
    EXPECT_EQ(room.nodes.size(), 174u);

    // A directory cut short.
    std::filesystem::resize_file(dir / "core_417.26", test_support::model_directory_offset + 1000);
    EXPECT_EQ(error_text([&] { field::load_first_arena(dir / "AFSLIST0.AFS", {}, &setup); }),
              missing_directory);
}

TEST(FirstArena, RigidEnemiesAndTheirTextures) {
    const field::BattleSetup setup = test_support::arena_setup();
    const field::Room room = arena(test_support::arena_entries(7), &setup);
    // Slot 2 (index 297): its own node and one group of the model and the
    // extra model, textured from three dictionaries where the first name wins.
    const std::uint64_t node2 = room.enemy_nodes[2];
    EXPECT_EQ(room.nodes[node2], (field::FieldNode{-1, -1, 0, 0, {}}));
    const auto group = std::find_if(room.part_groups.begin(), room.part_groups.end(),
                                    [&](const field::TriangleGroup& g) { return g.node == node2; });
    ASSERT_NE(group, room.part_groups.end());
    ASSERT_EQ(group->triangles.size(), 2u);
    EXPECT_EQ(group->triangles[0].v[0].x, 1000.0f);
    EXPECT_EQ(group->triangles[1].v[0].x, 2000.0f);
    const field::Triangle& body = group->triangles[0];
    const field::Triangle& glow = group->triangles[1];
    // "body" from entry 20001 (loaded first), "glow" from entry 16163 (the
    // only one that has it).
    EXPECT_LT(body.texture, glow.texture);
    EXPECT_EQ(room.world.size(), 1u);  // the arena's own triangle only

    // Slot 4 (first word empty, then 300): rigid, without the extra model and
    // without entry 16163.
    const std::uint64_t node4 = room.enemy_nodes[4];
    const auto group4 = std::find_if(room.part_groups.begin(), room.part_groups.end(),
                                     [&](const field::TriangleGroup& g) { return g.node == node4; });
    ASSERT_NE(group4, room.part_groups.end());
    EXPECT_EQ(group4->triangles.size(), 1u);
}

TEST(FirstArena, ExtraModelNeedsItsClump) {
    // Index 297's three-member model whose extra member is empty: the extra
    // model is there and must hold one Clump like the model itself.
    Entries entries = test_support::arena_entries(7);
    test_support::MrgContainer model;
    model.length_prefixed = true;
    model.members = {test_support::triangle_clump(1000, 1, "body"), Bytes{},
                     test_support::named_dictionary({"body", "trim"})};
    entries[20000] = model.bytes();
    const field::BattleSetup setup = test_support::arena_setup();
    EXPECT_TRUE(raises_room_data([&] { arena(entries, &setup); }, "add_rigid_model"));
}

TEST(FirstArena, SlotWords) {
    const Entries entries = test_support::arena_entries(7);
    const auto fails = [&](const std::function<void(field::BattleSetup&)>& change) {
        field::BattleSetup setup = test_support::arena_setup();
        change(setup);
        return raises_room_data([&] { arena(entries, &setup); }, "");
    };
    EXPECT_TRUE(fails([](field::BattleSetup& s) { s.enemies[0].models.fill(0xFFFF); }));
    EXPECT_TRUE(fails([](field::BattleSetup& s) { s.enemies[0].models[5] = 412; }));
    EXPECT_TRUE(fails([](field::BattleSetup& s) { s.guest_models.fill(0xFFFF); }));
    EXPECT_TRUE(fails([](field::BattleSetup& s) { s.guest_models[2] = 412; }));

    // A guest with empty words among its five keeps the others' order.
    field::BattleSetup setup = test_support::arena_setup();
    setup.guest_models = {0xFFFF, 1, 0xFFFF, 2, 3, 4};
    setup.enemy_units.fill(field::UnitStatus{});
    const field::Room room = arena(entries, &setup);
    EXPECT_EQ(room.party_node_3, 86u);
    EXPECT_EQ(room.first_enemy_node, 129u);

    // Empty slots 2 and 3 still read the directory for the enemies; a short
    // directory fails with its own error.
    setup = test_support::arena_setup();
    setup.member2.id = 0xFFFF;
    setup.guest.id = 0xFFFF;
    EXPECT_EQ(arena(entries, &setup).first_enemy_node, 43u);
    EXPECT_EQ(error_text([&] { arena(entries, &setup, Bytes(1647)); }), missing_directory);
}

TEST(FirstArena, CameraAngles) {
    // An asymmetric quaternion: the arena's yaw and the minimap's differ.
    const float x = 0.3f, y = 0.5f, z = 0.1f, w = std::sqrt(1 - 0.09f - 0.25f - 0.01f);
    const field::detail::ArenaAngles a = field::detail::arena_angles(x, y, z, w);
    EXPECT_NEAR(a.yaw, std::atan2(2 * (w * y + z * x), 2 * (y * y + x * x) - 1), 1e-6f);
    EXPECT_NEAR(a.pitch, std::asin(2 * (z * y - w * x)), 1e-6f);
    EXPECT_NEAR(a.yaw, 1.92466f, 1e-4f);
    EXPECT_NEAR(a.pitch, -0.39384f, 1e-4f);
    const float minimap_yaw = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
    EXPECT_GT(std::fabs(a.yaw - minimap_yaw), 0.5f);
    // A pitch past the pole is clamped.
    EXPECT_NEAR(field::detail::arena_angles(-0.8f, 0, 0, 0.8f).pitch, std::numbers::pi_v<float> / 2, 1e-6f);

    Entries entries = test_support::arena_entries();
    entries[4] = test_support::battle_module({x, y, z, w}).bytes();
    const field::Room room = arena(entries, nullptr);
    EXPECT_EQ(room.camera_yaw, a.yaw);
    EXPECT_EQ(room.camera_pitch, a.pitch);
}

TEST(FirstArena, Rejections) {
    const auto fails = [](const std::function<void(Entries&)>& damage) {
        Entries entries = test_support::arena_entries();
        damage(entries);
        return raises_room_data([&] { arena(entries, nullptr); }, "");
    };
    EXPECT_TRUE(fails([](Entries& e) { e[18815 + 84] = test_support::arena_map(43); }));
    EXPECT_TRUE(fails([](Entries& e) { e[18816 + 84][8] = 9; }));
    EXPECT_TRUE(fails([](Entries& e) { e[4][0] = 'X'; }));
    EXPECT_TRUE(fails([](Entries& e) { e[15959][8] = 21; }));
    for (std::size_t at : {8u, 16u, 36u, 37u}) {
        EXPECT_TRUE(fails([at](Entries& e) {
            Bytes lfd = test_support::lfd_record({1, 2, 3, 4}, {5, 6, 7, 8});
            lfd[at] = 9;
            Bytes& c = e[18816 + 84];
            std::copy(lfd.begin(), lfd.end(), c.end() - 40);
        })) << at;
    }
    const auto camera = [](std::uint32_t offset, std::vector<std::uint8_t> bytes) {
        return [offset, bytes](Entries& e) { std::copy(bytes.begin(), bytes.end(), e[4].begin() + offset); };
    };
    EXPECT_TRUE(fails(camera(test_support::battle_camera_offset + 32, {0, 0})));              // near 0
    EXPECT_TRUE(fails(camera(test_support::battle_camera_offset + 32, {0xFF, 0xFF})));        // near -1
    EXPECT_TRUE(fails(camera(test_support::battle_camera_offset + 28, {0, 0, 0x34, 0x43})));  // fov 180
    // The shot clip entry is not range-checked, but the shot still is.
    EXPECT_TRUE(fails(camera(test_support::battle_shots_offset + 44 * 82 + 40, {0, 0, 0, 0})));
}

}  // namespace
