#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour_checks.hpp"
#include "menus/hud_drawing.hpp"
#include "render/screen_wipe.hpp"
#include "support/expect_error.hpp"
#include "support/frame_fixture.hpp"
#include "support/swef_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

using render_test::near;
using render_test::text;
using test_support::Bytes;
using test_support::SwefWriter;

constexpr std::uint64_t frame_ns = 16'666'667;

// The executable as the given records over zeros, cut at `size` bytes.
screen_wipe_detail::ExecutableReader reader_of(const std::map<std::uint64_t, Bytes>& records,
                                               std::uint64_t size = test_support::executable_size) {
    return [records, size](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > size || size - offset < out.size()) return false;
        std::fill(out.begin(), out.end(), 0);
        for (const auto& [at, bytes] : records) {
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                const std::uint64_t p = at + k;
                if (p >= offset && p < offset + out.size()) out[p - offset] = bytes[k];
            }
        }
        return true;
    };
}

ScreenWipe loaded(const SwefWriter& swef, std::uint32_t swef_switch, std::uint32_t seed) {
    ScreenWipe wipe;
    screen_wipe_detail::load_swef_layout(wipe, reader_of(swef.records()), swef_switch, seed);
    return wipe;
}

ScreenWipe random_maze(std::uint8_t columns, std::uint32_t seed) {
    ScreenWipe wipe;
    wipe.record_columns = columns;
    wipe.record_rows = 6;
    wipe.random_state = seed;
    build_wipe_maze(wipe);
    return wipe;
}

// The directions' steps: 1 east, 2 south, 3 west, 4 north.
constexpr std::array<int, 5> dx{0, 1, 0, -1, 0};
constexpr std::array<int, 5> dy{0, 0, 1, 0, -1};

struct RouteEdge {
    int x;
    int y;
    int direction;
    auto operator<=>(const RouteEdge&) const = default;
};

// Every edge of the grids that is on the route, as its start point and the
// direction the route runs along it.
std::set<RouteEdge> route_edges(const ScreenWipe& wipe) {
    std::set<RouteEdge> edges;
    for (int y = 0; y <= wipe.rows; ++y) {
        for (int x = 0; x <= wipe.columns; ++x) {
            for (int d = 1; d <= 4; ++d) {
                const int value = static_cast<std::uint8_t>(wipe_cell(wipe, x, y, d));
                if (wipe_cell(wipe, x, y, d) >= -1 && (value & 0x0F) == d) edges.insert({x, y, d});
            }
        }
    }
    return edges;
}

TEST(ScreenWipe, ASwitchPastFiveFailsBeforeAnythingIsRead) {
    int reads = 0;
    const screen_wipe_detail::ExecutableReader counting = [&reads](std::uint64_t, std::span<std::uint8_t>) {
        ++reads;
        return false;
    };
    for (const std::uint32_t swef_switch : {6u, 0xFFFF'FFFFu}) {
        ScreenWipe wipe;
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { screen_wipe_detail::load_swef_layout(wipe, counting, swef_switch, 1); },
            "Unknown SWEF switch"));
        // A missing disc would fail the read with another message.
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { load_swef_layout(wipe, "/nonexistent/AFSLIST0.AFS", swef_switch, 1); },
            "Unknown SWEF switch"));
    }
    EXPECT_EQ(reads, 0);
}

