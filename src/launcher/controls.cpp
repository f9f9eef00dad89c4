/*
 * Turns SDL scancodes into display names and works out what the key picker shows.
 * `key_picker_entries` builds the ordered list that the picker indexes, `key_column` names each
 * action's current binding, and `sync_key_picker` maps the selected action's binding to its index
 * in that same entry list.
 */
#include "launcher/controls.hpp"

#include <SDL.h>

#include <algorithm>

#include "platform/errors.hpp"

std::string key_display_name(std::int32_t scancode) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    std::string text;
    // A null or empty SDL name gives an empty string.
    for (; name != nullptr && *name != '\0'; ++name) {
        const auto byte = static_cast<unsigned char>(*name);
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Each byte is taken as one code point and written as UTF-8. For example, 0xE9 becomes
            // 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::vector<KeyChoice> key_picker_entries() {
    std::vector<KeyChoice> entries;
    for (std::int32_t scancode = 4; scancode <= 231; ++scancode) {
        std::string name = key_display_name(scancode);
        // Scancodes with no name are left out, so entry indexes do not match scancodes.
        if (!name.empty()) entries.push_back({scancode, std::move(name)});
    }
    return entries;
}

std::array<std::string, key_action_count> key_column(const LauncherSettings& settings) {
    std::array<std::string, key_action_count> column;
    for (std::size_t i = 0; i < key_action_count; ++i) column[i] = key_display_name(settings.key_bindings[i]);
    return column;
}

KeyPickerState sync_key_picker(const LauncherSettings& settings, std::optional<std::size_t> action,
                               const std::vector<KeyChoice>& entries, std::optional<std::size_t> current) {
    if (!action) return {.enabled = false, .selection = current};
    // An action index outside the bindings raises through the platform helper instead of reading
    // past the array.
    if (*action >= settings.key_bindings.size()) platform::throw_array_subscript();
    const std::int32_t key = settings.key_bindings[*action];
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [&](const KeyChoice& entry) { return entry.scancode == key; });
    // A binding missing from the entries, such as an unnamed scancode, leaves the current
    // selection as it is.
    if (match == entries.end()) return {.enabled = true, .selection = current};
    return {.enabled = true, .selection = static_cast<std::size_t>(match - entries.begin())};
}
