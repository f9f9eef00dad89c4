#include "app/window_icon.hpp"

#include <array>
#include <string_view>

#include "platform/sdl_handles.hpp"

namespace {

// The program's icon: a steel-blue visor on a dark shield, 16 x 16.
// '.' clear, 'o' outline, 's' shield, 'v' visor, 'h' highlight.
constexpr std::array<std::string_view, 16> icon_rows{
    "................", "...oooooooooo...", "..ossssssssssoo.", ".osshhhhhhhhsso.",
    ".oshssssssssshso", ".osssvvvvvvsssso", ".ossvvvvvvvvssso", ".ossvvhvvhvvssso",
    ".ossvvvvvvvvssso", ".osssvvvvvvsssso", "..osssssssssso..", "..ossshsshssso..",
    "...osssssssso...", "....osssssso....", ".....oooooo.....", "................",
};

Uint32 icon_colour(char c) {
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

void set_window_icon(SDL_Window* window) {
    constexpr int size = 16;
    std::array<Uint32, size * size> pixels{};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            pixels[std::size_t(y * size + x)] = icon_colour(icon_rows[std::size_t(y)][std::size_t(x)]);
    }
    platform::SurfacePtr icon(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                                 SDL_PIXELFORMAT_ARGB8888));
    if (!icon) return;
    SDL_SetWindowIcon(window, icon.get());
}
