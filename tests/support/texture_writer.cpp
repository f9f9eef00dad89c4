/*
 * Builds test byte images of textures and texture dictionaries out of `rw_chunk` and `rw_string`
 * pieces. `wrap` gives every texture the same layout: a platform chunk, the name, an empty second
 * string, a chunk holding the raster header and the pixel data, then an empty 0x03 chunk. Indexed
 * textures put each palette index at the place `swizzled_position` gives it and add the colour
 * table after the indices. RGBA and raw textures only wrap the bytes they are given.
 * `texture_dictionary` gathers finished textures behind a count chunk.
 */
#include "support/texture_writer.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/byte_writer.hpp"

namespace test_support {

namespace {

// 64 bytes: width, height and bits, 36 zeros, the section length, then 12 zeros.
Bytes header(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t section_length) {
    ByteWriter w;
    w.u32(width).u32(height).u32(bits).zeros(36).u32(section_length).zeros(12);
    return w.take();
}

Bytes wrap(const std::string& name, const Bytes& raster_header, const Bytes& data) {
    const Bytes platform = {4, 0, 0, 0, 0x06, 0x11, 0, 0};
    return concat({rw_chunk(0x01, platform), rw_string(name), rw_string(""),
                   rw_chunk(0x01, {rw_chunk(0x01, raster_header), rw_chunk(0x01, data)}),
                   rw_chunk(0x03, Bytes{})});
}

}  // namespace

// Example with g = 32: (1, 0) gives 4, (8, 0) gives 2 and (0, 2) gives 17, because bit 2 of x
// flips on rows 2 and 3 of each group of four.
std::uint64_t swizzled_position(std::uint32_t x, std::uint32_t y, std::uint32_t g) {
    const std::uint64_t sx = x ^ (((2u * y) ^ y) & 4u);
    const std::uint64_t row_base = ((y & ~3ull) + 2ull * (y & 1u)) * 2ull * g;
    return row_base + 4 * ((sx & 7) | ((sx >> 1) & ~7ull)) + ((y >> 1) & 1u) + 2 * ((sx >> 3) & 1);
}

Bytes indexed_texture_native(const std::string& name, const IndexedRaster& raster) {
    // An 8-bit raster needs a 256-colour table and a 4-bit one a 16-colour table.
    if (raster.entries.size() != std::size_t{raster.width} * raster.height ||
        raster.table.size() != (std::size_t{1} << raster.bits)) {
        throw std::logic_error("indexed raster: entries or table of the wrong size");
    }
    // Without a row unit, g is half the width. Every position is checked first, since the highest
    // one sets the buffer size: that many bytes at 8 bits, half of it rounded up at 4 bits.
    const std::uint32_t g = raster.row_unit.value_or(raster.width / 2);
    std::uint64_t end = 0;
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        for (std::uint32_t x = 0; x < raster.width; ++x) end = std::max(end, swizzled_position(x, y, g) + 1);
    }
    Bytes indices(raster.bits == 8 ? end : (end + 1) / 2, 0);
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        for (std::uint32_t x = 0; x < raster.width; ++x) {
            const std::uint8_t entry = raster.entries[std::size_t{y} * raster.width + x];
            const std::uint64_t i = swizzled_position(x, y, g);
            if (raster.bits == 8) {
                // Bits 3 and 4 of each index trade places, so index 8 is stored as 16 and 16 as 8.
                indices[i] =
                    static_cast<std::uint8_t>((entry & 0xE7) | ((entry & 0x08) << 1) | ((entry >> 1) & 0x08));
            } else if (i % 2 == 0) {
                // An even position fills the low nibble and an odd one the high nibble, and the
                // other nibble is kept.
                indices[i / 2] = static_cast<std::uint8_t>((indices[i / 2] & 0xF0) | (entry & 0x0F));
            } else {
                indices[i / 2] = static_cast<std::uint8_t>((indices[i / 2] & 0x0F) | (entry << 4));
            }
        }
    }
    // The default section length counts the 80-byte prefix and the indices, but not the table.
    const auto section = static_cast<std::uint32_t>(80 + indices.size());
    ByteWriter data;
    data.zeros(32).u32(g).zeros(44).bytes(indices).zeros(80);
    for (const Rgba& colour : raster.table) data.bytes(colour);
    return wrap(name,
                header(raster.width, raster.height, raster.bits, raster.section_length.value_or(section)),
                data.data());
}

Bytes rgba_texture_native(const std::string& name, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint8_t>& pixels) {
    ByteWriter data;
    // No check that the pixel count matches width and height.
    data.zeros(80).bytes(pixels);
    return wrap(name, header(width, height, 32, static_cast<std::uint32_t>(80 + pixels.size())), data.data());
}

Bytes raw_texture_native(const std::string& name, std::uint32_t width, std::uint32_t height,
                         std::uint32_t bits, std::uint32_t section_length, const Bytes& data) {
    return wrap(name, header(width, height, bits, section_length), data);
}

Bytes texture_dictionary(const std::vector<Bytes>& natives) {
    ByteWriter count;
    // The count chunk holds the number of textures and then 6.
    count.u16(static_cast<std::uint16_t>(natives.size())).u16(6);
    std::vector<Bytes> parts = {rw_chunk(0x01, count.data())};
    for (const Bytes& native : natives) parts.push_back(rw_chunk(0x15, native));
    parts.push_back(rw_chunk(0x03, Bytes{}));
    return concat(parts);
}

}  // namespace test_support
