/*
 * Tests load_suit, which adds a 43-node skeleton and a set of part groups to a Room. It reads the
 * entries either from an AFS file on disk or from an in-memory EntryReader. Each call appends:
 * nodes, part groups and texture indices all start after what the room already holds. The tests
 * cover the skeleton's parent and track layout, where the extra model lands, given part lists,
 * which HAnim PLG a frame uses, and the faults raised for broken skeletons and parts.
 */
#include <gtest/gtest.h>

#include "field/field_scene.hpp"
#include "field/field_scene/suit.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "support/afs_writer.hpp"
#include "support/expect_error.hpp"
#include "support/picture_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using field_test::Bytes;
using field_test::raises_room_data;
using test_support::ClumpFrame;

// The EntryReader's first two members are left empty and its entries map is keyed by entry number,
// so load_suit is served from memory without a file.
field::detail::EntryReader in_memory(std::map<std::int64_t, Bytes> entries) {
    return field::detail::EntryReader{{}, {}, std::move(entries)};
}

// Node i of the skeleton (1 to 41) has parent base + (i - 1) / 2, forming a binary tree; for
// example, node 5 hangs from base + 2. Node 42 hangs from the root and has no track (-1). The
// track equals i and is not offset by base.
void expect_skeleton(const field::Room& room, std::size_t base) {
    for (std::size_t i = 0; i < 43; ++i) {
        const field::FieldNode& node = room.nodes[base + i];
        const std::int32_t parent =
            i == 0 ? -1 : static_cast<std::int32_t>(base + (i == 42 ? 0 : (i - 1) / 2));
        EXPECT_EQ(node.parent, parent) << i;
        EXPECT_EQ(node.track, i == 42 ? -1 : static_cast<std::int32_t>(i)) << i;
    }
}

// Loading the same suit twice into one room must not overwrite the first load.
TEST(LoadSuit, TwoVectorframesShareOneRoom) {
    test_support::TempDir dir;
    test_support::AfsWriter afs;
    for (const auto& [index, bytes] : test_support::vectorframe_entries()) {
        afs.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    }
    afs.write(dir / "AFSLIST0.AFS");

    field::Room room;
    field::load_suit(room, dir / "AFSLIST0.AFS", {}, false, {});
    ASSERT_EQ(room.nodes.size(), 43u);
    expect_skeleton(room, 0);
    // The first part's own model, its attached extra model (on the parent of
    // its id-160 frame: node id 105), then the five other parts.
    const std::vector<std::uint32_t> nodes = {0, 5, 1, 2, 3, 4, 5};
    ASSERT_EQ(room.part_groups.size(), nodes.size());
    for (std::size_t g = 0; g < nodes.size(); ++g) {
        EXPECT_EQ(room.part_groups[g].node, nodes[g]) << g;
        EXPECT_EQ(room.part_groups[g].triangles.size(), 1u) << g;
        EXPECT_EQ(room.part_groups[g].pass, field::MaterialPass{}) << g;
    }
    EXPECT_EQ(room.part_groups[1].triangles[0].v[0].x, 500.0f);
    EXPECT_EQ(room.textures.size(), 7u);

    // The second load lands after the first: its skeleton starts at node 43, its groups at index 7
    // with nodes shifted by 43. Its first triangle uses texture 7, the first index past the seven
    // textures already present.
    field::load_suit(room, dir / "AFSLIST0.AFS", {}, false, {});
    ASSERT_EQ(room.nodes.size(), 86u);
    expect_skeleton(room, 43);
    ASSERT_EQ(room.part_groups.size(), 14u);
    for (std::size_t g = 0; g < nodes.size(); ++g)
        EXPECT_EQ(room.part_groups[7 + g].node, 43 + nodes[g]) << g;
    EXPECT_EQ(room.part_groups[7].triangles[0].texture, 7u);
}

