#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "data/atlas.hpp"
#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"

// The battle HUD's pictures: the battle table (archive entry 4), whose panel
// layouts the battle overlay reads, and 86 texture slots that the overlay
// draws by number. A slot written twice shows the later texture; both stay
// alive until the record goes.
inline constexpr std::size_t battle_hud_slot_count = 86;

struct BattleHudTextures {
    SDL_Renderer* renderer = nullptr;
    std::vector<std::uint8_t> battle_table;
    std::array<SDL_Texture*, battle_hud_slot_count> slots{};  // not owned
    std::vector<platform::TexturePtr> owned_textures;
    // What the HUD's gradients and tinted copies go through on SDL's
    // software renderer; drawing repaints it, whence `mutable`: the drawers
    // take the HUD as it was loaded.
    mutable platform::CanvasScratch scratch;
};

// Where the battle table keeps the slot numbers of the six status pictures:
// one u16 every 4 bytes, for pictures 1 to 6.
inline constexpr std::uint64_t battle_hud_slot_words = 726'392;

// Reads the battle table, the eight pilot portraits and the status and panel
// pictures into their slots. A slot word past the battle table raises
// "invalid vector subscript"; errors of the archive and picture readers pass
// through.
BattleHudTextures load_battle_hud_textures(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                           const std::filesystem::path& mods);

// Makes a texture of the picture, keeps it and shows it in the slot. A slot
// outside 0 to 85 raises "invalid array<T, N> subscript" before anything is
// made.
void store_hud_texture(BattleHudTextures& hud, std::int64_t slot, const Atlas& atlas);

// A rectangle filled with one colour per corner (packed 0xAABBGGRR: red in
// the low byte), blended between them, with one geometry call, or on SDL's
// software renderer through platform::fill_gradient and the renderer's
// `scratch`: there SDL would make a picture of the rectangle's size for each
// of its triangles, and the party panels and the battle's tint lay gradients
// across the whole canvas every frame. Raises SDL's error text.
void fill_gradient_rect(SDL_Renderer* renderer, platform::CanvasScratch& scratch, const SDL_FRect& rect,
                        std::uint32_t top_left, std::uint32_t bottom_left, std::uint32_t top_right,
                        std::uint32_t bottom_right);
// The same on the battle HUD's renderer and scratch.
void fill_gradient_rect(const BattleHudTextures& hud, const SDL_FRect& rect, std::uint32_t top_left,
                        std::uint32_t bottom_left, std::uint32_t top_right, std::uint32_t bottom_right);
