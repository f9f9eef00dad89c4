/*
 * Tests the import of hit-member triangles into a `Room`, and the parsing of NPC members into
 * records and markers. `import` builds a room with the given id, runs `import_hit` on a one-record
 * member with a chosen wall switch, and reports the floor, wall and trigger counts plus the first
 * floor triangle's flag and region. The case table shows which record kinds are kept in which room
 * class. Other tests check that values survive, that vertical and non-finite triangles are
 * handled, and that truncated members raise slice errors.
 */
#include <gtest/gtest.h>

#include <limits>

#include "data/room_classes.hpp"
#include "field/field_scene/room_members.hpp"
#include "field_errors.hpp"
#include "support/room_writer.hpp"

namespace {

using field_test::raises_room_data;
using test_support::HitMember;
using test_support::HitRecord;

constexpr std::uint32_t town = 17501;     // a town-range room
constexpr std::uint32_t dungeon = 17985;  // a mining-base room
constexpr std::uint32_t cindral = 18003;  // a dungeon room without floor regions
constexpr std::uint32_t ravine = 7;       // neither town nor dungeon

struct Imported {
    std::size_t floor = 0, walls = 0, triggers = 0;
    std::uint8_t flag = 0;
    std::uint32_t region = 0;
};

// A wall switch of 0xFFFF is the default because it keeps town walls; 0 drops them.
Imported import(std::uint32_t room_id, HitRecord record, std::uint16_t wall_switch = 0xFFFF) {
    field::Room room;
    room.room_id = room_id;
    field::detail::import_hit(room, HitMember{wall_switch, {record}}.bytes());
    // Only the first floor triangle's flag and region are kept, which is enough for the one-record
    // members used here.
    Imported r{room.floor.size(), room.walls.size(), room.trigger_triangles.size()};
    if (!room.floor.empty()) {
        r.flag = room.floor[0].flag;
        r.region = room.floor[0].region;
    }
    return r;
}

HitRecord record(std::uint8_t kind, std::uint8_t byte1 = 0, std::uint16_t id = 9) {
    HitRecord r;
    r.kind = kind;
    r.byte1 = byte1;
    r.id = id;
    return r;
}

TEST(HitImport, TakenAndDroppedByKindAndRoomClass) {
    ASSERT_TRUE(is_town_room(town));
    ASSERT_TRUE(is_dungeon_room(dungeon) && is_mining_base_room(dungeon));
    ASSERT_TRUE(is_dungeon_room(cindral));
    ASSERT_FALSE(is_town_room(ravine) || is_dungeon_room(ravine));
    struct Case {
        const char* what;
        std::uint32_t room;
        HitRecord record;
        std::uint16_t wall_switch;
        std::size_t floor, walls, triggers;
        std::uint8_t flag;
        std::uint32_t region;
    };
    // The first three counts are floor, walls and triggers. Walls survive only in towns with the
    // switch on and byte 1 clear; kind 16 becomes floor with flag 1 in a town, plain floor in a
    // dungeon, and nothing in room 7.
    const std::vector<Case> cases = {
        {"wall in a town", town, record(2), 0xFFFF, 0, 1, 0, 0, 0},
        {"wall in a town, switch off", town, record(2), 0, 0, 0, 0, 0, 0},
        {"wall in a dungeon", dungeon, record(2), 0xFFFF, 0, 0, 0, 0, 0},
        {"wall with byte 1 set", town, record(2, 1), 0xFFFF, 0, 0, 0, 0, 0},
        {"kind 16 in room 7", ravine, record(16), 0xFFFF, 0, 0, 0, 0, 0},
        {"kind 16 in a town", town, record(16), 0xFFFF, 1, 0, 0, 1, 0},
        {"kind 16 in a dungeon", cindral, record(16), 0xFFFF, 1, 0, 0, 0, 0},
        {"floor region in 18041", 18041, record(1), 0xFFFF, 1, 0, 0, 0, 9},
        {"floor region in a mining base", dungeon, record(1), 0xFFFF, 1, 0, 0, 0, 9},
        {"floor without region in room 3", 3, record(1), 0xFFFF, 1, 0, 0, 0, 0},
        {"floor without region in Cindral", cindral, record(1), 0xFFFF, 1, 0, 0, 0, 0},
        {"kind 3", town, record(3), 0xFFFF, 0, 0, 0, 0, 0},
        {"kind 8 trigger", ravine, record(8), 0xFFFF, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const Imported r = import(c.room, c.record, c.wall_switch);
        EXPECT_EQ(r.floor, c.floor) << c.what;
        EXPECT_EQ(r.walls, c.walls) << c.what;
        EXPECT_EQ(r.triggers, c.triggers) << c.what;
        EXPECT_EQ(r.flag, c.flag) << c.what;
        EXPECT_EQ(r.region, c.region) << c.what;
    }
}

TEST(HitImport, TriggerRegionKeepsItsValues) {
    // Kind 32 with id 41 goes to the trigger triangles, even with a wall switch of 0.
    HitRecord r = record(32, 0, 41);
    r.corners = {1, 2, 3, 4, 5, 6};
    r.plane = {0.5f, 2, -1, 7};
    field::Room room;
    room.room_id = dungeon;
    field::detail::import_hit(room, HitMember{0, {r}}.bytes());
    ASSERT_EQ(room.trigger_triangles.size(), 1u);
    const field::TriggerTriangle& t = room.trigger_triangles[0];
    EXPECT_EQ(t.id, 41u);
    EXPECT_EQ(t.kind, 32u);
    // Region stays 0 for a trigger triangle, even in a mining-base room, where a floor record gets
    // its id 9 as region.
    EXPECT_EQ(t.region, 0u);
    EXPECT_EQ((std::array<float, 6>{t.x0, t.z0, t.x1, t.z1, t.x2, t.z2}), r.corners);
    EXPECT_EQ((std::array<float, 4>{t.a, t.b, t.c, t.d}), r.plane);
}

TEST(HitImport, VerticalAndBadRecords) {
    HitRecord steep = record(1);
    // A plane whose y component is about 5e-8 counts as vertical, so the record is not taken as
    // floor.
    steep.plane = {1, 0.00000005f, 0, 0};
    EXPECT_EQ(import(town, steep).floor, 0u);
    steep.corners[0] = std::numeric_limits<float>::quiet_NaN();
    // The NaN corner raises even though this record would be dropped, so corners are checked
    // before the vertical test.
    EXPECT_TRUE(raises_room_data([&] { import(town, steep); }, "import_hit"));  // checked before the drop
    HitRecord dropped = record(3);
    dropped.corners[0] = std::numeric_limits<float>::quiet_NaN();
    // Kind 3 is dropped before its corners are checked, so the NaN passes without error.
    EXPECT_EQ(import(town, dropped).floor, 0u);

    std::vector<std::uint8_t> member = HitMember{0, {record(1), record(1)}}.bytes();
    // One byte short of two full records; `raises_slice` is given the three numbers the error is
    // expected to report.
    member.resize(member.size() - 1);
    field::Room room;
    EXPECT_TRUE(field_test::raises_slice([&] { field::detail::import_hit(room, member); }, 64, 112, 175));
}

TEST(NpcMember, RecordsThenMarkers) {
    test_support::NpcMember npc;
    npc.records.resize(2);
    npc.records[1].id = 33;
    npc.records[0].radius = 12.5f;
    npc.markers = {{4, 1, 2, 3, 0.5f}, {5, -1, -2, -3, 1.5f}};
    const std::vector<std::uint8_t> bytes = npc.bytes();
    const field::detail::NpcMember member = field::detail::npc_member(bytes);
    ASSERT_EQ(member.records.size(), 2u);
    // The parsed record holds raw fields: the id written as 33 reads back as element 2.
    EXPECT_EQ(member.records[1][2], 33);
    EXPECT_EQ(field::detail::npc_marker(member, 1), (field::ArrivalMarker{5, -1, -2, -3, 1.5f}));
    // The contact radius: byte 64 of the member, the first record's radius.
    EXPECT_EQ(field::detail::contact_radius(bytes), 12.5f);

    std::vector<std::uint8_t> cut = bytes;
    cut.resize(cut.size() - 1);
    // Cutting the last byte breaks the final marker, and `npc_member` raises a slice error.
    EXPECT_TRUE(field_test::raises_slice([&] { field::detail::npc_member(cut); }, 396, 56, 451));
}

}  // namespace
