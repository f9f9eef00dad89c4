/*
 * Maps a room to its inn row by linear scan, skipping disabled rows and negative maps.
 */
#include "data/inn_sites.hpp"

int inn_row_for_map(int map) {
    for (std::size_t row = 0; row < inn_sites.size(); ++row) {
        const InnSite& site = inn_sites[row];
        if (site.enabled && map >= 0 && site.room == static_cast<std::uint32_t>(map))
            return static_cast<int>(row);
    }
    return -1;
}
