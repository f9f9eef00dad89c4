#include "data/pictures.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

using platform::fail;

std::uint32_t word_at(const Asset& asset, std::uint64_t offset) {
    std::uint32_t value = 0;
    if (!platform::try_read_u32le(asset.bytes, offset, value)) fail("Truncated data field");
    return value;
}

std::uint16_t half_at(const Asset& asset, std::uint64_t offset) {
    if (!platform::in_bounds(asset.bytes, offset, 2)) fail("Truncated data field");
    return platform::load_u16le(asset.bytes.data() + offset);
}

bool has_mrg_magic(const Asset& asset) {
    return asset.bytes.size() >= 4 && std::memcmp(asset.bytes.data(), "MRG\0", 4) == 0;
}

// Member offsets are stored with two flag bits at the bottom.
Atlas decode_member(const Asset& asset, std::uint32_t index, std::uint64_t& budget) {
    const std::uint32_t offset = word_at(asset, 12 + 4 * std::uint64_t{index});
    return decode_indexed_image(asset, offset & ~std::uint32_t{3}, budget);
}

// Counts a picture of `area` pixels against the RGBA bytes one call may make,
// before any of it is made.
void charge_budget(std::uint64_t& budget, std::uint64_t area) {
    if (budget > picture_budget_limit || (picture_budget_limit - budget) / 4 < area) {
        fail("Font exceeds native texture limit");
    }
    budget += area * 4;
}

// Hermite ease from 0 to 1 over t in [0, 1].
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float smooth_clamped(float t) {
    return smooth(std::clamp(t, 0.0f, 1.0f));
}

constexpr std::uint32_t narrow_width = 512;
constexpr std::uint32_t wide_width = 684;
constexpr std::uint32_t min_wide_height = 448;
constexpr int band_width = 86;
constexpr int picture_left = 86;       // first output column of the picture
constexpr int right_band_start = 598;  // first output column of the right band
constexpr int fade_rows = 36;

// Weights of each band column, the same on every row: how much of the row's
// own edge colour is left, how strongly the border texture shows (the
// variant's gain included) and how far the column is darkened outward.
struct BandWeights {
    std::array<float, band_width> edge;
    std::array<float, band_width> texture;
    std::array<float, band_width> shade;
};

BandWeights band_weights(float texture_gain) {
    BandWeights weights{};
    for (std::size_t i = 0; i < band_width; ++i) {
        const float fi = static_cast<float>(i);
        weights.edge[i] = 1.0f - smooth_clamped(fi / 3.0f);
        weights.texture[i] = smooth_clamped(fi * 0.25f) * texture_gain;
        weights.shade[i] = 1.0f - 0.38f * smooth_clamped((fi + 1.0f) / 86.0f);
    }
    return weights;
}

// One band: band column 0 meets the picture, and each further band column
// lies one column outward, in the output and in the border strip it copies.
struct BandSide {
    bool right;
    int edge_column;   // source column that meets the band
    int first_edge;    // first of the five source columns whose colour is averaged
    int first_output;  // output column of band column 0
    int step;          // bytes from one band column's pixel to the next
};

constexpr std::array<BandSide, 2> band_sides{{{false, 0, 0, 85, -4}, {true, 511, 507, right_band_start, 4}}};

}  // namespace

