#pragma once

#include <array>
#include <cstdint>

// The game's fourteen inn sites, built into the program: which town room has
// an inn, who keeps it, and the code its saves carry.
struct InnSite {
    std::uint32_t room = 0;       // MAP entry of the inn's town room
    std::uint32_t innkeeper = 0;  // person id of the innkeeper
    std::uint32_t code = 0;       // the inn's save id
    bool enabled = false;

    bool operator==(const InnSite&) const = default;
};

inline constexpr std::array<InnSite, 14> inn_sites = {{
    {17501, 78, 10, true},
    {17545, 98, 32, true},
    {17611, 112, 65, true},
    {17711, 188, 115, true},
    {17743, 207, 131, true},
    {17785, 219, 152, true},
    {17817, 238, 168, true},
    {17845, 250, 182, false},
    {17907, 278, 213, false},
    {17925, 141, 221, false},
    {17933, 307, 225, false},
    {17939, 12, 228, true},
    {17943, 141, 230, true},
    {17945, 212, 231, false},
}};

// The first enabled row whose room is `map`, or -1.
int inn_row_for_map(int map);
