// The model readers over damaged models: clips (and sampling every track that
// loads), static clumps and door models, animated field models and material
// passes, the Vectorframe with its entries from memory, minimaps and battle
// shots. The first byte picks the reader; with its top bit clear, the rest of
// the input edits a sound fixture made by the test kit's writers (three bytes
// an edit: a 16-bit position, wrapped to the fixture's size, and the new byte;
// a position of 0xFFFF cuts the fixture at the next edit's position); with it
// set, the rest is the reader's input as it is. Every failure must be one of
// the readers' own errors.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/cinema.hpp"
#include "field/encounter_model/field_model.hpp"
#include "field/field_scene.hpp"
#include "field/field_scene/battle_shots.hpp"
#include "field/field_scene/clump.hpp"
#include "field/field_scene/suit.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/fixture_edits.hpp"
#include "support/geometry_writer.hpp"
#include "support/minimap_writer.hpp"
#include "support/model_writer.hpp"
#include "support/suit_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using test_support::Bytes;
using test_support::edited;

Bytes dictionary() {
    return test_support::rw_chunk(0x16, test_support::texture_dictionary(
                                            {test_support::rgba_texture_native("t", 2, 1, Bytes(8, 7)),
                                             test_support::rgba_texture_native("dot", 1, 1, Bytes(4, 9))}));
}

Bytes packet(float x, std::uint8_t id = 6) {
    return test_support::PacketWriter()
        .tag_id(id)
        .batch({{x, 0, 0, 0.5f, 0.5f, 1, 2, 3, 4},
                {x + 1, 0, 0, 0.5f, 0.5f, 1, 2, 3, 4},
                {x, 1, 0, 0, 1, 1, 2, 3, 4}})
        .bytes();
}

// A clump of two frames (the second under the first, both with HAnim data and
// user data) with plain and native geometry, one native mesh walked tag by tag.
Bytes sample_clump() {
    test_support::ClumpFrame root;
    root.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    root.position = {1, 2, 3};
    test_support::UserDataEntry alpha;
    alpha.name = "Alpha";
    alpha.values = {1};
    root.extension = {test_support::hanim_plg(2, {{2, 0}, {3, 1}}), test_support::user_data_plg({alpha})};
    test_support::ClumpFrame child;
    child.parent = 0;
    child.position = {0, 5, 0};
    child.extension = {test_support::hanim_plg(3)};
    test_support::PlainGeometry plain;
    plain.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    plain.colours = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    plain.uvs = {{0, 0}, {1, 0}, {0, 1}};
    plain.triangles = {{2, 0, 1, 0}};
    const Bytes materials = test_support::material_list_chunk(
        {test_support::textured_material_chunk("t"), test_support::textured_material_chunk("dot")});
    const Bytes chain =
        test_support::concat({test_support::dma_reference_tag(),
                              test_support::PacketWriter().tag_id(1).bytes(), packet(4, 1), packet(8)});
    return test_support::clump_chunk(
        test_support::frame_list_chunk({root, child}),
        {test_support::plain_geometry_chunk(plain, materials),
         test_support::native_geometry_chunk({{0, packet(0)}, {1, chain, 0}}, materials)},
        {test_support::atomic_chunk(0, 0), test_support::atomic_chunk(1, 1)});
}

// A chunk's payload; nothing for bytes shorter than a chunk header.
Bytes payload(const Bytes& chunk) {
    return chunk.size() < 12 ? Bytes{} : Bytes(chunk.begin() + 12, chunk.end());
}

Bytes sample_clip() {
    return test_support::animation_chunk(test_support::simple_tracks(3, 2), 2);
}

Bytes sample_minimap() {
    test_support::MinimapAsset asset;
    asset.header_size = 76;
    asset.headings = {{0, 0.2f, 0, 0.98f}};
    // The fuzz rooms are 7 and 18041, both of map variant 0.
    test_support::ClumpFrame root;
    root.position = {7, 7, 7};
    test_support::ClumpFrame child;
    child.parent = 0;
    child.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    child.position = {1, 2, 3};
    const Bytes shape = test_support::clump_chunk(
        test_support::frame_list_chunk({root, child}),
        {test_support::native_geometry_chunk({{0, packet(0)}, {0, packet(3)}},
                                             test_support::material_list_chunk({}))},
        {test_support::atomic_chunk(1, 0)});
    asset.container.members.assign(23, shape);
    return asset.bytes();
}

Bytes sample_shots() {
    test_support::ByteWriter w;
    w.u16(800).u16(0).f32(1).f32(2).f32(3).f32(0).f32(0).f32(0).f32(1).f32(60).u16(1).u16(900).u32(30);
    return w.take();
}

