#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/room_writer.hpp"

namespace test_support {

// A synthetic field room with the entries around it, as the room loader reads
// them: the MAP record (entry e), the room container (entry e + 1, an MRG
// container of `members`), archive entry 2 and any further entries (the
// Vectorframe, talk containers, item box files, encounter models).
struct SyntheticRoom {
    std::uint32_t map_entry = 0;
    MapRecord map;
    std::vector<Bytes> members;
    Entry2Writer entry2;
    std::map<std::int64_t, Bytes> extra;

    // Every entry by number.
    std::map<std::int64_t, Bytes> entries() const;
};

// A world model file ("MDL" and a zero byte at 0): a texture dictionary of `textures` 2 x 1 textures named
// "w0", "w1", ..., and a World whose one sector holds a mesh per texture, the
// meshes sharing `triangles` strip triangles (at least 1) on the ground plane
// y = 0 around (x, z).
Bytes world_model(std::uint32_t triangles = 2, std::uint32_t textures = 1, float x = 0, float z = 0);

// A scenery model file whose u16 at 32 is `kind`: one triangle of plain
// geometry at height `y`, textured from its own dictionary.
Bytes scenery_model(std::uint16_t kind, float y = 5, std::array<float, 3> position = {});

// A HIT member of `floors` flat floor records (kind 1) at height 0, each the
// triangle (-50, -50), (-50, 150), (150, -50) in x and z, wound so that a
// walker stands anywhere inside it: it holds the origin and the markers of the
// rooms built here.
Bytes floor_member(std::uint32_t floors = 1);

// A DGM minimap asset with the given header size whose container holds a
// room shape for map variant `variant` (at least 23 members).
Bytes minimap_asset(std::uint64_t header, std::uint64_t variant);

// The room container member list of a dungeon-style room: the three 43-track
// clips at 2, 3 and 4, member 7 an NPC member whose first record has code
// 1100 and blocking radius `contact`, the minimap at 8, the world model at 10
// (`world_model()` unless `world` is given), the `extra` members from 11,
// then a floor HIT member, `npc` at count - 2 and four filler bytes after it.
std::vector<Bytes> field_room_members(const Bytes& minimap, const Bytes& npc, float contact = 2,
                                      const std::vector<Bytes>& extra = {}, const Bytes& world = {});

// The member list of a town: clips of `clip_tracks` tracks at 6, 4 and 5, the
// world model at 8, a floor HIT member at 9, then `npcs` (NPC members) and
// filler up to 14 members.
std::vector<Bytes> town_room_members(const std::vector<Bytes>& npcs, std::uint32_t world_triangles = 2,
                                     std::size_t clip_tracks = 3);
inline constexpr std::size_t town_world_member = 8;

// A talk container: an MRG container whose member 2 is the talk list, records
// of 20 bytes {u16 town index; u16 person id; 4 bytes; u16 message; 10 bytes},
// and a fourth member after it.
struct TalkRecord {
    std::uint16_t town = 0;
    std::uint16_t person = 0;
    std::uint16_t message = 0;
};
// Member 0 is `first`.
Bytes talk_container(const std::vector<TalkRecord>& records, const Bytes& first = Bytes(4, 0));

// Entry 25579 of the test disc, the talk entry of towns 17489 to 17529: the
// talk list of town 17515 (person 30 says message 8), and the shop greetings
// (`test_shop_greetings`) as member 0.
Bytes test_talk_entry();

// Two mining-base rooms of the test disc joined by a door, each standing on a
// 200 x 200 floor at height 0 round the origin (wound so that the walker
// stands on it), with a door region (a HIT trigger record of the exit's
// marker id) of each exit:
// - room 17987: marker 10 at (30, 0, 30), yaw 0.5; door 3601 round (60, 0, 60)
//   to room 17989's marker 11; door 3603 round (-60, 0, 60) to the world map's
//   marker 3600.
// - room 17989: marker 11 at (-30, 0, -30), yaw 1; door 3602 round (60, 0, 60)
//   back to room 17987's marker 10.
// A door region is the triangle (x - 5, z - 5), (x - 5, z + 10), (x + 10, z - 5).
std::map<std::int64_t, Bytes> door_rooms(const Entry2Writer& entry2 = Entry2Writer{});

// The rooms of the test disc, by entry: town 17515 (clips that move the
// walker's twenty bones, a person with a fixed clip,
// arrival marker 1, NPC marker 3 at (2, 0, 3)) and mining-base room 17985 (arrival marker 1 from its MAP
// record, marker 77 from its NPC member), each on a checkered floor round
// the origin (`floor_world_model`), with entry 2, the talk container and
// the Vectorframe they need, and the models and clip of the town's Cinema: the
// walker's figures 19786 and 19788 (`actor_model(20)`), the person's model
// 19784 (10 frames) and clip 20368 (10 tracks, 2 s), and the `door_rooms`.
// Entry 2 is `entry2` as the rooms leave it.
std::map<std::int64_t, Bytes> test_disc_rooms(const Entry2Writer& entry2 = Entry2Writer{});

}  // namespace test_support
