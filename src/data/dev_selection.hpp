#pragma once

#include <cstdint>

// The developer run chosen with "--dev": all zero when there is none.
struct DevSelection {
    std::int32_t tool = 0;  // 0 none; 1 map explorer ... 7 battle-camera viewer
    std::int32_t target = 0;
    std::int32_t option = 0;
    std::int32_t party = 0;
    bool probe = false;  // OSTRANE_DEV_PROBE existed when "--dev" was read
};

// Written only by the command-line reader.
extern DevSelection g_dev_selection;