TEST(ScreenWipe, BadTablesRaiseTheirErrors) {
    struct Case {
        const char* name;
        std::function<void(SwefWriter&)> edit;
        std::uint32_t swef_switch;
        std::uint64_t size;
        std::string error;
    };
    const auto full = test_support::executable_size;
    const std::vector<Case> cases = {
        {"file ends in the layout record", {}, 0, 0x186B68 + 2, "Cannot read SWEF table"},
        {"file ends before the colour", {}, 0, 0x2B4438 + 3, "Cannot read SWEF table"},
        {"file ends before style 2's colour", {}, 2, 0x2B4440 + 3, "Cannot read SWEF table"},
        {"seven columns", [](SwefWriter& s) { s.layouts[0].columns = 7; }, 0, full, "Invalid SWEF layout"},
        {"switch 5 with eight columns", [](SwefWriter& s) { s.layouts[5].columns = 8; }, 5, full,
         "Invalid SWEF layout"},
        {"six columns on switch 4", [](SwefWriter& s) { s.layouts[4].columns = 6; }, 4, full,
         "Invalid SWEF layout"},
        {"five rows", [](SwefWriter& s) { s.layouts[0].rows = 5; }, 0, full, "Invalid SWEF layout"},
        {"layout 3", [](SwefWriter& s) { s.layouts[3].layout = 3; }, 3, full, "Invalid SWEF layout"},
        {"style 5", [](SwefWriter& s) { s.layouts[1].style = 5; }, 1, full, "Invalid SWEF layout"},
        {"an address below the executable",
         [](SwefWriter& s) {
             s.routes.erase(1);
             s.layouts[1].layout = 1;
         },
         1, full, "Cannot read SWEF table"},
        {"walker 1 east of the grid", [](SwefWriter& s) { s.routes[1].start[0] = 9; }, 1, full,
         "Invalid SWEF layout"},
        {"walker 2 above the grid", [](SwefWriter& s) { s.routes[1].start[5] = -1; }, 1, full,
         "Invalid SWEF layout"},
        {"a route that stops", [](SwefWriter& s) { s.routes[1].east[3] &= 0x0F; }, 1, full,
         "Incomplete SWEF path"},
        {"a route that turns off the grid", [](SwefWriter& s) { s.routes[1].east[7] = 0x41; }, 1, full,
         "Incomplete SWEF path"},
        {"walkers facing directions outside 1 to 4",
         [](SwefWriter& s) {
             s.routes[1].start[3] = 9;
             s.routes[1].start[7] = -3;
         },
         1, full, "Incomplete SWEF path"},
    };
    for (const Case& c : cases) {
        SwefWriter swef = test_support::test_swef_tables();
        if (c.edit) c.edit(swef);
        ScreenWipe wipe;
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] {
                screen_wipe_detail::load_swef_layout(wipe, reader_of(swef.records(), c.size), c.swef_switch,
                                                     7);
            },
            c.error))
            << c.name;
    }

    // Addresses past the end of the file: each of the three tables.
    for (std::size_t which = 0; which < 3; ++which) {
        auto records = test_support::test_swef_tables().records();
        Bytes& addresses = records.at(test_support::swef_addresses_offset + 12);
        addresses.at(4 * which + 3) = 0xF0;
        ScreenWipe wipe;
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { screen_wipe_detail::load_swef_layout(wipe, reader_of(records), 1, 7); },
            "Cannot read SWEF table"))
            << "table " << which;
    }
}

TEST(ScreenWipe, TheDiscExecutableIsFoundBesideTheArchiveAndMayBeShort) {
    const test_support::TempDir dir;
    test_support::write_test_disc(dir.path() / "disc");
    const auto archive = dir.path() / "disc" / "AFSLIST0.AFS";
    ScreenWipe from_disc;
    load_swef_layout(from_disc, archive, 1, 5);
    const ScreenWipe from_tables = loaded(test_support::test_swef_tables(), 1, 5);
    EXPECT_EQ(from_disc.cell_start, from_tables.cell_start);
    EXPECT_EQ(from_disc.total_frames, from_tables.total_frames);
    EXPECT_EQ(from_disc.colour, (std::array<std::uint8_t, 4>{200, 100, 40, 0xEE}));

    // The name in other letter case; then the file cut off after the layout
    // records.
    std::filesystem::create_directories(dir.path() / "lower");
    std::filesystem::copy_file(dir.path() / "disc" / "CORE_417.26", dir.path() / "lower" / "core_417.26");
    ScreenWipe lower;
    load_swef_layout(lower, dir.path() / "lower" / "AFSLIST0.AFS", 1, 5);
    EXPECT_EQ(lower.cell_start, from_tables.cell_start);
    std::filesystem::resize_file(dir.path() / "lower" / "core_417.26", 0x186B68 + 24);
    ScreenWipe cut;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { load_swef_layout(cut, dir.path() / "lower" / "AFSLIST0.AFS", 1, 5); },
        "Cannot read SWEF table"));
    ScreenWipe missing;
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { load_swef_layout(missing, dir.path() / "nowhere" / "AFSLIST0.AFS", 0, 5); },
        "Cannot read SWEF table"));
}

