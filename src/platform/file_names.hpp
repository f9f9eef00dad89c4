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

}  // namespace platform
