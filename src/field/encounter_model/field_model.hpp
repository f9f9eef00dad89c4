#pragma once

// Animated field models: props, item boxes and encounter markers that move by
// their own clip, and the material pass a frame's user data asks for.

#include <cstdint>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// Appends one node per frame, a FieldModel and one part group per atomic.
// `phase` and `placement` are -1 for none; `placement` indexes the Room's
// placements.
void field_model(Room& room, ByteSpan model, ByteSpan animation, ByteSpan textures, Point position,
                 std::int32_t phase, std::int32_t placement);

// The pass flags a frame Extension's User Data asks for.
MaterialPass field_pass(ByteSpan extension);

}  // namespace field::detail
