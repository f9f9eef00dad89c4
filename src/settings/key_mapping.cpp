/*
 * Applies the player's key bindings to SDL input, rewriting key events and the keyboard state to
 * the default keys of the bound actions so game logic tests only those defaults.
 */
#include "settings/key_mapping.hpp"

#include "platform/errors.hpp"
#include "settings/launcher_settings.hpp"

void remap_key_event(SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const auto& bindings = g_launcher_settings.key_bindings;
    // Bindings read from the file are distinct, so at most one action matches; the first match
    // wins.
    for (std::size_t i = 0; i < key_action_count; ++i) {
        if (bindings[i] == static_cast<std::int32_t>(event.key.keysym.scancode)) {
            event.key.keysym.sym = key_actions[i].keycode;
            return;
        }
    }
    // An unbound key gets keycode 0, which none of the key tests shown here match.
    event.key.keysym.sym = 0;
}

bool poll_mapped_event(SDL_Event& event) {
    if (!SDL_PollEvent(&event)) return false;
    remap_key_event(event);
    return true;
}

const KeyboardState& mapped_keyboard_state(std::span<const std::uint8_t> state, KeyboardState& out) {
    // A state shorter than 512 entries throws rather than reading past it.
    if (state.size() < keyboard_state_size) platform::throw_vector_subscript();
    // Cleared first so every scancode without an action reads as released.
    out.fill(0);
    const auto& bindings = g_launcher_settings.key_bindings;
    for (std::size_t i = 0; i < key_action_count; ++i) {
        // Read at the bound scancode, written at the default one. Example: Up bound to scancode 26
        // makes holding it set out[82].
        out[static_cast<std::size_t>(key_actions[i].scancode)] = state[static_cast<std::size_t>(bindings[i])];
    }
    return out;
}
