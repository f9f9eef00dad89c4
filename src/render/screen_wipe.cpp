/*
 * Builds and plays a screen wipe in which two walkers trace a closed route along the borders of a
 * grid of cells, and each cell is covered once the route encloses it. Loading reads a layout
 * record from the executable at fixed file offsets, plus edge tables and start points for a fixed
 * layout; a random layout gets a route carved by a seeded generator. The whole walk is then run
 * ahead of time, recording the step that enclosed each cell and the total frame count, so drawing
 * only replays that schedule frame by frame. The east and south edge grids are the shared state:
 * each byte's low nibble is the direction the route crosses the edge, and its high nibble the
 * direction taken next.
 */
#include "render/screen_wipe.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>

#include "platform/bytes.hpp"
#include "platform/canvas.hpp"
#include "platform/errors.hpp"
#include "platform/file_names.hpp"

namespace {

// Looked up beside the archive with case ignored.
constexpr char executable_name[] = "CORE_417.26";
// These offsets are passed straight to read_or_fail, so they are file offsets in the executable,
// not load addresses.
constexpr std::uint64_t layout_records_at = 0x186B68;
constexpr std::uint64_t address_records_at = 0x18684C;
constexpr std::uint64_t colour_at = 0x2B4438;
constexpr std::uint64_t style_2_colour_at = 0x2B4440;
// The console loads the executable so that file offset 0 sits at this address.
constexpr std::uint32_t load_address = 0xFF000;
// Highest switch accepted; it is also the one switch whose layout must have 6 columns rather than
// 8.
constexpr std::uint32_t last_switch = 5;

// Each edge grid row holds points 0 to 8, and 7 such rows make the 63-byte grids; the largest
// index reached, an east edge from (7, 6), is 6 * 9 + 7 = 61.
constexpr std::int32_t grid_stride = 9;
constexpr std::int32_t max_columns = 8;
constexpr std::int32_t max_rows = 6;
constexpr std::int32_t max_cells = max_columns * max_rows;
// The enclosed flags hold one byte per cell, 8 to a row, rather than one per point.
constexpr std::int32_t enclosed_stride = 8;
// Marks an edge the random route has not carved yet; 0 marks an edge left out of the route.
constexpr std::uint8_t free_edge = 255;
// Returned by wipe_cell; both are negative, so a count of values above zero never takes them for
// carved edges.
constexpr std::int8_t outside_grid = -2;
constexpr std::int8_t bad_direction = -3;

// Directions 1 east, 2 south, 3 west, 4 north.
constexpr std::array<std::int32_t, 5> step_x{0, 1, 0, -1, 0};
// Index 0 is unused so that a direction 1 to 4 indexes these directly.
constexpr std::array<std::int32_t, 5> step_y{0, 0, 1, 0, -1};

// The console screen stretched over the whole canvas.
constexpr float wipe_scale_x = 1.6666666f;
constexpr float wipe_scale_y = 1.0714285f;
// Cover rectangles are clipped to this size, and the texture is sampled as if it spanned it.
constexpr float console_width = 512.0f;
constexpr float console_height = 448.0f;
// One frame at 60 frames a second, in nanoseconds.
constexpr std::uint64_t frame_ns = 16'666'667;

// The dissolving pieces of styles 3 and 4 lie on a grid of their own, 8
// columns of 64 x 75, whatever the layout's cells.
constexpr std::int32_t piece_columns = 8;
constexpr std::int32_t piece_width = 64;
constexpr std::int32_t piece_height = 75;
// piece_width times wipe_scale_x: a piece's width on the canvas.
constexpr float piece_canvas_width = 106.666664f;
// Style 4 pieces are drawn for frames 0 to 15 after their cell's step, and not after.
constexpr std::int64_t style_4_frames = 16;

// Reverse of a direction: 1 gives 3, 2 gives 4, 3 gives 1 and 4 gives 2.
std::int32_t opposite(std::int32_t direction) {
    return (direction + 1) % 4 + 1;
}

// Linear congruential step modulo 2^32 through unsigned wraparound; callers take its top two bits
// as a direction.
std::uint32_t next_random(std::uint32_t state) {
    return state * 69069u + 1u;
}

[[noreturn]] void cannot_read() {
    platform::fail("Cannot read SWEF table");
}

[[noreturn]] void invalid_layout() {
    platform::fail("Invalid SWEF layout");
}

[[noreturn]] void incomplete_path() {
    platform::fail("Incomplete SWEF path");
}

// The byte of the edge from (x, y) in `direction`, or -2 / -3 when there is
// none. A point off the grid has no edges, and neither has a grid larger than
// the tables hold, so no caller can reach past them.
struct EdgeAt {
    std::int8_t code = 0;  // 0, or the reason there is no edge
    // True when the edge lives in south_grid; index is its byte in whichever grid is chosen.
    bool south = false;
    std::int32_t index = 0;
};

// West and north edges are stored as the east or south edge of the neighbouring point, so each
// edge has one byte. Example: west from (3, 2) is index 2 * 9 + 3 - 1 = 20 in east_grid, the same
// byte as east from (2, 2).
EdgeAt locate(const ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction) {
    if (direction < 1 || direction > 4) return {bad_direction};
    const std::int32_t columns = wipe.columns;
    const std::int32_t rows = wipe.rows;
    // Bounding columns and rows as well keeps every index inside the 63 bytes even when those
    // fields hold values outside 8 x 6.
    if (columns < 0 || columns > max_columns || rows < 0 || rows > max_rows || x < 0 || y < 0 ||
        x > columns || y > rows)
        return {outside_grid};
    switch (direction) {
        case 1:
            if (x > columns - 1) return {outside_grid};
            return {0, false, y * grid_stride + x};
        case 2:
            if (y > rows - 1) return {outside_grid};
            return {0, true, y * grid_stride + x};
        case 3:
            if (x <= 0) return {outside_grid};
            return {0, false, y * grid_stride + x - 1};
        default:
            if (y <= 0) return {outside_grid};
            return {0, true, (y - 1) * grid_stride + x};
    }
}

// Null for any edge locate rejects, so each caller checks before writing.
std::uint8_t* edge(ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction) {
    const EdgeAt at = locate(wipe, x, y, direction);
    if (at.code != 0) return nullptr;
    return &(at.south ? wipe.south_grid : wipe.east_grid)[static_cast<std::size_t>(at.index)];
}

// An edge named by its start point and the direction it runs in.
struct EdgeRef {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t direction = 0;
};

// Sets the high nibble, the next direction, of an edge already carved.
void or_into(ScreenWipe& wipe, const EdgeRef& ref, std::uint8_t bits) {
    if (std::uint8_t* byte = edge(wipe, ref.x, ref.y, ref.direction)) *byte |= bits;
}

bool is_free(ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction) {
    const std::uint8_t* byte = edge(wipe, x, y, direction);
    return byte != nullptr && *byte == free_edge;
}

bool has_free_edge(ScreenWipe& wipe, std::int32_t x, std::int32_t y) {
    for (std::int32_t d = 1; d <= 4; ++d)
        if (is_free(wipe, x, y, d)) return true;
    return false;
}

// An inner point that the route passes once while two of its edges are still
// free: there the rest of the grid is spliced into the route.
std::optional<EdgeRef> splice_point(const ScreenWipe& wipe) {
    // Only inner points are tried, since after the border exclusions each border point has at most
    // two edges. A carved byte is at most 0x44, so it reads positive; a free edge reads -1 as a
    // signed byte, and left-out or missing edges read 0, -2 or -3.
    for (std::int32_t y = 1; y <= wipe.rows - 1; ++y) {
        for (std::int32_t x = 1; x <= wipe.columns - 1; ++x) {
            int carved = 0;
            int free = 0;
            for (std::int32_t d = 1; d <= 4; ++d) {
                const std::int8_t value = wipe_cell(wipe, x, y, d);
                carved += value > 0 ? 1 : 0;
                free += value == static_cast<std::int8_t>(free_edge) ? 1 : 0;
            }
            // Only the point is used, so direction stays 0.
            if (carved == 2 && free == 2) return EdgeRef{x, y, 0};
        }
    }
    return std::nullopt;
}

// A random walk over the free edges that closes on itself, then further walks
// spliced in at the points where free edges touch the route, until no free
// edge is left next to it. Every pass carves at least one edge, so this ends.
void carve_route(ScreenWipe& wipe) {
    // The route starts at the top-left point, which the exclusions leave with its east and south
    // edges.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // previous is the last carved edge, still waiting for its next direction; closing is the first
    // direction of the current loop, which becomes that last edge's next direction when the loop
    // closes.
    std::optional<EdgeRef> previous;
    std::int32_t closing = 0;
    for (;;) {
        // With no free edge here the loop has closed, so its last edge is pointed at the loop's
        // first direction.
        if (!has_free_edge(wipe, x, y)) {
            if (previous) or_into(wipe, *previous, static_cast<std::uint8_t>(closing * 16));
            const std::optional<EdgeRef> q = splice_point(wipe);
            if (!q) return;
            std::array<std::int32_t, 2> carved{};
            std::size_t found = 0;
            // Collects the two carved directions at q.
            for (std::int32_t d = 1; d <= 4 && found < carved.size(); ++d)
                if (wipe_cell(wipe, q->x, q->y, d) > 0) carved[found++] = d;
            auto [into, out] = carved;
            std::uint8_t* into_edge = edge(wipe, q->x, q->y, into);
            // The edge that arrives at q was crossed towards q, so its low nibble is the reverse
            // of its direction from q; if the first one found is not that edge, the pair is
            // swapped. Example: an edge arriving from the west has into 3 and low nibble 1, the
            // east step that reached q.
            if ((*into_edge & 0x0F) != opposite(into)) {
                std::swap(into, out);
                into_edge = edge(wipe, q->x, q->y, into);
            }
            *into_edge &= 0x0F;
            // The arriving edge is named from its start point, the neighbour, so or_into reaches
            // the same byte.
            previous = EdgeRef{q->x + step_x[static_cast<std::size_t>(into)],
                               q->y + step_y[static_cast<std::size_t>(into)], opposite(into)};
            closing = out;
            x = q->x;
            y = q->y;
            continue;
        }
        // Some direction is free, and the generator's top bits take every
        // value within its period, so the draw ends.
        std::int32_t d = 0;
        do {
            wipe.random_state = next_random(wipe.random_state);
            // The top two bits give 0 to 3, so d is 1 to 4.
            d = static_cast<std::int32_t>(wipe.random_state >> 30) + 1;
        } while (!is_free(wipe, x, y, d));
        *edge(wipe, x, y, d) = static_cast<std::uint8_t>(d);
        if (previous) {
            or_into(wipe, *previous, static_cast<std::uint8_t>(d * 16));
        } else {
            closing = d;
        }
        previous = EdgeRef{x, y, d};
        x += step_x[static_cast<std::size_t>(d)];
        y += step_y[static_cast<std::size_t>(d)];
    }
}

// One step along the route: the edge in the walker's direction is marked
// drawn and names the next direction. A walker facing no edge (off the grid,
// or a direction a broken table gave) stays where it is.
void walker_move(ScreenWipe& wipe, WipeWalker& walker) {
    // The previous position is kept even when no move follows, so add_segment then records a
    // zero-length segment.
    walker.previous_x = walker.x;
    walker.previous_y = walker.y;
    walker.previous_direction = walker.direction;
    std::uint8_t* byte = edge(wipe, walker.x, walker.y, walker.direction);
    if (byte == nullptr) return;
    const std::uint8_t value = *byte;
    *byte = static_cast<std::uint8_t>(value & 0xF0);
    walker.x += step_x[static_cast<std::size_t>(walker.direction)];
    walker.y += step_y[static_cast<std::size_t>(walker.direction)];
    // A high nibble of 0 leaves direction 0, which locate rejects, so the walker stays put from
    // then on.
    walker.direction = value >> 4;
}

void add_segment(ScreenWipe& wipe, const WipeWalker& walker) {
    // Segment k needs entries 2k and 2k + 1 below 220, so at most 110 segments fit; the 111th
    // throws.
    if (wipe.segment_count < 0 ||
        2 * static_cast<std::size_t>(wipe.segment_count) + 1 >= wipe.segment_x.size())
        platform::throw_array_subscript();
    const std::size_t at = 2 * static_cast<std::size_t>(wipe.segment_count);
    // Grid points times the cell size give console pixels; with 6 columns cell_width is 86, so
    // point 6 lands at 516, past the 512-pixel screen.
    wipe.segment_x[at] = static_cast<float>(walker.previous_x * wipe.cell_width);
    wipe.segment_y[at] = static_cast<float>(walker.previous_y * wipe.cell_height);
    wipe.segment_x[at + 1] = static_cast<float>(walker.x * wipe.cell_width);
    wipe.segment_y[at + 1] = static_cast<float>(walker.y * wipe.cell_height);
    ++wipe.segment_count;
}

void place_fixed_walker(ScreenWipe& wipe, WipeWalker& walker, std::size_t at) {
    // The start record holds x, y, previous direction and direction for each walker, four bytes
    // each, filling the first two and the last two fields of WipeWalker.
    const std::int32_t x = wipe.start_record[at];
    const std::int32_t y = wipe.start_record[at + 1];
    // Only the point is checked; a direction outside 1 to 4 just leaves the walker still.
    if (x < 0 || y < 0 || x > wipe.columns || y > wipe.rows) invalid_layout();
    walker = {x, y, x, y, wipe.start_record[at + 2], wipe.start_record[at + 3]};
    // The walker makes its first move at once, so the first segment recorded is a real step.
    walker_move(wipe, walker);
}

// True when the route leaves (x, y) this way: the edge was carved travelling in this direction and
// is not yet drawn.
bool leaves_in(ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction) {
    const std::uint8_t* byte = edge(wipe, x, y, direction);
    return byte != nullptr && (*byte & 0x0F) == direction;
}

void place_random_walkers(ScreenWipe& wipe) {
    // Widening to 64 bits keeps the products of 16-bit draws and grid sizes from overflowing.
    const std::uint64_t columns = static_cast<std::uint32_t>(wipe.columns);
    const std::uint64_t rows = static_cast<std::uint32_t>(wipe.rows);
    const std::uint32_t x1 = next_random(wipe.random_state);
    const std::uint32_t x2 = next_random(x1);
    const std::uint32_t x3 = next_random(x2);
    const std::uint32_t x4 = next_random(x3);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (x1 >= 0x8000'0000u) {  // the top or the bottom line
        // The high 16 bits of x2 are scaled into 0 to columns; with 8 columns and x2 >> 16 at
        // 40000, x = 40000 * 9 >> 16 = 5.
        x = ((x2 >> 16) * (columns + 1)) >> 16;
        // y is 0 or rows.
        y = (x3 >> 31) * rows;
    } else {  // the left or the right line
        x = (x2 >> 31) * columns;
        // Side points leave out the corners: y falls in 1 to rows - 1.
        y = (((x3 >> 16) * (rows - 1)) >> 16) + 1;
    }
    // The corners the border exclusions leave off the route.
    const std::uint64_t along_top = ((x4 >> 16) * columns) >> 16;
    bool replaced = false;
    // With an odd row count both right-hand corners lack edges; with an even count it is the
    // bottom-left and top-right ones. Such a pick moves along its own line to a point taken from
    // along_top, and only then is x4 counted as used.
    if (rows % 2 == 1) {
        replaced = x == columns && (y == 0 || y == rows);
        if (replaced) x = along_top;
    } else if (x == 0 && y == rows) {
        x = along_top + 1;
        replaced = true;
    } else if (x == columns && y == 0) {
        x = along_top;
        replaced = true;
    }
    // The generator state moves past each draw used: three, or four when a corner was replaced.
    wipe.random_state = replaced ? x4 : x3;

    WipeWalker& first = wipe.walker_1;
    // Clamping to just past the largest grid keeps the cast in range; locate rejects such a point.
    const auto px = static_cast<std::int32_t>(std::min<std::uint64_t>(x, max_columns + 1));
    const auto py = static_cast<std::int32_t>(std::min<std::uint64_t>(y, max_rows + 1));
    first = {px, py, px, py, 0, 0};
    bool any = false;
    for (std::int32_t d = 1; d <= 4; ++d) any = any || leaves_in(wipe, px, py, d);
    // Without this check the draw loop below would never end.
    if (!any) incomplete_path();
    std::int32_t d = 0;
    do {
        wipe.random_state = next_random(wipe.random_state);
        d = static_cast<std::int32_t>(wipe.random_state >> 30) + 1;
    } while (!leaves_in(wipe, px, py, d));
    // The same as walker_move, except that the first direction was drawn rather than read.
    std::uint8_t* byte = edge(wipe, px, py, d);
    const std::uint8_t value = *byte;
    *byte = static_cast<std::uint8_t>(value & 0xF0);
    first.x += step_x[static_cast<std::size_t>(d)];
    first.y += step_y[static_cast<std::size_t>(d)];
    first.previous_direction = d;
    first.direction = value >> 4;

    // Walker 2 runs half the route ahead; its walk there leaves no marks.
    std::copy(wipe.east_grid.begin(), wipe.east_grid.end(), wipe.grid_backup.begin());
    std::copy(wipe.south_grid.begin(), wipe.south_grid.end(), wipe.grid_backup.begin() + 63);
    WipeWalker& second = wipe.walker_2;
    second = {first.x, first.y, first.x, first.y, first.previous_direction, first.direction};
    // cell_count moves are half the route: an 8 x 6 grid has 8 * 7 + 6 * 9 = 110 edges, 14 of them
    // left out, which leaves 96 = 2 * 48.
    for (std::int32_t i = 0; i < wipe.cell_count; ++i) walker_move(wipe, second);
    std::copy(wipe.grid_backup.begin(), wipe.grid_backup.begin() + 63, wipe.east_grid.begin());
    std::copy(wipe.grid_backup.begin() + 63, wipe.grid_backup.end(), wipe.south_grid.begin());
}

// The frames a cell's effect lasts after the step that enclosed it, used to find the wipe's last
// frame.
std::int32_t cell_duration(std::uint8_t style, std::int32_t row, std::int32_t cell_height) {
    switch (style) {
        case 0:
            return 6;
        case 1:
        case 2:
            return 16;
        case 4:
            return 18;
        default: {
            // The frame at which a piece falling with style 3 has left the
            // top of the screen.
            const float drop = static_cast<float>((row + 1) * cell_height);
            std::int32_t d = 1;
            for (;; ++d) {
                const float f = static_cast<float>(d);
                if (f + drop - 0.75f * (f * f) < 0.0f) return d;
            }
        }
    }
}

void read_or_fail(const screen_wipe_detail::ExecutableReader& executable, std::uint64_t offset,
                  std::span<std::uint8_t> out) {
    if (!executable(offset, out)) cannot_read();
}

void read_at_address(const screen_wipe_detail::ExecutableReader& executable, std::uint32_t address,
                     std::span<std::uint8_t> out) {
    // Addresses below the load address map to no file offset, so they fail like a short read.
    if (address < load_address) cannot_read();
    read_or_fail(executable, std::uint64_t{address} - load_address, out);
}

SDL_FRect on_canvas(float x, float y, float w, float h) {
    return {x * wipe_scale_x, y * wipe_scale_y, w * wipe_scale_x, h * wipe_scale_y};
}

// The cells a frame covers: none unless the layout values are those of a
// grid the wipe can hold.
std::int32_t drawable_cells(const ScreenWipe& wipe) {
    // Keeps cover_cell's n % columns from dividing by zero and n below the 48 entries of
    // cell_start.
    if (wipe.columns < 1 || wipe.columns > max_columns || wipe.rows < 1 || wipe.rows > max_rows) return 0;
    return std::clamp(wipe.cell_count, 0, wipe.columns * wipe.rows);
}

void cover_cell(const ScreenWipe& wipe, SDL_Renderer* renderer, std::int32_t n, std::int64_t i) {
    const std::int64_t start = wipe.cell_start[static_cast<std::size_t>(n)];
    const std::int64_t t = i - start;
    std::int64_t alpha = 0;
    std::array<std::int64_t, 3> colour{0, 0, 0};
    switch (wipe.style) {
        case 0: {
            // Style 0 dims the whole screen first: a cell's black cover has alpha 239 at frame 0,
            // falling 16 a frame to a floor of 188. From the cell's step it loses 32 a frame, so
            // from 188 it is gone at t = 5.
            const std::int64_t base = std::max<std::int64_t>(188, 239 - 16 * std::min(start, i));
            alpha = t < 0 ? base : std::max<std::int64_t>(0, base - 32 * (t + 1));
            break;
        }
        case 1:
        case 2: {
            if (t < 0) return;
            // Styles 1 and 2 tint the cell: alpha 32, 64, 96, then 127 held to t = 10, then 159 at
            // t = 11 rising to 255 at t = 14. The colour stays full up to t = 3 and darkens by
            // eighths to black at t = 11.
            if (t <= 3) {
                alpha = std::min<std::int64_t>(32 * (t + 1), 127);
            } else if (t <= 10) {
                alpha = 127;
            } else {
                alpha = std::min<std::int64_t>(32 * t - 193, 255);
            }
            const std::int64_t k = std::clamp<std::int64_t>(11 - t, 0, 8);
            for (std::size_t c = 0; c < 3; ++c) colour[c] = wipe.colour[c] * k / 8;
            break;
        }
        case 3:
            if (t < 0) return;
            // Reaches 255 at t = 15.
            alpha = std::min<std::int64_t>(16 * (t + 1), 255);
            break;
        case 4:
            if (t < 0) return;
            alpha = 255;
            break;
        default:
            return;
    }
    const std::int64_t column = n % wipe.columns;
    const std::int64_t row = n / wipe.columns;
    const float x = static_cast<float>(column * wipe.cell_width);
    const float y = static_cast<float>(row * wipe.cell_height);
    // Cells past the screen edge are cut: with 6 rows of height 75 the last row would end at 450
    // and is cut to 448.
    const float right = std::min(x + static_cast<float>(wipe.cell_width), console_width);
    const float bottom = std::min(y + static_cast<float>(wipe.cell_height), console_height);
    if (right <= x || bottom <= y) return;
    SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(colour[0]), static_cast<Uint8>(colour[1]),
                           static_cast<Uint8>(colour[2]),
                           static_cast<Uint8>(std::clamp<std::int64_t>(alpha, 0, 255)));
    const SDL_FRect rect = on_canvas(x, y, right - x, bottom - y);
    SDL_RenderFillRectF(renderer, &rect);
}