Atlas decode_indexed_image(const Asset& asset, std::uint64_t offset, std::uint64_t& budget) {
    const std::uint64_t size = asset.bytes.size();
    // Offsets past the end are refused before any sum could wrap.
    if (offset > size) fail("Truncated data field");
    const std::uint32_t chunk_type = word_at(asset, offset);
    const std::uint32_t struct_id = word_at(asset, offset + 12);
    const std::uint32_t struct_size = word_at(asset, offset + 16);
    const std::uint32_t width = word_at(asset, offset + 24);
    const std::uint32_t height = word_at(asset, offset + 28);
    const std::uint32_t depth = word_at(asset, offset + 32);
    const std::uint32_t stride = word_at(asset, offset + 36);

    if (chunk_type != 24 || struct_id != 1 || struct_size != 16)
        fail("Expected a RenderWare image in indexed page");
    if (width == 0 || height == 0 || stride < width || (depth != 4 && depth != 8)) {
        fail("Unsupported indexed page layout");
    }

    const std::uint64_t indices_at = offset + 40;  // inside: the stride word ended there
    const std::uint64_t index_bytes = std::uint64_t{stride} * height;
    const std::uint32_t colours = 1u << depth;
    const std::uint64_t palette_bytes = 4ull * colours;
    const std::uint64_t available = size - indices_at;
    if (index_bytes > available || available - index_bytes < palette_bytes) fail("Truncated indexed bitmap");

    const std::uint64_t area = std::uint64_t{width} * height;
    charge_budget(budget, area);

    const std::uint8_t* indices = asset.bytes.data() + indices_at;
    const std::uint8_t* palette = indices + index_bytes;
    Atlas out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(area * 4))};
    std::uint8_t* dst = out.pixels.data();
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* src = indices + std::uint64_t{row} * stride;
        for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
            const std::uint32_t index = src[x];
            if (index >= colours) fail("Invalid indexed palette index");
            std::memcpy(dst, palette + 4 * index, 4);
        }
    }
    return out;
}

Atlas mrg_image(const Asset& asset, std::uint32_t index) {
    const std::size_t size = asset.bytes.size();
    if (size < 4 || (size >= 8 && size <= 11)) fail("Truncated data field");
    if (size < 8 || !has_mrg_magic(asset)) fail("Missing merged image");
    if (index >= word_at(asset, 8)) fail("Missing merged image");
    std::uint64_t budget = 0;
    return decode_member(asset, index, budget);
}

Atlas portrait_image(const Asset& asset, bool in_container) {
    std::uint64_t budget = 0;
    if (!in_container) return decode_indexed_image(asset, 0, budget);
    if (asset.bytes.size() <= 15 || !has_mrg_magic(asset) || word_at(asset, 8) == 0)
        fail("Expected portrait MRG");
    return decode_member(asset, 0, budget);
}

std::vector<Atlas> title_images(const Asset& asset) {
    constexpr std::uint32_t title_count = 10;
    const std::uint64_t size = asset.bytes.size();
    if (size <= 51 || !has_mrg_magic(asset) || word_at(asset, 4) != size ||
        word_at(asset, 8) != title_count) {
        fail("Expected the ten-image title MRG");
    }
    std::vector<Atlas> images;
    images.reserve(title_count);
    std::uint64_t budget = 0;
    for (std::uint32_t i = 0; i < title_count; ++i) images.push_back(decode_member(asset, i, budget));
    return images;
}

std::vector<Atlas> decode_fi_font(const Asset& asset) {
    const std::uint64_t size = asset.bytes.size();
    if (size < 36 || asset.bytes[0] != 'F' || asset.bytes[1] != 'I') fail("Expected a retail FI font");
    const std::uint32_t pages = std::uint32_t{half_at(asset, 4)} + half_at(asset, 6);
    if (pages == 0 || (size - 32) / 4 < pages) fail("Truncated FIG page directory");
    std::vector<Atlas> result;
    result.reserve(pages);
    std::uint64_t budget = 0;
    for (std::uint32_t i = 0; i < pages; ++i) {
        result.push_back(decode_indexed_image(asset, word_at(asset, 32 + 4 * std::uint64_t{i}), budget));
    }
    return result;
}

