#pragma once

#include <cstdint>

// Field, menu and battle input is handled as the console pad's button bits,
// made from the default keys of the key actions.
namespace pad {

inline constexpr std::uint32_t run = 0x80;
inline constexpr std::uint32_t cancel = 0x20;
inline constexpr std::uint32_t confirm = 0x40;
inline constexpr std::uint32_t up = 0x1000;
inline constexpr std::uint32_t right = 0x2000;
inline constexpr std::uint32_t down = 0x4000;
inline constexpr std::uint32_t left = 0x8000;
inline constexpr std::uint32_t directions = up | right | down | left;

}  // namespace pad
