#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/room_writer.hpp"

// What a whole game session reads of the test disc beyond the rooms, scenes
// and opening files other writers place: where a new game begins, that room
// with a chest and a save point, the story file that holds the leash radius,
// and world-map encounters that fire at the first step.
namespace test_support {

// Room 1 (MAP entry 18407, container 18408), where the opening transfer
// (entry 17220) sends a new game: arrival marker 5 at the origin, yaw 0, on
// the 200-unit floor of `floor_member`, drawn as a checkered floor 400 wide
// round the origin (`floor_world_model`); ahead of the arrival (along +z,
// where the camera looks) a chest (object 2100, model container
// `opening_chest_model_entry`, `shown_chest_container`) at (8, 0, 7) whose
// record in member 3 of entry 25543 gives 2 of item 100 under event flag
// 2001, and a save point (object 2700, the kind-5 model set of
// `opening_room_tables`, `shown_save_point_entries`) at (-8, 0, 7). Both
// have radius 1 and interaction radius 3, their interaction point 1 unit
// towards +z, to which the room adds its contact radius of 2.
inline constexpr std::uint16_t opening_arrival_marker = 5;
inline constexpr std::uint16_t opening_chest_id = 2100;
inline constexpr std::uint16_t opening_chest_flag = 2001;
inline constexpr std::uint16_t opening_chest_item = 100;
inline constexpr std::uint16_t opening_chest_count = 2;
inline constexpr std::uint16_t opening_save_point_id = 2700;
inline constexpr float opening_chest_x = 8;
inline constexpr float opening_save_point_x = -8;
inline constexpr float opening_objects_z = 7;
inline constexpr std::uint16_t opening_chest_model_entry = 16100;
inline constexpr std::uint16_t opening_save_point_model_entry = 16110;  // then its clip and textures

// The tables of entry 2 the opening room needs: the chest's model container
// (item box model 0) and model kind 5 (row 1: model entry indices 10, 11, 12).
void opening_room_tables(Entry2Writer& entry2);

// Entries 17220, 18407, 18408 and the models above, with `entry2` (which
// must hold `opening_room_tables`) as entry 2. With `tutorial` the opening
// transfer sends a new game to room 3 instead (`tutorial_room_entries`).
std::map<std::int64_t, Bytes> opening_room_entries(const Entry2Writer& entry2, bool tutorial = false);

// Room 3 (MAP entry 18411, container 18412), where the self-test's new game
// begins: arrival marker 4754 at the origin, yaw -pi (the camera behind the
// player on the +z side, the way ahead along -z), inside trigger 1256 (a
// HIT trigger triangle round it), marker 4755 at (0, 0, 10) for the
// tutorial's camera cue, its door's model (member 11, at (40, 0, 40)), the
// 200-unit floor of `floor_member`, and, as room 3 must have, one NPC record:
// the corridor's contact 1622 at (-40, 0, 120), behind the start, so that a
// walker heading off along -z never reaches it. Its encounter model (code
// 1622, variant 1, `tutorial_room_tables`) is six animated objects over the
// save point's models.
inline constexpr std::uint16_t tutorial_arrival_marker = 4754;
inline constexpr std::uint16_t tutorial_cue_marker = 4755;
inline constexpr std::uint16_t tutorial_trigger = 1256;
inline constexpr std::uint16_t tutorial_contact = 1622;
inline constexpr float tutorial_contact_x = -40;
inline constexpr float tutorial_contact_z = 120;
inline constexpr std::size_t tutorial_room_models = 6;
inline constexpr std::int64_t tutorial_room_container = 18412;
// Entry 2's tables of room 3: the encounter list entry of 1622 and model
// kinds 0, 1 and 2. `entry2` must hold `opening_room_tables`.
void tutorial_room_tables(Entry2Writer& entry2);
std::map<std::int64_t, Bytes> tutorial_room_entries(const Entry2Writer& entry2);

// The item box records the opening room's chest is read from, 12 bytes each:
// member 3 of the event message file 25543, a container of four members
// whose count and fourth offset take the places of a record file's version
// and first record offset.
Bytes opening_item_boxes();

// The item messages (entry 25470, member 0): the receipt of the chest's
// event flag 2001, "Found " with the item's name, " x" and the count, on one
// page.
Bytes opening_item_messages();

// Event file 17133: the story file whose member 1 holds the walker's leash
// radius at byte 646 behind the bytes that introduce it.
inline constexpr std::uint8_t test_leash_radius = 60;
Bytes leash_event_file(std::uint8_t radius = test_leash_radius);

// The world map's encounter record (member 12 of entry 17356): one group on
// every cell of terrain 7 (the test world's floor region), whose slot 0 is
// team 0, enemies {4, none, none, none, none}; terrain 7 fires at once (rate
// 1, distance 0).
inline constexpr std::uint16_t world_encounter_foe = 4;
Bytes firing_world_encounters();

// The dungeon maps whose cameras a new self-test game checks first: every odd
// entry from 17953 to 18815 is a MAP record but for the six 4-byte
// placeholders below. The maps other writers place there stay as they are;
// `dungeon_map_fillers` gives every other map entry one of two shared records
// (marker 7 at the origin in front of a default camera), the one without
// limits (first limit orientation ending in 3) as often as it takes for 24 of
// the 426 maps to have none. So the disc holds 426 maps, 402 of them limited,
// each with at least one arrival.
inline constexpr std::int64_t first_dungeon_map = 17953;
inline constexpr std::int64_t last_dungeon_map = 18815;
inline constexpr std::array<std::uint32_t, 6> dungeon_map_placeholders{18095, 18239, 18383,
                                                                       18527, 18671, 18815};
inline constexpr std::uint32_t dungeon_maps_without_limits = 24;
std::map<std::int64_t, Bytes> dungeon_map_fillers(const std::map<std::int64_t, Bytes>& placed);

}  // namespace test_support
