#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace platform {

// Little-endian loads from a byte pointer. Callers test bounds first; these
// only assemble the value.
inline std::uint16_t load_u16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t load_u32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline float load_f32le(const std::uint8_t* p) {
    std::uint32_t bits = load_u32le(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bounds-tested u32 at a byte offset of a span; false when the four bytes do
// not all lie inside it.
inline bool try_read_u32le(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint32_t& out) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return false;
    out = load_u32le(bytes.data() + offset);
    return true;
}

}  // namespace platform
