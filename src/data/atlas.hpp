#pragma once

#include <cstdint>
#include <vector>

// A decoded picture: rows top to bottom, four bytes a pixel in the order
// R, G, B, A. Pictures, font pages and field textures all end up as these.
struct Atlas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool operator==(const Atlas&) const = default;
};
