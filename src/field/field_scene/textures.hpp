#pragma once

// Console textures: the rasters of a texture dictionary and the material lists
// that point into them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/atlas.hpp"
#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// Texture name -> index into a Room's textures; names compare as bytes.
using TextureMap = std::map<std::string, std::uint32_t>;

// One console raster (a Texture Native payload) as RGBA with full-range alpha.
Atlas raster(ByteSpan texture_native);

// Appends every texture of a dictionary to the Room; the map names them.
TextureMap load_textures(Room& room, ByteSpan dictionary);

// Texture index of every material of a Geometry or World payload.
std::vector<std::uint32_t> material_list(Room& room, ByteSpan payload, const TextureMap& names);

}  // namespace field::detail
