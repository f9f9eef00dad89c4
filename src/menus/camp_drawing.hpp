#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CampMenu;

// One frame of the open camp-menu page over the whole canvas, for the room of
// `map_id`: the page background, the page, and the message band with the
// page's help or message. Needs the camp textures. Raises SDL's error text,
// "Invalid HUD table" for layout or glbdata reads outside the data, and the
// out-of-range errors of textures, texts and items outside their lists.
void draw_camp_menu(const CampMenu& menu, std::int32_t map_id);
// The leader's panel: HP, TP, EN, experience, Vectorframe and name.
void draw_status_panel(const CampMenu& menu);

// The name of the place a room belongs to, shown under the money.
std::string place_name(std::int32_t map_id);
// The height of the formation page's frame at a story stage.
float formation_frame_height(std::uint16_t stage);
// The glyph width that fits a band text of `length` bytes into the band.
float band_glyph_width(std::size_t length);
