#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/replace_file.hpp"
#include "settings/launcher_settings.hpp"

// The bytes of "launcher.cfg" for a record, as both programs read it back:
// the header line, the quoted disc folder, the bindings each followed by a
// space, then one quoted pack name a line. Line feeds only; quotes and
// backslashes inside quoted text are escaped with a backslash.
std::string format_launcher_settings(const LauncherSettings& settings);

// Replaces the settings file with the record. Any failure raises "Cannot save
// launcher settings."; the old file then stays whole, unless the file was
// already replaced and only the flush of its folder failed.
void save_launcher_settings(const std::filesystem::path& path, const LauncherSettings& settings,
                            const platform::FileReplaceCalls& calls = platform::posix_file_calls());

// Binds `scancode` to action `action`; an action that held the key takes the
// target's old key, so no two actions ever share one. An action past the table
// raises the out-of-range error.
void assign_key(LauncherSettings& settings, std::size_t action, std::int32_t scancode);
