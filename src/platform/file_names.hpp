#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

namespace platform {

// The disc was made for a file system that ignores case, and players extract
// it with whatever case their tools produce. Returns folder / name when that
// exists, else the entry of the folder whose name matches ignoring ASCII case,
// else folder / name unchanged (so the caller's own test reports it missing).
// Never raises.
std::filesystem::path find_name_ignoring_case(const std::filesystem::path& folder, std::string_view name);

// Whether two names are equal when ASCII letters are compared without case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// A file-system path from UTF-8 text (every path the game is given or that
// SDL reports is UTF-8).
std::filesystem::path path_from_utf8(std::string_view text);

// A folder path that SDL allocated (base or per-user folder): converted and
// freed; a null answer raises SDL's error text.
std::filesystem::path take_sdl_path(char* text);

// Whether a path names something (an empty path never does), and whether it is
// a regular file. A missing file, or a missing folder on its way, is absence;
// any other failure (no access, a loop of links) is a real fault and raises the
// file-system error named "exists" or "status" respectively.
// The status of a path, where a missing file or a missing folder on its way
// gives the "not found" status and any other failure raises the file-system
// error named `operation`.
std::filesystem::file_status status_allowing_absence(const std::filesystem::path& path,
                                                     const char* operation);

bool exists_or_raise(const std::filesystem::path& path);
bool is_regular_file_or_raise(const std::filesystem::path& path);

// Opens a path for reading only when it names a regular file (links followed).
// Opening a named pipe that nobody writes to, or some devices, waits for ever,
// so anything else (a folder too), or a status that cannot be looked up, gives
// a stream that did not open: its first read fails as for a missing file.
std::ifstream open_regular_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);

}  // namespace platform
