#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/picture_writer.hpp"

namespace test_support {

// A minimap asset: the magic ("FGM" or "DGM" and a zero byte) at 0, for DGM
// the heading quaternion x, y, z, w (four f32) of map variant d at 24 d + 12,
// zeros up to `header_size`, then the MRG container whose members are whole
// Clump chunks.
struct MinimapAsset {
    std::string_view magic = "DGM";
    std::uint64_t header_size = 76;
    std::vector<std::array<float, 4>> headings;  // variant d at index d
    MrgContainer container;

    Bytes bytes() const;
};

}  // namespace test_support
