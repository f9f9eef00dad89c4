#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "menus/save_files.hpp"
#include "platform/clock.hpp"
#include "platform/sdl_handles.hpp"
#include "world/session_records.hpp"

// The memory-card screen: pick one of two cards, then one of its 16 files in a
// scrolling window of five, confirm, and see the result. It saves the record
// it was opened with, or loads a record into `record`.
struct SaveScreen {
    static constexpr std::int32_t files_per_card = 16;

    std::int32_t sub_state = 0;  // 0 closed, 1 choosing a card, 2 a file, 3 answering the prompt
    std::int32_t card_cursor = 0;
    std::int32_t file = 0;  // 0 to 15
    std::int32_t top = 0;   // first file of the window, 0 to 11
    bool save_mode = false;
    bool yes_selected = false;
    std::string message;  // one line at the bottom; every button clears it
    std::array<std::string, files_per_card> labels;
    std::array<bool, files_per_card> used{};
    std::optional<ResumeRecord> record;  // to save, or as loaded
    platform::TexturePtr background;     // made on the first opening
};

// Opens the screen at the card choice: in save mode with a record to save, in
// load mode without one. The first call makes the background (entry 25737).
// Raises the picture readers' errors and SDL's error text.
void begin_save_screen(SaveScreen& screen, SDL_Renderer* renderer, const std::filesystem::path& archive,
                       const std::filesystem::path& mods, std::optional<ResumeRecord> record);

// Labels the files of the card under the cursor, puts the cursor on the newest
// readable one and opens the file list.
void list_card_files(SaveScreen& screen, const SaveStorage& storage);

// One frame's pad bits. Returns 0 while the screen stays open, 1 when it was
// closed without a result, 2 when the record was saved or loaded.
std::int32_t save_screen_input(SaveScreen& screen, const SaveStorage& storage, std::uint32_t buttons);

// Draws the screen on the canvas without presenting. Raises SDL's error text.
void draw_save_screen(const SaveScreen& screen, SDL_Renderer* renderer, SDL_Texture* glyphs);

// Seven frames of the screen under black that thickens by 50 of alpha a frame
// (to black) or thins from full (from black), each presented and held to
// 1/60 s after the first began, waiting through `services`. Raises SDL's
// error text.
void fade_save_screen(const SaveScreen& screen, SDL_Renderer* renderer, SDL_Texture* glyphs, bool to_black,
                      const platform::LoopServices& services);
