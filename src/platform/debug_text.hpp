#pragma once

#include <SDL.h>

#include <string_view>

namespace platform {

// Width and height of one debug-text character in render units.
inline constexpr int debug_text_glyph_size = 8;

// Draws text in an 8x8 bitmap font (ASCII 32 to 126; other bytes show as
// '?') with its top-left corner at (x, y), in the renderer's draw colour and
// under its current scale. Returns 0, or -1 with SDL's error set.
int render_debug_text(SDL_Renderer* renderer, float x, float y, std::string_view text);

// The rows of one glyph, bit 7 the leftmost column; a null pointer outside
// 32 to 126.
const unsigned char* debug_text_glyph(unsigned char character);

// Drops the glyph texture cached for a renderer; called before the renderer
// is destroyed (RendererPtr does it).
void release_debug_text(SDL_Renderer* renderer);

}  // namespace platform
