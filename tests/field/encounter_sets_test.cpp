/*
 * Tests building encounter models and field objects through an entry reader whose entry 2 holds
 * the tables written by Entry2Writer. encounter_model turns an encounter code into a set of models
 * of several kinds, each with four frame nodes whose keys come from the float and byte tables in
 * entry 2. field_object turns an NPC record into a placement; for an item box it also reads a
 * record file chosen by room, a model container and the item's name. The fixtures build every
 * table and entry in memory, and each fault is expected to raise an error naming the function that
 * found it.
 */
#include <gtest/gtest.h>

#include "field/encounter_model/encounter_sets.hpp"
#include "field_errors.hpp"
#include "model_fixtures.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"
#include "support/picture_writer.hpp"
#include "support/room_writer.hpp"

namespace {

using field_test::Bytes;
using field_test::raises_room_data;
using test_support::ClumpFrame;
using test_support::Entry2Writer;

// A model whose four frames carry the HAnim node ids 2, 3, 4 and 8; each
// frame has one atomic and the id-3 frame a second one.
Bytes keyed_model() {
    test_support::PlainGeometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.colours.assign(3, {1, 2, 3, 4});
    g.uvs.assign(3, {0, 0});
    g.triangles = {{0, 1, 2, 0}};
    std::vector<ClumpFrame> frames(4);
    const std::uint32_t ids[] = {2, 3, 4, 8};
    for (std::uint32_t f = 0; f < 4; ++f) {
        // Each frame's parent is the one before it, so frame 0 is the root. Only the root's HAnim
        // extension lists all four ids, with indices 0 to 3.
        frames[f].parent = static_cast<std::int32_t>(f) - 1;
        frames[f].extension = {f == 0 ? test_support::hanim_plg(2, {{2, 0}, {3, 1}, {4, 2}, {8, 3}})
                                      : test_support::hanim_plg(ids[f])};
    }
    return test_support::clump_chunk(
        test_support::frame_list_chunk(frames),
        {test_support::plain_geometry_chunk(g, field_test::textured_materials({"skin"}))},
        {test_support::atomic_chunk(0, 0), test_support::atomic_chunk(1, 0), test_support::atomic_chunk(1, 0),
         test_support::atomic_chunk(2, 0), test_support::atomic_chunk(3, 0)});
}

// Model kinds 0, 1, 2 and 5 use rows 1, 2, 3 and 4; slot s of row r is
// model entry index 10 r + s, archive entry 3000 + 10 r + s.
Entry2Writer model_tables() {
    Entry2Writer e2;
    const std::uint32_t kinds[][2] = {{0, 1}, {1, 2}, {2, 3}, {5, 4}};
    for (const auto& [kind, row] : kinds) {
        e2.model_kind(kind, row);
        for (std::uint32_t slot = 0; slot < 6; ++slot) {
            e2.model_set(row, slot, 10 * row + slot)
                .model_entry(10 * row + slot, static_cast<std::uint16_t>(3000 + 10 * row + slot));
        }
    }
    return e2;
}

std::map<std::int64_t, Bytes> model_entries() {
    std::map<std::int64_t, Bytes> entries;
    // Slot 0 of each row is the keyed model and slot 1 is always an animation. Rows run 1 to 4 to
    // match model_tables.
    for (std::int64_t row = 1; row <= 4; ++row) {
        entries[3000 + 10 * row] = keyed_model();
        for (std::int64_t slot = 1; slot < 6; ++slot) {
            // Row 3 (kind 2) takes its clip from slot 4; every other slot but 1
            // holds textures.
            entries[3000 + 10 * row + slot] =
                slot == 1 || (slot == 4 && row == 3)
                    ? test_support::animation_chunk(test_support::simple_tracks(4))
                    : field_test::dictionary_chunk({"skin"});
        }
    }
    return entries;
}

// Entry 2 always holds the tables. Passing an empty map gives a reader with no model entries at
// all.
field::detail::EntryReader reader(const Entry2Writer& e2,
                                  std::map<std::int64_t, Bytes> entries = model_entries()) {
    entries[2] = e2.bytes();
    return field::detail::EntryReader{{}, {}, std::move(entries)};
}

class EncounterModel : public ::testing::Test {
  protected:
    void SetUp() override {
        e2_ = model_tables();
        // Each pair gives an encounter code and a variant. The fault test shows that code 40
        // (variant 0) and code 60 (variant -1) add nothing, while code 70 (variant 4) fails.
        e2_.encounters({{40, 0}, {50, 2}, {60, -1}, {70, 4}, {50, 3}});
        // Three tables of sixty 12-byte records lie 720 bytes apart: x for node id 2, y for id 3
        // and z for id 8, so frame 7 of id 2 reads x = 107.
        for (std::uint32_t i = 0; i < 60; ++i) {
            e2_.f32(579048 + 12 * i, 100.0f + static_cast<float>(i))        // id 2: x
                .f32(579768 + 12 * i + 4, 200.0f + static_cast<float>(i))   // id 3: y
                .f32(580488 + 12 * i + 8, 300.0f + static_cast<float>(i));  // id 8: z
        }
        // Eighteen blink frames: byte j gives alpha (10 j + 5) / 255 and the float at 581208 + 12
        // j gives x = -j. Frame 17 thus has alpha 175 / 255 and x = -17.
        for (std::uint32_t j = 0; j < 18; ++j) {
            e2_.u8(579024 + j, static_cast<std::uint8_t>(10 * j + 5))
                .f32(581208 + 12 * j, -static_cast<float>(j));
        }
        // These four bytes come back as the phases of models 1 to 4 (0, 50, 10, 20); models 0 and
        // 5 have phase -1.
        e2_.u8(581424, 0).u8(581425, 50).u8(581426, 10).u8(581427, 20);
    }
    Entry2Writer e2_;
};

TEST_F(EncounterModel, ThreeKindsWithTheirKeys) {
    field::detail::EntryReader entries = reader(e2_);
    field::Room room;
    field::detail::encounter_model(room, entries, 50, {1, 2, 3});
    // Code 50 yields six models of four frames each, so nodes come four per model in model order,
    // and nodes 20 to 23 belong to the last model.
    ASSERT_EQ(room.models.size(), 6u);
    ASSERT_EQ(room.nodes.size(), 24u);
    EXPECT_EQ(room.models[0].position, (field::Point{1, 2, 3}));
    const std::int32_t phases[] = {-1, 0, 50, 10, 20, -1};
    for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(room.models[m].phase, phases[m]) << m;

    // Kind 0: id 4 scrolls, ids 2, 3 and 8 take the table keys; the id-3 node
    // carries two groups and so two cycles.
    EXPECT_EQ(room.nodes[2].uv_scroll, 1);
    ASSERT_EQ(room.nodes[0].frame_keys.size(), 60u);
    EXPECT_EQ(room.nodes[0].frame_keys[7], (field::FrameKey{107, 0, 0, 1}));
    // There are sixty keys per cycle, so key 63 is frame 3 of the second cycle and reads y = 200 +
    // 3.
    EXPECT_EQ(room.nodes[1].frame_keys.size(), 120u);
    EXPECT_EQ(room.nodes[1].frame_keys[63].y, 203.0f);
    const auto& eight = room.nodes[3].frame_keys;
    ASSERT_EQ(eight.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(eight[i].alpha, i < 16 || i > 57 ? 0.0f : 1.0f) << i;
    EXPECT_EQ(eight[20].z, 320.0f);

    // Kind 1, phase 0: the blink at frames 0..17; phase 50: from 50 to 7 of
    // the next cycle.
    const auto& phase0 = room.nodes[4].frame_keys;
    // Blink frame 0 uses byte 0 (5 / 255) and x = -0. After frame 17 the keys fall back to (1, 1,
    // 1, 0).
    EXPECT_EQ(phase0[0], (field::FrameKey{-0.0f, 0, 0, 5.0f / 255.0f}));
    EXPECT_EQ(phase0[17], (field::FrameKey{-17, 0, 0, 175.0f / 255.0f}));
    EXPECT_EQ(phase0[18], (field::FrameKey{1, 1, 1, 0}));
    EXPECT_EQ(room.nodes[6].uv_scroll, 0);
    const auto& phase50 = room.nodes[8].frame_keys;
    // With phase 50 the blink starts at frame 50 and runs 18 frames, wrapping past 59. Blink frame
    // 17 lands on 50 + 17 - 60 = 7, and frames 8 to 49 stay at alpha 0.
    EXPECT_EQ(phase50[50].alpha, 5.0f / 255.0f);
    EXPECT_EQ(phase50[7], (field::FrameKey{-17, 0, 0, 175.0f / 255.0f}));
    EXPECT_EQ(phase50[8].alpha, 0.0f);
    EXPECT_EQ(phase50[49].alpha, 0.0f);

    // Kind 2: no keys, no scrolling.
    for (std::size_t n = 20; n < 24; ++n) {
        EXPECT_TRUE(room.nodes[n].frame_keys.empty()) << n;
        EXPECT_EQ(room.nodes[n].uv_scroll, 0) << n;
    }
}

TEST_F(EncounterModel, CodesThatAddNothingOrFail) {
    // Unlisted, variant 0, negative variant, above 65535: nothing, and no model
    // entry is read (the reader holds none).
    for (std::uint32_t code : {41u, 40u, 60u, 65536u + 50u}) {
        field::detail::EntryReader entries = reader(e2_, {});
        field::Room room;
        field::detail::encounter_model(room, entries, code, {});
        EXPECT_TRUE(room.models.empty()) << code;
    }
    field::detail::EntryReader entries = reader(e2_);
    field::Room room;
    EXPECT_TRUE(
        raises_room_data([&] { field::detail::encounter_model(room, entries, 70, {}); }, "encounter_model"));
    // Row 1 slot 0 now names model entry 434, which model_tables never maps, so code 50 fails in
    // model_set_entry.
    e2_.model_set(1, 0, 434);
    field::detail::EntryReader bad = reader(e2_);
    EXPECT_TRUE(
        raises_room_data([&] { field::detail::encounter_model(room, bad, 50, {}); }, "model_set_entry"));
}

TEST_F(EncounterModel, VariantPicksTheTextureSlots) {
    // Variant 3: kind 0 takes its textures from slot 4, kind 2 from slot 3.
    // The slots variant 3 does not name are missing from the reader.
    e2_.encounters({{80, 3}});
    auto present = model_entries();
    present.erase(3000 + 10 * 1 + 2);
    present.erase(3000 + 10 * 1 + 3);
    present.erase(3000 + 10 * 3 + 2);
    present.erase(3000 + 10 * 3 + 5);
    field::detail::EntryReader entries = reader(e2_, present);
    field::Room room;
    field::detail::encounter_model(room, entries, 80, {});
    // Six models still come back, so none of the removed slots is read for variant 3.
    EXPECT_EQ(room.models.size(), 6u);
}

// Field objects and item boxes.

test_support::NpcRecord object(std::uint16_t id) {
    test_support::NpcRecord r;
    r.id = id;
    r.radius = 4;
    r.interaction_radius = 9;
    r.position = {10, 20, 30};
    r.yaw = 0.5f;
    // The offset is added to the position, giving the interaction point (11, 22, 33) checked
    // below.
    r.offset = {1, 2, 3};
    return r;
}

class FieldObject : public ::testing::Test {
  protected:
    void SetUp() override {
        e2_ = model_tables();
        // Box id 2100 uses model index 3 and id 2101 uses index 8. Only indices 0 and 3 get
        // container entries (4000 and 4003), so 2101 has no model to load.
        e2_.item_box_models({{2100, 3}, {2101, 8}})
            .item_box_model_entry(0, 4000)
            .item_box_model_entry(3, 4003);
        test_support::ModelFile box;
        box.animation = test_support::animation_chunk(test_support::simple_tracks(4));
        box.textures = field_test::dictionary_chunk({"skin"});
        box.clump = keyed_model();
        test_support::MrgContainer container;
        container.members = {box.bytes()};
        entries_ = model_entries();
        entries_[4000] = entries_[4003] = container.bytes();
        // Entry 14 names items 17 and 18, the second with a 33-character name.
        entries_[14] =
            test_support::glbdata_with_items({{17, "Repair Kit"}, {18, std::string(30, 'W') + "XYZ"}});
    }
    // Each call copies entries_ and adds the box record file under the entry chosen by room id, so
    // changes made to e2_ or entries_ before a call take effect in it.
    field::Room add(std::uint32_t room_id, std::uint16_t id,
                    const std::vector<test_support::ItemBoxRecord>& records) {
        auto entries = entries_;
        entries[field::detail::item_box_records_entry(room_id)] = test_support::item_box_record_file(records);
        field::detail::EntryReader reader_ = reader(e2_, entries);
        field::Room room;
        room.room_id = room_id;
        field::detail::field_object(room, reader_, object(id).bytes());
        return room;
    }
    Entry2Writer e2_;
    std::map<std::int64_t, Bytes> entries_;
};

TEST_F(FieldObject, RecordOnlyObjectsAndKindFiveModels) {
    // Id 1229 yields only a placement, while id 500 below also yields one model bound to placement
    // 0.
    field::Room plain = add(17501, 1229, {});
    ASSERT_EQ(plain.placements.size(), 1u);
    const field::InteractionPoint& p = plain.placements[0];
    EXPECT_EQ(p.id, 1229u);
    EXPECT_EQ(p.position, (field::Point{10, 20, 30}));
    EXPECT_EQ(p.interaction_point, (field::Point{11, 22, 33}));
    EXPECT_EQ(p.interaction_radius, 9.0f);
    EXPECT_EQ(p.radius, 4.0f);
    EXPECT_EQ(p.yaw, 0.5f);
    EXPECT_EQ(p.shop, 0xFFFFu);
    EXPECT_TRUE(plain.models.empty());

    field::Room modelled = add(17501, 500, {});
    ASSERT_EQ(modelled.models.size(), 1u);
    EXPECT_EQ(modelled.models[0].placement, 0);
    EXPECT_EQ(modelled.models[0].position, (field::Point{10, 20, 30}));
}

TEST_F(FieldObject, ItemBoxesTakeRecordAndName) {
    using R = test_support::ItemBoxRecord;
    // Only the record whose id matches the object (2100) is used. It supplies item, count, message
    // and extra, and entry 14 gives item 17's name.
    field::Room room = add(17501, 2100, {R{2099, 0, 0, 5, 5}, R{2100, 2, 2, 17, 3, 77, 1234}});
    ASSERT_EQ(room.models.size(), 1u);
    const field::InteractionPoint& box = room.placements[0];
    EXPECT_EQ(box.item, 17u);
    EXPECT_EQ(box.item_count, 3u);
    EXPECT_EQ(box.message, 77u);
    EXPECT_EQ(box.item_extra, 1234u);
    EXPECT_EQ(box.name, "Repair Kit");
    // Item boxes are plain placements: no pass, no pulse.
    EXPECT_EQ(room.part_groups[0].pass, field::MaterialPass{});

    // Not in the model table: model index 0 up to 2154; layout other than 2
    // keeps item_extra 0; a 30-byte name without a zero is taken whole.
    const field::Room other = add(7, 2154, {R{2154, 0, 1, 18, 99, 0, 55}});
    EXPECT_EQ(other.placements[0].item_extra, 0u);
    EXPECT_EQ(other.placements[0].name, std::string(30, 'W'));

    // From 2155 on, a box not in the table takes model index 1; the reader
    // holds no container for index 0.
    e2_.item_box_model_entry(1, 4001);
    entries_[4001] = entries_.at(4000);
    entries_.erase(4000);
    EXPECT_EQ(add(7, 2155, {R{2155, 0, 0, 17, 1}}).models.size(), 1u);
}

TEST_F(FieldObject, SpecialBoxAndFaults) {
    using R = test_support::ItemBoxRecord;
    // In room 17985, a layout-5 record leaves item at 0 with no name, and the value in the item
    // place, 2500, comes back as the count.
    const field::Room special = add(17985, 2100, {R{2100, 5, 0, 2500, 0, 4724}});
    EXPECT_EQ(special.placements[0].item, 0u);
    EXPECT_EQ(special.placements[0].item_count, 2500u);
    EXPECT_EQ(special.placements[0].name, "");

    // The file holds a record for 2099 only, so box 2100 finds no record and fails with a runtime
    // error.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { add(17501, 2100, {R{2099}}); },
                                                         "Missing Khoros 01 item box record"));
    EXPECT_TRUE(raises_room_data([&] { add(17501, 2101, {}); }, "field_object"));  // model index 8
    // Item 983, a count of 100 and layout 4 are each rejected, while count 99 and layouts 0, 2 and
    // 5 are accepted in the tests above.
    EXPECT_TRUE(raises_room_data([&] { add(17501, 2100, {R{2100, 0, 0, 983, 1}}); }, "field_object"));
    EXPECT_TRUE(raises_room_data([&] { add(17501, 2100, {R{2100, 0, 0, 1, 100}}); }, "field_object"));
    EXPECT_TRUE(raises_room_data([&] { add(17501, 2100, {R{2100, 4, 0, 1, 1}}); }, "field_object"));
}

TEST(ItemBoxRecords, FileByRoom) {
    // Several rooms share a record file: rooms 7 and 18651 both use 25567, and rooms 17954 and
    // 17501 both use 25543.
    const std::pair<std::uint32_t, std::int64_t> cases[] = {
        {18041, 25495}, {18001, 25483}, {17999, 25479}, {18193, 25519}, {18183, 25511},
        {7, 25567},     {18651, 25567}, {18641, 25563}, {18025, 25487}, {18257, 25523},
        {18175, 25507}, {17953, 25475}, {17954, 25543}, {17501, 25543}};
    for (const auto& [room, entry] : cases)
        EXPECT_EQ(field::detail::item_box_records_entry(room), entry) << room;
}

}  // namespace
