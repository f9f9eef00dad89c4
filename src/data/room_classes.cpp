/*
 * Classifies room ids into towns, named areas and dungeons by testing them against fixed id ranges
 * with odd_within. Towns and dungeons are unions of these tests plus a few single ids.
 */
#include "data/room_classes.hpp"

#include <initializer_list>
#include <utility>

namespace {

// True as soon as one (first, last) pair passes odd_within; an empty list gives false.
constexpr bool odd_within_any(std::uint32_t id,
                              std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    for (auto [first, last] : ranges) {
        if (odd_within(id, first, last)) return true;
    }
    return false;
}

}  // namespace

bool is_town_range_room(std::uint32_t id) {
    // The black-market range 17771 to 17793 is one of these pairs, so every black-market room is
    // also a town room.
    return odd_within_any(id, {{17489, 17505},
                               {17519, 17529},
                               {17531, 17567},
                               {17569, 17663},
                               {17671, 17717},
                               {17719, 17769},
                               {17771, 17793},
                               {17803, 17823},
                               {17939, 17943}});
}

bool is_town_room(std::uint32_t id) {
    // Four ids, 5, 6, 17515 and 18855, count as towns without any range test.
    return id == 5 || id == 6 || id == 17515 || id == 18855 || is_town_range_room(id);
}

bool is_black_market_room(std::uint32_t id) {
    return odd_within(id, 17771, 17793);
}
bool is_quellspire_room(std::uint32_t id) {
    return odd_within(id, 17953, 17979);
}
bool is_mining_base_room(std::uint32_t id) {
    return odd_within(id, 17981, 17999);
}
bool is_cindral_room(std::uint32_t id) {
    return odd_within(id, 18001, 18023);
}
bool is_pirate_base_room(std::uint32_t id) {
    return odd_within(id, 18025, 18039);
}
bool is_fort_vessin_room(std::uint32_t id) {
    return odd_within(id, 18173, 18177);
}
bool is_area_18179_room(std::uint32_t id) {
    return odd_within(id, 18179, 18183);
}
bool is_kesh_room(std::uint32_t id) {
    return odd_within(id, 18191, 18195);
}
bool is_area_18197_room(std::uint32_t id) {
    return odd_within(id, 18197, 18257);
}
bool is_area_18639_room(std::uint32_t id) {
    return odd_within(id, 18639, 18645);
}
bool is_ravine_room(std::uint32_t id) {
    return id == 7 || odd_within(id, 18649, 18653);
}

bool is_dungeon_room(std::uint32_t id) {
    // The ravine range is tested directly rather than through is_ravine_room, so id 7 is a ravine
    // room but not a dungeon room.
    return id == 18041 || is_quellspire_room(id) || is_mining_base_room(id) || is_cindral_room(id) ||
           is_pirate_base_room(id) || is_fort_vessin_room(id) || is_area_18179_room(id) || is_kesh_room(id) ||
           is_area_18197_room(id) || is_area_18639_room(id) || odd_within(id, 18649, 18653);
}
