#pragma once

// Props: scene actors whose atomics are particle emitters.

#include <array>
#include <cstdint>

namespace field::detail {

// The scatter values r1..r4 of particle `particle` of a prop of kind `kind` on
// frame `frame`, each in [-1, 1). Fixed hashes, so a scene scatters the same
// way every time it is built.
std::array<float, 4> particle_scatter(std::uint32_t particle, std::uint32_t kind, std::uint32_t frame);

}  // namespace field::detail