TEST(ScreenWipe, ARandomRouteIsOneClosedCircuitThroughEveryEdgeLeft) {
    struct Case {
        std::uint8_t columns;
        std::size_t edges;
    };
    for (const Case& c : {Case{8, 96}, Case{6, 72}}) {
        for (const std::uint32_t seed : {0u, 1u, 12345u, 0x8000'0000u, 0xFFFF'FFFFu}) {
            const ScreenWipe wipe = random_maze(c.columns, seed);
            EXPECT_EQ(wipe.cell_count, 6 * c.columns);
            EXPECT_EQ(wipe.cell_width, c.columns == 8 ? 64 : 86);
            EXPECT_EQ(wipe.cell_height, 75);
            const std::set<RouteEdge> edges = route_edges(wipe);
            ASSERT_EQ(edges.size(), c.edges) << "seed " << seed;
            // No edge is left free.
            for (int y = 0; y <= wipe.rows; ++y)
                for (int x = 0; x <= wipe.columns; ++x)
                    for (int d = 1; d <= 4; ++d) EXPECT_NE(wipe_cell(wipe, x, y, d), -1);
            // Following each edge's next direction from any edge runs through
            // every edge once and comes back.
            RouteEdge at = *edges.begin();
            std::set<RouteEdge> seen;
            for (std::size_t k = 0; k < c.edges; ++k) {
                ASSERT_TRUE(edges.contains(at)) << "seed " << seed << " step " << k;
                seen.insert(at);
                const int next = static_cast<std::uint8_t>(wipe_cell(wipe, at.x, at.y, at.direction)) >> 4;
                at = {at.x + dx[static_cast<std::size_t>(at.direction)],
                      at.y + dy[static_cast<std::size_t>(at.direction)], next};
            }
            EXPECT_EQ(seen.size(), c.edges) << "seed " << seed;
            EXPECT_EQ(at, *edges.begin()) << "seed " << seed;
        }
    }
}

TEST(ScreenWipe, TheWalkEnclosesEveryCellInHalfTheRoute) {
    for (const std::uint32_t seed : {3u, 99u, 0xDEAD'BEEFu}) {
        ScreenWipe wipe = random_maze(8, seed);
        start_wipe_path(wipe);
        wipe.path_length = 0;
        EXPECT_EQ(wipe.segment_count, 2);
        // Walker 2 starts half the route ahead of walker 1.
        EXPECT_NE(wipe.walker_1.x * 10 + wipe.walker_1.y, wipe.walker_2.x * 10 + wipe.walker_2.y);
        for (int step = 1; step <= 47; ++step) ASSERT_EQ(step_wipe_path(wipe), 0) << "step " << step;
        EXPECT_EQ(wipe.segment_count, 96);
        const auto segments_x = wipe.segment_x;
        EXPECT_EQ(step_wipe_path(wipe), 1);
        EXPECT_EQ(wipe.segment_count, 96);
        EXPECT_EQ(wipe.segment_x, segments_x);
        ASSERT_EQ(wipe.path_length, 48);
        const std::set<int> cells(wipe.path.begin(), wipe.path.end());
        EXPECT_EQ(cells.size(), 48u);
        EXPECT_EQ(*cells.rbegin(), 47);
        // All 96 edges are drawn.
        EXPECT_TRUE(route_edges(wipe).empty());
        // Each segment is one edge long, in console pixels.
        for (std::size_t k = 0; k < 96; ++k) {
            const float length = std::abs(wipe.segment_x[2 * k + 1] - wipe.segment_x[2 * k]) +
                                 std::abs(wipe.segment_y[2 * k + 1] - wipe.segment_y[2 * k]);
            EXPECT_TRUE(length == 64 || length == 75) << "segment " << k;
        }
    }
}

TEST(ScreenWipe, OneSeedGivesOneWipe) {
    const SwefWriter swef = test_support::test_swef_tables();
    const ScreenWipe a = loaded(swef, 0, 4242);
    const ScreenWipe b = loaded(swef, 0, 4242);
    EXPECT_EQ(a.east_grid, b.east_grid);
    EXPECT_EQ(a.south_grid, b.south_grid);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.cell_start, b.cell_start);
    EXPECT_EQ(a.segment_x, b.segment_x);
    EXPECT_EQ(a.segment_y, b.segment_y);
    EXPECT_EQ(a.random_state, b.random_state);
    EXPECT_EQ(a.total_frames, b.total_frames);
    const ScreenWipe c = loaded(swef, 0, 4243);
    EXPECT_NE(a.segment_x, c.segment_x);
    // The second wipe of a battle start is seeded with the first one's state.
    EXPECT_NE(a.random_state, 4242u);
}

