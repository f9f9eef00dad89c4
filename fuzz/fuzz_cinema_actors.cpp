// Actor models over damaged clumps: `load_actor`, `load_clump` or
// `load_nodes` on an empty Cinema, then the scene sampled at a few frames on
// whatever loaded. The first byte picks the loader and, with its top bit
// clear, the rest of the input edits a sound skinned actor made by the test
// kit's writers (see support/fixture_edits.hpp); with it set, the rest is the
// loader's input as it is. Every failure must be one of the loaders' or the
// sampler's own errors.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "field/cinema.hpp"
#include "field/cinema/actor_models.hpp"
#include "field/field_scene.hpp"
#include "field/model_fixtures.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/anim_writer.hpp"
#include "support/clump_writer.hpp"
#include "support/fixture_edits.hpp"

namespace {

using test_support::Bytes;

Bytes dictionary() {
    return field_test::dictionary_chunk({"vk070", "t"});
}

Bytes packet(float x, std::uint8_t id) {
    return field_test::triangle_packet(x, id);
}

// Two frames with a hierarchy list, an eye scale and an Alpha pass; a skinned
// mesh (two reference tags and their weight records), a rigid "vk070" mesh and
// plain prelit geometry.
Bytes sample_clump() {
    test_support::ClumpFrame root;
    root.position = {1, 2, 3};
    test_support::UserDataEntry alpha;
    alpha.name = "Alpha";
    alpha.values = {1};
    root.extension = {test_support::hanim_plg(1, {{1, 0}, {2, 1}}), test_support::user_data_plg({alpha})};
    test_support::ClumpFrame child;
    child.parent = 0;
    child.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    child.extension = {test_support::hanim_plg(2), test_support::eye_scale_plg(1, 2, 3)};

    const Bytes first = packet(0, 1);
    const Bytes last = packet(5, 6);
    const auto records = static_cast<std::uint32_t>((32 + first.size() + last.size()) / 16);
    const Bytes skinned =
        test_support::concat({test_support::dma_reference_tag(3, records), first,
                              test_support::dma_reference_tag(3, records + 1), last,
                              test_support::weight_record({test_support::weight_word(0, 0.5f),
                                                           test_support::weight_word(1, 0.5f), 0, 0}),
                              test_support::weight_record({test_support::weight_word(1, 1), 0, 0, 0}),
                              test_support::weight_record({test_support::weight_word(0, 1), 0, 0, 0}),
                              test_support::weight_record({0x100u, 0, 0, 0})});
    const Bytes materials = test_support::material_list_chunk(
        {test_support::textured_material_chunk("t", 200), test_support::textured_material_chunk("vk070")});
    const Bytes skin = test_support::skin_plg(
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -2, 0}, {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 1, 1}}, {1});

    test_support::PlainGeometry plain;
    plain.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    plain.colours = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    plain.uvs = {{0, 0}, {1, 0}, {0, 1}};
    plain.triangles = {{2, 0, 1, 0}};
    return test_support::clump_chunk(
        test_support::frame_list_chunk({root, child}),
        {test_support::native_geometry_chunk({{0, skinned}}, materials, 0x0101'004F, 1, 3, {skin}),
         test_support::native_geometry_chunk({{1, packet(9, 6)}}, materials),
         test_support::plain_geometry_chunk(plain, materials)},
        {test_support::atomic_chunk(1, 0), test_support::atomic_chunk(0, 1),
         test_support::atomic_chunk(0, 2)});
}

Bytes payload(const Bytes& chunk) {
    return chunk.size() < 12 ? Bytes{} : Bytes(chunk.begin() + 12, chunk.end());
}

void run(std::uint8_t mode, std::span<const std::uint8_t> raw) {
    static const Bytes clump = sample_clump();
    static const Bytes textures = dictionary();
    static const Bytes model = [] {
        test_support::ModelFile file;
        file.animation = test_support::animation_chunk(test_support::simple_tracks(2));
        file.textures = dictionary();
        file.clump = sample_clump();
        return file.bytes();
    }();
    const bool as_is = (mode & 0x80) != 0;
    const auto pick = [&](const Bytes& fixture) {
        return as_is ? Bytes(raw.begin(), raw.end()) : test_support::edited(fixture, raw);
    };

    field::Cinema cinema;
    cinema.room.room_id = (mode & 0x10) != 0 ? 18855 : 100;
    cinema.skin.resize(1);
    cinema.data->actors.resize(1);
    field::Actor& actor = cinema.data->actors[0];
    actor.placement = platform::translation_matrix(1, 2, 3);
    actor.clip = field::animation(test_support::animation_chunk(test_support::simple_tracks(2)), true);
    switch (mode & 0x03) {
        case 0:
            field::detail::load_actor(cinema, actor, pick(model));
            break;
        case 1:
            field::detail::load_clump(cinema, actor, textures, payload(pick(clump)), (mode & 0x20) != 0);
            break;
        case 2:
            field::detail::load_nodes(cinema, actor, payload(pick(clump)));
            break;
        default:
            // The textures damaged instead of the clump.
            field::detail::load_clump(cinema, actor, pick(textures), payload(clump), (mode & 0x20) != 0);
            break;
    }
    for (const float frame : {-7.0f, 0.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        cinema.sample(frame);
        if (cinema.skin.empty()) std::abort();
    }
}

fuzz_seeds::Seeds seeds() {
    // Each loader on the sound fixture, the palette-limit rooms and the frame
    // passes, and the fixtures given whole.
    fuzz_seeds::Seeds out;
    for (const std::uint8_t mode : {0x00, 0x01, 0x02, 0x03, 0x11, 0x21, 0x23}) out.push_back({mode});
    test_support::ModelFile file;
    file.textures = dictionary();
    file.clump = sample_clump();
    out.push_back(test_support::concat({Bytes{0x80}, file.bytes()}));
    out.push_back(test_support::concat({Bytes{0x81}, payload(sample_clump())}));
    return out;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        run(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        // The palette limit is the one error of these loaders besides the
        // field errors.
        const std::string_view message = e.what();
        if (!field_fuzz::expected_error(message) && !message.starts_with("Town pose size ")) std::abort();
    }
    return 0;
}
