#pragma once

#include <cstdint>
#include <string>

struct SmokeContext;
struct Walker;
namespace field {
struct Room;
}  // namespace field

// Fights the story battle `battle` (the id of the trigger circle that starts
// it in the current room) with the party topped up and repaired first, checks
// its definition, has the driver play it out, runs its retry where the story
// makes the party lose first, and prints its result line.
void smoke_arena_battles(SmokeContext& context, std::int32_t battle);

// Where the story's battles are fought; a battle belongs to the first group
// that holds its id.
enum class ArenaGroup : std::uint8_t { mine, brakka, onkara, ravine, pirate, kesh, siege, dn24, dn10 };

ArenaGroup arena_group(std::int32_t battle);
// Whether the group arrives with its kits topped up.
bool arena_tops_up_kits(ArenaGroup group);
// Whether the battle set-up's mode is the one the battle is fought in.
bool arena_mode_holds(std::int32_t battle, ArenaGroup group, std::int32_t mode);
// The result line's leading text and the battle frame's picture name, by the
// battle, its group and the story's guest.
std::string arena_label(std::int32_t battle, ArenaGroup group, std::uint16_t guest);
std::string arena_shot_name(std::int32_t battle, ArenaGroup group, std::uint16_t guest);

// Stands the walker in the battle's trigger circle: on the first of 32 points
// round its centre where the floor holds, the circle is the trigger underfoot
// and the group's ground rule is met (mine and pirate battles give up that
// rule from the 25th point). Returns the point's number. Raises "Missing
// pirate <id>" when the room has no such circle and "Defender trigger <id>"
// when no point will do.
std::int32_t smoke_arena_stand(Walker& walker, const field::Room& room, std::int32_t battle);

// The guest's command check of the battle just started: its five mounts, the
// fifth weapon reached and ordered on its turn, then the battle started over.
// Raises "VK Command mounts", "Lissel turn" or "Lissel command".
void smoke_arena_guest_commands(SmokeContext& context);