TEST(ScreenWipe, AFixedLayoutKeepsItsRouteAndSchedule) {
    const ScreenWipe wipe = loaded(test_support::test_swef_tables(), 1, 77);
    // Round the border, walker 1 from the top left going east and walker 2
    // from the bottom right going west; the cells inside have no route.
    const std::array<std::int32_t, 48> expected = {
        13, 1, 2, 3, 4, 5, 6, 8,   //
        12, 1, 1, 1, 1, 1, 1, 9,   //
        11, 1, 1, 1, 1, 1, 1, 10,  //
        10, 1, 1, 1, 1, 1, 1, 11,  //
        9,  1, 1, 1, 1, 1, 1, 12,  //
        8,  6, 5, 4, 3, 2, 1, 13,
    };
    EXPECT_EQ(wipe.cell_start, expected);
    EXPECT_EQ(wipe.path[0], 1);
    EXPECT_EQ(wipe.path[1], 9);
    EXPECT_EQ(wipe.total_frames, 48);
    EXPECT_EQ(wipe.random_state, 77u);
    EXPECT_EQ(wipe.colour, (std::array<std::uint8_t, 4>{200, 100, 40, 0xEE}));
    // The first segments: (0, 0) to (1, 0) and (8, 6) to (7, 6).
    EXPECT_EQ(
        (std::array<float, 4>{wipe.segment_x[0], wipe.segment_y[0], wipe.segment_x[1], wipe.segment_y[1]}),
        (std::array<float, 4>{0, 0, 64, 0}));
    EXPECT_EQ(
        (std::array<float, 4>{wipe.segment_x[2], wipe.segment_y[2], wipe.segment_x[3], wipe.segment_y[3]}),
        (std::array<float, 4>{512, 450, 448, 450}));

    const ScreenWipe two = loaded(test_support::test_swef_tables(), 2, 77);
    EXPECT_EQ(two.colour, (std::array<std::uint8_t, 4>{40, 160, 220, 0x11}));
    EXPECT_EQ(two.path_length, 48);
    // Walker 2's inner loop, from (2, 2) down, along and up: the cells
    // beside its first edges close first, the one beside its last edge last.
    EXPECT_EQ(two.cell_start[3 * 8 + 1], 1);
    EXPECT_EQ(two.cell_start[3 * 8 + 2], 2);
    EXPECT_EQ(two.cell_start[3 * 8 + 3], 3);
    EXPECT_EQ(two.cell_start[2 * 8 + 2], 11);
}

