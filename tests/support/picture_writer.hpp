#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/rgba.hpp"

namespace test_support {

// A palette image as a RenderWare image chunk: a 12-byte chunk header (type
// 24, size, library version), a 12-byte struct header (type 1, size 16,
// library version), then width, height, depth and stride as u32, the indices
// (one byte per pixel at both depths, `stride` bytes a row) and 16 or 256
// palette colours of four bytes R, G, B, A.
struct IndexedImage {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth = 8;
    std::optional<std::uint32_t> stride;  // the width when unset
    // stride * height bytes; zeros when empty.
    std::vector<std::uint8_t> indices;
    // 1 << depth colours; colour i is {i, 2i, 3i, 255} (wrapping) when empty.
    std::vector<Rgba> palette;
    std::uint32_t chunk_type = 24;
    std::uint32_t struct_id = 1;
    std::uint32_t struct_size = 16;

    std::vector<std::uint8_t> bytes() const;
};

// An MRG container: "MRG" and NUL, u32 total length, u32 member count, one
// u32 offset per member from the container's start, then the members, each
// starting on a four-byte boundary (the offsets' two low bits are free for
// flags) unless `alignment` says otherwise.
struct MrgContainer {
    std::vector<std::vector<std::uint8_t>> members{};
    std::optional<std::uint32_t> total_length{};  // the real length when unset
    std::optional<std::uint32_t> count{};         // the member count when unset
    std::uint32_t offset_flags = 0;               // OR-ed into every offset (two low bits)
    // Part containers store each member's length as a u32 just before the
    // member (the offset points past it).
    bool length_prefixed = false;
    std::uint32_t alignment = 4;  // 1 packs members end to end

    std::vector<std::uint8_t> bytes() const;
};

// An FI font: "FI" at 0, two u16 page counts at 4 and 6 that add up to the
// number of pages, zeros to byte 32, one u32 page offset per page from 32
// (not masked: a page may start at any byte), then the pages, each a palette
// image.
struct FiFont {
    std::vector<std::vector<std::uint8_t>> pages{};
    std::optional<std::uint16_t> first_count{};   // all pages when unset
    std::optional<std::uint16_t> second_count{};  // 0 when unset
    std::uint32_t page_gap = 0;                   // filler bytes before each page, past four-byte alignment

    std::vector<std::uint8_t> bytes() const;
};

}  // namespace test_support
