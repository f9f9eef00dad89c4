#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "data/pictures.hpp"

namespace {

bool is_picture_error(std::string_view message) {
    constexpr std::array<std::string_view, 10> known{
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
    };
    for (std::string_view m : known) {
        if (m == message) return true;
    }
    return message == "Expected a retail FI font";
}

void check_atlas(const Atlas& atlas) {
    if (atlas.pixels.size() != std::uint64_t{atlas.width} * atlas.height * 4) std::abort();
    const Atlas wide = widen_512_to_684(atlas, atlas.height % 2 == 0);
    if (wide.pixels.size() != std::uint64_t{wide.width} * wide.height * 4 || wide.height != atlas.height)
        std::abort();
}

template <typename Action>
void guarded(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        if (!is_picture_error(e.what())) std::abort();
    }
}

}  // namespace

// Every reader sees the same bytes; the first byte also picks a member and
// an offset so that the readers' deeper paths are reached.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Asset asset{std::vector<std::uint8_t>(data, data + size), false};
    const std::uint32_t pick = size > 0 ? data[0] : 0;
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
    return 0;
}
