#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "data/dev_catalogue.hpp"

// The module offset of the named kind-2 symbol of an SNR1 program module.
// Raises "Invalid SNR1 test module" for a wrong magic or length field and
// "Missing developer export <name>" when no symbol fits.
std::uint32_t find_module_export(std::span<const std::uint8_t> module, std::string_view name);

// Appends the field module's internal map names to the catalogue entries of
// the rooms they belong to.
void load_room_names(std::vector<TestTarget>& catalogue, std::span<const std::uint8_t> field_module);
