/*
 * Creates the colour and depth planes at width * height entries and resets them between frames:
 * colour to the packed clear colour, depth to 0 (nothing drawn).
 */
#include "render/cpu_raster/buffers.hpp"

#include <algorithm>

CpuBuffers make_cpu_buffers(std::int32_t width, std::int32_t height) {
    CpuBuffers buffers;
    // Negative sizes become 0, giving empty planes instead of a huge size_t product.
    buffers.width = std::max(width, 0);
    buffers.height = std::max(height, 0);
    const std::size_t pixels =
        static_cast<std::size_t>(buffers.width) * static_cast<std::size_t>(buffers.height);
    buffers.color.assign(pixels, 0);
    buffers.depth.assign(pixels, 0.0f);
    return buffers;
}

void clear_cpu_buffers(CpuBuffers& buffers, const std::array<std::uint8_t, 3>& clear_color) {
    std::fill(buffers.color.begin(), buffers.color.end(),
              pack_color(clear_color[0], clear_color[1], clear_color[2]));
    std::fill(buffers.depth.begin(), buffers.depth.end(), 0.0f);
}
