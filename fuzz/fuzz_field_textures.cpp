// The console texture readers. The first byte picks the reader and the room;
// the rest is a Texture Native payload for the raster decoder, or a texture
// dictionary payload and a material list (split where the next two bytes say)
// for the dictionary and material readers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "field/field_scene/textures.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/model_writer.hpp"
#include "support/texture_writer.hpp"

namespace {

using field::detail::ByteSpan;
using test_support::Bytes;

// Every atlas must hold four bytes per pixel; an 8 by 4 atlas, for example, must have exactly 128.
// Converting width to size_t before multiplying keeps the product in size_t.
void check_atlas(const Atlas& atlas) {
    if (atlas.pixels.size() != std::size_t{atlas.width} * atlas.height * 4) std::abort();
}

// An 8 by 4 indexed raster with 2^bits table entries. The entries cycle through 0 to 15, so for
// bits of 4 (16 entries) or 8 (256 entries) each one falls inside the table.
test_support::IndexedRaster raster(std::uint32_t bits) {
    test_support::IndexedRaster r;
    r.width = 8;
    r.height = 4;
    r.bits = bits;
    for (std::uint32_t i = 0; i < r.width * r.height; ++i)
        r.entries.push_back(static_cast<std::uint8_t>(i % 16));
    for (std::uint32_t i = 0; i < (1u << bits); ++i)
        r.table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i), 7, 0x80});
    return r;
}

Bytes with_options(std::uint8_t options, const Bytes& dictionary, const Bytes& materials) {
    const Bytes split{options, static_cast<std::uint8_t>(dictionary.size()),
                      static_cast<std::uint8_t>(dictionary.size() >> 8)};
    return test_support::concat({split, dictionary, materials});
}

// Two raster seeds with the even option 0, and two dictionary seeds with odd options. Option 3
// also selects the town room. Its dictionary holds only t_m01013, so the grass material names a
// texture it lacks.
fuzz_seeds::Seeds seeds() {
    const Bytes four = test_support::indexed_texture_native("t_m01013", raster(4));
    const Bytes eight = test_support::indexed_texture_native("grass", raster(8));
    const Bytes rgba = test_support::rgba_texture_native("stone", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes materials = test_support::material_list_chunk(
        {test_support::textured_material_chunk("grass"), test_support::plain_material_chunk({9, 8, 7, 6}),
         test_support::textured_material_chunk("t_m01013")});
    return {test_support::concat({Bytes{0}, four}), test_support::concat({Bytes{0}, eight}),
            with_options(1, test_support::texture_dictionary({four, eight, rgba}), materials),
            with_options(3, test_support::texture_dictionary({four}), materials)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const ByteSpan bytes(data + 1, size - 1);
    field_fuzz::guarded([&] {
        // Even options: the whole rest of the input is one Texture Native for the raster decoder.
        if (options % 2 == 0) {
            check_atlas(field::detail::raster(bytes));
            return;
        }
        // The split needs two bytes; anything shorter is skipped.
        if (bytes.size() < 2) return;
        // The split is clamped to what remains. With 10 bytes and a split word of 300, split
        // becomes 8 and the material list is empty.
        const std::size_t split = std::min<std::size_t>(bytes[0] | (bytes[1] << 8), bytes.size() - 2);
        field::Room room;
        // Room 17515 is a town, whose backdrop textures set the clear colour.
        room.room_id = (options & 2) ? 17515 : 2;
        // The names that load_textures returns are what material_list resolves its materials
        // against.
        const auto names = field::detail::load_textures(room, bytes.subspan(2, split));
        for (const Atlas& atlas : room.textures) check_atlas(atlas);
        for (const std::uint32_t index :
             field::detail::material_list(room, bytes.subspan(2 + split), names)) {
            // Each material index must name a texture that was loaded.
            if (index >= room.textures.size()) std::abort();
        }
    });
    return 0;
}
