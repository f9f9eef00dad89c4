#pragma once

#include <SDL.h>

#include <filesystem>

#include "data/atlas.hpp"
#include "platform/sdl_handles.hpp"

// A static texture of a decoded picture (its R, G, B, A bytes are what SDL
// calls ABGR8888), drawn with alpha blending. Raises SDL's error text.
platform::TexturePtr make_texture(SDL_Renderer* renderer, const Atlas& atlas);

// Takes any tint off the glyph sheet. The sheet is shared by every screen, and
// tinted text elsewhere leaves its colour on it.
void clear_glyph_tint(SDL_Texture* glyphs);

struct CampMenu;

// Reads the layout table (archive entry 5) and makes the 65 camp textures,
// once per menu: later calls return at once.
void load_camp_textures(CampMenu& menu, const std::filesystem::path& archive,
                        const std::filesystem::path& mods);