// Styles 3 and 4 show each covered cell's piece of the picture leaving:
// falling away upwards, or narrowing and fading.
void draw_piece(const ScreenWipe& wipe, SDL_Renderer* renderer, SDL_Texture* texture, std::int32_t n,
                std::int64_t i) {
    const std::int64_t t = i - wipe.cell_start[static_cast<std::size_t>(n)];
    if (t < 0 || (wipe.style == 4 && t >= style_4_frames)) return;
    int texture_width = 0;
    int texture_height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &texture_width, &texture_height);
    // Pieces are numbered like cells but laid out 8 to a row, so with a 6-column layout cell 6
    // takes the piece at column 6 of row 0.
    const std::int32_t column = n % piece_columns;
    const std::int32_t row = n / piece_columns;
    const float x = static_cast<float>(piece_width * column);
    const float y = static_cast<float>(piece_height * row);
    // The last row is shortened to fit the screen: row 5 is 448 - 375 = 73 pixels high.
    const float height = static_cast<float>(std::min(448 - piece_height * row, piece_height));
    if (height <= 0) return;
    // Source coordinates scale console pixels to the texture's own size, whatever that is.
    const float per_x = static_cast<float>(texture_width) / console_width;
    const float per_y = static_cast<float>(texture_height) / console_height;
    const SDL_FRect source{x * per_x, y * per_y, piece_width * per_x, height * per_y};
    SDL_FRect target = on_canvas(x, y, piece_width, height);
    if (wipe.style == 3) {
        const float m = static_cast<float>(t + 1);
        // The offset m - 0.75 m² is 0.25 at t = 0 and negative from t = 1 on, growing
        // quadratically, so the piece rises off the top.
        target.y += (m - 0.75f * m * m) * wipe_scale_y;
    } else {
        // Width and alpha both scale with this cosine, which falls from 1 at t = 0 and stays
        // positive through t = 15; the narrowed piece stays centred in its slot.
        const float c = std::cos(static_cast<float>(t) * 0.09817475f);
        const float width = c * piece_canvas_width;
        target.x += (piece_canvas_width - width) * 0.5f;
        target.w = width;
        SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(c * 255.0f));
    }
    platform::render_texture(renderer, texture, &source, target);
}

