#include "platform/clock.hpp"

namespace platform {

namespace {
constexpr std::uint64_t ns_per_second = 1'000'000'000;
constexpr std::uint64_t ns_per_ms = 1'000'000;
}  // namespace

std::uint64_t ticks_ns() {
    const std::uint64_t count = SDL_GetPerformanceCounter();
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    // Split so that the product cannot overflow for any counter value.
    return count / frequency * ns_per_second + count % frequency * ns_per_second / frequency;
}

void delay_ns(std::uint64_t ns) {
    const std::uint64_t ms = (ns + ns_per_ms - 1) / ns_per_ms;
    SDL_Delay(static_cast<Uint32>(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : ms));
}

void delay_precise_ns(std::uint64_t ns) {
    const std::uint64_t end = ticks_ns() + ns;
    if (ns > ns_per_ms) delay_ns(ns - ns_per_ms);
    while (ticks_ns() < end) {
        // The last stretch is shorter than the sleep grain; wait it out here.
    }
}

}  // namespace platform
