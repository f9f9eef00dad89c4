#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/clock.hpp"
#include "platform/sdl_handles.hpp"

// One font of the viewer: the archive entry it came from and its pages as
// textures.
struct ViewerFont {
    std::int32_t entry = 0;
    std::int32_t shown_size = 0;  // the size the viewer names it by
    bool from_mod = false;
    std::vector<platform::TexturePtr> pages;
};

// Loads archive entries 12 and 13 as fonts 16 and 22, makes a texture of each
// page and writes one "AFS " line per font to standard output.
std::array<ViewerFont, 2> load_viewer_fonts(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                            const std::filesystem::path& mods);

// Draws one viewer frame (not presented) in the viewer's 800 x 640 logical
// coordinates: the page stretched to 512 x 512 and the two text lines.
void draw_font_viewer_frame(SDL_Renderer* renderer, const ViewerFont& font, std::size_t page);

// The viewer's loop until Escape or quit; with `smoke` it ends after the first
// frame. Without vertical sync it waits 16 ms after each frame.
std::int32_t run_font_viewer(SDL_Renderer* renderer, const std::filesystem::path& archive,
                             const std::filesystem::path& mods, bool smoke, bool vsync,
                             const platform::LoopServices& services);
