#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::size_t keyboard_state_size = 512;
using KeyboardState = std::array<std::uint8_t, keyboard_state_size>;

// SDL's event poll with the player's bindings applied: a bound key arrives with
// the keycode of its action's default key, any other key with keycode 0.
bool poll_mapped_event(SDL_Event& event);

// Rewrites the keycode of one key event as poll_mapped_event does; other
// event kinds are left alone.
void remap_key_event(SDL_Event& event);

// SDL's keyboard state seen through the bindings: non-zero only at the default
// scancodes of actions whose bound key is held. `state` holds at least 512 entries.
const KeyboardState& mapped_keyboard_state(std::span<const std::uint8_t> state, KeyboardState& out);
