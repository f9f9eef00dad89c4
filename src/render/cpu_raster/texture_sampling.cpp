#include "render/cpu_raster/texture_sampling.hpp"

#include "platform/errors.hpp"

TextureView texture_view(const Atlas& texture) {
    // The sampler scales coordinates by the size as a float, exact up to
    // 2^24; no room texture comes near that.
    constexpr std::uint32_t largest = 1u << 24;
    if (texture.width == 0 || texture.height == 0 || texture.width > largest || texture.height > largest ||
        texture.pixels.size() / 4 / texture.width < texture.height) {
        platform::throw_vector_subscript();
    }
    return {texture.pixels.data(), static_cast<std::int32_t>(texture.width),
            static_cast<std::int32_t>(texture.height), static_cast<float>(texture.width),
            static_cast<float>(texture.height)};
}
