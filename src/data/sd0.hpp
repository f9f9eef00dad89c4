#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Largest entry the game reads in one piece; exactly this much is allowed.
inline constexpr std::uint64_t asset_size_limit = 64ull * 1024 * 1024;

// Decodes one SD0-compressed archive entry, or raises one of "Expected an SD0
// asset", "Invalid SD0 sizes", "Truncated SD0 token", "Invalid SD0 run length"
// and "Invalid SD0 back reference".
std::vector<std::uint8_t> decode_sd0(std::span<const std::uint8_t> data);