TEST(ScreenWipe, TheLastCellAndTheStyleSetTheLength) {
    // Style 3's pieces fall until they have left the screen: the frames
    // that takes from each row of 75 pixels.
    constexpr std::array<std::int32_t, 6> falling = {11, 15, 19, 21, 24, 26};
    struct Case {
        std::uint32_t swef_switch;
        std::int32_t cells;
        std::int32_t last;  // a random walk always encloses a cell on its last step
        std::int32_t duration;
    };
    const SwefWriter swef = test_support::test_swef_tables();
    for (const Case& c :
         {Case{0, 48, 48, 6}, Case{4, 48, 48, 18}, Case{5, 36, 36, 16}, Case{3, 48, 48, -1}}) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            const ScreenWipe wipe = loaded(swef, c.swef_switch, seed);
            EXPECT_EQ(wipe.cell_count, c.cells);
            EXPECT_EQ(*std::max_element(wipe.cell_start.begin(), wipe.cell_start.end()), c.last);
            std::int32_t total = c.cells;
            for (std::int32_t cell = 0; cell < c.cells; ++cell) {
                const std::int32_t d =
                    c.duration >= 0 ? c.duration : falling[static_cast<std::size_t>(cell / wipe.columns)];
                total = std::max(total, wipe.cell_start[static_cast<std::size_t>(cell)] + d);
            }
            EXPECT_EQ(wipe.total_frames, total) << "switch " << c.swef_switch << " seed " << seed;
        }
    }
}

TEST(ScreenWipe, EdgesOutsideTheGridReadAsMissingAndIgnoreWrites) {
    ScreenWipe wipe = random_maze(8, 1);
    struct Case {
        int x;
        int y;
        int direction;
        std::int8_t read;
    };
    const std::vector<Case> cases = {
        {8, 2, 1, -2},  {3, 6, 2, -2},  {0, 2, 3, -2}, {3, 0, 4, -2}, {9, 2, 3, -2},
        {-1, 2, 1, -2}, {3, -4, 2, -2}, {3, 2, 0, -3}, {3, 2, 5, -3}, {-1, 2, 9, -3},
    };
    const auto east = wipe.east_grid;
    const auto south = wipe.south_grid;
    for (const Case& c : cases) {
        EXPECT_EQ(wipe_cell(wipe, c.x, c.y, c.direction), c.read) << c.x << "," << c.y << " " << c.direction;
        set_wipe_cell(wipe, c.x, c.y, c.direction, 0x5A);
    }
    EXPECT_EQ(wipe.east_grid, east);
    EXPECT_EQ(wipe.south_grid, south);
    // One edge seen from both ends.
    set_wipe_cell(wipe, 3, 2, 1, 0x31);
    EXPECT_EQ(wipe_cell(wipe, 4, 2, 3), 0x31);
    set_wipe_cell(wipe, 8, 5, 2, 0x42);
    EXPECT_EQ(wipe_cell(wipe, 8, 6, 4), 0x42);
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [] {
            ScreenWipe zero;
            build_wipe_maze(zero);
        },
        "Invalid SWEF layout"));
}

// --- Playing ---

// A wipe over an 8 x 6 grid with every cell enclosed on the same step, made
// by hand so that a frame's picture is known.
ScreenWipe hand_wipe(std::uint8_t style, std::int32_t start, std::int32_t total) {
    ScreenWipe wipe;
    wipe.style = style;
    wipe.columns = 8;
    wipe.rows = 6;
    wipe.cell_width = 64;
    wipe.cell_height = 75;
    wipe.cell_count = 48;
    wipe.cell_start.fill(start);
    wipe.segment_count = 96;
    wipe.total_frames = total;
    wipe.colour = {200, 100, 40, 0};
    return wipe;
}

struct WipeFixture : test_support::FrameFixture {
    platform::TexturePtr picture;
    // The frame shown at each wait, in the order the frames were presented.
    std::vector<platform::SurfacePtr> frames;

