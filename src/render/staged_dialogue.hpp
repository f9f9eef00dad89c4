#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "world/event_record.hpp"

// Which story messages are told over a staged scene instead of the field, and
// which scene: a key of (kind, second value, third value), the kind choosing
// the scene container and the other two passed to its constructor.
using StagedKey = std::array<std::int32_t, 3>;

// The key of the scene that stages `event` in room `room_id`: for most staged
// messages the event's own (value, presentation word 11, word 1), for some
// early ones a fixed key; none when the message is not staged in that room.
std::optional<StagedKey> staged_dialogue_key(std::uint32_t room_id, const EventRecord& event);

// The scene container that a staged kind is built from.
std::int32_t staged_scene_number(std::int32_t kind);
