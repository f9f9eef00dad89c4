#pragma once

#include <array>
#include <cstdint>

// The battle-entry screen wipe: a grid of cells over the screen, two line
// walkers running along the cell borders, and each cell covered as it becomes
// enclosed. Everything starts at zero.
struct WipeWalker {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t previous_x = 0;
    std::int32_t previous_y = 0;
    std::int32_t previous_direction = 0;
    std::int32_t direction = 0;
};

struct ScreenWipe {
    // The layout record as read from the disc executable.
    std::uint8_t record_columns = 0;
    std::uint8_t record_rows = 0;
    std::uint8_t layout = 0;  // 0 random route, 1 or 2 fixed
    std::uint8_t style = 0;   // 0 to 4
    // A fixed layout's edge tables and start record as read.
    std::array<std::uint8_t, 63> east_table{};
    std::array<std::uint8_t, 63> south_table{};
    std::array<std::int8_t, 8> start_record{};
    // The working edge grids: 7 rows of 9.
    std::array<std::uint8_t, 63> east_grid{};
    std::array<std::uint8_t, 63> south_grid{};
    std::array<std::uint8_t, 48> enclosed{};  // 6 rows of 8
    std::array<std::uint8_t, 48> path{};      // cells in the order they were enclosed
    std::array<std::uint8_t, 126> grid_backup{};
    WipeWalker walker_1;
    WipeWalker walker_2;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t cell_width = 0;
    std::int32_t cell_height = 0;
    std::int32_t cell_count = 0;
    std::int32_t segment_count = 0;
    std::int32_t path_length = 0;
    // Segment k runs from point 2k to point 2k + 1, in console pixels.
    std::array<float, 220> segment_x{};
    std::array<float, 220> segment_y{};
    std::uint32_t random_state = 0;
    std::array<std::int32_t, 48> cell_start{};  // the walk step that enclosed each cell
    std::array<std::uint8_t, 4> colour{};       // red, green, blue, unread
    std::int32_t total_frames = 0;
};
