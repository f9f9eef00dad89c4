#pragma once

#include <cstdint>

// The battle's generator: x = x * 69069 + 1 (mod 2^32). Every rule takes its
// numbers from one shared state, so the order of draws is part of what a turn
// means: replaying a seed replays the battle only if every draw happens.
struct BattleRandom {
    std::uint32_t state = 0;

    void step() { state = state * 69069u + 1u; }

    // D(n): one step, then the top 24 bits scaled to 0..n-1.
    std::int32_t draw(std::int32_t n) {
        step();
        return static_cast<std::int32_t>(
            (static_cast<std::uint64_t>(state >> 8) * static_cast<std::uint32_t>(n)) >> 24);
    }

    // M(n): one step, then the state without its lowest bit, modulo n. The
    // single foe's strategy draws this way.
    std::int32_t draw_mod(std::int32_t n) {
        step();
        return static_cast<std::int32_t>((state >> 1) % static_cast<std::uint32_t>(n));
    }
};
