#include "support/glyph_sheet.hpp"

#include <cstddef>
#include <cstdint>

namespace test_support {

Rgba glyph_cell_colour(int cell) {
    return {static_cast<std::uint8_t>(40 + cell), static_cast<std::uint8_t>(cell * 7),
            static_cast<std::uint8_t>(255 - cell), 255};
}

Atlas glyph_sheet() {
    constexpr std::uint32_t columns = 28, rows = 7, cell_w = 9, cell_h = 22;
    Atlas sheet{columns * cell_w, rows * cell_h, {}};
    sheet.pixels.resize(std::size_t{sheet.width} * sheet.height * 4);
    for (std::uint32_t y = 0; y < sheet.height; ++y) {
        for (std::uint32_t x = 0; x < sheet.width; ++x) {
            const Rgba colour = glyph_cell_colour(static_cast<int>((y / cell_h) * columns + x / cell_w));
            for (std::size_t c = 0; c < 4; ++c)
                sheet.pixels[(std::size_t{y} * sheet.width + x) * 4 + c] = colour[c];
        }
    }
    return sheet;
}

}  // namespace test_support
