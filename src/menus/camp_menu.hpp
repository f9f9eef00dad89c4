#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "battle/game_data.hpp"
#include "platform/canvas.hpp"
#include "platform/sdl_handles.hpp"
#include "world/session_records.hpp"

// The field's pause menu: items and their use on the party, the status view,
// the salvaged weapons, the formation and third pilot, and the options page.
// The pointers are the game session's; the menu owns its textures, its layout
// table and the item list, which lives for the whole game.
struct CampMenu {
    // Copies the stats of the eight playable characters and, unless the game
    // resumes from a save that carries them, adds the starting items and the
    // leader's mounted parts to the inventory. Raises "Invalid battle table in
    // glbdata", "Invalid HUD table" and the out-of-range error of an item id
    // past 982.
    CampMenu(SDL_Renderer* renderer, SDL_Texture* glyph_texture, std::span<const std::uint8_t> glbdata,
             InventoryBlock* inventory, std::uint8_t* leader_level, const std::string* player_name,
             bool from_save);
    CampMenu(const CampMenu&) = delete;
    CampMenu& operator=(const CampMenu&) = delete;

    std::int32_t state = 0;  // the open page; 0 closed
    SDL_Renderer* renderer;
    SDL_Texture* glyph_texture;
    std::span<const std::uint8_t> glbdata;
    InventoryBlock* inventory;
    std::uint8_t* leader_level;
    const std::string* player_name;
    // Characters 0 (the leader), 2 (Drusk), 8, 1, 3, 4, 7 and 6.
    std::array<CharacterStats, 8> stats{};
    std::int32_t slot_cursor = 0;
    std::int32_t parts_row = 0;
    std::int32_t parts_owner = 0;
    std::uint32_t chosen_item = 0;
    std::vector<std::uint8_t> layout_table;  // archive entry 5
    std::vector<platform::TexturePtr> textures;
    // What the menu's gradients go through on SDL's software renderer;
    // drawing repaints it, whence `mutable`: the drawers take the menu as
    // it stands.
    mutable platform::CanvasScratch scratch;
    std::vector<std::uint32_t> items;   // owned item ids in display order
    ProgressBlock* progress = nullptr;  // null until the session sets it: outside party mode
    bool chosen_is_kit = false;
    std::int32_t target_hp = 0;
    std::int32_t top_cursor = 0;
    std::int32_t item_cursor = 0;
    std::int32_t sort_order = 0;
    std::int32_t status_page = 0;
    std::string message;
    std::int32_t config_row = 0;
    std::int32_t config_value = 0;
};

// One key press (an SDL keycode after key mapping) on the open page, or the
// menu key that opens it.
void camp_menu_key(CampMenu& menu, std::int32_t keycode);
