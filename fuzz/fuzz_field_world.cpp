// The world reader over a whole model file, or the sector reader over a World
// payload. The first byte picks the reader (bit 0) and the room: room 5 closes
// its rim with a band, 17515 is a town, 2 neither.
#include <cstdint>
#include <span>
#include <vector>

#include "field/field_scene/world.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/chunk_writer.hpp"
#include "support/geometry_writer.hpp"
#include "support/model_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using test_support::Bytes;
using test_support::PacketWriter;
using test_support::rw_chunk;
using test_support::StripVertex;

// One batch of three vertices, placed at offsets of 4 from (x, y). Only the first vertex sets all
// nine values.
Bytes triangle_packet(float x, float y) {
    return PacketWriter()
        .batch({StripVertex{x, y, 0, 0, 0, 10, 20, 30, 128}, StripVertex{x + 4, y, 0, 1, 0},
                StripVertex{x, y + 4, 4, 0, 1}})
        .bytes();
}

// A World payload holding a 28-byte 0x01 chunk, three materials, and a plane section over two
// atomic sections, followed by an empty 0x03 chunk. The packets are tagged 0, 1 and 2, one for
// each material.
Bytes world_payload() {
    const Bytes a =
        test_support::atomic_section_chunk({{0, triangle_packet(0, 8)}, {1, triangle_packet(4, 8)}});
    const Bytes b = test_support::atomic_section_chunk({{2, triangle_packet(8, 0)}});
    const Bytes materials = test_support::material_list_chunk(
        {test_support::textured_material_chunk("t_m01013"), test_support::plain_material_chunk({9, 8, 7, 6}),
         test_support::textured_material_chunk("stone")});
    return test_support::concat({rw_chunk(0x01, Bytes(28)), materials,
                                 test_support::plane_section_chunk(a, b), rw_chunk(0x03, Bytes{})});
}

// The model file is seeded under options 1, 3 and 5, which all pick the world reader and select
// rooms 2, 5 and 17515 in turn. The bare payload is seeded under option 0, which picks the sector
// reader in room 2.
fuzz_seeds::Seeds seeds() {
    const Bytes dictionary = rw_chunk(
        0x16, test_support::texture_dictionary(
                  {test_support::rgba_texture_native("t_m01013", 2, 1, {10, 20, 30, 255, 40, 50, 60, 255}),
                   test_support::rgba_texture_native("stone", 1, 1, {1, 1, 1, 1})}));
    const Bytes model = test_support::model_file(dictionary, rw_chunk(0x0B, world_payload()));
    fuzz_seeds::Seeds seeds;
    for (const std::uint8_t options : {1, 3, 5}) {
        seeds.push_back(test_support::concat({Bytes{options}, model}));
    }
    seeds.push_back(test_support::concat({Bytes{0}, world_payload()}));
    return seeds;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With no options byte, there is nothing to read.
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    field_fuzz::guarded([&] {
        field::Room room;
        // When bits 2 and 4 are both set, room 5 is chosen.
        room.room_id = (options & 2) ? 5 : (options & 4) ? 17515 : 2;
        if (options & 1) {
            field::detail::world(room, bytes, {});
        } else {
            // Three materials, as the seeds' lists have.
            room.textures.resize(3);
            // Reads the payload as a sector tree using material indices 0, 1 and 2, which match
            // the three textures just added.
            field::detail::sectors(room, bytes, {0, 1, 2}, 0);
        }
        // The geometry check runs on the result for both readers.
        field_fuzz::check_geometry(room);
    });
    return 0;
}
