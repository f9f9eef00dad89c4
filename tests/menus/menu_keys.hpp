#pragma once

// Keys and errors that several menu test files share.

#include <SDL.h>

#include <cstdint>

namespace menu_test {

inline constexpr std::int32_t key_confirm = SDLK_RETURN, key_up = SDLK_UP, key_down = SDLK_DOWN,
                              key_left = SDLK_LEFT, key_right = SDLK_RIGHT;
inline constexpr const char* out_of_range = "invalid array<T, N> subscript";

}  // namespace menu_test
