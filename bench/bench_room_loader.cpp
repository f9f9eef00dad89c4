// Whole room loads through a real archive file whose entries are SD0-encoded,
// as on the disc: a dungeon room of about 8,000 world triangles in 20 textures
// with the Vectorframe, three 43-track clips, a minimap, 500 HIT records and an
// NPC member with objects and encounter sets; and a town of 20 people.
#include <benchmark/benchmark.h>

#include "field/field_scene.hpp"
#include "support/afs_writer.hpp"
#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/synthetic_room.hpp"
#include "support/temp_dir.hpp"
#include "support/texture_writer.hpp"

namespace {

using test_support::Bytes;

// A 60-vertex strip of 58 triangles on the one textured material "prop"; t stops at 57 so that t +
// 2 stays below 60. Two frames are built, frame 1 hung under frame 0, and two atomic chunks are
// listed for the clump.
Bytes prop_model() {
    test_support::PlainGeometry g;
    for (int i = 0; i < 60; ++i) g.positions.push_back({static_cast<float>(i), 1, static_cast<float>(i % 7)});
    g.colours.assign(60, {9, 9, 9, 255});
    g.uvs.assign(60, {0.5f, 0.5f});
    for (std::uint16_t t = 0; t + 2 < 60; ++t) {
        g.triangles.push_back({t, static_cast<std::uint16_t>(t + 1), static_cast<std::uint16_t>(t + 2), 0});
    }
    std::vector<test_support::ClumpFrame> frames(2);
    frames[0].extension = {test_support::hanim_plg(2, {{2, 0}, {8, 1}})};
    frames[1].parent = 0;
    frames[1].extension = {test_support::hanim_plg(8)};
    return test_support::clump_chunk(
        test_support::frame_list_chunk(frames),
        {test_support::plain_geometry_chunk(
            g, test_support::material_list_chunk({test_support::textured_material_chunk("prop")}))},
        {test_support::atomic_chunk(0, 0), test_support::atomic_chunk(1, 0)});
}

// Every record shares motion 5001, which town() patches into entry2 at 536264 + 2 * 5001. Records
// sit on the line z = 10 at the caller's x, each with interaction radius 2.
test_support::NpcRecord record(std::uint16_t id, std::uint16_t code, float x) {
    test_support::NpcRecord r;
    r.id = id;
    r.code = code;
    r.motion = 5001;
    r.position = {x, 0, 10};
    r.interaction_radius = 2;
    return r;
}

// The room's entries are added first and the Vectorframe entries after them, each SD0-encoded, and
// the archive file is written only once all of them are in.
void write(const test_support::SyntheticRoom& room, const std::filesystem::path& archive) {
    test_support::AfsWriter afs;
    for (const auto& [index, bytes] : room.entries()) afs.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    for (const auto& [index, bytes] : test_support::vectorframe_entries(false, 40)) {
        afs.sd0_entry(static_cast<std::uint32_t>(index), bytes);
    }
    afs.write(archive);
}

// The six id-500 records stand at x = 0, 10 … 50. Codes 1400 and 1401 match the two encounter sets
// below. Marker 77 is the arrival that the dungeon benchmark enters by.
test_support::SyntheticRoom dungeon() {
    test_support::NpcMember member;
    for (std::uint16_t i = 0; i < 6; ++i) member.records.push_back(record(500, 500, i * 10.0f));
    member.records.push_back(record(1, 1400, 5));
    member.records.push_back(record(2, 1401, 15));
    member.markers = {{77, 3, 0, 4, 0}};
    test_support::HitMember hit;
    for (int i = 0; i < 500; ++i) {
        test_support::HitRecord r;
        r.corners = {static_cast<float>(i), 0, static_cast<float>(i + 1), 0, static_cast<float>(i), 1};
        hit.records.push_back(r);
    }
    test_support::SyntheticRoom room;
    room.map_entry = 17985;
    room.map.markers = {{1, 1, 0, 1, 0}};
    room.members = test_support::field_room_members(test_support::minimap_asset(244, 2), member.bytes(), 2,
                                                    {hit.bytes()});
    // Member 10 is replaced by the world model, 8000 triangles over 20 textures.
    room.members[10] = test_support::world_model(8000, 20);
    for (std::uint32_t kind : {0u, 1u, 2u, 5u}) room.entry2.model_kind(kind, 1);
    // Model set 1 maps slots 0 to 5 onto entries 3000 to 3005, and each of those entries is filled
    // in room.extra below.
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        room.entry2.model_set(1, slot, slot).model_entry(slot, static_cast<std::uint16_t>(3000 + slot));
    }
    room.entry2.encounters({{1400, 2}, {1401, 2}});
    room.extra[3000] = prop_model();
    room.extra[3001] = room.extra[3004] = test_support::animation_chunk(test_support::simple_tracks(2));
    // Each texture dictionary holds one 64 x 64 RGBA texture, 64 * 64 * 4 = 16384 bytes, every
    // byte 90.
    room.extra[3002] = room.extra[3003] = room.extra[3005] = test_support::rw_chunk(
        0x16, test_support::texture_dictionary(
                  {test_support::rgba_texture_native("prop", 64, 64, Bytes(64 * 64 * 4, 90))}));
    return room;
}

// Twenty people with ids 20 to 39 stand 5 units apart, from x = 0 to 95. Each talk record pairs
// person 20 + i with 300 + i.
test_support::SyntheticRoom town() {
    test_support::NpcMember people;
    std::vector<test_support::TalkRecord> talk;
    for (std::uint16_t i = 0; i < 20; ++i) {
        people.records.push_back(record(static_cast<std::uint16_t>(20 + i), 3, i * 5.0f));
        talk.push_back({10, static_cast<std::uint16_t>(20 + i), static_cast<std::uint16_t>(300 + i)});
    }
    test_support::SyntheticRoom room;
    room.map_entry = 17501;
    room.map.markers = {{1, 1, 0, 1, 0}};
    room.members = test_support::town_room_members({people.bytes()}, 8000);
    // Member 8 is replaced by the world model, where the dungeon replaces member 10.
    room.members[8] = test_support::world_model(8000, 20);
    room.extra[25579] = test_support::talk_container(talk);
    room.entry2.u16(544894 + 6, 11003).u16(536264 + 2 * 5001, 12001);
    return room;
}

// The archive is built and written once, outside the timed loop. Each iteration then loads from
// the file on disk, so reading and SD0 decoding are timed along with the build.
void BM_LoadRoom(benchmark::State& state, test_support::SyntheticRoom (*make)(), field::Arrival arrival) {
    test_support::TempDir dir;
    write(make(), dir / "AFSLIST0.AFS");
    std::size_t triangles = 0;
    for (auto _ : state) {
        const field::Room room = field::load_room(dir / "AFSLIST0.AFS", {}, arrival, false, 0, 0, 10, false);
        triangles = room.world.size();
        benchmark::DoNotOptimize(room.world.data());
    }
    // The counter holds the count from the last iteration.
    state.counters["world_triangles"] = static_cast<double>(triangles);
}
// Each Arrival names the room's map entry and a marker placed in that room: 77 in the dungeon, 1
// in the town.
BENCHMARK_CAPTURE(BM_LoadRoom, dungeon, dungeon, field::Arrival{17985, 77})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadRoom, town, town, field::Arrival{17501, 1})->Unit(benchmark::kMillisecond);

}  // namespace