// Each walker's last three segments, fading behind it while the walk lasts.
void draw_trails(const ScreenWipe& wipe, SDL_Renderer* renderer, std::int64_t i) {
    for (std::int64_t walker = 0; walker < 2; ++walker) {
        // s counts back over the last three steps, and i - s <= cell_count ends the trail once the
        // walk is over. Step k stored segments 2k and 2k + 1 for walkers 1 and 2, so frame i shows
        // step i - 1 brightest.
        for (std::int64_t s = 0; s < 3 && s < i && i - s <= wipe.cell_count; ++s) {
            const std::int64_t segment = 2 * (i - s - 1) + walker;
            if (segment >= wipe.segment_count ||
                2 * segment + 1 >= static_cast<std::int64_t>(wipe.segment_x.size()))
                continue;
            // Alpha is 255, 170 and 85 from newest to oldest, halved under style 0.
            std::int64_t alpha = 255 - 85 * s;
            if (wipe.style == 0) alpha /= 2;
            SDL_SetRenderDrawColor(renderer, 255, 255, 255, static_cast<Uint8>(alpha));
            const auto at = static_cast<std::size_t>(2 * segment);
            SDL_RenderDrawLineF(renderer, wipe.segment_x[at] * wipe_scale_x,
                                wipe.segment_y[at] * wipe_scale_y, wipe.segment_x[at + 1] * wipe_scale_x,
                                wipe.segment_y[at + 1] * wipe_scale_y);
        }
    }
}

