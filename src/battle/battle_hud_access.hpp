#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "render/battle_hud.hpp"

// The battle module (archive entry 4) is the console program as it lay in
// memory from this address on: a console address A is module offset A minus
// this. Everything the battle screen reads from it is read in place on every
// call; nothing is decoded into a copy.
inline constexpr std::uint32_t battle_module_base = 0x516A80;

// The console addresses of the eight command labels, cells 0 to 7.
inline constexpr std::array<std::uint32_t, 8> command_label_addresses{0x5CE068, 0x5CE060, 0x5CE050, 0x5CE048,
                                                                      0x5CE040, 0x5CE038, 0x5CE030, 0x5CE028};

// The zero-terminated byte string at a console address, at most 128 bytes of
// it. A string that starts before the module or runs past its end raises
// "invalid vector subscript".
std::string disc_string(const BattleHudTextures& hud, std::uint32_t address);

// Little-endian reads at module offsets; a read past the end raises "invalid
// vector subscript".
std::uint16_t battle_hud_u16(const BattleHudTextures& hud, std::uint64_t offset);
std::int16_t battle_hud_i16(const BattleHudTextures& hud, std::int64_t offset);

// The rectangle {x, y, width, height} of the four i16s at offset + 2, + 4,
// + 6 and + 8 (the record's first word is its texture slot).
SDL_FRect battle_hud_rect(const BattleHudTextures& hud, std::uint64_t offset);

// The texture in a slot. A slot outside 0 to 85 raises "invalid array<T, N>
// subscript", an empty one `missing`.
SDL_Texture* battle_hud_texture(const BattleHudTextures& hud, std::int64_t slot, const char* missing);

// Draws `source` of a texture at console (x, y) at the source's own size on
// the console screen, tinted by `tint` (its alpha the texture's alpha), then
// sets the texture's alpha back to 255. Raises SDL's error text.
void draw_battle_texture(const BattleHudTextures& hud, SDL_Texture* texture, const SDL_FRect& source, float x,
                         float y, SDL_Color tint, SDL_RendererFlip flip);

// A slot's picture drawn as above, untinted, at the given alpha. An empty slot
// raises "Missing battle HUD texture".
void draw_battle_hud_slot(const BattleHudTextures& hud, std::int64_t slot, const SDL_FRect& source, float x,
                          float y, std::uint8_t alpha, SDL_RendererFlip flip);

// A canvas rectangle filled with a packed colour (red in the low byte),
// blended over what is there. Raises SDL's error text.
void fill_battle_rect(const BattleHudTextures& hud, const SDL_FRect& rect, std::uint32_t colour);
