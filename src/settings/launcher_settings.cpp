/*
 * Reads the launcher's settings record: a magic word, render height, MSAA samples, three 0/1
 * flags, a quoted disc folder, one scancode per action, then any number of quoted pack names. A
 * broken rule in the header or the bindings gives back the defaults whole, while a pack name that
 * is not a plain folder name is only skipped. The "VFPC1" form lacks the last binding, which is
 * filled with a key the others leave free. g_launcher_settings holds the settings that key mapping
 * reads.
 */
#include "settings/launcher_settings.hpp"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/file_names.hpp"

LauncherSettings g_launcher_settings;

namespace {

// Tried in this order before the scan of scancodes 4 to 69.
constexpr std::array<std::int32_t, 4> migration_keys{16, 19, 60, 61};
constexpr std::int32_t highest_scancode = 511;

bool has_scancode_name(std::int32_t scancode) {
    // A scancode counts only when SDL gives it a non-empty name.
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name != nullptr && name[0] != '\0';
}

// A double-quoted string with backslash escapes, or a bare word when the next
// character is not a quote.
std::optional<std::string> read_quoted(std::istream& in) {
    in >> std::ws;
    // End of input gives nullopt, which also ends the pack list.
    int first = in.peek();
    if (first == std::char_traits<char>::eof()) return std::nullopt;
    if (first != '"') {
        std::string word;
        if (!(in >> word)) return std::nullopt;
        return word;
    }
    in.get();
    std::string text;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) return std::nullopt;
        if (c == '"') return text;
        if (c == '\\') {
            c = in.get();
            if (c == std::char_traits<char>::eof()) return std::nullopt;
        }
        text.push_back(static_cast<char>(c));
    }
}

std::optional<bool> read_flag(std::istream& in) {
    std::int32_t value = 0;
    // Any value other than 0 or 1 fails the record.
    if (!(in >> value) || (value != 0 && value != 1)) return std::nullopt;
    return value == 1;
}

// The older record form had no "Party / inventory" action; give it a key that
// none of the thirty older bindings uses.
std::int32_t migrated_party_key(const std::bitset<highest_scancode + 1>& used) {
    for (std::int32_t key : migration_keys) {
        if (!used[key]) return key;
    }
    for (std::int32_t key = 4; key <= 69; ++key) {
        if (!used[key] && has_scancode_name(key)) return key;
    }
    // Falls back to the action's default scancode.
    return key_actions[30].scancode;
}

std::optional<LauncherSettings> parse_record(std::istream& in) {
    LauncherSettings settings;
    std::string magic;
    // All header fields are read before the magic word is checked; a failed read anywhere gives
    // nullopt.
    if (!(in >> magic)) return std::nullopt;
    if (!(in >> settings.render_height >> settings.msaa_samples)) return std::nullopt;
    auto bilinear = read_flag(in);
    // Each flag is read only when the one before it succeeded.
    auto fullscreen = bilinear ? read_flag(in) : std::nullopt;
    auto loose = fullscreen ? read_flag(in) : std::nullopt;
    if (!loose) return std::nullopt;
    auto disc_folder = read_quoted(in);
    if (!disc_folder) return std::nullopt;

    const bool older_form = magic == "VFPC1";
    if (!older_form && magic != "VFPC2") return std::nullopt;
    if (std::find(resolution_heights.begin(), resolution_heights.end(), settings.render_height) ==
        resolution_heights.end()) {
        return std::nullopt;
    }
    if (settings.msaa_samples != 1 && settings.msaa_samples != 2 && settings.msaa_samples != 4 &&
        settings.msaa_samples != 8) {
        return std::nullopt;
    }
    settings.bilinear_filtering = *bilinear;
    settings.borderless_fullscreen = *fullscreen;
    settings.loose_files_enabled = *loose;
    settings.disc_folder = platform::path_from_utf8(*disc_folder);

    std::bitset<highest_scancode + 1> used;
    for (std::size_t i = 0; i < key_action_count; ++i) {
        // The older form reads thirty bindings and fills the thirty-first from those already used.
        if (older_form && i == key_action_count - 1) {
            settings.key_bindings[i] = migrated_party_key(used);
            break;
        }
        std::int32_t scancode = 0;
        if (!(in >> scancode)) return std::nullopt;
        // Scancodes outside 1 to 511, repeats and unnamed ones fail the record. Example: two
        // actions both on 26 give the defaults.
        if (scancode < 1 || scancode > highest_scancode || used[scancode] || !has_scancode_name(scancode)) {
            return std::nullopt;
        }
        used[scancode] = true;
        settings.key_bindings[i] = scancode;
    }

    // The pack list runs until a read fails, so a bad last entry only ends the list.
    while (auto name = read_quoted(in)) {
        if (is_plain_folder_name(*name)) settings.enabled_packs.push_back(platform::path_from_utf8(*name));
    }
    return settings;
}

}  // namespace

bool is_plain_folder_name(std::string_view name) {
    // Example: "a/b" and ".." are rejected.
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of(":/\\") != std::string::npos) return false;
    std::filesystem::path path = platform::path_from_utf8(name);
    // A name the platform path would split is rejected as well.
    return path == path.filename();
}

LauncherSettings default_launcher_settings() {
    return LauncherSettings{};
}

std::filesystem::path launcher_settings_path() {
    return platform::take_sdl_path(SDL_GetPrefPath("Ostrane", "OstranePC")) / "launcher.cfg";
}

LauncherSettings parse_launcher_settings(std::istream& in) {
    // Any failure gives the complete defaults.
    return parse_record(in).value_or(default_launcher_settings());
}

LauncherSettings load_launcher_settings(const std::filesystem::path& path) {
    // A named pipe or a device given as the settings file would stall the start.
    std::ifstream in = platform::open_regular_file(path, std::ios::binary);
    return parse_launcher_settings(in);
}
