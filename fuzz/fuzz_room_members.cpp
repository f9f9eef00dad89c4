// The room member readers over damaged records: the MAP record's camera,
// header checks, arrival selection and exit table; the HIT import in rooms of
// several classes; the NPC member; encounter model sets and field objects with
// entry 2, their model entries, the item box record file and glbdata taken
// from the input. The first byte picks the reader and its options; the rest
// edits a sound fixture made by the test kit's writers, three bytes an edit (a
// 16-bit position from the reader's base offset, wrapped to the fixture's
// size, and the new byte; position 0xFFFF cuts the fixture). Every failure
// must be one of the readers' own errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/encounter_model/encounter_sets.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/map_record.hpp"
#include "field/field_scene/room_members.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/fixture_edits.hpp"
#include "support/model_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/room_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using test_support::Bytes;
using test_support::edited;

Bytes map_record() {
    test_support::MapRecord r;
    r.markers = {{7, 1, 2, 3, 0.5f}, {0, 4, 5, 6, 1}, {7, 7, 8, 9, 2}};
    r.exits = {{3, 146, 2}, {4, 0, 0}};
    return r.bytes();
}

Bytes hit_member() {
    test_support::HitMember m;
    m.wall_switch = 0xFFFF;
    for (std::uint8_t kind : {1, 2, 4, 8, 16, 32, 3}) {
        test_support::HitRecord r;
        r.kind = kind;
        r.id = 9;
        m.records.push_back(r);
    }
    return m.bytes();
}

Bytes npc_member() {
    test_support::NpcMember m;
    m.records.resize(2);
    m.records[0].radius = 3;
    m.markers = {{4, 1, 2, 3, 0.5f}, {5, 1, 2, 3, 0.5f}};
    return m.bytes();
}

// Every model set and the kind-5 row use one keyed model; encounter code 50
// has variant 2; item box 2100 uses container index 3.
Bytes model() {
    test_support::PlainGeometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.colours.assign(3, {1, 2, 3, 4});
    g.uvs.assign(3, {0, 0});
    g.triangles = {{0, 1, 2, 0}};
    std::vector<test_support::ClumpFrame> frames(3);
    frames[0].extension = {test_support::hanim_plg(2, {{2, 0}, {4, 1}, {8, 1}})};
    frames[1].parent = 0;
    frames[1].extension = {test_support::hanim_plg(4)};
    frames[2].parent = 1;
    frames[2].extension = {test_support::hanim_plg(8)};
    return test_support::clump_chunk(
        test_support::frame_list_chunk(frames),
        {test_support::plain_geometry_chunk(
            g, test_support::material_list_chunk({test_support::textured_material_chunk("skin")}))},
        {test_support::atomic_chunk(0, 0), test_support::atomic_chunk(1, 0),
         test_support::atomic_chunk(2, 0)});
}

Bytes textures() {
    return test_support::rw_chunk(0x16, test_support::texture_dictionary(
                                            {test_support::rgba_texture_native("skin", 2, 1, Bytes(8, 3))}));
}

Bytes entry2() {
    test_support::Entry2Writer e2;
    for (std::uint32_t kind : {0u, 1u, 2u, 5u}) e2.model_kind(kind, 1);
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        e2.model_set(1, slot, slot).model_entry(slot, static_cast<std::uint16_t>(3000 + slot));
    }
    e2.encounters({{50, 2}, {60, 1}});
    e2.item_box_models({{2100, 3}}).item_box_model_entry(3, 4003).item_box_model_entry(0, 4003);
    for (std::uint32_t i = 0; i < 60 * 12; i += 4) e2.f32(579048 + i, 1.5f);
    e2.u8(581425, 50);
    return e2.bytes();
}

std::map<std::int64_t, Bytes> entries() {
    std::map<std::int64_t, Bytes> e;
    e[2] = entry2();
    e[3000] = model();
    e[3001] = e[3004] = test_support::animation_chunk(test_support::simple_tracks(2));
    e[3002] = e[3003] = e[3005] = textures();
    test_support::ModelFile box;
    box.animation = e[3001];
    box.textures = textures();
    box.clump = model();
    test_support::MrgContainer container;
    container.members = {box.bytes()};
    e[4003] = container.bytes();
    e[25543] = test_support::item_box_record_file(
        {{2099, 0, 2, 5, 5, 0, 7}, {2100, 1, 2, 17, 3, 77, 1234}, {2101, 5, 0, 300, 0, 4724}});
    e[14] = test_support::glbdata_with_items({{17, "Repair Kit"}});
    return e;
}

Bytes object_record(std::uint16_t id) {
    test_support::NpcRecord r;
    r.id = id;
    r.code = id;
    r.position = {1, 2, 3};
    r.interaction_radius = 4;
    return r.bytes();
}

void run(std::uint8_t mode, std::span<const std::uint8_t> edits) {
    static const Bytes map = map_record();
    static const Bytes hit = hit_member();
    static const Bytes npc = npc_member();
    // Held for the whole process; an input damages one entry in place.
    static field::detail::EntryReader reader{{}, {}, test_support::exact(entries())};
    constexpr std::uint32_t rooms[] = {17501, 17985, 7, 18041, 5, 4, 18175, 3};
    const std::uint32_t room_id = rooms[(mode >> 4) & 7];

    field::Room room;
    room.room_id = room_id;
    switch (mode & 0x0F) {
        case 0: {
            const Bytes record = edited(map, edits);
            field::read_camera(room, record);
            field::detail::check_map_header(record, 17501);
            (void)field::detail::select_arrival(room, record, (mode & 0x80) != 0 ? 0 : 7);
            (void)field::detail::map_exits(record);
            break;
        }
        case 1:
            field::detail::import_hit(room, edited(hit, edits));
            break;
        case 2: {
            const Bytes member = edited(npc, edits);
            const field::detail::NpcMember m = field::detail::npc_member(member);
            for (std::uint64_t k = 0; k * 28 < m.markers.size(); ++k) (void)field::detail::npc_marker(m, k);
            (void)field::detail::contact_radius(member);
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6: {
            // Which entry the edits damage, and from where.
            struct Target {
                std::int64_t entry;
                std::size_t base;
            };
            constexpr Target targets[] = {{2, 460152}, {2, 572088}, {2, 576556}, {2, 579024},
                                          {3000, 0},   {3001, 0},   {2, 458648}, {2, 546144},
                                          {4003, 0},   {25543, 0},  {14, 0},     {3002, 0}};
            const Target& target = targets[edits.empty() ? 0 : edits[0] % 12];
            const test_support::Damage damage(reader.kept.at(target.entry),
                                              edits.empty() ? edits : edits.subspan(1), target.base);
            if ((mode & 0x0F) == 3) {
                field::detail::encounter_model(room, reader, (mode & 0x80) != 0 ? 60 : 50, {1, 2, 3});
            } else {
                const std::uint16_t ids[] = {2100, 2101, 500};
                field::detail::field_object(room, reader, object_record(ids[(mode & 0x0F) - 4]));
            }
            break;
        }
        default:
            break;
    }
}

// Undamaged fixtures through the deepest readers: the MAP record in a town
// room, the HIT import in a dungeon room, the encounter model of the code with
// two variants, and the item box object (edit target 0, no edits).
fuzz_seeds::Seeds seeds() {
    return {{0x00}, {0x11}, {0x03}, {0x04, 0}};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        run(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
    } catch (const std::exception& e) {
        if (!field_fuzz::expected_error(e.what(),
                                        {"Missing Khoros 01 item box record", field_fuzz::no_archive})) {
            field_fuzz::fail_unexpected(e);
        }
    }
    return 0;
}
