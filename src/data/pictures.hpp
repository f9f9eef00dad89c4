#pragma once

#include <cstdint>
#include <vector>

#include "data/archive.hpp"
#include "data/atlas.hpp"

// RGBA bytes that the pictures of one container or font may take together.
inline constexpr std::uint64_t picture_budget_limit = 67'108'864;

// The palette image (a small RenderWare image chunk) at a byte offset of the
// asset. `budget` counts the RGBA bytes already decoded by the same call and
// grows by this picture's size.
Atlas decode_indexed_image(const Asset& asset, std::uint64_t offset, std::uint64_t& budget);

// Member `index` of an MRG container.
Atlas mrg_image(const Asset& asset, std::uint32_t index);

// A portrait: a bare palette image, or member 0 of an MRG container.
Atlas portrait_image(const Asset& asset, bool in_container);

// The ten pictures of the title container, in member order.
std::vector<Atlas> title_images(const Asset& asset);

// The pages of an FI font, in directory order.
std::vector<Atlas> decode_fi_font(const Asset& asset);

// A 512-wide full-screen picture spread to 684 columns for a 16:9 screen by
// painting soft bands on both sides; other sizes come back unchanged. A
// widened picture of more RGBA bytes than one reader may make raises "Font
// exceeds native texture limit" before it is made.
Atlas widen_512_to_684(const Atlas& source, bool title);
