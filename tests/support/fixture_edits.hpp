#pragma once

#include <cstdint>
#include <span>

#include "support/byte_writer.hpp"

namespace test_support {

// A sound fixture damaged by fuzz input, three bytes an edit: a 16-bit
// position counted from `base` and wrapped to the fixture's size, and the new
// byte there; a position of 0xFFFF cuts the fixture short instead.
inline Bytes edited(const Bytes& fixture, std::span<const std::uint8_t> edits, std::size_t base = 0) {
    Bytes out = fixture;
    for (std::size_t i = 0; i + 3 <= edits.size() && !out.empty(); i += 3) {
        const std::size_t position = edits[i] | (edits[i + 1] << 8);
        if (position == 0xFFFF) {
            out.resize((base + edits[i + 2] * 7919u) % (out.size() + 1));
            continue;
        }
        out[(base + position) % out.size()] = edits[i + 2];
    }
    return out;
}

}  // namespace test_support
