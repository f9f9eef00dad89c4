#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/launcher_settings.hpp"

// The choices of the Graphics tab and the folder field, as their controls hold
// them: the combos by entry index.
struct DialogChoices {
    std::string folder_text;  // UTF-8
    std::size_t resolution = 3;
    std::size_t window_mode = 0;  // 0 windowed, 1 borderless fullscreen
    std::size_t msaa = 0;         // 0 off, then 2x, 4x, 8x
    std::size_t filtering = 0;    // 0 nearest, 1 bilinear
    bool loose_files = true;
};

// Combo entries of the Graphics tab, in index order.
std::vector<std::string> resolution_labels();
inline constexpr std::string_view window_mode_labels[] = {"Windowed", "Borderless fullscreen"};
inline constexpr std::string_view msaa_labels[] = {"Off", "2x MSAA", "4x MSAA", "8x MSAA"};
inline constexpr std::string_view filtering_labels[] = {"Nearest (original)", "Bilinear"};

// "960 x 540" and up: the 16:9 width (rounded down) and the height.
std::string resolution_label(std::int32_t height);

// The controls' state for a record (a height outside the table selects the
// first entry; the reader never yields one).
DialogChoices dialog_choices(const LauncherSettings& settings);

// The folder field's text as a path: absolute when not empty, else empty.
std::filesystem::path disc_folder_from_text(std::string_view text);

// The record Save and Launch game write: the choices and the ticked packs over
// the record, whose key bindings are already current.
LauncherSettings settings_from_choices(LauncherSettings settings, const DialogChoices& choices,
                                       std::vector<std::filesystem::path> enabled_packs);

// Raises the folder text the player sees unless the folder holds the disc.
void require_disc_folder(const std::filesystem::path& folder);

// A program to start: path and arguments, never one command line.
struct ProgramStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;

    bool operator==(const ProgramStart&) const = default;
};

// The game beside the launcher on the disc folder, with the developer
// arguments of a test run after it (none for a normal start).
ProgramStart game_start(const std::filesystem::path& launcher_folder,
                        const std::filesystem::path& disc_folder,
                        const std::vector<std::string>& dev_arguments = {});
