#pragma once

// The room loader's own stages: the room container, fog, exits and the
// town and dungeon-style population steps it hands over to.

#include <cstdint>

#include "field/field_scene/entries.hpp"
#include "field/field_scene/map_record.hpp"
#include "field/room.hpp"

namespace field::detail {

// What the caller knows about the load beyond the room: the story and switch
// state that decide a dungeon room's objects and triggers.
struct LoadState {
    Arrival arrival;
    bool story_passed = false;
    std::uint32_t aux_bits = 0;
    std::uint32_t switch_bits = 0;
    std::uint32_t stage = 0;
    bool event_scene = false;
};

// A room container (an MRG container of 14 to 64 members).
struct RoomContainer {
    ByteSpan bytes;
    std::uint64_t count = 0;
};

// Member i: from its offset to the next member's, or to the container's end.
ByteSpan room_member(const RoomContainer& container, std::uint64_t i);

// Whether a member begins with a four-byte magic ("HIT", "NPC", "MDL" and a
// zero byte).
bool begins_with(ByteSpan member, std::uint32_t magic);
inline constexpr std::uint32_t hit_magic = 0x0054'4948;
inline constexpr std::uint32_t npc_magic = 0x0043'504E;
inline constexpr std::uint32_t mdl_magic = 0x004C'444D;

// The MAP entry of a room number, or 0 when the room has none.
std::uint32_t map_entry(std::uint32_t room);

// The room number an exit of room `room` leads to (0: nowhere).
std::uint32_t exit_destination(std::uint32_t room, const MapExit& exit);

// Sets the Room's fog from the fog tables of archive entry 2.
void apply_fog(Room& room, ByteSpan entry2, std::uint32_t map_entry);

// `field::load_room` reading its entries through a load's reader.
Room load_room(EntryReader& entries, const LoadState& state);

// The town step: people, talk messages, shops, inns, story circles and the
// posed Vectorframe.
void populate_town(Room& room, EntryReader& entries, const RoomContainer& container, std::uint32_t map_entry,
                   std::uint32_t stage);

// A town's index and its talk container, from its MAP entry.
std::uint32_t town_index(std::uint32_t map_entry);
std::int64_t talk_container(std::uint32_t map_entry);

// The field path of rooms 1 to 3 and dungeon rooms: variant, objects,
// triggers, encounter models and markers. Ends the load.
void populate_field(Room& room, EntryReader& entries, const RoomContainer& container, const LoadState& state,
                    bool arrival_found);

// The variant key of a dungeon-style room.
std::int32_t variant_key(std::uint32_t room, const LoadState& state);

}  // namespace field::detail
