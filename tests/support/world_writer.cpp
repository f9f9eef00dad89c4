/*
 * Assembles the archive entries, containers and executable tables that the field and battle
 * loaders read in tests, by composing the lower-level chunk, clump, texture, MRG and byte writers.
 * world_entries lays the world map record, the shared and clip entries and 112 sections over the
 * Vectorframe entries. arena_entries and arena_disc do the same for a battle arena, and
 * arena_directory maps the model words used by arena_setup to archive entries. The numbers are
 * tied across functions: the record's section values 2000 + s are the offsets from 17355 at which
 * world_entries stores the sections.
 */
#include "support/world_writer.hpp"

#include <bit>

#include "support/anim_writer.hpp"
#include "support/battle_layout_writer.hpp"
#include "support/chunk_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/hud_writer.hpp"
#include "support/minimap_writer.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/texture_writer.hpp"

namespace test_support {

namespace {

// The word arena_setup writes into unused model slots.
constexpr std::uint16_t none = 0xFFFF;
// The archive entry of the rigid enemy model. arena_directory points words 297 and 300 at it, and
// arena_entries writes the model there.
constexpr std::uint32_t rigid_entry = 20000;

// Only the rigid model's container sets length_prefixed.
Bytes mrg(std::vector<Bytes> members, bool length_prefixed = false) {
    MrgContainer c;
    c.members = std::move(members);
    c.length_prefixed = length_prefixed;
    return c.bytes();
}

// A model file of one world triangle (a strip at x) with the given vertex
// colour, textured `texture` from its own dictionary.
Bytes world_model(const std::string& texture, std::array<std::uint8_t, 3> colour) {
    const Bytes packet = PacketWriter()
                             .batch({StripVertex{0, 0, 0, 0, 0, colour[0], colour[1], colour[2], 0x80},
                                     StripVertex{1, 0, 0, 1, 0, colour[0], colour[1], colour[2], 0x80},
                                     StripVertex{0, 1, 0, 0, 1, colour[0], colour[1], colour[2], 0x80}})
                             .bytes();
    // The material names the texture, and the model file carries a dictionary with that same name,
    // so the lookup resolves inside the file.
    const Bytes world = world_chunk(material_list_chunk({textured_material_chunk(texture)}),
                                    atomic_section_chunk({{0, packet}}));
    return model_file(named_dictionary({texture}), world);
}

Bytes clip() {
    // Every clip these fixtures write has 43 tracks, except the camera clip at entry 800.
    return animation_chunk(simple_tracks(43));
}

}  // namespace

Bytes triangle_clump(float x, std::uint32_t count, const std::string& texture,
                     std::array<std::uint8_t, 4> colour) {
    PlainGeometry g;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float left = x + static_cast<float>(i);
        // Each triangle has its own three vertices, so triangle i uses indices 3i to 3i + 2. With
        // count 2 at x 5, the second triangle spans (6,0,0), (7,0,0) and (6,1,0).
        const auto first = static_cast<std::uint16_t>(3 * i);
        g.positions.push_back({left, 0, 0});
        g.positions.push_back({left + 1, 0, 0});
        g.positions.push_back({left, 1, 0});
        for (const std::array<float, 2>& uv : {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}}) {
            g.colours.push_back(colour);
            g.uvs.push_back(uv);
        }
        g.triangles.push_back(PlainTriangle{first, static_cast<std::uint16_t>(first + 1),
                                            static_cast<std::uint16_t>(first + 2), 0});
    }
    const Bytes geometry = plain_geometry_chunk(g, material_list_chunk({textured_material_chunk(texture)}));
    return clump_chunk(frame_list_chunk({ClumpFrame{}}), {geometry}, {atomic_chunk(0, 0)});
}

