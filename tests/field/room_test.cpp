/*
 * Checks that field::Room starts from fixed defaults, that a copy duplicates every nested list,
 * and that a move hands the lists over while the source keeps its scalar fields. filled_room gives
 * each list one entry and sets the scalars to values that differ from the defaults, so each test
 * can tell which object kept what.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "field/room.hpp"

namespace {

// Every list gets exactly one element, and the nested ones (a clip's track, a node's frame keys, a
// texture's pixels) are non-empty too, so a copy that shared storage would show through when the
// copy is edited.
field::Room filled_room() {
    field::Room room;
    room.fog_start = 10;
    room.fog_end = 20;
    room.variant = 3;
    room.room_id = 1234;
    room.world.push_back(field::Triangle{{}, 1});
    room.textures.push_back(Atlas{1, 1, {1, 2, 3, 4}});
    room.room_clips[1].duration = 2;
    room.room_clips[1].tracks.push_back({field::Key{0.5f, {0, 0, 0, 1}, {1, 2, 3}}});
    room.placements.push_back(field::InteractionPoint{});
    room.placements[0].name = "keeper";
    room.nodes.push_back(field::FieldNode{-1, 4, 0, 1, {field::FrameKey{1, 2, 3, 4}}});
    return room;
}

TEST(Room, Defaults) {
    const field::Room room;
    EXPECT_EQ(room.variant, -1);
    EXPECT_EQ(room.clear_color, (std::array<std::uint8_t, 3>{16, 16, 21}));
    EXPECT_EQ(room.fog_color, (std::array<std::uint8_t, 3>{0, 0, 0}));
    // Fog only needs to come out off, meaning fog_end does not exceed fog_start; no particular
    // default values are required.
    EXPECT_FALSE(room.fog_end > room.fog_start);
    EXPECT_TRUE(room.world.empty() && room.textures.empty() && room.nodes.empty() && room.floor.empty());
    // Every element of the two fixed collections must equal a value-initialised Clip.
    for (const auto& shot : room.battle_shots) EXPECT_EQ(shot.clip, field::Clip{});
    for (const auto& clip : room.extra_clips) EXPECT_EQ(clip, field::Clip{});
    EXPECT_EQ(room.room_id, 0u);
}

// Both field backends take vertices as they are: the vertex is 32 bytes and the
// small shared types copy byte for byte.
static_assert(sizeof(field::Vertex) == 32);
static_assert(std::is_trivially_copyable_v<field::Vertex> && std::is_trivially_copyable_v<field::Triangle> &&
              std::is_trivially_copyable_v<field::MaterialPass> &&
              std::is_trivially_copyable_v<field::Point> && std::is_trivially_copyable_v<field::Arrival>);

// Each edit on the copy reaches a different depth: the top-level list, a track inside a clip, a
// string in a placement, a node's key list and a texture's pixel buffer. The source must still
// hold every original value.
TEST(Room, CopiesAreDeep) {
    const field::Room source = filled_room();
    field::Room copy = source;
    copy.world.clear();
    copy.room_clips[1].tracks[0].clear();
    copy.placements[0].name = "other";
    copy.nodes[0].frame_keys.clear();
    copy.textures[0].pixels[0] = 99;
    EXPECT_EQ(source.world.size(), 1u);
    EXPECT_EQ(source.room_clips[1].tracks[0].size(), 1u);
    EXPECT_EQ(source.placements[0].name, "keeper");
    EXPECT_EQ(source.nodes[0].frame_keys.size(), 1u);
    EXPECT_EQ(source.textures[0].pixels[0], 1);
}

// The test expects the lists to move out and the scalars to be copied, so the source still reads
// the values filled_room gave it.
TEST(Room, MovingTakesTheListsAndKeepsTheScalars) {
    field::Room source = filled_room();
    const field::Room moved = std::move(source);
    EXPECT_EQ(moved.world.size(), 1u);
    EXPECT_EQ(moved.placements[0].name, "keeper");
    // NOLINTBEGIN(bugprone-use-after-move): the source's state after a move is the point.
    EXPECT_TRUE(source.world.empty() && source.textures.empty() && source.placements.empty() &&
                source.nodes.empty());
    // A clip's track list counts as a list too, so it must also be left empty in the source.
    EXPECT_TRUE(source.room_clips[1].tracks.empty());
    EXPECT_EQ(source.variant, 3);
    EXPECT_EQ(source.room_id, 1234u);
    EXPECT_EQ(source.fog_end, 20);
    // NOLINTEND(bugprone-use-after-move)
    static_assert(std::is_nothrow_move_constructible_v<field::Room>);
}

}  // namespace
