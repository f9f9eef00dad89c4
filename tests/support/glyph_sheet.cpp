/*
 * Builds pictures for text checks: a flat-coloured glyph atlas whose pixel colour names its cell,
 * a routine that stamps the debug text's 8x8 face into palette images, and the test disc's font
 * page drawn with that routine. The font page uses the same 28-column grid of 9 x 22 cells as the
 * atlas, so a character's cell is found the same way in both.
 */
#include "support/glyph_sheet.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/debug_text.hpp"

namespace test_support {

Rgba glyph_cell_colour(int cell) {
    // Cell 0 is (40, 0, 255, 255) and cell 10 is (50, 70, 245, 255); green wraps past cell 36 when
    // cast, but red and blue stay distinct for all 196 cells.
    return {static_cast<std::uint8_t>(40 + cell), static_cast<std::uint8_t>(cell * 7),
            static_cast<std::uint8_t>(255 - cell), 255};
}

Atlas glyph_sheet() {
    constexpr std::uint32_t columns = 28, rows = 7, cell_w = 9, cell_h = 22;
    Atlas sheet{columns * cell_w, rows * cell_h, {}};
    sheet.pixels.resize(std::size_t{sheet.width} * sheet.height * 4);
    for (std::uint32_t y = 0; y < sheet.height; ++y) {
        for (std::uint32_t x = 0; x < sheet.width; ++x) {
            // Cells count row by row: pixel (10, 23) lies in column 1 of row 1, cell 29.
            const Rgba colour = glyph_cell_colour(static_cast<int>((y / cell_h) * columns + x / cell_w));
            for (std::size_t c = 0; c < 4; ++c)
                sheet.pixels[(std::size_t{y} * sheet.width + x) * 4 + c] = colour[c];
        }
    }
    return sheet;
}

void write_face_text(IndexedImage& image, std::uint32_t x, std::uint32_t y, std::string_view text,
                     const FacePen& pen) {
    // With a stride set, rows may be wider than the visible width.
    const std::uint32_t stride = image.stride.value_or(image.width);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char* rows = platform::debug_text_glyph(static_cast<unsigned char>(text[i]));
        if (!rows) continue;
        // With advance 8 and scale_x 2, character 3 starts at x + 48.
        const std::uint32_t left = x + static_cast<std::uint32_t>(i) * pen.advance * pen.scale_x;
        for (std::uint32_t row = 0; row < 8; ++row) {
            for (std::uint32_t column = pen.first_column; column < 8; ++column) {
                // Bit 7 of a row byte is face column 0.
                if ((rows[row] & (0x80u >> column)) == 0) continue;
                for (std::uint32_t dy = 0; dy < pen.scale_y; ++dy) {
                    for (std::uint32_t dx = 0; dx < pen.scale_x; ++dx) {
                        // Columns before `first_column` are dropped and the rest shift left to
                        // `left`.
                        const std::uint32_t px = left + (column - pen.first_column) * pen.scale_x + dx;
                        const std::uint32_t py = y + row * pen.scale_y + dy;
                        if (px < image.width && py < image.height)
                            image.indices.at(std::size_t{py} * stride + px) = pen.ink;
                    }
                }
            }
        }
    }
}

std::vector<std::uint8_t> test_glyph_page() {
    constexpr std::uint32_t columns = 28, cell_w = 9, cell_h = 22;
    IndexedImage page;
    page.width = 256;
    page.height = 256;
    page.depth = 4;
    page.indices.assign(std::size_t{page.width} * page.height, 0);
    for (int code = 32; code < 127; ++code) {
        const auto cell = static_cast<std::uint32_t>(code - 32);
        // Code 65 is cell 33, in column 5 of row 1, so it is drawn from (46, 25).
        write_face_text(page, (cell % columns) * cell_w + 1, (cell / columns) * cell_h + 3,
                        std::string(1, static_cast<char>(code)), {.scale_x = 1, .scale_y = 2});
    }
    // Only index 1 gets a colour; every other entry is transparent black.
    page.palette.assign(16, Rgba{0, 0, 0, 0});
    page.palette[1] = test_glyph_ink;
    return page.bytes();
}

}  // namespace test_support
