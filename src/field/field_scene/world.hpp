#pragma once

// A room's static geometry: the World of a model file and its sector tree.

#include <cstdint>
#include <vector>

#include "field/field_scene/span_readers.hpp"
#include "field/field_scene/textures.hpp"
#include "field/room.hpp"

namespace field::detail {

// Loads a model file's texture dictionary and World into the Room.
void world(Room& room, ByteSpan model_file, TextureMap names);

// Appends the geometry of a sector tree to the Room's world.
void sectors(Room& room, ByteSpan payload, const std::vector<std::uint32_t>& materials, std::int32_t depth);

}  // namespace field::detail
