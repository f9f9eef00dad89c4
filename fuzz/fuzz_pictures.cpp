/*
 * Feeds one input, a pick byte and then an asset, to each picture reader in turn. Every reader
 * runs inside `guarded`, so an error that `is_picture_error` accepts ends only that reader and the
 * next still runs, while any other runtime error aborts. Each atlas a reader returns must hold
 * exactly width × height × 4 bytes.
 */
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "data/pictures.hpp"
#include "fuzz_seeds.hpp"
#include "picture_fuzz.hpp"
#include "support/byte_writer.hpp"
#include "support/picture_writer.hpp"

namespace {

void check_atlas(const Atlas& atlas) {
    // Widened to 64 bits before multiplying, so large dimensions cannot wrap round and falsely
    // match the pixel count.
    if (atlas.pixels.size() != std::uint64_t{atlas.width} * atlas.height * 4) std::abort();
}

template <typename Action>
void guarded(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        // Only runtime errors are caught; any other exception leaves the fuzz target and counts as
        // a crash.
        if (!picture_fuzz::is_picture_error(e.what())) std::abort();
    }
}

// Every reader on the asset; `pick` chooses the offset and the member.
void read_all(std::span<const std::uint8_t> data, std::uint32_t pick) {
    const Asset asset{std::vector<std::uint8_t>(data.begin(), data.end()), false};
    guarded([&] {
        std::uint64_t budget = 0;
        // One pick byte gives both selections: pick 13 means 13 % 8 = 5 here and 13 % 12 = 1 for
        // `mrg_image`.
        check_atlas(decode_indexed_image(asset, pick % 8, budget));
    });
    guarded([&] { check_atlas(mrg_image(asset, pick % 12)); });
    guarded([&] { check_atlas(portrait_image(asset, true)); });
    guarded([&] { check_atlas(portrait_image(asset, false)); });
    guarded([&] {
        for (const Atlas& atlas : title_images(asset)) check_atlas(atlas);
    });
    guarded([&] {
        for (const Atlas& atlas : decode_fi_font(asset)) check_atlas(atlas);
    });
}

// A palette image at each depth, a portrait container, the ten-image title
// container and a font, each after its pick byte.
fuzz_seeds::Seeds seeds() {
    using test_support::Bytes;
    test_support::IndexedImage eight;
    eight.width = 5;
    eight.height = 3;
    eight.stride = 8;
    test_support::IndexedImage four;
    four.width = 4;
    four.height = 4;
    four.depth = 4;
    four.indices.assign(16, 3);
    const Bytes a = eight.bytes();
    const Bytes b = four.bytes();
    test_support::MrgContainer portrait{{a}};
    test_support::MrgContainer title{{a, b, a, b, a, b, a, b, a, b}};
    test_support::FiFont font{{b, a, b}, 2, 1};
    // The title seed's pick 3 selects 3 in both readers, which falls within the ten-member title
    // container.
    return {test_support::concat({Bytes{0}, a}), test_support::concat({Bytes{0}, b}),
            test_support::concat({Bytes{0}, portrait.bytes()}),
            test_support::concat({Bytes{3}, title.bytes()}), test_support::concat({Bytes{0}, font.bytes()})};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: a pick byte, then the asset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A one-byte input still runs every reader, on an empty asset.
    read_all(std::span<const std::uint8_t>(data + 1, size - 1), data[0]);
    return 0;
}
