#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The disc was made for a file system that ignores case, and players extract
// it with whatever case their tools produce. Returns folder / name when that
// exists, else the entry of the folder whose name matches ignoring ASCII case,
// else folder / name unchanged (so the caller's own test reports it missing).
// Never raises.
std::filesystem::path find_name_ignoring_case(const std::filesystem::path& folder, std::string_view name);

// A file-system path from UTF-8 text (every path the game is given or that
// SDL reports is UTF-8).
std::filesystem::path path_from_utf8(std::string_view text);

// A folder path that SDL allocated (base or per-user folder): converted and
// freed; a null answer raises SDL's error text.
std::filesystem::path take_sdl_path(char* text);

}  // namespace platform
