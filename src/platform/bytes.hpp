#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/errors.hpp"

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

// The little-endian store that mirrors load_u32le; the caller tests bounds.
inline void store_u32le(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Big-endian loads, for the few headers (ADX) that are stored that way.
inline std::uint16_t load_u16be(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t load_u32be(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Whether `count` bytes at `offset` all lie inside the span; written so that
// no sum can wrap whatever the offset and count.
inline bool in_bounds(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t count) {
    return offset <= bytes.size() && bytes.size() - offset >= count;
}

// Bounds-tested u32 at a byte offset of a span; false when the four bytes do
// not all lie inside it.
inline bool try_read_u32le(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint32_t& out) {
    if (!in_bounds(bytes, offset, 4)) return false;
    out = load_u32le(bytes.data() + offset);
    return true;
}

// Bounds-tested reads of disc bytes that report a miss as the standard
// library's subscript fault, as the game's checked reads of tables do.
inline std::uint8_t checked_u8(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (offset >= bytes.size()) throw_vector_subscript();
    return bytes[static_cast<std::size_t>(offset)];
}

inline std::uint16_t checked_u16le(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (!in_bounds(bytes, offset, 2)) throw_vector_subscript();
    return load_u16le(bytes.data() + offset);
}

inline std::uint32_t checked_u32le(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::uint32_t value = 0;
    if (!try_read_u32le(bytes, offset, value)) throw_vector_subscript();
    return value;
}

inline std::uint16_t checked_u16be(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (!in_bounds(bytes, offset, 2)) throw_vector_subscript();
    return load_u16be(bytes.data() + offset);
}

inline std::uint32_t checked_u32be(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (!in_bounds(bytes, offset, 4)) throw_vector_subscript();
    return load_u32be(bytes.data() + offset);
}

}  // namespace platform
