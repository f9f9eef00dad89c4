#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The CPU field raster: one colour word and one depth value per pixel, rows
// from the top. A colour word holds red in bits 0-7, green, blue and alpha
// above it, so its bytes are R, G, B, A in memory: the layout an ABGR8888
// texture upload takes as it is. Depth is 1/z of the nearest surface drawn so
// far; 0 means nothing drawn, and larger values are nearer.
struct CpuBuffers {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> color;  // width * height
    std::vector<float> depth;          // width * height
};

CpuBuffers make_cpu_buffers(std::int32_t width, std::int32_t height);

// Fills the colour with the room's clear colour at alpha 255 and the depth
// with 0, before the first triangle of a frame.
void clear_cpu_buffers(CpuBuffers& buffers, const std::array<std::uint8_t, 3>& clear_color);

inline constexpr std::uint32_t pack_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | g << 8 | b << 16 | 0xFF000000u;
}
