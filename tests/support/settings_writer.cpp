/*
 * Writes launcher settings out as "launcher.cfg" text, so a test can build a settings file from a
 * `LauncherSettings` value. `quoted` escapes each path, `launcher_cfg_text` lays out the lines,
 * and `PrintTo` reuses that text to show a value when a test fails.
 */
#include "support/settings_writer.hpp"

#include <fmt/format.h>

namespace test_support {
namespace {

// Walks the UTF-8 bytes, so non-ASCII paths pass through unchanged; only '"' and '\' get a leading
// backslash, so C:\a becomes "C:\\a".
std::string quoted(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    std::string out = "\"";
    for (char8_t c : text) {
        if (c == u8'"' || c == u8'\\') out.push_back('\\');
        out.push_back(static_cast<char>(c));
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string launcher_cfg_text(const LauncherSettings& settings, std::string_view magic) {
    // The {:d} fields print the three flags as 0 or 1 rather than true or false.
    std::string out = fmt::format("{} {} {} {:d} {:d} {:d}\n", magic, settings.render_height,
                                  settings.msaa_samples, settings.bilinear_filtering,
                                  settings.borderless_fullscreen, settings.loose_files_enabled);
    out += quoted(settings.disc_folder) + "\n";
    // Under the "VFPC1" magic, the last binding is left out.
    const std::size_t bindings =
        magic == "VFPC1" ? settings.key_bindings.size() - 1 : settings.key_bindings.size();
    for (std::size_t i = 0; i < bindings; ++i) out += fmt::format("{} ", settings.key_bindings[i]);
    out += "\n";
    for (const auto& pack : settings.enabled_packs) out += quoted(pack) + "\n";
    return out;
}

}  // namespace test_support

// GoogleTest calls this to print a failing value, so it appears as its file text under the default
// "VFPC2" magic.
void PrintTo(const LauncherSettings& settings, std::ostream* out) {
    *out << test_support::launcher_cfg_text(settings);
}
