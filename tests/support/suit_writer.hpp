#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// A synthetic Vectorframe as the archive holds it, by entry number.
//
// Skeleton (entry 983): a Clump whose Frame List has 43 frames. Frame i < 42
// carries an HAnim PLG with node id 100 + i (frame 0 also the bone table:
// node id 100 + b -> bone b for b < 42); frame i > 0 hangs on frame (i - 1) / 2;
// frame 42 hangs on frame 0 and has no HAnim PLG.
//
// Parts: the standard list 984, 1023, 1101, 1062, 1179, 1140 (or the
// alternate 2388, 2427, 2505, 2466, 10110). The part at position k of its list
// is a Clump whose single frame has node id 100 + k, with one atomic of native
// geometry: `triangles` strip triangles textured "part" from the dictionary in
// entry + 1. The first part of each list is a part container of five members
// whose members are length-prefixed: member 0 the model above; member 1 the
// extra model (frame 0 with node id 105, frame 1 under it with node id 160 and
// the atomic of one triangle); member 2 its texture dictionary; members 3 and
// 4 four zero bytes each.
std::map<std::int64_t, Bytes> vectorframe_entries(bool alternate = false, std::uint32_t triangles = 1);

// The same Vectorframe of other geometry: the native geometry packet of the
// part at position k, that of the first part's extra model, and the texture
// dictionary (of "part") of every part and of the extra model. With
// `roots_only` every frame of the skeleton is a root, so that a part moves
// with its own track alone.
struct SuitGeometry {
    std::function<Bytes(std::size_t part)> packet;
    Bytes extra_packet;
    Bytes dictionary;
    bool roots_only = false;
};
std::map<std::int64_t, Bytes> vectorframe_entries(bool alternate, const SuitGeometry& geometry);

}  // namespace test_support
