/*
 * Wraps std::filesystem lookups so that a missing path counts as absence rather than a fault,
 * opens only regular files, and turns UTF-8 text and strings that SDL allocated into paths.
 * find_name_ignoring_case tries the exact name first and only then scans the folder.
 */
#include "platform/file_names.hpp"

#include <SDL.h>

#include <memory>
#include <system_error>

#include "platform/sdl_handles.hpp"

namespace platform {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::filesystem::file_status status_allowing_absence(const std::filesystem::path& path,
                                                     const char* operation) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // For a/b/c where a/b is a file, the lookup fails with not_a_directory; that counts as a
    // missing path rather than a fault, and the not-found status is returned.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        throw std::filesystem::filesystem_error(operation, path, ec);
    }
    return status;
}

bool exists_or_raise(const std::filesystem::path& path) {
    return !path.empty() && std::filesystem::exists(status_allowing_absence(path, "exists"));
}

bool is_regular_file_or_raise(const std::filesystem::path& path) {
    return std::filesystem::is_regular_file(status_allowing_absence(path, "status"));
}

std::ifstream open_regular_file(const std::filesystem::path& path, std::ios::openmode mode) {
    std::error_code ec;
    // Any status error makes is_regular_file false, so a path that cannot be looked up gets the
    // refused stream instead of an exception.
    if (std::filesystem::is_regular_file(path, ec)) return std::ifstream(path, mode | std::ios::in);
    std::ifstream refused;
    refused.setstate(std::ios::failbit);  // as a failed open leaves it
    return refused;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // Building from a u8string makes the bytes read as UTF-8 on every platform, not in the local
    // narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path take_sdl_path(char* text) {
    // Ownership is taken first, so SDL_free still runs if the conversion below throws.
    std::unique_ptr<char, decltype(&SDL_free)> owned(text, SDL_free);
    if (!owned) raise_sdl_error();
    return path_from_utf8(owned.get());
}

std::filesystem::path find_name_ignoring_case(const std::filesystem::path& folder, std::string_view name) {
    std::filesystem::path exact = folder / name;
    std::error_code ec;
    // symlink_status counts a dangling link as present; its error is ignored, so a failed lookup
    // falls through to the scan.
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return exact;
    if (folder.empty()) return exact;

    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equal_ignoring_ascii_case(entry, name)) return it->path();
    }
    return exact;
}

}  // namespace platform
