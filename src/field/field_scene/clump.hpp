#pragma once

// Static scenery: clumps carried into room space, and door models placed by
// their model file's header.

#include "field/field_scene/span_readers.hpp"
#include "field/field_scene/textures.hpp"
#include "field/room.hpp"
#include "platform/math.hpp"

namespace field::detail {

// Appends every triangle of a Clump payload to the Room's world, carried into
// room space by its frame's matrix under `placement`. With
// `root_takes_transform` a root frame sits at the placement alone.
void add_clump(Room& room, ByteSpan clump, const TextureMap& names, const platform::Matrix4& placement,
               bool root_takes_transform);

// Places the clump of a model file under the rotation and position of its
// header; `names` may be null when the file brings its own dictionary.
void add_door(Room& room, ByteSpan model_file, const TextureMap* names);

}  // namespace field::detail
