/*
 * Tests the overworld loader and the loaders next to it. A world-map record picks one section of a
 * 14-by-8 grid, and the loader draws that section together with its in-range neighbours. Hit data,
 * exits, encounters and clips then fill a field::Room. Most tests build archive entries in memory
 * and pass them through an EntryReader to the field::detail functions, so no disc is needed; one
 * test reads through a written AFS archive. The helpers overworld() and drawn_sections() let each
 * case state its result as a list of section numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "field/field_scene.hpp"
#include "field/field_scene/farewell.hpp"
#include "field/field_scene/overworld.hpp"
#include "field_errors.hpp"
#include "support/afs_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

namespace {

using field_test::raises_room_data;
using test_support::Bytes;
using test_support::HitMember;
using test_support::HitRecord;

using Entries = std::map<std::int64_t, Bytes>;

// Skips the archive: the EntryReader is built from the in-memory entries alone, its first two
// fields left empty, and the detail loader is called directly. The default marker is the one the
// fixtures and the Rejections baseline accept.
field::Room overworld(Entries entries, std::int32_t section, std::uint32_t marker = 3523) {
    field::detail::EntryReader reader{{}, {}, std::move(entries)};
    return field::detail::load_overworld(reader, section, marker);
}

// The sections a load drew, from the x of their model triangles (100 s).
std::vector<std::int32_t> drawn_sections(const field::Room& room) {
    std::vector<std::int32_t> sections;
    // Dividing by 100 and truncating recovers the section because fixture sections place their
    // triangles at x = 100 times their number, e.g. world_section(1500) draws at x 1500, which
    // reads back as section 15.
    for (const field::Triangle& t : room.world) sections.push_back(static_cast<std::int32_t>(t.v[0].x / 100));
    return sections;
}

TEST(Overworld, LoadsTheNeighbourhoodThroughTheArchive) {
    test_support::TempDir dir;
    test_support::AfsWriter afs;
    for (const auto& [index, bytes] : test_support::world_entries())
        afs.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    afs.write(dir / "AFSLIST0.AFS");

    // An explicit section of 17, rather than -1, makes the drawn grid come from the argument and
    // not from a marker position.
    const field::Room room = field::load_overworld(dir / "AFSLIST0.AFS", {}, 17, 3523);
    EXPECT_EQ(room.room_id, 4u);
    EXPECT_EQ(room.variant, 17);
    EXPECT_EQ(room.landmark, (field::Point{1, 2, 3}));
    EXPECT_EQ(room.arrival, (field::Point{3, 0, 3}));
    EXPECT_EQ(room.arrival_yaw, 0.5f);
    // Section 17 is row 1, column 3: rows 0 to 2, columns 2 to 4, row by row.
    EXPECT_EQ(drawn_sections(room), (std::vector<std::int32_t>{2, 3, 4, 16, 17, 18, 30, 31, 32}));
    EXPECT_EQ(room.floor.size(), 9u);
    EXPECT_EQ(room.floor[0].region, 7u);
    EXPECT_EQ(room.exits, (std::vector<field::Exit>{
                              {3501, 18041, 7}, {3536, 18197, 3518}, {3503, 18025, 8}, {3502, 17489, 6}}));
    EXPECT_EQ(room.npc_circle, (field::TriggerCircle{11, 12, 13, 40, 1883}));
    ASSERT_EQ(room.encounter_data.size(), 32u);
    EXPECT_EQ(room.encounter_data[12], 17352 & 0xFF);
    // Each clip carries one track per node, 43 of each.
    for (const field::Clip& clip : room.room_clips) EXPECT_EQ(clip.tracks.size(), 43u);
    EXPECT_EQ(room.nodes.size(), 43u);
    EXPECT_EQ(room.minimap_player.size(), 1u);
    EXPECT_EQ(room.camera_kind, 0u);
    // The shared texture first, then the Vectorframe's.
    EXPECT_EQ(room.world[0].texture, 0u);
}

// Section -1 makes the loader take the section from the position of markers[1]; any other value is
// used as given. Cells are 600 units wide and the grid has 14 columns, so x 700 and z 1300 give
// column 1, row 2, section 29. A corner section draws only its four in-range neighbours, e.g. 0
// draws 0, 1, 14 and 15.
TEST(Overworld, SectionArithmetic) {
    struct Case {
        std::int32_t section;
        float x, z;
        std::int32_t variant;
        std::vector<std::int32_t> drawn;
    };
    const Case cases[] = {
        {-1, -10, 5000, 98, {84, 85, 98, 99}},
        {0, 700, 1300, 0, {0, 1, 14, 15}},
        {-1, 700, 1300, 29, {14, 15, 16, 28, 29, 30, 42, 43, 44}},
        {-1, 99999, -599, 13, {12, 13, 26, 27}},
        {111, 0, 0, 111, {96, 97, 110, 111}},
    };
    for (const Case& c : cases) {
        test_support::WorldMapRecord record = test_support::world_map_record();
        record.markers[1].x = c.x;
        record.markers[1].z = c.z;
        const field::Room room = overworld(test_support::world_entries(record), c.section);
        EXPECT_EQ(room.variant, c.variant) << c.x << " " << c.z;
        EXPECT_EQ(drawn_sections(room), c.drawn) << c.variant;
    }
}

// The cell is row times 14 plus column. The column is x/600 clamped to 0..13 and the row is z/600
// clamped to 0..7, so x 8400 gives column 14, clamped to 13. Infinities clamp like large numbers,
// and NaN lands in column or row 0: nan with z 4799 gives row 7, cell 98.
TEST(Overworld, CellOfAPosition) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, z;
        std::int32_t cell;
    };
    const Case cases[] = {
        {-1, -1, 0},     {599.9f, 599.9f, 0}, {600, 0, 1},    {0, 600, 14},        {8399, 4799, 111},
        {8400, 0, 13},   {-601, 700, 14},     {-1e30f, 0, 0}, {1e30f, 1e30f, 111}, {3e9f, -3e9f, 13},
        {inf, inf, 111}, {-inf, inf, 98},     {nan, nan, 0},  {nan, 4799, 98},     {8399, nan, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(field::overworld_cell(c.x, c.z), c.cell) << c.x << " " << c.z;
}

TEST(Overworld, EmptyAndMissingSections) {
    test_support::WorldMapRecord record = test_support::world_map_record();
    // Each of these table values counts as no section, so a load centred on section 0 keeps only
    // section 15 of its four.
    record.sections[0] = 2;   // no section
    record.sections[1] = -5;  // no section
    record.sections[14] = 0;  // no section
    Entries entries = test_support::world_entries(record);
    entries[17355 + 2015] = Bytes(12, 0);  // section 15: no members, no magic
    EXPECT_TRUE(raises_room_data([&] { overworld(entries, 0); }, "load_overworld"));  // no floor left
    entries[17355 + 2015] = test_support::world_section(1500);
    EXPECT_EQ(drawn_sections(overworld(entries, 0)), (std::vector<std::int32_t>{15}));
    // A section that has the magic but a member the loader cannot read raises an error that
    // mentions member.
    entries[17355 + 2015] = {'M', 'R', 'X', 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0};
    EXPECT_TRUE(raises_room_data([&] { overworld(entries, 0); }, "member"));
}

TEST(Overworld, ExitRules) {
    struct Case {
        std::uint16_t code, marker;
        std::uint32_t room;
    };
    const Case cases[] = {
        {686, 3503, 18041}, {448, 0, 17803}, {364, 0, 17719},  {416, 0, 17771},    {646, 0, 18001},
        {626, 0, 17981},    {644, 0, 17999}, {627, 0, 0},      {824, 0, 18179},    {828, 0, 18183},
        {836, 0, 18191},    {840, 0, 18195}, {1284, 0, 18639}, {5, 3503, 18025},   {5, 3535, 17531},
        {5, 3536, 18197},   {818, 0, 18173}, {822, 0, 18177},  {818, 3503, 18025}, {598, 0, 17953},
        {134, 0, 17489},    {1052, 0, 1},    {582, 0, 5},      {314, 0, 6},        {1292, 0, 7},
        {0, 0, 0},          {830, 0, 0},     {819, 0, 0},
    };
    // Most codes map to code + 17355, e.g. 686 gives 18041. Codes 5 and 818 also depend on the
    // marker, and a few codes give small room numbers or 0.
    for (const Case& c : cases)
        EXPECT_EQ(field::detail::overworld_destination(c.code, c.marker), c.room)
            << c.code << " " << c.marker;

    // Only three exits lead anywhere.
    test_support::WorldMapRecord record = test_support::world_map_record();
    // With the record's last exit removed, the loader raises instead of returning a room with
    // fewer exits.
    record.exits.pop_back();
    EXPECT_TRUE(
        raises_room_data([&] { overworld(test_support::world_entries(record), 0); }, "load_overworld"));
}

TEST(Overworld, HitRule) {
    const auto record = [](std::uint8_t kind, std::uint8_t byte1, std::uint16_t id, float b = 1) {
        HitRecord r;
        r.kind = kind;
        r.byte1 = byte1;
        r.id = id;
        r.plane = {0.5f, b, 0.25f, 2};
        return r;
    };
    HitMember member;
    member.wall_switch = 0xFFFF;
    // Kind 1 goes to the floor only when plane b is at least 1e-7: id 11 at 9.9e-8 is dropped and
    // id 12 kept. Kind 2 becomes a wall only with byte1 0. Kind 8 becomes a trigger whose region
    // is its id, but id 10, the same kind with b 0, is dropped. Kind 4 is kept for id 4744 but not
    // for 7, and kinds 16 and 32 are dropped.
    member.records = {record(1, 0, 3),           record(2, 0, 4),          record(2, 1, 5),
                      record(8, 0, 6),           record(4, 0, 7),          record(4, 0, 4744),
                      record(16, 0, 8),          record(32, 0, 9),         record(8, 0, 10, 0),
                      record(1, 0, 11, 9.9e-8f), record(1, 0, 12, 1.0e-7f)};
    field::Room room;
    field::detail::import_overworld_hit(room, member.bytes());
    ASSERT_EQ(room.floor.size(), 2u);
    EXPECT_EQ(room.floor[0].region, 3u);
    EXPECT_EQ(room.floor[0].b, 1.0f);
    EXPECT_EQ(room.floor[1].region, 12u);
    ASSERT_EQ(room.walls.size(), 1u);
    EXPECT_EQ(room.walls[0].region, 4u);
    ASSERT_EQ(room.trigger_triangles.size(), 2u);
    EXPECT_EQ(room.trigger_triangles[0].id, 6u);
    EXPECT_EQ(room.trigger_triangles[0].region, 6u);
    EXPECT_EQ(room.trigger_triangles[1].id, 4744u);
    EXPECT_EQ(room.trigger_triangles[1].kind, 4u);

    // No walls without the switch.
    member.wall_switch = 0;
    field::Room plain;
    field::detail::import_overworld_hit(plain, member.bytes());
    EXPECT_TRUE(plain.walls.empty());

    // Every record is checked: a dropped kind with a bad plane, corners
    // through the full float test, planes only for being numbers.
    member.records = {record(16, 0, 1, std::nanf(""))};
    EXPECT_TRUE(raises_room_data([&] { field::detail::import_overworld_hit(plain, member.bytes()); },
                                 "import_overworld_hit"));
    member.records = {record(1, 0, 1, 2e7f)};
    field::detail::import_overworld_hit(plain, member.bytes());
    // Only the corner changes from the record just accepted, so this failure comes from the corner
    // check and not the plane.
    member.records[0].corners[0] = 2e7f;
    EXPECT_TRUE(
        raises_room_data([&] { field::detail::import_overworld_hit(plain, member.bytes()); }, "import"));
}

// Each case damages a copy of the default entries, section 0 and marker, and expects the load to
// raise with any message. Sections outside -1..111 fail. A marker that matches the accepted one
// only in its low 16 bits also fails, so the marker is not truncated.
TEST(Overworld, Rejections) {
    const auto fails = [](const std::function<void(Entries&, std::int32_t&, std::uint32_t&)>& damage) {
        Entries entries = test_support::world_entries();
        std::int32_t section = 0;
        std::uint32_t marker = 3523;
        damage(entries, section, marker);
        return raises_room_data([&] { overworld(entries, section, marker); }, "");
    };
    EXPECT_TRUE(fails([](Entries&, std::int32_t& s, std::uint32_t&) { s = 112; }));
    EXPECT_TRUE(fails([](Entries&, std::int32_t& s, std::uint32_t&) { s = -2; }));
    EXPECT_TRUE(fails([](Entries&, std::int32_t&, std::uint32_t& m) { m = 3523 + 65536; }));
    EXPECT_TRUE(fails([](Entries&, std::int32_t&, std::uint32_t& m) { m = 9; }));
    EXPECT_TRUE(fails([](Entries& e, std::int32_t&, std::uint32_t&) {
        test_support::WorldMapRecord r = test_support::world_map_record();
        r.markers[0].flags = 2;
        e[17355] = r.bytes();
    }));
    EXPECT_TRUE(fails([](Entries& e, std::int32_t&, std::uint32_t&) {
        test_support::WorldMapRecord r = test_support::world_map_record();
        r.rows = 7;
        e[17355] = r.bytes();
    }));
    EXPECT_TRUE(fails([](Entries& e, std::int32_t&, std::uint32_t&) {
        test_support::WorldMapRecord r = test_support::world_map_record();
        r.markers[0].id = 3535;
        e[17355] = r.bytes();
    }));
    // A flag bit other than bit 1 is fine.
    test_support::WorldMapRecord r = test_support::world_map_record();
    r.markers[0].flags = 0xFD;
    // A landmark x of 1 is the fixture's value, which shows the load succeeded.
    EXPECT_EQ(overworld(test_support::world_entries(r), 0).landmark.x, 1.0f);
}

TEST(FarewellRoom, WorldAndMarkersInFileOrder) {
    test_support::NpcMember npc;
    npc.markers = {{9, 1, 2, 3, 0.5f}, {4, 5, 6, 7, 1.5f}};
    // The farewell room reads only entry 18856 and reports room id 18855. Its arrival markers keep
    // the order of the NPC member, and an empty marker list is accepted.
    field::detail::EntryReader reader{{}, {}, {{18856, test_support::farewell_entry(npc)}}};
    const field::Room room = field::detail::farewell_room(reader);
    EXPECT_EQ(room.room_id, 18855u);
    EXPECT_EQ(room.world.size(), 1u);
    EXPECT_EQ(room.arrival_markers,
              (std::vector<field::ArrivalMarker>{{9, 1, 2, 3, 0.5f}, {4, 5, 6, 7, 1.5f}}));

    npc.markers.clear();
    field::detail::EntryReader empty{{}, {}, {{18856, test_support::farewell_entry(npc)}}};
    EXPECT_TRUE(field::detail::farewell_room(empty).arrival_markers.empty());

    // Adding one NPC record beside a marker makes the load raise.
    npc.records.resize(1);
    npc.markers = {{9, 1, 2, 3, 0.5f}};
    field::detail::EntryReader people{{}, {}, {{18856, test_support::farewell_entry(npc)}}};
    EXPECT_TRUE(raises_room_data([&] { field::detail::farewell_room(people); }, "farewell_room"));
}

field::Arrival transfer(const Bytes& instruction) {
    // Places the instruction in entry 17220 and returns the arrival that opening_transfer decodes
    // from it.
    field::detail::EntryReader reader{{}, {}, {{17220, test_support::opening_entry(instruction)}}};
    return field::detail::opening_transfer(reader);
}

TEST(OpeningTransfer, ReturnsItsRoomAndMarker) {
    // The room is the destination minus 462, so 463 gives 1 and 465 gives 3, while the marker
    // passes through. The loop below shows that 462 and 466 are rejected.
    EXPECT_EQ(transfer(test_support::transfer_instruction(463, 3300)), (field::Arrival{1, 3300}));
    EXPECT_EQ(transfer(test_support::transfer_instruction(465, 7)), (field::Arrival{3, 7}));

    const Bytes good = test_support::transfer_instruction(464, 7);
    struct Case {
        std::size_t at;
        std::uint8_t value;
    };
    // A change to any one of these bytes breaks the instruction's form and must raise.
    const Case damages[] = {{0, 0x22}, {1, 0xA0},  {2, 0x2F},  {3, 0xE1}, {5, 0x00}, {7, 0xC1},
                            {9, 0x28}, {10, 0x17}, {11, 0x40}, {12, 2},   {13, 0x7E}};
    for (const Case& d : damages) {
        Bytes t = good;
        t[d.at] = d.value;
        EXPECT_TRUE(raises_room_data([&] { transfer(t); }, "opening_transfer")) << d.at;
    }
    for (const std::uint16_t destination : {462, 466})
        EXPECT_TRUE(raises_room_data([&] { transfer(test_support::transfer_instruction(destination, 7)); },
                                     "opening_transfer"))
            << destination;

    // The mark fails before the value is looked at: 0xA0 0x2E carries 46.
    Bytes marked = good;
    marked[1] = 0xA0;
    marked[2] = 0x2E;
    EXPECT_TRUE(raises_room_data([&] { transfer(marked); }, "opening_transfer"));
}

}  // namespace