void draw_wipe_frame(const ScreenWipe& wipe, SDL_Renderer* renderer, SDL_Texture* texture, std::int64_t i) {
    // Blending must be on for the covers' alpha to let the picture show through.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    platform::render_texture(renderer, texture, nullptr, on_canvas(0, 0, console_width, console_height));
    // Covers go over the picture, pieces over the covers, and trails over everything.
    const std::int32_t cells = drawable_cells(wipe);
    for (std::int32_t n = 0; n < cells; ++n) cover_cell(wipe, renderer, n, i);
    if (wipe.style == 3 || wipe.style == 4) {
        for (std::int32_t n = 0; n < cells; ++n) draw_piece(wipe, renderer, texture, n, i);
        // Style 4 pieces change the texture's alpha mod, so it is reset for the next frame's full
        // picture.
        SDL_SetTextureAlphaMod(texture, 255);
    }
    draw_trails(wipe, renderer, i);
}

}  // namespace

void build_wipe_maze(ScreenWipe& wipe) {
    const std::int32_t columns = wipe.record_columns;
    const std::int32_t rows = wipe.record_rows;
    if (columns < 1 || columns > max_columns || rows < 1 || rows > max_rows) invalid_layout();
    wipe.columns = columns;
    wipe.rows = rows;
    // Cell sizes are the screen divided with rounding up: 8 columns give 64 pixels, 6 give 86, and
    // 6 rows give 75.
    wipe.cell_width = (columns + 511) / columns;
    wipe.cell_height = (rows + 447) / rows;
    wipe.cell_count = rows * columns;
    // A fixed layout uses its tables as read, next directions included.
    if (wipe.layout != 0) {
        wipe.east_grid = wipe.east_table;
        wipe.south_grid = wipe.south_table;
        return;
    }
    // Each point's east and south bytes start out free, including positions locate never reaches.
    for (std::int32_t y = 0; y <= rows; ++y) {
        for (std::int32_t x = 0; x <= columns; ++x) {
            wipe.east_grid[static_cast<std::size_t>(y * grid_stride + x)] = free_edge;
            wipe.south_grid[static_cast<std::size_t>(y * grid_stride + x)] = free_edge;
        }
    }
    // Every other border edge is left out, so that each point keeps an even
    // number of edges and one closed route can run through all of them.
    for (std::int32_t x = 1; x <= columns - 1; x += 2) {
        // Top border: east edges from odd x.
        wipe.east_grid[static_cast<std::size_t>(x)] = 0;
        // Bottom border: odd x when rows is odd, else the even x just before it.
        const std::int32_t bottom = rows % 2 == 1 ? x : x - 1;
        wipe.east_grid[static_cast<std::size_t>(rows * grid_stride + bottom)] = 0;
    }
    for (std::int32_t y = 0; y <= rows - 1; ++y)
        wipe.south_grid[static_cast<std::size_t>(y * grid_stride + (y % 2 == 1 ? 0 : columns))] = 0;
    carve_route(wipe);
}

