/*
 * Runs the field room loader on synthetic rooms built in memory, and tests its fog,
 * exit-destination and variant-key table helpers directly. `load` merges a room's entries with the
 * standard Vectorframe entries, wraps them in an `EntryReader` and calls `load_room` with a
 * `LoadState`. `arriving` builds that state for a room and marker, and `npc`, `field_room` and
 * `town_with_people` build the records and member lists that each test then changes. Tests compare
 * fields of the returned `Room`, and check that bad input raises a room-data error naming the
 * function that rejected it. The last test goes through the public `load_room` on an archive
 * written to a temporary disc.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "field/field_scene.hpp"
#include "field/field_scene/room_loader.hpp"
#include "field_errors.hpp"
#include "support/anim_writer.hpp"
#include "support/expect_error.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/synthetic_room.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using field_test::raises_room_data;
using test_support::Bytes;
using test_support::MarkerRecord;
using test_support::NpcMember;
using test_support::NpcRecord;
using test_support::SyntheticRoom;

// Every load sees the Vectorframe entries as well as the room's own, so field rooms can build
// their 43-node frame even though the synthetic room never writes it.
field::Room load(const SyntheticRoom& room, field::detail::LoadState state) {
    auto entries = room.entries();
    for (auto& [index, bytes] : test_support::vectorframe_entries()) entries.emplace(index, bytes);
    // Only the entry map is filled; the first two members of the reader are left empty.
    field::detail::EntryReader reader{{}, {}, std::move(entries)};
    return field::detail::load_room(reader, state);
}

// Only `arrival` is set, so stage, switch, aux and story flags keep their defaults; marker 0 is
// the default when a test does not care.
field::detail::LoadState arriving(std::uint32_t room, std::uint32_t marker = 0) {
    field::detail::LoadState s;
    s.arrival = {room, marker};
    return s;
}

// The fixed radii and offset are what later expectations are built on: placements report 3 + 2 and
// 1 + 2, and a town talker at (5, 0, 5) gets interaction point (5, 0, 6) from the offset's z of 1.
NpcRecord npc(std::uint16_t id, std::uint16_t code = 0, std::array<float, 3> position = {5, 0, 5}) {
    NpcRecord r;
    r.id = id;
    r.code = code;
    r.position = position;
    r.interaction_radius = 3;
    r.radius = 1;
    r.offset = {0, 0, 1};
    return r;
}

// A field room (rooms 1 to 3, 7 and dungeon rooms) with its MAP markers
// and the given NPC member.
SyntheticRoom field_room(std::uint32_t entry, std::uint64_t minimap_header, std::uint64_t variant,
                         const NpcMember& member, const std::vector<Bytes>& extra = {}) {
    // `entry` picks the MAP record and so the room class; marker 1 at (10, 0, 20) with yaw 0.5 is
    // the arrival most tests ask for.
    SyntheticRoom room;
    room.map_entry = entry;
    room.map.markers = {{1, 10, 0, 20, 0.5f}};
    // The second field of each exit is a code that `exit_destination` turns into a room: from room
    // 7, code 0 gives room 4 and code 1054 gives room 2.
    room.map.exits = {{3, 0, 0}, {4, 1054, 2}};
    // The NPC member ends up second from last, with one more member after it, which is why tests
    // overwrite `members[size - 2]` to break it and `members.back()` to supply the story-stage
    // member.
    room.members = test_support::field_room_members(test_support::minimap_asset(minimap_header, variant),
                                                    member.bytes(), 2, extra);
    return room;
}

// Numbers outside every field, town and dungeon range are rejected by `load_room` before any entry
// is read, so an empty `SyntheticRoom` is enough.
TEST(LoadRoom, RoomCheckAndMissingMapRecord) {
    for (std::uint32_t number : {0u, 4u, 8u, 17502u, 65536u}) {
        EXPECT_TRUE(raises_room_data([&] { load(SyntheticRoom{}, arriving(number)); }, "load_room"))
            << number;
    }
    // 18855 is a town room without a MAP record of its own.
    EXPECT_TRUE(raises_room_data([&] { load(SyntheticRoom{}, arriving(18855)); }, "load_room"));
}

TEST(LoadRoom, RoomSevenIsASimpleFieldRoom) {
    // The three models cover three outcomes: id 3267 becomes an opening model with its own frame,
    // 0x3001 merges into world geometry, and 0xFFFF is not loaded at all.
    const Bytes opening = test_support::scenery_model(3267, 5, {7, 8, 9});
    const Bytes plain = test_support::scenery_model(0x3001, 5);
    const Bytes hidden = test_support::scenery_model(0xFFFF, 5);
    const SyntheticRoom synthetic = field_room(18647, 100, 0, NpcMember{}, {opening, hidden, plain});
    const field::Room room = load(synthetic, arriving(7, 1));
    EXPECT_EQ(room.room_id, 7u);
    // 43 nodes come from the Vectorframe; the extra one is the opening model's frame, which
    // follows them.
    EXPECT_EQ(room.nodes.size(), 43u + 1u);  // the Vectorframe, then the opening model's frame
    EXPECT_EQ(room.part_groups.size(), 7u + 1u);
    ASSERT_EQ(room.models.size(), 1u);
    EXPECT_EQ(room.models[0].open_id, 3267u);
    EXPECT_EQ(room.models[0].position, (field::Point{7, 8, 9}));
    EXPECT_EQ(room.world.size(), 2u + 1u);  // the world's two triangles and the plain scenery model
    // Clip slot 2 drives the Vectorframe, one track per node.
    EXPECT_EQ(room.room_clips[2].tracks.size(), 43u);
    EXPECT_FALSE(room.minimap_room.empty());
    EXPECT_EQ(room.floor.size(), 1u);
    EXPECT_EQ(room.arrival, (field::Point{10, 0, 20}));
    EXPECT_EQ(room.minimap_origin, room.arrival);
    ASSERT_EQ(room.exits.size(), 2u);
    EXPECT_EQ(room.exits[0], (field::Exit{3, 4, 0}));  // code 0 leads to the world map
    EXPECT_EQ(room.exits[1], (field::Exit{4, 2, 2}));

    // Without its arrival a simple room fails the final check.
    EXPECT_TRUE(raises_room_data([&] { load(synthetic, arriving(7, 9)); }, "load_room"));
}

TEST(LoadRoom, FirstRuinRooms) {
    // Room 1: no door; room 2: the door model of member 11; room 3: its single
    // 1622 record and the 1100 record of member 7 give the event circle.
    NpcMember one;
    // Marker 5 exists only in the NPC member, so `arrival(1, 5)` can be resolved only from there.
    one.markers = {{5, 1, 2, 3, 0}};
    const field::Room first = load(field_room(18407, 76, 0, one), arriving(1, 5));
    EXPECT_EQ(first.world.size(), 2u);
    EXPECT_EQ(first.arrival, (field::Point{1, 2, 3}));  // from the NPC member's markers
    // The same code 0 that leads to room 4 from room 7 yields 0 from room 1.
    EXPECT_EQ(first.exits[0].room, 0u);                 // code 0 from room 1 leads nowhere

    // A door is a model file placed by its header.
    const Bytes door = test_support::scenery_model(0, 0, {0, 0, 50});
    // The door's header places it at z 50, and it shows up as a third world triangle after the
    // room's two.
    const field::Room second = load(field_room(18409, 76, 1, NpcMember{}, {door}), arriving(2, 1));
    EXPECT_EQ(second.world.size(), 3u);
    EXPECT_EQ(second.world[2].v[0].z, 50.0f);

    NpcMember ruin;
    // Class 1 with id and code 1622 is the record that room 3 turns into its event circle.
    NpcRecord gate = npc(1622, 1622);
    gate.record_class = 1;
    ruin.records = {gate};
    const field::Room third = load(field_room(18411, 76, 2, ruin, {door}), arriving(3, 1));
    // The centre is one z step past the record's (5, 0, 5), and the radius is 2 more than the
    // record's interaction radius of 3.
    EXPECT_EQ(third.event_circle, (field::TriggerCircle{5, 0, 6, 2 + 3, 1622}));
    // With id 1621 and the same code, no matching record remains, and `populate_field` rejects the
    // room.
    NpcRecord wrong = gate;
    wrong.id = 1621;
    ruin.records = {wrong};
    EXPECT_TRUE(raises_room_data([&] { load(field_room(18411, 76, 2, ruin, {door}), arriving(3, 1)); },
                                 "populate_field"));
}

TEST(LoadRoom, FieldPathChecksItsNpcMemberBeforeReadingIt) {
    // The member where the NPC member belongs is a short one of another kind:
    // the magic check fails before any of its records or markers is looked at.
    SyntheticRoom first = field_room(18407, 76, 0, NpcMember{});
    // An eight-byte member starting with `MDL` replaces the NPC member, so the magic check is the
    // first and only thing that can fail.
    first.members[first.members.size() - 2] = Bytes{'M', 'D', 'L', 0, 1, 2, 3, 4};
    EXPECT_TRUE(raises_room_data([&] { load(first, arriving(1, 1)); }, "populate_field"));
}

TEST(LoadRoom, DungeonRoomWithVariantObjectsAndCircles) {
    // Mining-base room 17985: an item box, a switch circle (bit 4 clear), the
    // event 1330, an absent object, and an arrival only among the NPC markers.
    NpcMember member;
    NpcRecord absent = npc(2100, 2100);
    // A presence of -1 keeps this copy of 2100 out of the placements, leaving only the first 2100
    // as an item box.
    absent.presence = -1;
    member.records = {npc(2100, 2100), npc(7, 1325, {1, 2, 3}), npc(8, 1330, {4, 5, 6}), absent,
                      npc(9, 1324)};
    member.markers = {{77, 30, 0, 40, 1.5f}};
    SyntheticRoom synthetic = field_room(17985, 244, 2, member);
    // Item box model 2100 points at entry 4000, which holds a container with one scenery model;
    // entry 25479 gives item 5, and entry 14 names item 5 "Cell".
    synthetic.entry2.item_box_models({{2100, 0}}).item_box_model_entry(0, 4000);
    test_support::MrgContainer container;
    container.members = {test_support::scenery_model(0)};
    synthetic.extra[4000] = container.bytes();
    synthetic.extra[25479] = test_support::item_box_record_file({{2100, 0, 0, 5, 2}});
    synthetic.extra[14] = test_support::glbdata_with_items({{5, "Cell"}});

    field::detail::LoadState state = arriving(17985, 77);
    // Bit 3 marks the switch with code 1324 as used, so only record 7 (code 1325) becomes a
    // trigger circle.
    state.switch_bits = 1 << 3;  // switch 1324 used
    state.stage = 10;
    const field::Room room = load(synthetic, state);
    // The variant is the switch bits themselves here: 1 << 3 is 8.
    EXPECT_EQ(room.variant, 8);
    ASSERT_EQ(room.placements.size(), 1u);
    EXPECT_EQ(room.placements[0].name, "Cell");
    // Item box placements grow both radii by 2: 3 becomes 5 and 1 becomes 3.
    EXPECT_EQ(room.placements[0].interaction_radius, 3.0f + 2.0f);
    EXPECT_EQ(room.placements[0].radius, 1.0f + 2.0f);
    ASSERT_EQ(room.trigger_circles.size(), 1u);
    EXPECT_EQ(room.trigger_circles[0], (field::TriggerCircle{1, 2, 3, 5, 1325}));
    EXPECT_EQ(room.event_circle, (field::TriggerCircle{4, 5, 6, 5, 1330}));
    EXPECT_EQ(room.arrival, (field::Point{30, 0, 40}));
    EXPECT_EQ(room.arrival_yaw, 1.5f);
    EXPECT_EQ(room.arrival_markers.size(), 2u);  // mining bases list their markers twice

    // Marker 78 is nowhere, and this path throws a plain `runtime_error` with its own message
    // instead of the room-data error.
    state.arrival.marker = 78;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { load(synthetic, state); },
                                                         "Missing Khoros 01 arrival marker 78"));
}

TEST(LoadRoom, StoryStagesTakeTheNextNpcMember) {
    // Area room 18201 at stages 80 to 84 reads the NPC member one past the
    // usual one, and its variant carries the switch bits and the story scene.
    NpcMember usual;
    // The two members differ only in the marker's x (1 against 2), so `arrival.x` shows which
    // member was read.
    usual.markers = {{77, 1, 0, 1, 0}};
    NpcMember story;
    story.markers = {{77, 2, 0, 2, 0}};
    SyntheticRoom synthetic = field_room(18201, 124, 2, usual);
    synthetic.members.back() = story.bytes();
    field::detail::LoadState state = arriving(18201, 77);
    state.switch_bits = 3;
    state.stage = 79;
    // Stage 79 is below the 80 to 84 window, so the usual member is read.
    EXPECT_EQ(load(synthetic, state).arrival.x, 1.0f);
    state.stage = 82;
    const field::Room scene = load(synthetic, state);
    EXPECT_EQ(scene.arrival.x, 2.0f);
    // At a story stage the variant carries the switch bits 3 plus 0x10000; with `event_scene` set
    // the high part becomes 0x20000 instead, giving 0x20003.
    EXPECT_EQ(scene.variant, 0x10003);
    state.event_scene = true;
    EXPECT_EQ(load(synthetic, state).variant, 0x20003);
}

TEST(LoadRoom, SwitchAndEventRules) {
    // `passed`, `aux`, `bits`, `stage` and `event_scene` feed the `LoadState`; `circles` counts
    // trigger circles expected for the single record.
    struct Case {
        const char* what;
        std::uint32_t room;
        std::uint64_t minimap_header, minimap_variant;
        std::uint16_t code;
        bool passed;
        std::uint32_t aux, bits, stage;
        bool event_scene;
        std::size_t circles;
        std::uint32_t event;  // the event circle's id, 0 for none
    };
    const std::vector<Case> cases = {
        {"1539 at stage 83", 18203, 124, 3, 1539, false, 0, 0, 83, false, 0, 1539},
        {"1539 in the story scene", 18203, 124, 3, 1539, false, 0, 0, 83, true, 0, 0},
        {"1539 after bit 14", 18203, 124, 3, 1539, false, 0, 1 << 14, 83, false, 0, 0},
        {"1766 with bit 2", 18653, 100, 3, 1766, false, 0, 4, 0, false, 0, 0},
        {"1766 without it", 18653, 100, 3, 1766, false, 0, 0, 0, false, 1, 0},
        {"1767 at stage 110", 18653, 100, 3, 1767, false, 0, 0, 110, false, 0, 1767},
        {"1767 at stage 108", 18653, 100, 3, 1767, false, 0, 0, 108, false, 0, 0},
        {"1337 at stage 133", 18023, 292, 11, 1337, false, 0, 0, 133, false, 1, 0},
        {"1337 at stage 132", 18023, 292, 11, 1337, false, 0, 0, 132, false, 0, 0},
        {"1440 with its aux bit", 18175, 76, 1, 1440, false, 2, 0, 0, false, 0, 0},
        {"1440 with a switch bit", 18175, 76, 1, 1440, false, 0, 2, 0, false, 1, 0},
        {"1352 before the story", 18027, 196, 1, 1352, false, 0, 0, 0, false, 0, 0},
        {"1352 after it", 18027, 196, 1, 1352, true, 0, 0, 0, false, 1, 0},
        {"1462 after the story", 18181, 76, 1, 1462, true, 0, 0, 0, false, 0, 0},
        {"1462 before it", 18181, 76, 1, 1462, false, 0, 0, 0, false, 1, 0},
        {"1452 in Fort Vessin", 18175, 76, 1, 1452, false, 0, 0, 0, false, 0, 1452},
        {"1452 after the story", 18175, 76, 1, 1452, true, 0, 0, 0, false, 0, 0},
    };
    // Each case is a one-record room, so the record's code alone decides whether it gives a
    // trigger circle, the event circle or neither.
    for (const Case& c : cases) {
        NpcMember member;
        member.records = {npc(5, c.code)};
        member.markers = {{77, 0, 0, 0, 0}};
        SyntheticRoom synthetic = field_room(c.room, c.minimap_header, c.minimap_variant, member);
        // Story stages 80 to 84 of the area rooms read the member after it.
        synthetic.members.back() = member.bytes();
        field::detail::LoadState state = arriving(c.room, 77);
        state.story_passed = c.passed;
        state.aux_bits = c.aux;
        state.switch_bits = c.bits;
        state.stage = c.stage;
        state.event_scene = c.event_scene;
        const field::Room room = load(synthetic, state);
        EXPECT_EQ(room.trigger_circles.size(), c.circles) << c.what;
        EXPECT_EQ(room.event_circle.id, c.event) << c.what;
        if (c.circles == 1) {
            // A trigger circle keeps the record's position (5, 0, 5) with no offset, and a radius
            // of 5.
            EXPECT_EQ(room.trigger_circles[0], (field::TriggerCircle{5, 0, 5, 5, c.code})) << c.what;
        }
    }
}

// Towns.

SyntheticRoom town_with_people(std::uint32_t entry, const NpcMember& people,
                               const std::vector<test_support::TalkRecord>& talk) {
    SyntheticRoom room;
    room.map_entry = entry;
    room.map.markers = {{1, 10, 0, 20, 0.5f}};
    room.members = test_support::town_room_members({people.bytes()});
    // The talk records go in the entry that `talk_container` picks for this room, where the town
    // loader looks them up.
    room.extra[field::detail::talk_container(entry)] = test_support::talk_container(talk);
    return room;
}

TEST(LoadRoom, TownWithInnkeeperAndPeople) {
    // Town 17501 (town index 10): its inn's keeper is person 78; the town
    // tables give models and clips.
    NpcMember people;
    NpcRecord keeper = npc(78, 3);
    keeper.motion = 5001;
    NpcRecord talker = npc(20, 4);
    talker.motion = 10669;
    NpcRecord silent = npc(21, 4);
    silent.motion = 5001;
    NpcRecord still = npc(22);
    NpcRecord slow = npc(23, 4);
    slow.motion = 4999;
    people.records = {keeper, talker, silent, still, slow, npc(401)};
    people.markers = {{9, 1, 1, 1, 0}};
    // Each talk record is (town index, person id, message). Only persons 78, 20 and 22 end up as
    // placements; 21, 23 and 401 are dropped.
    SyntheticRoom synthetic = town_with_people(17501, people,
                                               {{10, 20, 300},
                                                {10, 20, 301},
                                                {11, 21, 5},
                                                {10, 21, 0xFFFF},
                                                {10, 22, 5160},
                                                {10, 23, 40},
                                                {10, 78, 99}});
    // Two u16 tables are keyed by twice a code: the first maps a record's code to its model (3 to
    // 11003), the second its motion to a motion id (5001 to 12001).
    synthetic.entry2.u16(544894 + 2 * 3, 11003).u16(544894 + 2 * 4, 11004);
    synthetic.entry2.u16(536264 + 2 * 5001, 12001).u16(536264 + 2 * 10669, 12669);
    const field::Room room = load(synthetic, arriving(17501, 1));

    // Towns have no Vectorframe nodes, even though `load` adds those entries.
    EXPECT_TRUE(room.nodes.empty());  // no Vectorframe in towns
    EXPECT_EQ(room.room_clips[0].tracks.size(), 3u);
    ASSERT_EQ(room.placements.size(), 3u);
    EXPECT_EQ(room.placements[0].id, 78u);
    EXPECT_EQ(room.placements[0].message, 0u);  // the innkeeper's message is dropped
    EXPECT_EQ(room.placements[0].model, 11003u);
    EXPECT_EQ(room.placements[0].motion, 12001u);
    EXPECT_EQ(room.placements[1].id, 20u);
    EXPECT_EQ(room.placements[1].message, 301u);  // the later talk record wins
    EXPECT_EQ(room.placements[1].motion, 12669u);
    EXPECT_EQ(room.placements[1].interaction_point, (field::Point{5, 0, 6}));
    EXPECT_EQ(room.placements[2].id, 22u);
    EXPECT_EQ(room.placements[2].model, 0u);  // message 5160: no model
    EXPECT_EQ(room.placements[2].shop, 0xFFFFu);
    ASSERT_EQ(room.arrival_markers.size(), 1u);
    EXPECT_EQ(room.arrival_markers[0].id, 9u);
    EXPECT_EQ(room.arrival, (field::Point{10, 0, 20}));

    // Marker 2 appears neither in the MAP record nor among the people's markers.
    EXPECT_TRUE(raises_room_data([&] { load(synthetic, arriving(17501, 2)); }, "load_room"));
}

TEST(LoadRoom, TownShopKeeperAndFixedClips) {
    // Town 17529 (town index 24): person 76 keeps shop 0 without a talk
    // record; room 17515 is no town-table town, so clips are the fixed ones.
    NpcMember people;
    NpcRecord keeper = npc(76, 2);
    keeper.motion = 5001;
    people.records = {keeper};
    SyntheticRoom synthetic = town_with_people(17529, people, {});
    // Code 2 maps to model 11002 and motion 5001 to 12001, the same two tables as in the previous
    // test.
    synthetic.entry2.u16(544894 + 2 * 2, 11002).u16(536264 + 2 * 5001, 12001);
    const field::Room room = load(synthetic, arriving(17529, 1));
    ASSERT_EQ(room.placements.size(), 1u);
    EXPECT_EQ(room.placements[0].shop, 0u);
    // With no talk record at all, the shop keeper still gets shop 0 and message 4335.
    EXPECT_EQ(room.placements[0].message, 4335u);

    NpcRecord fixed = npc(30, 2);
    fixed.motion = 5280;
    NpcRecord unknown = npc(31, 2);
    unknown.motion = 5281;
    people.records = {fixed, unknown};
    const field::Room plain =
        load(town_with_people(17515, people, {{17, 30, 8}, {17, 31, 9}}), arriving(17515, 1));
    ASSERT_EQ(plain.placements.size(), 1u);
    // Outside the town tables the model is the code plus 19782, and motion 5280 maps to 20368;
    // motion 5281 has no fixed clip, so person 31 is dropped.
    EXPECT_EQ(plain.placements[0].model, 2u + 19782u);
    EXPECT_EQ(plain.placements[0].motion, 20368u);
}

// Entry 15959: the container whose first member is the pose clip.
Bytes pose_clips() {
    // The pose clip has 43 tracks, one for each node of the Vectorframe it poses.
    test_support::MrgContainer poses;
    poses.members = {test_support::animation_chunk(test_support::simple_tracks(43))};
    return poses.bytes();
}

TEST(LoadRoom, RoomFiveStatuePoint) {
    NpcMember people;
    NpcRecord statue = npc(1025, 0, {100, 0, 200});
    // A yaw of pi / 2 is the quarter turn that the vertex check below traces.
    statue.yaw = std::numbers::pi_v<float> / 2;
    people.records = {statue};
    SyntheticRoom synthetic = town_with_people(17937, people, {});
    synthetic.extra[15959] = pose_clips();
    const field::Room room = load(synthetic, arriving(5, 1));
    EXPECT_TRUE(room.placements.empty());
    EXPECT_TRUE(room.nodes.empty());
    EXPECT_TRUE(room.part_groups.empty());
    // The two triangles of the room plus seven from the posed frame, which is flattened into world
    // geometry with no nodes or part groups left.
    ASSERT_EQ(room.world.size(), 2u + 7u);
    // Part 984 hangs on the root: its vertex (1, 1, 0) is scaled by 0.45,
    // turned a quarter about y and moved to the statue point.
    const field::Vertex& v = room.world[2].v[1];
    EXPECT_NEAR(v.x, 100.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.45f, 1e-6f);
    // (1, 1, 0) scaled by 0.45 is (0.45, 0.45, 0); the quarter turn about y sends x to -z, giving
    // (0, 0.45, -0.45); adding (100, 0, 200) gives (100, 0.45, 199.55).
    EXPECT_NEAR(v.z, 200.0f - 0.45f, 1e-4f);
    EXPECT_EQ(v.r, 225);
}

TEST(LoadRoom, PosedVectorframeAtItsMarker) {
    // Town 17599 at stage 144: the Vectorframe of parts 1920, 1959, 2037,
    // 1998, 2115 and 2076 stands at marker 4753 as world geometry.
    NpcMember people;
    people.markers = {{4753, 100, 0, 200, 0}};
    SyntheticRoom synthetic = town_with_people(17599, people, {});
    synthetic.extra[15959] = pose_clips();
    const auto standard = test_support::vectorframe_entries();
    // Each standard part and the entry after it are copied 936 entries higher, so 984 appears as
    // 1920, 1023 as 1959, and so on.
    for (const std::int64_t part : {984, 1023, 1101, 1062, 1179, 1140}) {
        synthetic.extra[part + 936] = standard.at(part);
        synthetic.extra[part + 937] = standard.at(part + 1);
    }
    field::detail::LoadState state = arriving(17599, 1);
    state.stage = 144;
    const field::Room room = load(synthetic, state);
    EXPECT_TRUE(room.nodes.empty());
    EXPECT_TRUE(room.part_groups.empty());
    ASSERT_EQ(room.world.size(), 2u + 7u);
    const field::Vertex& v = room.world[2].v[1];
    // The marker's yaw is 0, so the same vertex only moves: x is 100 + 0.45 and z stays 200.
    EXPECT_NEAR(v.x, 100.45f, 1e-4f);
    EXPECT_NEAR(v.z, 200.0f, 1e-4f);

    // At stage 143 the frame is not placed, leaving only the room's two triangles.
    state.stage = 143;
    EXPECT_EQ(load(synthetic, state).world.size(), 2u);
    state.stage = 144;
    // At stage 144 with no marker 4753 among the people, `populate_town` throws.
    synthetic.members = test_support::town_room_members({NpcMember{}.bytes()});
    EXPECT_TRUE(raises_room_data([&] { load(synthetic, state); }, "populate_town"));
}

TEST(RoomLoaderTables, Fog) {
    struct Case {
        const char* what;
        // Each record is the row it applies to, a byte that turns fog off, and the fog start
        // distance.
        std::vector<std::tuple<std::uint16_t, std::uint8_t, std::uint16_t>> records;  // row, no fog, start
        float far;
        float start, end;
    };
    const std::vector<Case> cases = {
        {"own row", {{3, 0, 500}}, 1000, 500, 1000},
        {"any row", {{0xFFFF, 0, 400}, {3, 0, 500}}, 1000, 400, 1000},
        {"first match switches it off", {{3, 1, 500}, {0xFFFF, 0, 400}}, 1000, 0, 0},
        {"far 1", {{3, 0, 500}}, 1, 0, 0},
        {"start beyond far", {{3, 0, 500}}, 300, 299, 300},
        {"other rows", {{2, 0, 500}}, 1000, 0, 0},
        {"start 0", {{3, 0, 0}}, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        test_support::Entry2Writer e2;
        // The u16 table indexed by row lists room 17501 at rows 3 and 4 and another room at row 1,
        // so records of row 2 do not match room 17501.
        e2.u16(558360 + 2 * 1, 17000).u16(558360 + 2 * 3, 17501).u16(558360 + 2 * 4, 17501);
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            const auto [row, off, start] = c.records[r];
            // Records are 22 bytes apart: row at 0, the off byte at 10, start at 12 and the clear
            // colour in bytes 14 to 16.
            const std::uint64_t at = 464808 + 22 * r;
            e2.u16(at, row)
                .u8(at + 10, off)
                .u16(at + 12, start)
                .u8(at + 14, 40)
                .u8(at + 15, 50)
                .u8(at + 16, 60);
        }
        field::Room room;
        // Slot 1 of the camera parameters is the far distance, and fog ends there.
        room.camera_params[1] = c.far;
        field::detail::apply_fog(room, e2.bytes(), 17501);
        EXPECT_EQ(room.fog_start, c.start) << c.what;
        EXPECT_EQ(room.fog_end, c.end) << c.what;
        // A record that gives fog (end above start) sets its own colour; otherwise the clear
        // colour is 16, 16, 21.
        const std::array<std::uint8_t, 3> clear = c.end > c.start ? std::array<std::uint8_t, 3>{40, 50, 60}
                                                                  : std::array<std::uint8_t, 3>{16, 16, 21};
        EXPECT_EQ(room.clear_color, clear) << c.what;
    }
}

TEST(RoomLoaderTables, ExitDestinations) {
    struct Case {
        std::uint32_t room;
        std::uint16_t marker, code;
        std::uint32_t dest;
    };
    const Case cases[] = {
        {3, 1, 1052, 1},        {3, 1, 1056, 3},        {3, 1, 1053, 0},        {3, 1, 0, 0},
        {17501, 1, 0, 4},       {17501, 1, 148, 17503}, {17501, 1, 160, 0},  // 17515 is no town-range room
        {17501, 1, 314, 6},     {17501, 1, 582, 5},     {17985, 1, 632, 17987}, {17985, 1, 600, 0},
        {18027, 1, 674, 18029}, {18027, 3686, 674, 0},  {18003, 1, 650, 18005}, {18649, 1, 1292, 7},
        {18205, 1, 214, 17569}, {18205, 1, 0, 4},       {7, 1, 1296, 18651},
    };
    for (const Case& c : cases) {
        // Destination 0 means no exit target. The marker matters as well: room 18027 with code 674
        // leads to 18029 from marker 1 but to 0 from marker 3686.
        EXPECT_EQ(field::detail::exit_destination(c.room, {c.marker, c.code, 0}), c.dest)
            << c.room << " " << c.code;
    }
}

TEST(RoomLoaderTables, VariantKey) {
    struct Case {
        std::uint32_t room;
        bool passed;
        std::uint32_t aux, bits, stage;
        std::int32_t variant;
    };
    // -1 means the room has no variant; the others show the switch bits being masked per room,
    // e.g. 0x7FFF becomes 0x3FFF in room 17985, and stage 73 setting 0xC000 in room 17999.
    const Case cases[] = {
        {18173, false, 0, 0, 0, -1},          {18173, true, 0, 0, 0, 24},
        {18653, false, 0, 0x25, 0, 5},        {18175, false, 0x23, 0, 0, 3},
        {18027, true, 0, 5, 0, 69},           {18197, true, 0, 0, 0, 33},
        {18199, false, 0, 0, 0, 33},          {17999, true, 0, 5, 73, 0xC005},
        {17985, false, 0, 0x7FFF, 0, 0x3FFF}, {18003, false, 0, 0x7FF, 130, 0x7FF},
        {18193, false, 0, 0xFF, 0, 0x3F},     {18181, true, 0, 0x3F, 0, 0x5F},
        {17955, true, 0, 7, 0, -1},
    };
    for (const Case& c : cases) {
        field::detail::LoadState s;
        s.story_passed = c.passed;
        s.aux_bits = c.aux;
        s.switch_bits = c.bits;
        s.stage = c.stage;
        EXPECT_EQ(field::detail::variant_key(c.room, s), c.variant) << c.room;
    }
}

TEST(LoadRoom, TestDiscRoomsLoad) {
    test_support::TempDir dir;
    test_support::write_test_disc(dir.path());
    const std::filesystem::path archive = dir / "AFSLIST0.AFS";
    // The town is loaded by its room number 17515 and marker 1, with every flag and count at false
    // or 0.
    const field::Room town = field::load_room(archive, {}, {17515, 1}, false, 0, 0, 0, false);
    EXPECT_EQ(town.placements.size(), 1u);
    EXPECT_EQ(town.exits.at(0).room, 4u);
    const field::Room dungeon = field::load_room(archive, {}, {17985, 77}, false, 0, 0, 0, false);
    // The dungeon has no opening models, so only the 43 Vectorframe nodes remain.
    EXPECT_EQ(dungeon.nodes.size(), 43u);
    EXPECT_EQ(dungeon.arrival, (field::Point{3, 0, 4}));
}

}  // namespace
