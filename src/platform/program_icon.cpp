/*
 * Builds the program icon's pixels from a character map. Each of the 16 row strings holds 16
 * characters, and each character picks one packed colour through a switch. The map is walked row
 * by row into a flat array.
 */
#include "platform/program_icon.hpp"

#include <string_view>

namespace platform {
namespace {

// '.' clear, 'o' outline, 's' shield, 'v' visor, 'h' highlight.
constexpr std::array<std::string_view, program_icon_size> icon_rows{
    "................", "...oooooooooo...", "..ossssssssssoo.", ".osshhhhhhhhsso.",
    ".oshssssssssshso", ".osssvvvvvvsssso", ".ossvvvvvvvvssso", ".ossvvhvvhvvssso",
    ".ossvvvvvvvvssso", ".osssvvvvvvsssso", "..osssssssssso..", "..ossshsshssso..",
    "...osssssssso...", "....osssssso....", ".....oooooo.....", "................",
};

// Any character without a case, including '.', gets the default of 0. The header gives the
// result's layout as 0xAARRGGBB.
std::uint32_t icon_colour(char c) {
    switch (c) {
        case 'o':
            return 0xFF10141C;
        case 's':
            return 0xFF2E3A4F;
        case 'v':
            return 0xFF5FA8D8;
        case 'h':
            return 0xFFCFE4F2;
        default:
            return 0x00000000;
    }
}

}  // namespace

std::array<std::uint32_t, program_icon_size * program_icon_size> program_icon_pixels() {
    std::array<std::uint32_t, program_icon_size * program_icon_size> pixels{};
    for (std::size_t y = 0; y < program_icon_size; ++y) {
        for (std::size_t x = 0; x < program_icon_size; ++x) {
            // Row-major: pixel (x, y) lands at y * 16 + x, so row 1, column 3 is index 19.
            pixels[y * program_icon_size + x] = icon_colour(icon_rows[y][x]);
        }
    }
    return pixels;
}

}  // namespace platform