void start_wipe_path(ScreenWipe& wipe) {
    // Cleared here so that step_wipe_path adds each cell once.
    wipe.enclosed.fill(0);
    if (wipe.layout != 0) {
        place_fixed_walker(wipe, wipe.walker_1, 0);
        place_fixed_walker(wipe, wipe.walker_2, 4);
    } else {
        place_random_walkers(wipe);
    }
    // Segments restart here; path_length is left to the caller.
    wipe.segment_count = 0;
    add_segment(wipe, wipe.walker_1);
    add_segment(wipe, wipe.walker_2);
}

std::int32_t step_wipe_path(ScreenWipe& wipe) {
    walker_move(wipe, wipe.walker_1);
    walker_move(wipe, wipe.walker_2);
    const std::int32_t rows = std::clamp(wipe.rows, 0, max_rows);
    const std::int32_t columns = std::clamp(wipe.columns, 0, max_columns);
    // Drawn means a low nibble of 0: either a walker cleared it or the edge was left out as 0.
    auto drawn = [](const std::array<std::uint8_t, 63>& grid, std::int32_t x, std::int32_t y) {
        return (grid[static_cast<std::size_t>(y * grid_stride + x)] & 0x0F) == 0;
    };
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            std::uint8_t& flag = wipe.enclosed[static_cast<std::size_t>(row * enclosed_stride + column)];
            if (flag != 0) continue;
            // A cell is enclosed when its top, bottom, left and right sides are all drawn.
            if (!drawn(wipe.east_grid, column, row) || !drawn(wipe.east_grid, column, row + 1) ||
                !drawn(wipe.south_grid, column, row) || !drawn(wipe.south_grid, column + 1, row))
                continue;
            flag = 1;
            // The enclosed flags let each of at most 48 cells in once, so a 49th entry would
            // throw.
            if (wipe.path_length < 0 || wipe.path_length >= max_cells) platform::throw_array_subscript();
            // Cells are numbered row by row using the layout's column count: with 8 columns,
            // column 3 of row 2 is 19.
            wipe.path[static_cast<std::size_t>(wipe.path_length++)] =
                static_cast<std::uint8_t>(row * wipe.columns + column);
        }
    }
    // Once 2 * cell_count segments exist the walk is over; for 48 cells that is 96, within the 110
    // the arrays hold.
    if (wipe.segment_count >= 2 * wipe.cell_count) return 1;
    add_segment(wipe, wipe.walker_1);
    add_segment(wipe, wipe.walker_2);
    return 0;
}

