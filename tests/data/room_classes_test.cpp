/*
 * Checks the room-class predicates against a table of room ids, each paired with the exact list of
 * classes it should belong to. classes_of runs one id through every predicate in a fixed order and
 * collects the names of those that accept it. Each expected list must follow that same order, and
 * a missed or extra class shows up as a differing vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_classes.hpp"

namespace {

// The classes a room id belongs to, by name, so that a failure shows all of them.
std::vector<std::string> classes_of(std::uint32_t id) {
    // Each predicate is tried on its own, so one id can collect several names. For example, 17771
    // gathers town_range, town and black_market in this listing order.
    const std::pair<const char*, bool (*)(std::uint32_t)> predicates[] = {
        {"town_range", is_town_range_room},
        {"town", is_town_room},
        {"black_market", is_black_market_room},
        {"quellspire", is_quellspire_room},
        {"mining_base", is_mining_base_room},
        {"cindral", is_cindral_room},
        {"pirate_base", is_pirate_base_room},
        {"fort_vessin", is_fort_vessin_room},
        {"area_18179", is_area_18179_room},
        {"kesh", is_kesh_room},
        {"area_18197", is_area_18197_room},
        {"area_18639", is_area_18639_room},
        {"ravine", is_ravine_room},
        {"dungeon", is_dungeon_room},
    };
    std::vector<std::string> names;
    for (auto [name, predicate] : predicates) {
        if (predicate(id)) names.push_back(name);
    }
    return names;
}

using Names = std::vector<std::string>;

TEST(RoomClasses, Table) {
    // Ids sit beside neighbours that belong to nothing, such as 17505 then 17507, or 18653 then
    // 18655. The table therefore checks where classes stop as well as ids inside them, and
    // 0xFFFFFFFF checks the top of the id range.
    const std::pair<std::uint32_t, Names> cases[] = {
        {1, {}},
        {4, {}},
        {5, {"town"}},
        {6, {"town"}},
        {7, {"ravine"}},
        {17489, {"town_range", "town"}},
        {17505, {"town_range", "town"}},
        {17507, {}},
        {17515, {"town"}},
        {17517, {}},
        {17771, {"town_range", "town", "black_market"}},
        {17772, {}},
        {17793, {"town_range", "town", "black_market"}},
        {17795, {}},
        {17939, {"town_range", "town"}},
        {17943, {"town_range", "town"}},
        {17945, {}},
        {17953, {"quellspire", "dungeon"}},
        {17999, {"mining_base", "dungeon"}},
        {18023, {"cindral", "dungeon"}},
        {18039, {"pirate_base", "dungeon"}},
        {18041, {"dungeon"}},
        {18043, {}},
        {18177, {"fort_vessin", "dungeon"}},
        {18181, {"area_18179", "dungeon"}},
        {18193, {"kesh", "dungeon"}},
        {18257, {"area_18197", "dungeon"}},
        {18259, {}},
        {18645, {"area_18639", "dungeon"}},
        {18649, {"ravine", "dungeon"}},
        {18653, {"ravine", "dungeon"}},
        {18655, {}},
        {18855, {"town"}},
        {0xFFFFFFFFu, {}},
    };
    // The id is streamed after the comparison so a failing row names itself.
    for (const auto& [id, expected] : cases) EXPECT_EQ(classes_of(id), expected) << id;
}

}  // namespace
