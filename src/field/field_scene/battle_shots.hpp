#pragma once

// Battle camera shots: 44-byte records in a module's shot table, each naming
// the archive entry of its camera clip.

#include <cstdint>

#include "field/field_scene/span_readers.hpp"
#include "field/room.hpp"

namespace field::detail {

// The archive entry of the camera clip of the record at `offset`.
std::uint16_t shot_clip_entry(ByteSpan module, std::uint64_t offset);

// The shot of the record at `offset`, around the bytes of its clip entry.
BattleShot battle_shot(ByteSpan module, std::uint64_t offset, ByteSpan clip_entry);

}  // namespace field::detail