void set_wipe_cell(ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction,
                   std::uint8_t value) {
    if (std::uint8_t* byte = edge(wipe, x, y, direction)) *byte = value;
}

std::int8_t wipe_cell(const ScreenWipe& wipe, std::int32_t x, std::int32_t y, std::int32_t direction) {
    const EdgeAt at = locate(wipe, x, y, direction);
    if (at.code != 0) return at.code;
    const auto& grid = at.south ? wipe.south_grid : wipe.east_grid;
    return static_cast<std::int8_t>(grid[static_cast<std::size_t>(at.index)]);
}

void load_swef_layout(ScreenWipe& wipe, const std::filesystem::path& archive, std::uint32_t swef_switch,
                      std::uint32_t seed) {
    // Checked before any file is opened.
    if (swef_switch > last_switch) platform::fail("Unknown SWEF switch");
    std::filesystem::path folder = archive.parent_path();
    // An archive with no folder part is looked for in the current folder.
    if (folder.empty()) folder = ".";
    std::ifstream in = platform::open_regular_file(platform::find_name_ignoring_case(folder, executable_name),
                                                   std::ios::binary);
    const auto read = [&in](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (!in.is_open() || offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
            return false;
        // A failed or short read leaves the stream's error flags set; clearing them lets the next
        // seek work.
        in.clear();
        if (!in.seekg(static_cast<std::streamoff>(offset))) return false;
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // A read that stops short of out.size() counts as a failure.
        return in.gcount() == static_cast<std::streamsize>(out.size());
    };
    screen_wipe_detail::load_swef_layout(wipe, read, swef_switch, seed);
}

void draw_screen_wipe(const ScreenWipe& wipe, SDL_Renderer* renderer, SDL_Texture* texture,
                      std::uint8_t quick, const platform::LoopServices& services) {
    // Quick mode never reads the clock.
    const std::uint64_t start = quick != 0 ? 0 : services.now();
    const std::int64_t half = wipe.cell_count / 2;
    for (std::int64_t i = 0; i <= wipe.total_frames; ++i) {
        if (quick != 0) {
            // In quick mode frames are drawn but never presented.
            if (i == half || i == wipe.total_frames) draw_wipe_frame(wipe, renderer, texture, i);
            continue;
        }
        draw_wipe_frame(wipe, renderer, texture, i);
        SDL_RenderPresent(renderer);
        // Deadlines count from the start, so a late frame does not push later ones back, and a
        // frame already late gets no delay.
        const std::uint64_t due = start + static_cast<std::uint64_t>(i + 1) * frame_ns;
        const std::uint64_t now = services.now();
        if (now < due) services.delay(due - now);
    }
}

namespace screen_wipe_detail {

void load_swef_layout(ScreenWipe& wipe, const ExecutableReader& executable, std::uint32_t swef_switch,
                      std::uint32_t seed) {
    // Checked again, since this entry point can be called directly.
    if (swef_switch > last_switch) platform::fail("Unknown SWEF switch");
    std::array<std::uint8_t, 4> record{};
    // Four bytes per switch: columns, rows, layout and style.
    read_or_fail(executable, layout_records_at + 4 * std::uint64_t{swef_switch}, record);
    const std::uint8_t columns = swef_switch == last_switch ? 6 : 8;
    // Accepts only an 8 x 6 grid, or 6 x 6 for switch 5, layouts 0 to 2 and styles 0 to 4.
    if (record[0] != columns || record[1] != max_rows || record[2] > 2 || record[3] > 4) invalid_layout();
    wipe.record_columns = record[0];
    wipe.record_rows = record[1];
    wipe.layout = record[2];
    wipe.style = record[3];

    if (wipe.layout != 0) {
        std::array<std::uint8_t, 12> addresses{};
        // Twelve bytes per layout: the little-endian addresses of the east table, the south table
        // and the start record.
        read_or_fail(executable, address_records_at + 12 * std::uint64_t{wipe.layout}, addresses);
        read_at_address(executable, platform::load_u32le(addresses.data()), wipe.east_table);
        read_at_address(executable, platform::load_u32le(addresses.data() + 4), wipe.south_table);
        std::array<std::uint8_t, 8> start{};
        read_at_address(executable, platform::load_u32le(addresses.data() + 8), start);
        for (std::size_t k = 0; k < start.size(); ++k)
            wipe.start_record[k] = static_cast<std::int8_t>(start[k]);
    }
    // Four bytes of colour; cover_cell uses only the first three.
    read_or_fail(executable, wipe.style == 2 ? style_2_colour_at : colour_at, wipe.colour);

    // The seed drives both the carved route and the random start point.
    wipe.random_state = seed;
    build_wipe_maze(wipe);
    start_wipe_path(wipe);
    // path_length must be zero before stepping, and start_wipe_path does not reset it.
    wipe.path_length = 0;
    wipe.total_frames = wipe.cell_count;
    // Each cell enclosed at step i starts its effect then and may push the last frame to i plus
    // its duration. Example: a style 1 cell enclosed at step 48 makes total_frames at least 48 +
    // 16 = 64.
    for (std::int32_t i = 1; i <= wipe.cell_count; ++i) {
        const std::int32_t before = wipe.path_length;
        step_wipe_path(wipe);
        for (std::int32_t p = before; p < wipe.path_length; ++p) {
            const std::int32_t c = wipe.path[static_cast<std::size_t>(p)];
            if (c >= max_cells) platform::throw_array_subscript();
            wipe.cell_start[static_cast<std::size_t>(c)] = i;
            wipe.total_frames = std::max(wipe.total_frames,
                                         i + cell_duration(wipe.style, c / wipe.columns, wipe.cell_height));
        }
    }
    // A walk that leaves any cell unenclosed is rejected.
    if (wipe.path_length < wipe.cell_count) incomplete_path();
}

}  // namespace screen_wipe_detail
