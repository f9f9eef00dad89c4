#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/launcher_settings.hpp"

// SDL's name of a scancode, each byte taken as one character (UTF-8 out);
// empty when SDL has none.
std::string key_display_name(std::int32_t scancode);

// One entry of the key picker.
struct KeyChoice {
    std::int32_t scancode = 0;
    std::string name;
};

// Scancodes 4 to 231 that have a name, ascending.
std::vector<KeyChoice> key_picker_entries();

// The "Key" column: the name of each action's binding.
std::array<std::string, key_action_count> key_column(const LauncherSettings& settings);

// What the key picker shows for the selected action.
struct KeyPickerState {
    bool enabled = false;
    std::optional<std::size_t> selection;
};

// Enabled only with an action selected; then the first entry holding that
// action's key is selected, or the current selection stays.
KeyPickerState sync_key_picker(const LauncherSettings& settings, std::optional<std::size_t> action,
                               const std::vector<KeyChoice>& entries, std::optional<std::size_t> current);
