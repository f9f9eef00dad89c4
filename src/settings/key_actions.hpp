#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// One action the player can bind. The game's logic tests only `keycode`, the
// default key; bindings are applied where input enters the game.
struct KeyAction {
    std::string_view label;  // UTF-8, as the launcher's Controls tab shows it
    std::int32_t scancode;   // default SDL scancode, also the default binding
    std::int32_t keycode;    // SDL keycode the game logic tests
};

inline constexpr std::size_t key_action_count = 31;

inline constexpr std::array<KeyAction, key_action_count> key_actions{{
    {"Up / forward", 82, 0x40000052},
    {"Down / back", 81, 0x40000051},
    {"Left", 80, 0x40000050},
    {"Right", 79, 0x4000004F},
    {"Confirm / skip scene", 40, 0x0D},
    {"Cancel / leave / skip", 41, 0x1B},
    {"Battle back / delete", 29, 0x7A},
    {"Camera mode / cancel", 6, 0x63},
    {"Run", 225, 0x400000E1},
    {"Turn camera left", 20, 0x71},
    {"Turn camera right", 8, 0x65},
    {"Look up", 12, 0x69},
    {"Look down", 14, 0x6B},
    {"Zoom in", 46, 0x3D},
    {"Zoom out", 45, 0x2D},
    {"Center camera", 21, 0x72},
    {"Save checkpoint", 62, 0x4000003E},
    {"Toggle fullscreen", 68, 0x40000044},
    {"Name cursor left", 47, 0x5B},
    {"Name cursor right", 48, 0x5D},
    {"Delete character", 42, 0x08},
    {"Cycle letters / item sort", 43, 0x09},
    {"Finish name", 59, 0x4000003B},
    {"Forward / up (alternate)", 26, 0x77},
    {"Back / down (alternate)", 22, 0x73},
    {"Move left (alternate)", 4, 0x61},
    {"Move right (alternate)", 7, 0x64},
    {"Run (alternate)", 229, 0x400000E5},
    {"Confirm (alternate 1)", 44, 0x20},
    {"Confirm (alternate 2)", 27, 0x78},
    {"Party / inventory", 16, 0x6D},
}};

inline constexpr std::array<std::int32_t, key_action_count> default_key_bindings() {
    std::array<std::int32_t, key_action_count> bindings{};
    for (std::size_t i = 0; i < key_action_count; ++i) bindings[i] = key_actions[i].scancode;
    return bindings;
}
