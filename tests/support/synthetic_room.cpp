/*
 * Builds the byte images of synthetic field rooms for tests. Small writers make world, scenery,
 * floor HIT and minimap members, and `field_room_members` and `town_room_members` lay them out at
 * the member indices the room loader reads. `SyntheticRoom::entries` then turns one room into
 * numbered archive entries. `door_rooms` and `test_disc_rooms` assemble the concrete rooms of the
 * test disc and merge their entry maps, where the first map to hold a number keeps it.
 */
#include "support/synthetic_room.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/minimap_writer.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/shop_writer.hpp"
#include "support/shown_world.hpp"
#include "support/suit_writer.hpp"
#include "support/texture_writer.hpp"

namespace test_support {

// Starts from `extra`, so the MAP record at `map_entry`, the container at `map_entry + 1` and
// entry 2 overwrite any extra entry of the same number. With `map_entry` 17987 the record lands at
// 17987 and the container at 17988.
std::map<std::int64_t, Bytes> SyntheticRoom::entries() const {
    std::map<std::int64_t, Bytes> out = extra;
    MapRecord record = map;
    // The record's own entry field is set to the number it is stored under, whatever `map` held.
    record.entry = map_entry;
    out[map_entry] = record.bytes();
    MrgContainer container;
    container.members = members;
    // The sum is taken in 64 bits, so a `map_entry` near the u32 limit does not wrap.
    out[std::int64_t{map_entry} + 1] = container.bytes();
    out[2] = entry2.bytes();
    return out;
}

namespace {

// Each name gets a 2 x 1 RGBA texture with the same eight bytes (two pixels of four channels), so
// these dictionaries differ only by their names.
Bytes dictionary(const std::vector<std::string>& names) {
    std::vector<Bytes> natives;
    for (const std::string& n : names)
        natives.push_back(rgba_texture_native(n, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    return rw_chunk(0x16, texture_dictionary(natives));
}

Bytes ground_strip(std::uint32_t triangles, float x, float z) {
    std::vector<StripVertex> vertices;
    // A strip of n triangles needs n + 2 vertices. Even v lie at z and odd v at z + 1, while x
    // steps every second vertex. So 2 triangles give (x, z), (x, z + 1), (x + 1, z), (x + 1, z +
    // 1) in a zigzag, with u following the row and v fixed at 0.5.
    for (std::uint32_t v = 0; v < triangles + 2; ++v) {
        vertices.push_back(StripVertex{x + static_cast<float>(v / 2), 0, z + static_cast<float>(v % 2),
                                       0.5f * static_cast<float>(v % 2), 0.5f, 200, 200, 200, 0x80});
    }
    return PacketWriter().batch(vertices).bytes();
}

// Each call builds a fresh 43-track clip; `field_room_members` calls it three times for identical
// clips.
Bytes three_clips() {
    return animation_chunk(simple_tracks(43));
}

}  // namespace

Bytes world_model(std::uint32_t triangles, std::uint32_t textures, float x, float z) {
    std::vector<std::string> names;
    std::vector<Bytes> materials;
    for (std::uint32_t t = 0; t < textures; ++t) {
        names.push_back(fmt::format("w{}", t));
        materials.push_back(textured_material_chunk(names.back()));
    }
    // Strips of at most 250 triangles, dealt round the textures.
    std::vector<SectorMesh> meshes;
    // Example: 600 triangles make strips of 250, 250 and 100 for k = 0, 1, 2. With 2 textures they
    // take textures 0, 1, 0, and each strip starts one unit further along x. Zero triangles yield
    // no mesh.
    std::uint32_t left = triangles;
    for (std::uint32_t k = 0; left > 0; ++k) {
        const std::uint32_t n = std::min<std::uint32_t>(left, 250);
        meshes.push_back({k % textures, ground_strip(n, x + static_cast<float>(k), z)});
        left -= n;
    }
    Bytes file = model_file(dictionary(names),
                            world_chunk(material_list_chunk(materials), atomic_section_chunk(meshes)));
    // A room's members are told apart by their magic.
    std::copy_n("MDL", 4, file.begin());
    return file;
}

Bytes scenery_model(std::uint16_t kind, float y, std::array<float, 3> position) {
    PlainGeometry g;
    // One triangle at height y over a corner of the unit square, every vertex grey with uv (0, 0),
    // using material 0.
    g.positions = {{0, y, 0}, {1, y, 0}, {0, y, 1}};
    g.colours.assign(3, {9, 9, 9, 255});
    g.uvs.assign(3, {0, 0});
    g.triangles = {{0, 1, 2, 0}};
    ClumpFrame root;
    // The single root frame carries one `hanim_plg` extension, matched by the one-track animation
    // below.
    root.extension = {hanim_plg(1, {{1, 0}})};
    ModelFile file;
    file.kind = kind;
    file.position = position;
    file.animation = animation_chunk(simple_tracks(1));
    file.textures = dictionary({"s"});
    file.clump = clump_chunk(frame_list_chunk({root}),
                             {plain_geometry_chunk(g, material_list_chunk({textured_material_chunk("s")}))},
                             {atomic_chunk(0, 0)});
    return file.bytes();
}

Bytes floor_member(std::uint32_t floors) {
    HitMember m;
    // Every record repeats the same triangle; only the id (0, 1, ...) tells them apart.
    for (std::uint32_t i = 0; i < floors; ++i) {
        HitRecord r;
        r.corners = {-50, -50, -50, 150, 150, -50};
        r.id = static_cast<std::uint16_t>(i);
        m.records.push_back(r);
    }
    return m.bytes();
}

Bytes minimap_asset(std::uint64_t header, std::uint64_t variant) {
    ClumpFrame root;
    const Bytes packet =
        PacketWriter().batch({StripVertex{0, 0, 0}, StripVertex{1, 0, 0}, StripVertex{0, 0, 1}}).bytes();
    const Bytes shape =
        clump_chunk(frame_list_chunk({root}), {native_geometry_chunk({{0, packet}}, material_list_chunk({}))},
                    {atomic_chunk(0, 0)});
    MinimapAsset asset;
    asset.magic = "DGM";
    asset.header_size = header;
    // One heading per variant up to `variant`, and enough members for index variant + 20 to exist.
    // Variant 3 gives 4 headings and 24 members; variant 0 gives 1 heading and 23 members.
    asset.headings.assign(variant + 1, {0, 0, 0, 1});
    asset.container.members.assign(std::max<std::uint64_t>(23, variant + 21), shape);
    return asset.bytes();
}

std::vector<Bytes> field_room_members(const Bytes& minimap, const Bytes& npc, float contact,
                                      const std::vector<Bytes>& extra, const Bytes& world) {
    NpcMember seventh;
    seventh.records.resize(1);
    seventh.records[0].code = 1100;
    seventh.records[0].radius = contact;
    // Fillers sit at 0, 1, 5, 6 and 9, clips at 2 to 4, the NPC record at 7, the minimap at 8 and
    // the world at 10. An empty `world` means the default two-triangle `world_model()`.
    std::vector<Bytes> members = {Bytes(4, 0),
                                  Bytes(4, 0),
                                  three_clips(),
                                  three_clips(),
                                  three_clips(),
                                  Bytes(4, 0),
                                  Bytes(4, 0),
                                  seventh.bytes(),
                                  minimap,
                                  Bytes(4, 0),
                                  world.empty() ? world_model() : world};
    // With no extras the list ends with the floor at 11, `npc` at 12 and a filler at 13, 14
    // members in all. Each extra pushes those three on by one place.
    members.insert(members.end(), extra.begin(), extra.end());
    members.push_back(floor_member());
    members.push_back(npc);
    members.push_back(Bytes(4, 0));
    return members;
}

std::vector<Bytes> town_room_members(const std::vector<Bytes>& npcs, std::uint32_t world_triangles,
                                     std::size_t clip_tracks) {
    const Bytes clip = animation_chunk(simple_tracks(clip_tracks));
    // Fillers sit at 0 to 3 and 7, and all three clips at 4, 5 and 6 are the same bytes.
    std::vector<Bytes> members = {Bytes(4, 0),   Bytes(4, 0), Bytes(4, 0),
                                  Bytes(4, 0),   clip,        clip,
                                  clip,          Bytes(4, 0), world_model(world_triangles),
                                  floor_member()};
    members.insert(members.end(), npcs.begin(), npcs.end());
    while (members.size() < 14) members.push_back(Bytes(4, 0));
    return members;
}

Bytes talk_container(const std::vector<TalkRecord>& records, const Bytes& first) {
    ByteWriter list;
    // Each record is 2 + 2 + 4 + 2 + 10 = 20 bytes, with the gaps written as zeros.
    for (const TalkRecord& r : records) list.u16(r.town).u16(r.person).zeros(4).u16(r.message).zeros(10);
    MrgContainer c;
    // The talk list is member 2, between filler members 1 and 3.
    c.members = {first, Bytes(4, 0), list.take(), Bytes(4, 0)};
    return c.bytes();
}

Bytes test_talk_entry() {
    // One record: town 17, person 30, message 8.
    return talk_container({{17, 30, 8}}, test_shop_greetings());
}

namespace {

// A HIT record of `kind` over corners wound as the walker's inside test takes
// them, on the plane y = 0.
HitRecord level_record(std::uint8_t kind, std::uint16_t id, float x0, float z0, float x1, float z1, float x2,
                       float z2) {
    HitRecord r;
    r.kind = kind;
    r.id = id;
    r.corners = {x0, z0, x1, z1, x2, z2};
    r.plane = {0, 1, 0, 0};
    return r;
}

Bytes door_room_hit(const std::vector<std::pair<std::uint16_t, std::array<float, 2>>>& doors) {
    HitMember hit;
    // The two floor triangles split the square from -100 to 100 in x and z along its diagonal from
    // (-100, 100) to (100, -100).
    hit.records.push_back(level_record(1, 1, -100, -100, -100, 100, 100, -100));
    hit.records.push_back(level_record(1, 1, 100, 100, 100, -100, -100, 100));
    for (const auto& [id, at] : doors) {
        const float x = at[0];
        const float z = at[1];
        // Example: a door at (60, 60) gives the kind 8 triangle (55, 55), (55, 70), (70, 55),
        // carrying the door's id.
        hit.records.push_back(level_record(8, id, x - 5, z - 5, x - 5, z + 10, x + 10, z - 5));
    }
    return hit.bytes();
}

SyntheticRoom door_room(const Entry2Writer& entry2, std::uint32_t number, const MarkerRecord& marker,
                        const std::vector<ExitRecord>& exits,
                        const std::vector<std::pair<std::uint16_t, std::array<float, 2>>>& doors) {
    SyntheticRoom room;
    room.entry2 = entry2;
    room.map_entry = number;
    room.map.markers = {marker};
    room.map.exits = exits;
    // The minimap variant follows from the room number: 17987 gives (17987 - 17981) / 2 = 3, and
    // 17989 gives 4. The door HIT member is the one extra at member 11, ahead of the floor member
    // at 12, so the NPC member is at 13 of 15.
    room.members = field_room_members(minimap_asset(244, (number - 17981) / 2), NpcMember{}.bytes(), 2,
                                      {door_room_hit(doors)});
    return room;
}

}  // namespace

std::map<std::int64_t, Bytes> door_rooms(const Entry2Writer& entry2) {
    // Exit codes are the destination's entry - 17355; code 0 is the world map.
    std::map<std::int64_t, Bytes> entries =
        door_room(entry2, 17987, {10, 30, 0, 30, 0.5f}, {{3601, 634, 11}, {3603, 0, 3600}},
                  {{3601, {60, 60}}, {3603, {-60, 60}}})
            .entries();
    // `merge` keeps the first room's entry on any shared number, entry 2 included; both rooms
    // carry the same `entry2`.
    entries.merge(
        door_room(entry2, 17989, {11, -30, 0, -30, 1.0f}, {{3602, 632, 10}}, {{3602, {60, 60}}}).entries());
    return entries;
}

std::map<std::int64_t, Bytes> test_disc_rooms(const Entry2Writer& entry2) {
    NpcRecord person;
    person.id = 30;
    person.code = 2;
    person.motion = 5280;
    person.position = {5, 0, 5};
    person.interaction_radius = 3;
    NpcMember people;
    people.records = {person};
    people.markers = {{3, 2, 0, 3, 0}};  // where a figure of the town's Cinema may stand
    SyntheticRoom town;
    town.entry2 = entry2;
    town.map_entry = 17515;
    town.map.markers = {{1, 0, 0, 0, 0}};
    town.map.exits = {{2, 0, 0}};
    // With one NPC member the list is padded to 14 members; member 8 is then replaced by a
    // checkered floor model.
    town.members = town_room_members({people.bytes()}, 2, 20);
    town.members[town_world_member] = floor_world_model(0, 0);
    town.extra[25579] = test_talk_entry();
    // The town's figures: the walker's (19786 with no marker, 19788 at one)
    // and the person's model (code 2) on its fixed clip.
    town.extra[19786] = actor_model(20);
    town.extra[19788] = actor_model(20);
    town.extra[19784] = actor_model(10);
    town.extra[20368] = clip_file(0, animation_chunk(simple_tracks(10, 2), 2));

    NpcMember objects;
    objects.markers = {{77, 3, 0, 4, 0}};
    SyntheticRoom dungeon;
    dungeon.entry2 = entry2;
    dungeon.map_entry = 17985;
    dungeon.map.markers = {{1, 1, 0, 1, 0}};
    // The dungeon's `objects` member has a marker but no records and goes at the NPC place, member
    // 12. Its world is the checkered floor, not `world_model()`.
    dungeon.members =
        field_room_members(minimap_asset(244, 2), objects.bytes(), 2, {}, floor_world_model(0, 0));

    // Merging in this order lets the town win on any shared number, then the dungeon over the door
    // rooms, then those over the Vectorframe entries.
    std::map<std::int64_t, Bytes> entries = town.entries();
    entries.merge(dungeon.entries());
    entries.merge(door_rooms(entry2));
    entries.merge(vectorframe_entries());
    return entries;
}

}  // namespace test_support
