#pragma once

#include <cstdint>

// Rooms of one area take the odd entry numbers of a block; the even ones are
// the room containers that follow each MAP record.
constexpr bool odd_within(std::uint32_t id, std::uint32_t first, std::uint32_t last) {
    return (id & 1u) != 0 && id >= first && id <= last;
}

// The area a room belongs to, from its room id alone.
bool is_town_range_room(std::uint32_t id);
bool is_town_room(std::uint32_t id);
bool is_black_market_room(std::uint32_t id);
bool is_quellspire_room(std::uint32_t id);
bool is_mining_base_room(std::uint32_t id);
bool is_cindral_room(std::uint32_t id);
bool is_pirate_base_room(std::uint32_t id);
bool is_fort_vessin_room(std::uint32_t id);
bool is_area_18179_room(std::uint32_t id);
bool is_kesh_room(std::uint32_t id);
bool is_area_18197_room(std::uint32_t id);
bool is_area_18639_room(std::uint32_t id);
bool is_ravine_room(std::uint32_t id);
bool is_dungeon_room(std::uint32_t id);
