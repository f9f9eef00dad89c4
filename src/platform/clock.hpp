#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <span>

namespace platform {

// Nanoseconds since an arbitrary start, from the performance counter.
std::uint64_t ticks_ns();

// Sleeps for about `ns` nanoseconds (at least that long, to the scheduler's grain).
void delay_ns(std::uint64_t ns);

// Sleeps for `ns` nanoseconds to well within a millisecond: sleeps all but
// the last millisecond, then waits out the rest on the counter.
void delay_precise_ns(std::uint64_t ns);

// What a loop that paces itself on the clock needs from the outside: the
// time, a way to wait, the next event and the keys held. Defaults to SDL's;
// tests put their own in so that a loop runs without real waiting or real
// input (SDL does not update its keyboard state for pushed events).
struct LoopServices {
    std::function<std::uint64_t()> now = ticks_ns;
    std::function<void(std::uint64_t)> delay = delay_precise_ns;
    std::function<bool(SDL_Event&)> poll = [](SDL_Event& event) { return SDL_PollEvent(&event) != 0; };
    // One entry per scancode, non-zero while the key is held.
    std::function<std::span<const std::uint8_t>()> keyboard = [] {
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        return std::span<const std::uint8_t>(state, static_cast<std::size_t>(count));
    };
};

}  // namespace platform
