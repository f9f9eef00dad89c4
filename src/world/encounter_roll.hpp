#pragma once

#include <array>
#include <cstdint>

// The random-encounter roll's state, kept for a whole session; the story's
// scripted battles pass a fresh one.
struct EncounterRoll {
    std::uint32_t generator = 1199750400;  // also the seed handed to the battle
    std::int32_t group = -1;               // -1 forces a new team choice
    std::int32_t terrain = -1;             // the floor region last evaluated
    std::int32_t team = -1;
    std::int32_t count = 0;  // 10-unit steps past the minimum distance
    float distance = 0;      // walked since the last encounter
    float step = 10.0f;      // toward the next 10-unit step
    std::array<std::uint16_t, 5> enemies{};

    bool operator==(const EncounterRoll&) const = default;
};

struct Walker;
namespace field {
struct Room;
}

// One frame of the world-map encounter roll: picks the team of the cell and
// terrain the walker stands on, walks the gauge and returns true when an
// encounter happens now, with its five enemy ids in the roll. Raises "Invalid
// ENC group" or "Invalid ENC team" on a table that names a group or team it
// does not hold, and the subscript fault on a read past the room's encounter
// bytes.
bool roll_random_encounter(EncounterRoll& roll, const field::Room& room, Walker& walker, float distance);