Bytes named_dictionary(const std::vector<std::string>& names) {
    std::vector<Bytes> natives;
    for (const std::string& n : names)
        natives.push_back(rgba_texture_native(n, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    return rw_chunk(0x16, texture_dictionary(natives));
}

WorldMapRecord world_map_record() {
    WorldMapRecord r;
    r.markers = {{3534, 1, 2, 3, 0}, {3523, 3, 0, 3, 0.5f}, {3600, 2, 0, 2, 0.25f}};
    r.exits = {{3501, 686, 7}, {3536, 1, 9}, {3503, 2, 8}, {3504, 5, 4}, {3502, 134, 6}};
    // Section s refers to 2000 + s, and world_entries places that section's container at 17355
    // plus that value.
    for (std::size_t s = 0; s < r.sections.size(); ++s) r.sections[s] = static_cast<std::int16_t>(2000 + s);
    return r;
}

Bytes world_shared_entry(const Bytes& encounters) {
    // Members 0 to 8 stay empty byte strings.
    std::vector<Bytes> members(13);
    members[9] = model_file(named_dictionary({"shared"}), {});

    MinimapAsset minimap;
    minimap.magic = "FGM";
    minimap.header_size = 8;
    // Builds 23 shapes, each a clump of one triangle whose first vertex has x equal to the shape
    // index, so that no two shapes are alike.
    for (int i = 0; i < 23; ++i) {
        const Bytes packet =
            PacketWriter()
                .batch({StripVertex{static_cast<float>(i), 0, 0}, StripVertex{1, 0, 0}, StripVertex{0, 0, 1}})
                .bytes();
        const Bytes geometry = native_geometry_chunk({{0, packet}}, material_list_chunk({}));
        minimap.container.members.push_back(
            clump_chunk(frame_list_chunk({ClumpFrame{}}), {geometry}, {atomic_chunk(0, 0)}));
    }
    members[10] = minimap.bytes();

    NpcMember npc;
    npc.records.resize(2);
    npc.records[0].code = 1883;
    npc.records[0].interaction_radius = 40;
    npc.records[0].position = {11, 12, 13};
    npc.records[1].code = 5;
    members[11] = npc.bytes();

    ByteWriter enc;
    // "ENC" and a zero byte fill 4 bytes, and 8 zeros put the u32 at offset 12. The 16 zeros after
    // it end the record at 32 bytes.
    enc.text("ENC").u8(0).zeros(8).u32(17352).zeros(16);
    // Because an empty argument selects the default record, a caller cannot make member 12 empty.
    members[12] = encounters.empty() ? enc.take() : encounters;
    return mrg(std::move(members));
}

Bytes world_clips_entry() {
    // Members 0 and 1 are empty.
    return mrg({{}, {}, clip(), clip(), clip()});
}

Bytes world_section(float x, std::uint32_t triangles, std::uint32_t floors, const Bytes& extra_model) {
    ModelFile model;
    model.clump = triangle_clump(x, triangles, "shared");
    HitMember hit;
    // Every floor record is identical, so floors sets only how many copies the HIT member holds.
    for (std::uint32_t f = 0; f < floors; ++f) {
        HitRecord r;
        r.kind = 1;
        r.id = 7;
        r.corners = {x, 0, x, 10, x + 10, 0};
        hit.records.push_back(r);
    }
    // With an extra model, the HIT member moves from index 1 to index 2.
    if (extra_model.empty()) return mrg({model.bytes(), hit.bytes(), text_bytes("OTHER")});
    return mrg({model.bytes(), extra_model, hit.bytes(), text_bytes("OTHER")});
}

std::map<std::int64_t, Bytes> world_entries(const WorldMapRecord& record, std::uint32_t triangles,
                                            std::uint32_t floors, const Bytes& encounters) {
    // Entries assigned below replace any Vectorframe entry that has the same number.
    std::map<std::int64_t, Bytes> entries = vectorframe_entries();
    entries[17355] = record.bytes();
    entries[17356] = world_shared_entry(encounters);
    entries[18412] = world_clips_entry();
    // Sections 0 to 111 fill entries 19355 to 19466, each placed 100 units further along x.
    for (std::int64_t s = 0; s < 112; ++s)
        entries[17355 + 2000 + s] = world_section(100.0f * static_cast<float>(s), triangles, floors);
    return entries;
}

Bytes arena_map(std::int32_t n) {
    ByteWriter w;
    // The 4 magic bytes and 160 zeros put the u16 at 164, and six zeros end the entry at 172
    // bytes. For n = 42 the word is 2 * 42 + 1461 = 1545.
    w.text("MAP").u8(0).zeros(160).u16(static_cast<std::uint16_t>(2 * n + 1461)).zeros(6);
    return w.take();
}

Bytes lfd_record(std::array<std::uint8_t, 4> colour1, std::array<std::uint8_t, 4> colour2) {
    ByteWriter w;
    // The magic and 16 colour bytes take 20 bytes, and 16 zeros put the 2 at byte 36. Two trailing
    // zeros make 40 bytes.
    w.text("LFD")
        .u8(0)
        .bytes(colour1)
        .bytes(colour1)
        .bytes(colour2)
        .bytes(colour2)
        .zeros(16)
        .u8(2)
        .u8(0)
        .zeros(2);
    return w.take();
}

Bytes arena_container() {
    // Each member defaults to 4 zero bytes; only members 0 and 7 carry content.
    std::vector<Bytes> members(8, Bytes(4));
    members[0] = world_model("ground", {127, 128, 3});
    members[7] = lfd_record({1, 2, 3, 4}, {5, 6, 7, 8});
    return mrg(std::move(members));
}

Snr1Writer battle_module(std::array<float, 4> camera_rotation) {
    Snr1Writer m;
    // Stores a float's bit pattern through the u32 writer at an absolute offset.
    const auto f32 = [&m](std::uint32_t at, float v) { m.u32(at, std::bit_cast<std::uint32_t>(v)); };
    // 563,970 is battle_camera_offset + 34, the end of the camera block's last field, the u16 at
    // 32.
    m.reserve(563'970);
    for (std::uint32_t k = 0; k < 3; ++k) {
        // Here k runs 0 to 2 and x = 10(k + 1), so the party slots get x values 10, 20 and 30.
        f32(battle_positions_offset + 12 * k, 10.0f * static_cast<float>(k + 1));
        f32(battle_positions_offset + 12 * k + 4, 1);
        f32(battle_positions_offset + 12 * k + 8, 2);
    }
    for (std::uint32_t k = 0; k < 5; ++k) {
        f32(enemy_positions_offset + 12 * k, 100.0f + static_cast<float>(k));
        f32(enemy_positions_offset + 12 * k + 8, 50);
    }
    for (const std::uint32_t shot : {46u, 113u, 82u, 53u}) {
        // Shot records are 44 bytes each and indexed by shot number: shot 46 starts at 557,112 +
        // 2,024 = 559,136.
        const std::uint32_t at = battle_shots_offset + 44 * shot;
        m.u16(at, 800).u32(at + 40, 30).u16(at + 36, 5).u16(at + 38, 3000);
        f32(at + 4, static_cast<float>(shot));
        f32(at + 28, 1);
        f32(at + 32, 90);
    }
    f32(battle_camera_offset + 4, 40);
    f32(battle_camera_offset + 8, -90);
    for (std::uint32_t c = 0; c < 4; ++c) f32(battle_camera_offset + 12 + 4 * c, camera_rotation[c]);
    f32(battle_camera_offset + 28, 50);
    m.u16(battle_camera_offset + 32, 12);
    write_battle_hud_slots(m);
    write_battle_layout(m);
    return m;
}

std::map<std::int64_t, Bytes> rigid_model_entries(std::uint32_t entry) {
    std::map<std::int64_t, Bytes> entries;
    entries[entry] = mrg({triangle_clump(1000, 1, "body"), triangle_clump(2000, 1, "glow"),
                          named_dictionary({"body", "trim"})},
                         true);
    entries[std::int64_t{entry} + 1] = named_dictionary({"body"});
    // Entry 16163 is fixed and does not depend on entry.
    entries[16163] = named_dictionary({"glow", "trim"});
    return entries;
}

Bytes model_directory(const std::map<std::uint16_t, std::uint16_t>& entries) {
    // 1648 bytes make 412 slots of 4. Each given entry writes its u16 little-endian into the first
    // two bytes of its slot. at() throws std::out_of_range for an index of 412 or more.
    Bytes bytes(1648, 0);
    for (const auto& [index, entry] : entries) {
        bytes.at(4 * std::size_t{index}) = static_cast<std::uint8_t>(entry);
        bytes.at(4 * std::size_t{index} + 1) = static_cast<std::uint8_t>(entry >> 8);
    }
    return bytes;
}

std::map<std::uint16_t, std::uint16_t> arena_directory() {
    return {{0, 984},   {1, 2388}, {2, 2427},          {3, 2505},         {4, 2466},
            {5, 10110}, {6, 984},  {297, rigid_entry}, {300, rigid_entry}};
}

std::map<std::int64_t, Bytes> arena_entries(std::int32_t n, bool rigid_model) {
    std::map<std::int64_t, Bytes> entries = vectorframe_entries();
    // std::map::merge keeps the element already present when keys clash. So the first Vectorframe
    // set wins over the alternate one, and the rigid model entries lose to both.
    entries.merge(vectorframe_entries(true));
    if (rigid_model) entries.merge(rigid_model_entries(rigid_entry));
    // For n = 42, the MAP is entry 18899 and the container is entry 18900.
    entries[2 * std::int64_t{n} + 18815] = arena_map(n);
    entries[2 * std::int64_t{n} + 18816] = arena_container();
    // Entry 15959 holds 22 clips in one container, while each of the six entries on the next line
    // holds a single clip.
    entries[15959] = mrg(std::vector<Bytes>(22, clip()));
    for (const std::int64_t e : {16007, 15986, 15970, 16014, 16015, 15998}) entries[e] = clip();
    entries[4] = battle_module().bytes();
    // Entry 800 is the camera clip that every shot record names with its u16 800.
    entries[800] = animation_chunk(simple_tracks(1), 2);
    return entries;
}

DiscWriter arena_disc(std::int32_t n) {
    DiscWriter disc;
    for (const auto& [index, bytes] : arena_entries(n))
        disc.archive.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    // The directory is stored in the executable under model_directory_offset, separate from the
    // archive entries.
    disc.executable[model_directory_offset] = model_directory(arena_directory());
    return disc;
}

field::BattleSetup arena_setup() {
    field::BattleSetup s;
    s.mode = 7;
    s.member2.id = 2;
    s.guest.id = 4;
    // Five part words followed by none leave the sixth slot empty, and arena_directory resolves
    // words 1 to 5.
    s.guest_models = {1, 2, 3, 4, 5, none};
    s.enemy_units[0].id = 1;
    s.enemies[0].models = {1, 2, 3, 4, 5, none};
    s.enemy_units[2].id = 3;
    // Slots 2 and 4 name the rigid model by different words in different positions, and
    // arena_directory resolves both words to entry 20000.
    s.enemies[2].models = {297, none, none, none, none, none};
    s.enemy_units[4].id = 3;
    s.enemies[4].models = {none, 300, none, none, none, none};
    return s;
}

Bytes farewell_entry(const NpcMember& npc) {
    std::vector<Bytes> members(8, Bytes(4));
    members[0] = world_model("ground", {1, 2, 3});
    members[5] = npc.bytes();
    return mrg(std::move(members));
}

Bytes transfer_instruction(std::uint16_t destination, std::uint16_t marker) {
    // Each operand is two bytes: 0xC0 OR the value's high byte, then its low byte. Value 46 writes
    // C0 2E.
    const auto operand = [](ByteWriter& w, std::uint16_t v) {
        w.u8(static_cast<std::uint8_t>(0xC0 | (v >> 8))).u8(static_cast<std::uint8_t>(v));
    };
    ByteWriter w;
    // One byte, four operands (8 bytes), 0x29 0x16, one more operand, 0x7F and three zeros make
    // the 17 bytes.
    w.u8(0x21);
    operand(w, 46);
    operand(w, destination);
    operand(w, marker);
    operand(w, 0);
    w.u8(0x29).u8(0x16);
    operand(w, 1);
    w.u8(0x7F).zeros(3);
    return w.take();
}

Bytes opening_entry(const Bytes& instruction) {
    ByteWriter script;
    // Member 1 is the text, then the instruction, then a u32 1, so the instruction ends just
    // before the last four bytes. The other three members are 8 zero bytes each.
    script.text("opening").bytes(instruction).u32(1);
    return mrg({Bytes(8), script.take(), Bytes(8), Bytes(8)});
}

}  // namespace test_support
