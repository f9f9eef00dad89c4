#pragma once

#include <filesystem>

// Checks the developer run of g_dev_selection against the disc's catalogue.
void check_developer_selection(const std::filesystem::path& archive);
