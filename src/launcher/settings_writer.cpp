/*
 * Turns a launcher settings record into the text of its file, writes that text through a
 * whole-file replace, and keeps key bindings unique when one is reassigned. Saving formats the
 * whole record in memory before platform::replace_file is called.
 */
#include "launcher/settings_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "platform/errors.hpp"

namespace {

// Wraps text in double quotes and ends the line; a backslash goes before each quote or backslash,
// so the folder a"b is written as "a\"b".
void append_quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += "\"\n";
}

}  // namespace

std::string format_launcher_settings(const LauncherSettings& settings) {
    // The three flags print as 0 or 1 through {:d}.
    std::string out = fmt::format("VFPC2 {} {} {:d} {:d} {:d}\n", settings.render_height,
                                  settings.msaa_samples, settings.bilinear_filtering,
                                  settings.borderless_fullscreen, settings.loose_files_enabled);
    append_quoted(out, settings.disc_folder.string());
    for (std::int32_t scancode : settings.key_bindings)
        fmt::format_to(std::back_inserter(out), "{} ", scancode);
    out += '\n';
    for (const auto& pack : settings.enabled_packs) append_quoted(out, pack.string());
    return out;
}

void save_launcher_settings(const std::filesystem::path& path, const LauncherSettings& settings,
                            const platform::FileReplaceCalls& calls) {
    const std::string text = format_launcher_settings(settings);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!platform::replace_file(path, bytes, calls))
        throw std::runtime_error("Cannot save launcher settings.");
}

void assign_key(LauncherSettings& settings, std::size_t action, std::int32_t scancode) {
    auto& bindings = settings.key_bindings;
    if (action >= bindings.size()) platform::throw_array_subscript();
    const auto holder = std::find(bindings.begin(), bindings.end(), scancode);
    // A swap keeps keys unique: with bindings {10, 20}, assigning 20 to action 0 finds it at index
    // 1, gives that slot 10, and yields {20, 10}. When the target already holds the key, its own
    // key is written back.
    if (holder != bindings.end()) *holder = bindings[action];
    bindings[action] = scancode;
}