// Passing true with no parts takes the default list, where entry 2388 adds the extra model, making
// 6 groups.
TEST(LoadSuit, GivenPartsAndTheAlternateList) {
    auto entries = test_support::vectorframe_entries(true);
    {
        field::detail::EntryReader reader = in_memory(entries);
        field::Room room;
        field::detail::load_suit(room, reader, true, {});
        EXPECT_EQ(room.part_groups.size(), 6u);  // 2388 brings the extra model
    }
    // A given list: its first entry gets the extra model whatever its number;
    // a plain entry is used whole.
    entries[5000] = entries[2388];
    entries[5001] = entries[2389];
    field::detail::EntryReader reader = in_memory(entries);
    field::Room room;
    const std::vector<std::uint32_t> parts = {5000, 2427};
    field::detail::load_suit(room, reader, false, parts);
    ASSERT_EQ(room.part_groups.size(), 3u);
    EXPECT_EQ(room.part_groups[1].node, 5u);
    EXPECT_EQ(room.part_groups[2].node, 1u);
}

// Of two HAnim PLGs on a skeleton frame the first counts (an animated field
// model takes the last).
TEST(LoadSuit, FirstHAnimOfAFrameCounts) {
    // Frame 0's table maps node id 100 to track 0 and 101 to track 1. Frame 1 carries ids 101 then
    // 77, so only if 101 wins does node 1 get track 1.
    std::vector<ClumpFrame> frames(2);
    frames[0].extension = {test_support::hanim_plg(100, {{100, 0}, {101, 1}})};
    frames[1].parent = 0;
    frames[1].extension = {test_support::hanim_plg(101), test_support::hanim_plg(77)};
    auto entries = test_support::vectorframe_entries();
    entries[983] = test_support::clump_chunk(test_support::frame_list_chunk(frames), {}, {});
    field::detail::EntryReader reader = in_memory(entries);
    field::Room room;
    const std::vector<std::uint32_t> parts = {1023};
    field::detail::load_suit(room, reader, false, parts);
    EXPECT_EQ(room.nodes[1].track, 1);
    EXPECT_EQ(room.part_groups.at(0).node, 1u);
}

// Each skeleton fault replaces entry 983's frame list, and load uses the default part list unless
// one is passed.
TEST(LoadSuit, SkeletonAndPartFaults) {
    const auto with_skeleton = [](std::vector<ClumpFrame> frames) {
        auto entries = test_support::vectorframe_entries();
        entries[983] = test_support::clump_chunk(test_support::frame_list_chunk(frames), {}, {});
        return entries;
    };
    const auto load = [](std::map<std::int64_t, Bytes> entries, std::vector<std::uint32_t> parts = {}) {
        field::detail::EntryReader reader = in_memory(std::move(entries));
        field::Room room;
        field::detail::load_suit(room, reader, false, parts);
    };
    std::vector<ClumpFrame> frames(1);
    // Track 43 is past the last of the 43 nodes.
    frames[0].extension = {test_support::hanim_plg(100, {{100, 43}})};
    EXPECT_TRUE(raises_room_data([&] { load(with_skeleton(frames)); }, "load_suit"));
    // Node id 101 names no frame, so the lookup throws std::out_of_range rather than a room-data
    // error.
    frames[0].extension = {test_support::hanim_plg(100, {{101, 0}})};
    EXPECT_TRUE(test_support::raises<std::out_of_range>([&] { load(with_skeleton(frames)); },
                                                        "invalid map<K, T> key"));
    // A bone table cut after its head fails at the first entry's node id.
    frames[0].extension = {field_test::hanim_head_only(100)};
    // The failing read is 4 bytes at offset 20 of a 20-byte body.
    EXPECT_TRUE(field_test::raises_slice([&] { load(with_skeleton(frames)); }, 20, 4, 20));
    frames[0].extension = {};
    // A frame without HAnim data and whose parent is itself is refused.
    frames[0].parent = 0;
    EXPECT_TRUE(raises_room_data([&] { load(with_skeleton(frames)); }, "load_suit"));

    // A part entry without a Clump; a part container without members.
    auto entries = test_support::vectorframe_entries();
    // Entry 1023 now holds entry 1024's bytes, which carry no Clump.
    entries[1023] = entries[1023 + 1];
    EXPECT_TRUE(raises_room_data([&] { load(entries); }, "add_part_model"));
    entries = test_support::vectorframe_entries();
    test_support::MrgContainer empty;
    empty.length_prefixed = true;
    entries[984] = empty.bytes();
    EXPECT_TRUE(raises_room_data([&] { load(entries); }, "load_suit"));
}

}  // namespace