    // A picture of 512 x 448 whose cells of 64 x 75 each have their own
    // colour: red 20 + 25 column, green 30 + 30 row, blue 255.
    WipeFixture() {
        Atlas atlas{512, 448, std::vector<std::uint8_t>(512 * 448 * 4, 255)};
        for (std::uint32_t y = 0; y < 448; ++y) {
            for (std::uint32_t x = 0; x < 512; ++x) {
                std::uint8_t* p = &atlas.pixels[(y * 512 + x) * 4];
                p[0] = static_cast<std::uint8_t>(20 + 25 * (x / 64));
                p[1] = static_cast<std::uint8_t>(30 + 30 * (y / 75));
            }
        }
        picture = make_texture(sdl(), atlas);
        platform::LoopServices services = loop->services();
        services.delay = [this](std::uint64_t ns) {
            loop->now_ns += ns;
            loop->delayed_ns += ns;
            frames.push_back(platform::read_frame(sdl()));
        };
        wipe_services = services;
    }

    platform::LoopServices wipe_services;

    void play(const ScreenWipe& wipe, std::uint8_t quick = 0) {
        draw_screen_wipe(wipe, sdl(), picture.get(), quick, wipe_services);
    }

    // A point of the console screen, stretched over the whole canvas.
    static test_support::Rgb console_pixel(const SDL_Surface* frame, float x, float y) {
        const float per_unit = static_cast<float>(frame->w) / platform::canvas_width;
        return test_support::rgb_at(frame, static_cast<int>(x * 1.6666666f * per_unit),
                                    static_cast<int>(y * 1.0714285f * per_unit));
    }
};

TEST(ScreenWipe, StyleZeroDimsTheScreenThenClearsEachCell) {
    WipeFixture f;
    f.play(hand_wipe(0, 3, 9));
    ASSERT_EQ(f.frames.size(), 10u);
    // Cell (2, 1): the picture there is (70, 60, 255) under black of these alphas.
    const std::array<int, 10> alphas = {239, 223, 207, 159, 127, 95, 63, 31, 0, 0};
    for (std::size_t i = 0; i < alphas.size(); ++i) {
        const test_support::Rgb want = {static_cast<std::uint8_t>(70 * (255 - alphas[i]) / 255),
                                        static_cast<std::uint8_t>(60 * (255 - alphas[i]) / 255),
                                        static_cast<std::uint8_t>(255 * (255 - alphas[i]) / 255)};
        const test_support::Rgb got = WipeFixture::console_pixel(f.frames[i].get(), 2 * 64 + 32, 75 + 37);
        EXPECT_TRUE(near(got, want)) << "frame " << i << ": " << text(got) << " for " << text(want);
    }
}

