#pragma once

#include "field/field_scene/span_readers.hpp"

namespace field::detail {

// The first member of an MRG container.
ByteSpan member0(ByteSpan bytes);

}  // namespace field::detail
