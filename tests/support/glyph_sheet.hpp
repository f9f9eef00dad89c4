#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/atlas.hpp"
#include "support/picture_writer.hpp"
#include "support/rgba.hpp"

namespace test_support {

// A glyph sheet of 7 rows of 28 cells of 9 x 22 pixels, each cell one flat,
// opaque colour of its own, so that a drawn pixel tells which cell it came
// from.
Atlas glyph_sheet();
Rgba glyph_cell_colour(int cell);

// Writes text into a palette image in the program's own 8x8 face (the one
// the debug text draws), so that the test disc's pictures read as words:
// the face's pixel (column, row) of each character becomes `scale_x` x
// `scale_y` pixels of index `ink`, the character's top-left at (x, y), and
// the next character starts `advance` face columns further right. Only the
// face's columns from `first_column` on are written. Characters the face
// lacks, and pixels off the image, are skipped; other pixels keep their
// index.
struct FacePen {
    std::uint32_t scale_x = 1, scale_y = 1;
    std::uint32_t first_column = 0, advance = 8;
    std::uint8_t ink = 1;
};
void write_face_text(IndexedImage& image, std::uint32_t x, std::uint32_t y, std::string_view text,
                     const FacePen& pen);

// The glyph sheet of the test disc (page 0 of the font in entry 13): a
// 256 x 256 page at depth 4 in `draw_bitmap_text`'s cells, where the cell of
// each code of 32 to 126 holds that character of the 8x8 face at twice its
// height (8 x 16, one blank column left of it, three blank rows above), in
// colour 1, opaque white, so that a tint colours it; all else is colour 0,
// clear. Codes 127 and above have no character.
inline constexpr Rgba test_glyph_ink{255, 255, 255, 255};
std::vector<std::uint8_t> test_glyph_page();

}  // namespace test_support
