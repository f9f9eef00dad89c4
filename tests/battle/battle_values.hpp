#pragma once

// Values that many battle test files compare against.

#include <cstdint>
#include <string>

namespace battle_test {

inline const std::string invalid_table = "Invalid battle table in glbdata";
inline const std::string out_of_range = "invalid array<T, N> subscript";
// The empty entry of an id table.
inline constexpr std::uint32_t none = 0xFFFF;
// The random state a battle starts from.
inline constexpr std::uint32_t seed = 1035848009u;

}  // namespace battle_test
