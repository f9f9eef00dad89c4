#pragma once

#include <cstdint>
#include <string_view>

struct CampMenu;

// The camp menu's drawing steps, in the console screen's 512 x 448 units
// mapped onto the canvas. Colours are packed with red in the low byte, then
// green, blue and alpha; tints use red, green and blue only. Every SDL failure
// raises SDL's error text.

constexpr std::uint32_t hud_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                   std::uint8_t alpha = 255) {
    return std::uint32_t{red} | std::uint32_t{green} << 8 | std::uint32_t{blue} << 16 |
           std::uint32_t{alpha} << 24;
}

// Whether a rectangle read from the layout table may reach SDL: no larger than
// the canvas and starting within a canvas of it. The software renderer scales
// a copy that crosses the output's edge through a scratch image of the copy's
// whole size, so a hostile table must not ask for a huge one; such a piece is
// left out.
bool fits_the_canvas(float x, float y, float w, float h);

void fill_hud_rect(const CampMenu& menu, float x, float y, float w, float h, std::uint32_t colour);
// A horizontal gradient from `left` to `right`.
void fill_hud_gradient(const CampMenu& menu, float x, float y, float w, float h, std::uint32_t left,
                       std::uint32_t right);
// Shadow, border, body and a light line along the top.
void draw_panel_frame(const CampMenu& menu, float x, float y, float w, float h);
// The w x h region at (source x, source y) of camp texture `index`; an index
// outside the list raises the vector's out-of-range error.
void draw_hud_texture(const CampMenu& menu, std::int32_t index, float x, float y, float w, float h,
                      float source_x, float source_y, std::uint32_t colour);
// Text from the glyph sheet, tinted; the tint stays on the sheet.
void draw_hud_sprite(const CampMenu& menu, float x, float y, std::string_view text, std::uint32_t colour,
                     float glyph_width, float glyph_height);
// A label on the left, and the value in decimal ending at x 472.
void draw_stat_line(const CampMenu& menu, float y, std::string_view label, std::int32_t value);
// A layout element with its default frame (`frame` negative) or with frame
// `frame` + 14: the digits 0 to 9 take 0 to 9. Records past the layout table
// raise "Invalid HUD table"; a frame that does not fit the canvas is left out.
void draw_hud_element(const CampMenu& menu, std::uint32_t element, std::int32_t frame);