Atlas widen_512_to_684(const Atlas& source, bool title) {
    if (source.width != narrow_width || source.height < min_wide_height ||
        source.pixels.size() != std::size_t{source.width} * source.height * 4) {
        return source;
    }
    // The widened picture is a new one, a third larger than its source: it is
    // held to the limit of the pictures a reader makes.
    std::uint64_t budget = 0;
    charge_budget(budget, std::uint64_t{wide_width} * source.height);
    const int height = static_cast<int>(source.height);
    Atlas out{wide_width, source.height,
              std::vector<std::uint8_t>(std::size_t{wide_width} * source.height * 4, 0)};

    const int period = title ? 144 : 96;
    const int row_shift = title ? 210 : 0;
    const BandWeights weights = band_weights(title ? 0.52f : 0.95f);
    constexpr std::array<int, 4> left_offsets{8, 185, 105, 16};
    constexpr std::array<int, 4> right_offsets{152, 39, 207, 110};
    const std::uint8_t* pixels = source.pixels.data();

    // The texture copied into a band comes from the picture's own border
    // strips, shifted per period on the title art so the tiling does not show:
    // the source column band column 0 copies in period q (the band's step
    // leads to the others).
    auto strip_column = [&](const BandSide& side, int q) {
        if (title)
            return side.right ? right_offsets[std::size_t(q % 4)] : 85 + left_offsets[std::size_t(q % 4)];
        return side.right ? 426 : 85;
    };

    // The edge colour is averaged over the five edge columns of the 49 rows
    // around each row, rows past either end repeating the end row. The sums
    // are of bytes, at most 245 * 255, so that one window sliding down by a
    // row at a time counts them exactly as a float sum of the 245 samples
    // would in any order.
    auto edge_sum = [&](const BandSide& side, int row, int c) {
        const std::uint8_t* p =
            pixels +
            (std::size_t(std::clamp(row, 0, height - 1)) * narrow_width + std::size_t(side.first_edge)) * 4 +
            std::size_t(c);
        return int{p[0]} + p[4] + p[8] + p[12] + p[16];
    };
    std::array<std::array<int, 3>, 2> edge_window{};
    for (std::size_t s = 0; s < band_sides.size(); ++s) {
        for (int c = 0; c < 3; ++c) {
            for (int row = -24; row <= 24; ++row)
                edge_window[s][std::size_t(c)] += edge_sum(band_sides[s], row, c);
        }
    }

    std::array<float, band_width> texture{};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source_row = pixels + std::size_t(y) * narrow_width * 4;
        std::uint8_t* out_row = out.pixels.data() + std::size_t(y) * wide_width * 4;
        std::memcpy(out_row + picture_left * 4, source_row, narrow_width * 4);

        const int q = y / period;
        const int r = y % period;
        // The first rows of each period after the first fade in from the
        // previous period's continuation.
        const bool fading = q != 0 && r < fade_rows;
        const float previous_weight = fading ? 1.0f - smooth(static_cast<float>(r) / 36.0f) : 0.0f;
        for (std::size_t s = 0; s < band_sides.size(); ++s) {
            const BandSide& side = band_sides[s];
            const std::uint8_t* strip =
                pixels + (std::size_t(r + row_shift) * narrow_width + std::size_t(strip_column(side, q))) * 4;
            const std::uint8_t* previous =
                fading ? pixels + (std::size_t(r + period + row_shift) * narrow_width +
                                   std::size_t(strip_column(side, q - 1))) *
                                      4
                       : strip;
            std::uint8_t* band = out_row + side.first_output * 4;
            for (int c = 0; c < 3; ++c) {
                float texture_sum = 0.0f;
                for (int i = 0; i < band_width; ++i) {
                    const std::ptrdiff_t at = std::ptrdiff_t{i} * side.step + c;
                    float value = strip[at];
                    if (fading) value = (static_cast<float>(previous[at]) - value) * previous_weight + value;
                    texture[std::size_t(i)] = value;
                    texture_sum += value;
                }
                const float texture_mean = texture_sum / 86.0f;
                const float mean = static_cast<float>(edge_window[s][std::size_t(c)]) / 245.0f;
                const float edge_offset = static_cast<float>(source_row[side.edge_column * 4 + c]) - mean;
                for (std::size_t i = 0; i < band_width; ++i) {
                    const float value = (mean + weights.edge[i] * edge_offset +
                                         weights.texture[i] * (texture[i] - texture_mean)) *
                                            weights.shade[i] +
                                        0.5f;
                    band[std::ptrdiff_t(i) * side.step + c] =
                        static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
                }
                edge_window[s][std::size_t(c)] += edge_sum(side, y + 25, c) - edge_sum(side, y - 24, c);
            }
            for (std::ptrdiff_t i = 0; i < band_width; ++i) band[i * side.step + 3] = 255;
        }
    }
    return out;
}
