#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string_view>
#include <vector>

#include "settings/key_actions.hpp"

inline constexpr std::array<std::int32_t, 6> resolution_heights{540, 720, 900, 1080, 1440, 2160};

// The player's choices shared by the game and the launcher. A
// default-constructed record holds the defaults.
struct LauncherSettings {
    std::int32_t render_height = 1080;
    std::int32_t msaa_samples = 1;
    bool bilinear_filtering = false;
    bool borderless_fullscreen = false;
    bool loose_files_enabled = true;
    std::filesystem::path disc_folder;
    std::vector<std::filesystem::path> enabled_packs;  // first = highest priority
    std::array<std::int32_t, key_action_count> key_bindings = default_key_bindings();

    bool operator==(const LauncherSettings&) const = default;
};

// Holds the defaults from the start; replaced whole by what the reader returns.
extern LauncherSettings g_launcher_settings;

LauncherSettings default_launcher_settings();

// Whether a pack name (UTF-8) is one folder name the reader keeps: not empty,
// not "." or "..", and free of ':', '/' and '\', which would lead outside the
// mods folder on one system or another.
bool is_plain_folder_name(std::string_view name);

// "launcher.cfg" in SDL's per-user folder; raises SDL's error text when SDL has
// no such folder.
std::filesystem::path launcher_settings_path();

// The file's record, or the complete defaults when the file is missing or any
// header value or binding breaks a rule. Never raises for the file's content.
LauncherSettings load_launcher_settings(const std::filesystem::path& path);

// The same reader over an open stream.
LauncherSettings parse_launcher_settings(std::istream& in);
