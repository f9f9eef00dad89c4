#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/clock.hpp"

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

// The wipe layouts live in the disc executable "CORE_417.26" beside the
// archive. Loading validates the layout record, reads a fixed route or
// generates a random one from `seed`, places the two walkers and works out the
// whole walk and its schedule, so that playing only reads the result. Raises
// "Unknown SWEF switch" (switch past 5, before any file is opened), "Cannot
// read SWEF table", "Invalid SWEF layout" or "Incomplete SWEF path", and
// "invalid array<T, N> subscript" for a cell past the 48 the wipe holds.
void load_swef_layout(ScreenWipe& wipe, const std::filesystem::path& archive, std::uint32_t swef_switch,
                      std::uint32_t seed);

// The derived layout values and the working edge grids: a fixed layout's
// tables, or a random closed route through every edge of the grid that is not
// left out at the border. Raises "Invalid SWEF layout" when the record's grid
// does not fit the 8 x 6 cells the wipe holds.
void build_wipe_maze(ScreenWipe& wipe);

// Clears the cell flags, places both walkers (a fixed layout's start record,
// or a random point on the border with walker 2 half the route ahead) and
// records their first segments. Raises "Invalid SWEF layout" for a fixed
// start point off the grid and "Incomplete SWEF path" when a random start
// point has no route leaving it.
void start_wipe_path(ScreenWipe& wipe);

// One move of each walker, the cells this encloses added to the path, and the
// moves' segments. Returns 1 (adding no segment) once the segment list was
// already full, else 0.
std::int32_t step_wipe_path(ScreenWipe& wipe);

// The edge byte from grid point (x, y) in a direction (1 east, 2 south, 3
// west, 4 north). Reading gives -2 for an edge outside the grid and -3 for a
// direction outside 1 to 4; writing such an edge does nothing.
void set_wipe_cell(ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction,
                   std::uint8_t value);
std::int8_t wipe_cell(const ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction);

// Plays the wipe over `texture` at 60 frames a second, blocking the caller
// until the last frame, on the clock of `services`. With `quick` set only the
// half-way and the last frame are drawn, and nothing is presented or awaited.
// SDL's results are not checked: a frame that cannot be drawn is skipped.
void draw_screen_wipe(const ScreenWipe& wipe, SDL_Renderer* renderer, SDL_Texture* texture,
                      std::uint8_t quick, const platform::LoopServices& services = {});

// The loader over any source of the executable's bytes, for the tests and the
// fuzz target, which supply them without a disc.
namespace screen_wipe_detail {

// Fills `out` with the executable's bytes at a file offset; false when they
// cannot all be read.
using ExecutableReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

void load_swef_layout(ScreenWipe& wipe, const ExecutableReader& executable, std::uint32_t swef_switch,
                      std::uint32_t seed);

}  // namespace screen_wipe_detail
