/*
 * Serialises palette images, MRG containers and FI fonts with ByteWriter. Each one reserves its
 * header or offset table first, writes the body, then patches sizes and offsets with patch_u32
 * once they are known.
 */
#include "support/picture_writer.hpp"

#include <string_view>

#include "support/byte_writer.hpp"

namespace test_support {

namespace {
constexpr std::uint32_t library_version = 0x1803FFFF;
}

std::vector<std::uint8_t> IndexedImage::bytes() const {
    const std::uint32_t row = stride.value_or(width);
    // Depth 4 gives 16 default colours and depth 8 gives 256; depths of 16 or more give none.
    const std::size_t colours = depth < 16 ? std::size_t{1} << depth : 0;
    ByteWriter out;
    out.u32(chunk_type).u32(0).u32(library_version);
    out.u32(struct_id).u32(struct_size).u32(library_version);
    out.u32(width).u32(height).u32(depth).u32(row);
    if (indices.empty()) {
        out.zeros(std::size_t{row} * height);
    } else {
        out.bytes(indices);
    }
    if (palette.empty()) {
        for (std::size_t i = 0; i < colours; ++i) {
            // The u8 casts wrap: colour 100 is {100, 200, 44, 255}.
            out.u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(2 * i));
            out.u8(static_cast<std::uint8_t>(3 * i)).u8(255);
        }
    } else {
        for (const Rgba& c : palette) out.bytes(c);
    }
    // The chunk size counts everything after its 12-byte header.
    out.patch_u32(4, static_cast<std::uint32_t>(out.size() - 12));
    return out.take();
}

std::vector<std::uint8_t> MrgContainer::bytes() const {
    const auto n = static_cast<std::uint32_t>(members.size());
    ByteWriter out;
    out.text(std::string_view("MRG\0", 4)).u32(0).u32(count.value_or(n));
    const std::size_t table = out.size();
    out.zeros(4 * std::size_t{n}).align(alignment);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (length_prefixed) out.u32(static_cast<std::uint32_t>(members[i].size()));
        // With length_prefixed the offset is taken after the length u32, so it points at the
        // member itself.
        out.patch_u32(table + 4 * i, static_cast<std::uint32_t>(out.size()) | offset_flags);
        out.bytes(members[i]).align(alignment);
    }
    // Patched last, once all members and their padding are written.
    out.patch_u32(4, total_length.value_or(static_cast<std::uint32_t>(out.size())));
    return out.take();
}

std::vector<std::uint8_t> FiFont::bytes() const {
    const auto n = static_cast<std::uint32_t>(pages.size());
    ByteWriter out;
    out.text("FI")
        .u16(0)
        .u16(first_count.value_or(static_cast<std::uint16_t>(n)))
        .u16(second_count.value_or(0));
    out.zeros(32 - out.size());
    out.zeros(4 * std::size_t{n}).align(4);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t g = 0; g < page_gap; ++g) out.u8(0xCD);
        // The gap comes after alignment, so a page_gap of 1 puts the page one byte past a
        // four-byte boundary.
        out.patch_u32(32 + 4 * i, static_cast<std::uint32_t>(out.size()));
        out.bytes(pages[i]).align(4);
    }
    return out.take();
}

}  // namespace test_support
