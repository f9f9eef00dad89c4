#pragma once

#include "data/atlas.hpp"
#include "support/rgba.hpp"

namespace test_support {

// A glyph sheet of 7 rows of 28 cells of 9 x 22 pixels, each cell one flat,
// opaque colour of its own, so that a drawn pixel tells which cell it came
// from.
Atlas glyph_sheet();
Rgba glyph_cell_colour(int cell);

}  // namespace test_support