TEST(ScreenWipe, EachStyleCoversACellItsOwnWay) {
    struct Case {
        std::uint8_t style;
        std::int32_t t;  // frames since the cell was enclosed
        float x;         // console point looked at, in cell (1, 0) or (1, 1)
        float y;
        test_support::Rgb want;
    };
    const std::vector<Case> cases = {
        // Not yet enclosed: nothing covers the picture (45, 30, 255).
        {1, -1, 96, 37, {45, 30, 255}},
        {3, -1, 96, 37, {45, 30, 255}},
        // Full colour (200, 100, 40) at alpha 32 at first, then 6/8 of it at
        // alpha 127, then black.
        {1, 0, 96, 37, {64, 39, 228}},
        {1, 5, 96, 37, {97, 52, 143}},
        {2, 20, 96, 37, {0, 0, 0}},
        // Style 2 in its own colour (40, 160, 220).
        {2, 5, 96, 37, {37, 75, 210}},
        // Style 3: the piece a quarter pixel down on black at alpha 16, then
        // fallen away with the pieces of the rows below it, leaving black.
        {3, 0, 96, 37, {45, 30, 255}},
        {3, 30, 96, 37, {0, 0, 0}},
        // Style 4: the whole piece at first; at t = 8 a piece 71 % wide at
        // alpha 180 over black, and black beside it; then black.
        {4, 0, 96, 37, {45, 30, 255}},
        {4, 8, 96, 112, {31, 42, 180}},
        {4, 8, 67, 112, {0, 0, 0}},
        {4, 16, 96, 112, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        WipeFixture f;
        // The last frame, 30, is drawn t frames after every cell closed.
        ScreenWipe wipe = hand_wipe(c.style, 30 - c.t, 30);
        if (c.style == 2) wipe.colour = {40, 160, 220, 0};
        f.play(wipe, 1);
        f.read();
        const test_support::Rgb got = WipeFixture::console_pixel(f.frame.get(), c.x, c.y);
        EXPECT_TRUE(near(got, c.want, 3)) << "style " << int{c.style} << " t " << c.t << ": " << text(got);
    }
}

TEST(ScreenWipe, WalkersTrailTheirLastThreeSegments) {
    // Walker 1's segment of step k lies across row 100 + 40 k, walker 2's
    // across row 300 + 40 k; the cells never close.
    for (const std::uint8_t style : {std::uint8_t{0}, std::uint8_t{4}}) {
        WipeFixture f;
        ScreenWipe wipe = hand_wipe(style, 1000, 6);
        wipe.cell_count = 4;
        wipe.segment_count = 8;
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t walker = 0; walker < 2; ++walker) {
                const std::size_t at = 2 * (2 * k + walker);
                const float y = static_cast<float>((walker == 0 ? 100 : 300) + 40 * k);
                wipe.segment_x[at] = 100;
                wipe.segment_x[at + 1] = 400;
                wipe.segment_y[at] = wipe.segment_y[at + 1] = y;
            }
        }
        // A black picture under the lines.
        Atlas black_picture{1, 1, {0, 0, 0, 255}};
        f.picture = make_texture(f.sdl(), black_picture);
        f.play(wipe);
        ASSERT_EQ(f.frames.size(), 7u);
        for (std::size_t i = 0; i < f.frames.size(); ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                for (const int row : {100, 300}) {
                    const int s = static_cast<int>(i) - static_cast<int>(k) - 1;
                    // Once the walk is over (frame 5 on) no trail is left.
                    int want = 0 <= s && s <= 2 && i <= 4 ? 255 - 85 * s : 0;
                    if (style == 0) want /= 2;
                    // The brightest of the rows round the line.
                    int got = 0;
                    const SDL_Surface* frame = f.frames[i].get();
                    const float y = static_cast<float>(row + 40 * static_cast<int>(k)) * 1.0714285f;
                    for (int spread = -2; spread <= 2; ++spread)
                        got = std::max<int>(
                            got, test_support::rgb_at(frame, 400, static_cast<int>(y) + spread)[0]);
                    EXPECT_NEAR(got, want, 2)
                        << "style " << int{style} << " frame " << i << " step " << k << " row " << row;
                }
            }
        }
    }
}

TEST(ScreenWipe, PlayingTakesOneSixtiethOfASecondAFrame) {
    WipeFixture f;
    const std::uint64_t before = f.loop->now_ns;
    f.play(hand_wipe(0, 3, 20));
    EXPECT_EQ(f.frames.size(), 21u);
    EXPECT_EQ(f.loop->now_ns - before, 21 * frame_ns);

    // A clock that runs ahead by itself: no wait is needed, and none is made.
    WipeFixture late;
    late.wipe_services.now = [&late] { return late.loop->now_ns += 20'000'000; };
    late.play(hand_wipe(0, 3, 20));
    EXPECT_TRUE(late.frames.empty());
}

TEST(ScreenWipe, TheQuickFlagDrawsOnlyTheEndAndNeverWaits) {
    WipeFixture f;
    const ScreenWipe wipe = loaded(test_support::test_swef_tables(), 4, 9);
    const std::uint64_t before = f.loop->now_ns;
    f.play(wipe, 1);
    EXPECT_TRUE(f.frames.empty());
    EXPECT_EQ(f.loop->now_ns, before);
    EXPECT_EQ(f.loop->delayed_ns, 0u);
    // The last frame: style 4 has covered every cell in black.
    f.read();
    for (const float x : {32.0f, 250.0f, 480.0f})
        for (const float y : {30.0f, 200.0f, 420.0f})
            EXPECT_EQ(f.console_pixel(f.frame.get(), x, y), (test_support::Rgb{0, 0, 0}));
}

}  // namespace