void sample_all(const field::Clip& clip) {
    const float times[] = {
        0, clip.duration / 3, clip.duration, 2 * clip.duration, -1, std::numeric_limits<float>::quiet_NaN()};
    for (const auto& track : clip.tracks) {
        if (track.empty()) std::abort();
        for (float t : times) {
            const platform::Matrix4 m = field::sample_track(track, t);
            if (m.m[3][3] != 1.0f) std::abort();
        }
    }
}

Bytes sample_user_data() {
    std::vector<test_support::UserDataEntry> entries(4);
    entries[0].name = "Alpha";
    entries[0].values = {1};
    entries[1].name = "Blend";
    entries[1].values = {3};
    entries[2].name = "names";
    entries[2].type = 3;
    entries[2].strings = {"zmask", ""};
    entries[3].name = "zmask";
    entries[3].type = 2;
    entries[3].values = {0x3F800000};
    return test_support::concat({test_support::hanim_plg(2), test_support::user_data_plg(entries)});
}

void run(std::uint8_t mode, std::span<const std::uint8_t> raw) {
    static const Bytes clump = sample_clump();
    static const Bytes clip = sample_clip();
    static const Bytes textures = dictionary();
    static const Bytes minimap = sample_minimap();
    static const Bytes shots = sample_shots();
    static const Bytes user_data = sample_user_data();
    static const std::map<std::int64_t, Bytes> suit = test_support::vectorframe_entries();
    const bool as_is = (mode & 0x80) != 0;
    const auto pick = [&](const Bytes& fixture) {
        return as_is ? Bytes(raw.begin(), raw.end()) : edited(fixture, raw);
    };

    field::Room room;
    switch (mode & 0x0F) {
        case 0: {
            const field::Clip c = field::animation(pick(clip), (mode & 0x10) != 0);
            sample_all(c);
            break;
        }
        case 1: {
            const auto names = field::detail::load_textures(room, payload(textures));
            field::detail::add_clump(room, payload(pick(clump)), names, platform::translation_matrix(1, 2, 3),
                                     (mode & 0x10) != 0);
            break;
        }
        case 2: {
            test_support::ModelFile file;
            file.position = {1, 2, 3};
            file.roll = 0.5f;
            file.textures = textures;
            file.clump = clump;
            room.room_id = (mode & 0x10) != 0 ? 4 : 100;
            field::detail::add_door(room, pick(file.bytes()), nullptr);
            break;
        }
        case 3: {
            room.placements.resize(1);
            room.placements[0].id = (mode & 0x10) != 0 ? 2000 : 5;
            const bool edit_clip = (mode & 0x20) != 0;
            field::detail::field_model(room, edit_clip ? clump : pick(clump), edit_clip ? pick(clip) : clip,
                                       textures, {}, -1, (mode & 0x40) != 0 ? 0 : -1);
            for (const field::FieldModel& m : room.models) sample_all(m.clip);
            break;
        }
        case 4: {
            (void)field::detail::field_pass(pick(user_data));
            break;
        }
        case 5: {
            std::map<std::int64_t, Bytes> entries = suit;
            const std::int64_t which[] = {983, 984, 985, 1023, 1024};
            auto& target = entries[which[(mode >> 4) % 5]];
            target = pick(target);
            field::detail::EntryReader reader{{}, {}, std::move(entries)};
            field::detail::load_suit(room, reader, false, {});
            break;
        }
        case 6: {
            room.room_id = (mode & 0x10) != 0 ? 18041 : 7;
            field::load_minimap(room, pick(minimap));
            break;
        }
        case 7: {
            const Bytes module = pick(shots);
            const Bytes clip_entry = (mode & 0x10) != 0 ? pick(clip) : clip;
            (void)field::detail::shot_clip_entry(module, 0);
            const field::BattleShot shot = field::detail::battle_shot(module, 0, clip_entry);
            sample_all(shot.clip);
            break;
        }
        default:
            break;
    }
}

// Undamaged fixtures (top bit clear, no edits) through the deepest readers:
// a door model in room 4, an animated field model with its clip, the
// Vectorframe, and a minimap.
fuzz_seeds::Seeds seeds() {
    return {{0x12}, {0x03}, {0x05}, {0x06}};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    try {
        run(data[0], rest);
    } catch (const std::exception& e) {
        if (!field_fuzz::expected_error(e.what(), {})) field_fuzz::fail_unexpected(e);
    }
    return 0;
}
