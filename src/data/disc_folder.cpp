/*
 * Locates the extracted disc by checking candidate folders for the executable and archive at their
 * exact sizes. find_disc_folder tries four fixed candidates around the program, then a
 * disc_extracted folder in each parent, and falls back to the settings folder. Every probe goes
 * through is_disc_folder, which reads filesystem errors through error codes instead of raising.
 */
#include "data/disc_folder.hpp"

#include <system_error>

#include "platform/file_names.hpp"

namespace fs = std::filesystem;

namespace {

bool has_file_of_size(const fs::path& path, std::uint64_t expected) {
    std::error_code ec;
    // A missing file, a directory or a filesystem error all count as no match.
    if (!fs::is_regular_file(path, ec) || ec) return false;
    std::uint64_t size = fs::file_size(path, ec);
    return !ec && size == expected;
}

}  // namespace

fs::path disc_archive_path(const fs::path& folder) {
    return platform::find_name_ignoring_case(folder, disc_archive_name);
}

fs::path disc_executable_path(const fs::path& folder) {
    return platform::find_name_ignoring_case(folder, disc_executable_name);
}

bool is_disc_folder(const fs::path& folder) {
    if (folder.empty()) return false;
    // The executable is tested first; the archive is not asked about when it fails.
    return has_file_of_size(disc_executable_path(folder), disc_executable_size) &&
           has_file_of_size(disc_archive_path(folder), disc_archive_size);
}

fs::path find_disc_folder(const fs::path& base, const fs::path& settings_folder) {
    const fs::path candidates[] = {
        platform::find_name_ignoring_case(base, "disc_extracted"),
        base,
        settings_folder,
        platform::find_name_ignoring_case(base, "game"),
    };
    for (const fs::path& candidate : candidates) {
        if (!candidate.empty() && is_disc_folder(candidate)) return candidate;
    }
    // Up through the parents, but never the root of a drive or share.
    for (fs::path folder = base.parent_path(); !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path()) {
        fs::path candidate = platform::find_name_ignoring_case(folder, "disc_extracted");
        if (is_disc_folder(candidate)) return candidate;
    }
    // The settings folder comes back as given, even when it is empty or fails the check.
    return settings_folder;
}
