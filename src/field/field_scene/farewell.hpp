#pragma once

// Two fixed places of the story: the farewell room and where a new game goes
// after its opening.

#include "field/field_scene/entries.hpp"
#include "field/room.hpp"

namespace field::detail {

Room farewell_room(EntryReader& entries);
Arrival opening_transfer(EntryReader& entries);

}  // namespace field::detail
