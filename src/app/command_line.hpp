#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

inline constexpr const char* usage_text =
    "Usage: OstranePC --data <disc folder> [--mods <folder>] [--smoke] [--fonts]";

// What the command line asks for; a developer run goes to g_dev_selection.
struct CommandLine {
    std::filesystem::path data;      // empty: discover the disc folder
    std::filesystem::path mods;      // empty: "mods" beside the program
    std::filesystem::path settings;  // empty: the per-user settings file
    bool smoke = false;
    bool fonts = false;
};

// Reads arguments 1 onwards into `line` (filled as far as it got when an
// argument is refused) and g_dev_selection. Raises the usage text,
// "Invalid developer argument" or "Select a developer tool".
void read_command_line(std::span<const std::string> args, CommandLine& line);

// Steps `index` to the next argument and reads it as a developer number: one
// to five decimal digits, nothing else.
std::int32_t read_dev_argument(std::span<const std::string> args, std::size_t& index);
