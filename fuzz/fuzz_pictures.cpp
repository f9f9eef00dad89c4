#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/pictures.hpp"

namespace {

bool is_picture_error(std::string_view message) {
    constexpr std::array<std::string_view, 11> known{
        "Truncated data field",
        "Expected a RenderWare image in indexed page",
        "Unsupported indexed page layout",
        "Truncated indexed bitmap",
        "Font exceeds native texture limit",
        "Invalid indexed palette index",
        "Missing merged image",
        "Expected portrait MRG",
        "Expected the ten-image title MRG",
        "Truncated FIG page directory",
        "Expected a retail FI font",
    };
    for (std::string_view m : known) {
        if (m == message) return true;
    }
    return false;
}

void check_atlas(const Atlas& atlas) {
    if (atlas.pixels.size() != std::uint64_t{atlas.width} * atlas.height * 4) std::abort();
}

template <typename Action>
void guarded(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        if (!is_picture_error(e.what())) std::abort();
    }
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Every reader on the bytes as they are.
void read_raw(std::span<const std::uint8_t> data) {
    const Asset asset{std::vector<std::uint8_t>(data.begin(), data.end()), false};
    const std::uint32_t pick = data.empty() ? 0 : data[0];
    guarded([&] {
        std::uint64_t budget = 0;
        check_atlas(decode_indexed_image(asset, pick % 8, budget));
    });
    guarded([&] { check_atlas(mrg_image(asset, pick % 12)); });
    guarded([&] { check_atlas(portrait_image(asset, true)); });
    guarded([&] { check_atlas(portrait_image(asset, false)); });
    guarded([&] {
        for (const Atlas& atlas : title_images(asset)) check_atlas(atlas);
    });
    guarded([&] {
        for (const Atlas& atlas : decode_fi_font(asset)) check_atlas(atlas);
    });
}

// A well-formed image header over fuzzed indices and palette, alone, as the
// members of a title container and as the pages of a font, so that the
// pixel loops are reached.
void read_with_valid_header(std::span<const std::uint8_t> data) {
    if (data.size() < 4) return;
    const std::uint32_t width = 1 + data[0] % 32;
    const std::uint32_t height = 1 + data[1] % 32;
    const std::uint32_t depth = (data[2] & 1) ? 4 : 8;
    const std::uint32_t stride = width + data[3] % 4;
    std::vector<std::uint8_t> image;
    for (std::uint32_t word : {24u, 0u, 0u, 1u, 16u, 0u, width, height, depth, stride}) put_u32(image, word);
    image.insert(image.end(), data.begin() + 4, data.end());

    std::vector<std::uint8_t> title{'M', 'R', 'G', 0};
    put_u32(title, static_cast<std::uint32_t>(52 + image.size()));
    put_u32(title, 10);
    for (int i = 0; i < 10; ++i) put_u32(title, 52 | (i & 3));
    title.insert(title.end(), image.begin(), image.end());

    std::vector<std::uint8_t> font{'F', 'I', 0, 0, 2, 0, 1, 0};
    font.resize(32, 0);
    for (int i = 0; i < 3; ++i) put_u32(font, 44);
    font.insert(font.end(), image.begin(), image.end());

    guarded([&] { check_atlas(portrait_image(Asset{image, false}, false)); });
    guarded([&] {
        for (const Atlas& atlas : title_images(Asset{title, false})) check_atlas(atlas);
    });
    guarded([&] {
        for (const Atlas& atlas : decode_fi_font(Asset{font, false})) check_atlas(atlas);
    });
}

}  // namespace

// The first byte picks how the rest is used.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        read_raw(std::span<const std::uint8_t>(data, size));
    } else {
        read_with_valid_header(rest);
    }
    return 0;
}
