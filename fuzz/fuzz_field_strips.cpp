// The strip decoder over one console geometry packet. The first byte's bits
// pick bone indices (1) and texture coordinates (2).
#include <cstdint>
#include <span>
#include <vector>

#include "field/field_scene/strips.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/geometry_writer.hpp"

namespace {

using test_support::Bytes;
using test_support::PacketWriter;
using test_support::StripVertex;

// Builds six seeds: each of three packets behind an options byte of 0, which asks for neither bone
// indices nor texture coordinates, or 3, which asks for both.
fuzz_seeds::Seeds seeds() {
    // The fourth vertex gives only its first five values, so its remaining fields take their
    // defaults.
    const std::vector<StripVertex> strip = {{0, 0, 0, 0, 0, 1, 2, 3, 4},
                                            {1, 0, 0, 1, 0, 5, 6, 7, 8},
                                            {0, 1, 0, 0, 1, 9, 10, 11, 12},
                                            {1, 1, 0, 1, 1}};
    const Bytes plain = PacketWriter().batch(strip).bytes();
    // Two batches of the same strip, separated by a 0x00 code and ended with a 0x14 flush, so that
    // the decoder has to move on from one batch to the next.
    const Bytes two = PacketWriter().batch(strip).code(0x00).batch(strip).flush(0x14).bytes();
    // Built from separate position, coordinate, colour and normal streams, with normal components
    // that reach both ends of the signed byte range, 127 and -128.
    const Bytes normals = PacketWriter()
                              .positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
                              .uvs({{0, 0}, {1, 0}, {0, 1}})
                              .colours({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}})
                              .normals({{1, 2, 3}, {-1, -2, -3}, {0, 127, -128}})
                              .flush()
                              .bytes();
    fuzz_seeds::Seeds seeds;
    for (const std::uint8_t options : {0, 3}) {
        for (const Bytes* packet : {&plain, &two, &normals}) {
            seeds.push_back(test_support::concat({Bytes{options}, *packet}));
        }
    }
    return seeds;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no options byte, so it is skipped.
    if (size == 0) return 0;
    // Static, so the span passed to strips refers to storage that stays alive.
    static constexpr std::uint16_t bones[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t options = data[0];
    field_fuzz::guarded([&] {
        field::Room room;
        field::detail::strips(room.world, std::span(data + 1, size - 1), 0,
                              (options & 1) ? std::span(bones) : std::span<const std::uint16_t>{},
                              (options & 2) != 0);
        // strips fills only room.world, so one texture is added before check_geometry runs.
        room.textures.resize(1);
        field_fuzz::check_geometry(room);
    });
    return 0;
}
