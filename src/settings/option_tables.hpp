#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>

inline constexpr std::size_t option_count = 7;
using OptionValues = std::array<std::uint8_t, option_count>;

// The seven in-game options: how many values each has and its default come
// from the disc, the values in use from "game.cfg".
struct OptionTables {
    OptionValues current{};
    OptionValues defaults{};
    OptionValues counts{};
    // Option 6; read by the mixer on the audio thread without a lock.
    std::atomic<bool> mono{false};
};

extern OptionTables g_option_tables;
// The "game.cfg" in use; empty when this run reads and writes no options file.
extern std::filesystem::path options_path;

// Every value within its count, and options 2 and 3 (when set) distinct from
// the options before them.
bool options_valid(const OptionValues& values);

// Fills g_option_tables from archive entry 5 and the options file. Raises
// "Invalid SUB config tables" for bad tables; a missing or faulty options file
// leaves the defaults in use.
void load_game_options(std::span<const std::uint8_t> entry5, const std::filesystem::path& path);
