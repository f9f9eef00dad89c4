#pragma once

#include <SDL.h>

#include <string_view>

#include "platform/canvas.hpp"

// Text from the disc font's glyph sheet: cells of 9 x 22 pixels, 28 to a
// row. Bytes are the disc's one-byte character codes; 32 to 127 take cells 0
// to 95, 128 to 255 take cells 64 to 191, and a byte below 32 draws nothing
// but still takes its place.
inline constexpr int glyph_cell_width = 9;
inline constexpr int glyph_cell_height = 22;
inline constexpr int glyph_cells_per_row = 28;

// Draws each byte's cell stretched to `target`'s size at its x and y, moving
// `target.x` on by `target.w` per byte, so that the next call continues the
// line. Raises SDL's error text when a glyph cannot be drawn; the glyphs drawn
// before it stay drawn.
void draw_bitmap_text(SDL_Renderer* renderer, SDL_Texture* glyphs, SDL_FRect& target, std::string_view text);
// The same with each glyph drawn through the renderer's scratch, so that tinted
// translucent text blends on SDL's software renderer as on the others.
void draw_bitmap_text(SDL_Renderer* renderer, platform::CanvasScratch& scratch, SDL_Texture* glyphs,
                      SDL_FRect& target, std::string_view text);

// The same text placed in console coordinates (512 x 448) with the console
// screen's scale applied to the cell size: 11.25 x 23.57 canvas units a glyph.
void draw_console_bitmap_text(SDL_Renderer* renderer, SDL_Texture* glyphs, float x, float y,
                              std::string_view text);
