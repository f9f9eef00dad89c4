#pragma once

#include <cstdint>
#include <filesystem>

inline constexpr const char* disc_executable_name = "CORE_417.26";
inline constexpr const char* disc_archive_name = "AFSLIST0.AFS";
// The exact sizes identify the one disc release the game supports.
inline constexpr std::uint64_t disc_executable_size = 2'944'224;
inline constexpr std::uint64_t disc_archive_size = 1'606'543'360;

// True when the folder holds both disc files at their exact sizes. Never raises.
bool is_disc_folder(const std::filesystem::path& folder);

// The first folder around the program that passes is_disc_folder, else the
// settings' disc folder unchanged. `base` is the program's folder, ending with
// a separator.
std::filesystem::path find_disc_folder(const std::filesystem::path& base,
                                       const std::filesystem::path& settings_folder);

// The two disc files inside a disc folder, found ignoring case.
std::filesystem::path disc_archive_path(const std::filesystem::path& folder);
std::filesystem::path disc_executable_path(const std::filesystem::path& folder);
