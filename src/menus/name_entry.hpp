#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/sdl_handles.hpp"

// The on-screen keyboard on which the player names the main character before
// a new game. It also owns the glyph sheet that all bitmap text draws from.
struct NameEntry {
    static constexpr std::size_t name_length = 12;
    static constexpr std::size_t page_keys = 45;  // 3 rows of 15

    std::string name;                        // the confirmed name, without trailing spaces
    std::array<char, name_length> buffer{};  // the name being edited, space-padded
    std::int32_t mode = 6;                   // 6 editing, 7 once a command was given
    std::int32_t pending = 0;                // 0 none, 10 confirmation asked, 2 cancel asked
    std::int32_t text_cursor = 0;            // 0 to 11
    std::int32_t key_row = 0;                // 0 to 2 on the keys, 0 to 4 on the side column
    std::int32_t key_column = 0;             // 0 to 14 the keys, 15 the side column
    std::int32_t page = 0;                   // 0 upper case, 1 lower case, 2 symbols
    SDL_Renderer* renderer = nullptr;
    platform::TexturePtr backdrop;
    platform::TexturePtr portrait;
    platform::TexturePtr glyphs;
    std::array<std::array<char, page_keys>, 3> pages{};  // row-major, 15 x row + column
    std::int32_t closing = 0;                            // 1 after a confirmed name, 2 after cancel
    std::int32_t closing_frames = 0;
    bool prompt_open = false;
    bool prompt_yes = true;
};

// Reads the backdrop (entry 450), the portrait (entry 490), the glyph sheet
// (page 0 of the font in entry 13) and the three keyboard pages (entry 0),
// then resets. Raises "Title keyboard table is truncated" when entry 0 is too
// short, the readers' errors, and SDL's error text.
NameEntry build_name_entry(SDL_Renderer* renderer, const std::filesystem::path& archive,
                           const std::filesystem::path& mods);

// Back to the default name "Tavrin", editing, cursors and page at 0.
void reset_name_entry(NameEntry& entry);

// One frame of input: `pressed` holds fresh presses, `held` every press
// including key repeats. Returns 0 while the screen stays, then 1 (name
// confirmed, in `name`) or 2 (cancelled) once the closing fade has run.
std::int32_t name_entry_input(NameEntry& entry, std::uint32_t pressed, std::uint32_t held);

// Draws the screen on the canvas without presenting. Raises SDL's error text.
void draw_name_entry(const NameEntry& entry);
