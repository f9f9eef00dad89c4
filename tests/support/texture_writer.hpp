#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/chunk_writer.hpp"
#include "support/rgba.hpp"

namespace test_support {

// A 4- or 8-bit console raster, given in plain terms: one colour-table entry
// number per pixel in row order, and the table (16 or 256 entries, alpha in the
// console's half range where 0x80 is opaque).
struct IndexedRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 8;
    std::vector<std::uint8_t> entries;  // width * height, row order
    std::vector<Rgba> table;            // 2^bits entries
    // Row unit of the swizzled layout; the console's standard layout uses half
    // the width.
    std::optional<std::uint32_t> row_unit;
    // Overrides the stored pixel-section length (bad-data fixtures).
    std::optional<std::uint32_t> section_length;
};

// The payload of a Texture Native chunk (0x15) for an indexed raster.
//
// Layout written: a platform Struct (not read by the game), the name String, an
// empty mask String, the raster Struct, an empty Extension. The raster Struct
// holds two Structs: a 64-byte header (u32 width at 0, height at 4, bits at 8,
// pixel-section length at 48) and the raster data: an 80-byte transfer header
// whose u32 at 32 is the row unit g, the swizzled index data, an 80-byte
// transfer header and the colour table of 4-byte R, G, B, A entries. The
// pixel-section length counts from the start of the raster data and includes
// its 80-byte header, so the colour table sits at length + 80.
//
// Pixel (x, y) lives at index position i: with X = x XOR (((2y) XOR y) AND 4),
// i = ((y AND NOT 3) + 2 (y AND 1)) 2g + 4 ((X AND 7) OR ((X >> 1) AND NOT 7))
//     + ((y >> 1) AND 1) + 2 ((X >> 3) AND 1).
// 8-bit: byte i holds the entry number with its bits 3 and 4 exchanged. 4-bit:
// byte i >> 1 holds it, in the low nibble for even i and the high nibble for
// odd i.
Bytes indexed_texture_native(const std::string& name, const IndexedRaster& raster);

// The payload of a Texture Native chunk for a 32-bit raster: the header as
// above with bits 32, and the pixels as R, G, B, A rows right after the data's
// 80-byte transfer header.
Bytes rgba_texture_native(const std::string& name, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint8_t>& pixels);

// A raster with an arbitrary header and raster data laid out by the caller; the
// pixel-section length is stored as given.
Bytes raw_texture_native(const std::string& name, std::uint32_t width, std::uint32_t height,
                         std::uint32_t bits, std::uint32_t section_length, const Bytes& data);

// The payload of a Texture Dictionary chunk (0x16): a Struct with the texture
// count, the given Texture Native payloads each wrapped in its chunk, and an
// empty Extension.
Bytes texture_dictionary(const std::vector<Bytes>& natives);

// The swizzled index position of pixel (x, y) for row unit g, as above.
std::uint64_t swizzled_position(std::uint32_t x, std::uint32_t y, std::uint32_t g);

}  // namespace test_support
