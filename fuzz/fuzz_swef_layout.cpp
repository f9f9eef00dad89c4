// load_swef_layout over an executable made from the input: its switch, seed,
// layout record, address record (raw, or pointing at the input's tables),
// fixed tables, start record and colours, with the file cut short at one of
// a few places; then the wipe is played quickly into a small target. Only the
// four table errors and the array subscript text may come out, a wipe that
// loads holds a whole walk, and playing it touches nothing outside it.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "render/screen_wipe.hpp"
#include "support/disc_writer.hpp"
#include "support/sdl_target.hpp"
#include "support/swef_writer.hpp"

namespace {

// Input layout, byte by byte; bytes past the input's end read as zero.
constexpr std::size_t switch_at = 0;
constexpr std::size_t flags_at = 1;  // bit 0: raw addresses; bits 1 to 3: where the file ends
constexpr std::size_t seed_at = 2;
constexpr std::size_t record_at = 6;
// Three 4-byte addresses, for the east, south and start tables in that order (see executable_of).
constexpr std::size_t addresses_at = 10;
constexpr std::size_t tables_at = 22;
// Two 63-byte tables, then 8 start bytes; the colours follow at 156 and the input is 164 bytes.
constexpr std::size_t tables_size = 63 + 63 + 8;
constexpr std::size_t colours_at = tables_at + tables_size;
constexpr std::size_t input_size = colours_at + 8;

constexpr std::uint64_t tables_offset = 0x186880;
// Indices 0 and 7 leave the file whole; the others end it inside one record: two bytes into the
// first layout record, within the address records, seven bytes into the south table, one start
// byte short, or partway into either colour.
constexpr std::array<std::uint64_t, 8> file_sizes = {test_support::executable_size,
                                                     test_support::swef_layouts_offset + 2,
                                                     test_support::swef_addresses_offset + 20,
                                                     tables_offset + 70,
                                                     tables_offset + tables_size - 1,
                                                     test_support::swef_colour_offset + 2,
                                                     test_support::swef_style_2_colour_offset + 3,
                                                     test_support::executable_size};

// A sparse executable: bytes that no record covers read as zero, and nothing past `size` can be
// read.
struct Executable {
    std::map<std::uint64_t, std::vector<std::uint8_t>> records;
    std::uint64_t size = test_support::executable_size;

    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const {
        // Fails on any range that passes size; testing the offset first keeps size - offset from
        // wrapping. With size 100, a 4-byte read at 97 fails and one at 96 succeeds.
        if (offset > size || size - offset < out.size()) return false;
        std::fill(out.begin(), out.end(), 0);
        // Records are laid on in offset order, so where two overlap the later one's bytes win.
        for (const auto& [at, bytes] : records) {
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                const std::uint64_t p = at + k;
                if (p >= offset && p - offset < out.size()) out[p - offset] = bytes[k];
            }
        }
        return true;
    }
};

// Callers stay within input_size, which the entry point pads the input to.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& input, std::size_t at, std::size_t count) {
    return {input.begin() + static_cast<std::ptrdiff_t>(at),
            input.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

Executable executable_of(const std::vector<std::uint8_t>& input, std::uint32_t swef_switch) {
    Executable exe;
    // Flag bits 1 to 3: flags 0x06 picks index 3 and ends the file 70 bytes into the tables.
    exe.size = file_sizes[(input[flags_at] >> 1) & 7];
    // Switches 6 and 7 get no layout record.
    if (swef_switch <= 5)
        exe.records[test_support::swef_layouts_offset + 4 * std::uint64_t{swef_switch}] =
            slice(input, record_at, 4);
    std::vector<std::uint8_t> addresses = slice(input, addresses_at, 12);
    // Unless bit 0 is set, the raw addresses are replaced by load-address pointers to the three
    // tables: k = 0, 1, 2 gives tables_offset + 0, 63, 126, the east, south and start bytes.
    if ((input[flags_at] & 1) == 0) {
        const auto base = static_cast<std::uint32_t>(tables_offset + test_support::swef_load_address);
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t address = base + 63 * k;
            for (std::uint32_t b = 0; b < 4; ++b)
                addresses[4 * k + b] = static_cast<std::uint8_t>(address >> (8 * b));
        }
    }
    // The address record is placed by the record's layout byte, 12 bytes per layout, so a damaged
    // layout byte moves it.
    exe.records[test_support::swef_addresses_offset + 12 * std::uint64_t{input[record_at + 2]}] = addresses;
    exe.records[tables_offset] = slice(input, tables_at, tables_size);
    exe.records[test_support::swef_colour_offset] = slice(input, colours_at, 4);
    exe.records[test_support::swef_style_2_colour_offset] = slice(input, colours_at + 4, 4);
    return exe;
}

// Each switch of the test disc, with its tables in the input's places.
fuzz_seeds::Seeds seeds() {
    // Each seed keeps flags 0, so its addresses point at its tables and the file is whole; switch
    // 2's seed is 17 × 2 + 3 = 37.
    const test_support::SwefWriter swef = test_support::test_swef_tables();
    fuzz_seeds::Seeds out;
    for (std::uint8_t s = 0; s <= 5; ++s) {
        std::vector<std::uint8_t> input(input_size, 0);
        input[switch_at] = s;
        input[seed_at] = static_cast<std::uint8_t>(17 * s + 3);
        const test_support::SwefLayout& layout = swef.layouts[s];
        input[record_at] = layout.columns;
        input[record_at + 1] = layout.rows;
        input[record_at + 2] = layout.layout;
        input[record_at + 3] = layout.style;
        // Layouts without a route leave the tables zero.
        if (const auto route = swef.routes.find(layout.layout); route != swef.routes.end()) {
            std::copy(route->second.east.begin(), route->second.east.end(), input.begin() + tables_at);
            std::copy(route->second.south.begin(), route->second.south.end(), input.begin() + tables_at + 63);
            for (std::size_t k = 0; k < 8; ++k)
                input[tables_at + 126 + k] = static_cast<std::uint8_t>(route->second.start[k]);
        }
        std::copy(swef.colour.begin(), swef.colour.end(), input.begin() + colours_at);
        std::copy(swef.style_2_colour.begin(), swef.style_2_colour.end(), input.begin() + colours_at + 4);
        out.push_back(input);
    }
    return out;
}

struct Target {
    test_support::SoftwareTarget target;
    platform::TexturePtr picture;
};

// Built once and reused; the renderer's canvas presentation is set before the picture is made.
const Target& target() {
    static const Target t = [] {
        Target made{test_support::make_software_target(64, 36), nullptr};
        // Drawn small: the software renderer scales a picture through a
        // buffer of the target rectangle's size.
        platform::set_canvas_presentation(made.target.renderer.get());
        // A 4 by 4 atlas whose 64 bytes are all 200.
        made.picture =
            make_texture(made.target.renderer.get(), Atlas{4, 4, std::vector<std::uint8_t>(64, 200)});
        return made;
    }();
    return t;
}

// Aborts unless the wipe is an 8 by 6 or 6 by 6 grid walked once through every cell: for 8 by 6
// that is 48 cells, a path of 48, 96 segments and 48 to 74 frames. Each cell's start must lie from
// 1 to the cell count.
void check_walk(const ScreenWipe& wipe) {
    const bool grid = (wipe.columns == 8 || wipe.columns == 6) && wipe.rows == 6;
    if (!grid || wipe.cell_count != wipe.columns * wipe.rows || wipe.path_length != wipe.cell_count ||
        wipe.segment_count != 2 * wipe.cell_count || wipe.total_frames < wipe.cell_count ||
        wipe.total_frames > wipe.cell_count + 26)
        std::abort();
    for (std::int32_t c = 0; c < wipe.cell_count; ++c) {
        const std::int32_t start = wipe.cell_start[static_cast<std::size_t>(c)];
        if (start < 1 || start > wipe.cell_count) std::abort();
    }
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Cut to input_size and padded with zeros, so short inputs still fill every field.
    std::vector<std::uint8_t> input(data, data + std::min(size, input_size));
    input.resize(input_size, 0);
    // & 7 gives 0 to 7, so the two switches past 5 reach the loader too.
    const std::uint32_t swef_switch = input[switch_at] & 7;
    // Little-endian; the seed bytes 37, 0, 0, 0 give 37.
    const std::uint32_t seed = static_cast<std::uint32_t>(input[seed_at]) | input[seed_at + 1] << 8 |
                               input[seed_at + 2] << 16 |
                               static_cast<std::uint32_t>(input[seed_at + 3]) << 24;
    const Executable exe = executable_of(input, swef_switch);
    ScreenWipe wipe;
    try {
        // The loader reads only through this lambda, which borrows exe for the length of the call.
        screen_wipe_detail::load_swef_layout(
            wipe, [&exe](std::uint64_t offset, std::span<std::uint8_t> out) { return exe.read(offset, out); },
            swef_switch, seed);
    } catch (const std::out_of_range& e) {
        // Only this subscript text may escape; a failed load returns without being checked or
        // drawn.
        if (std::string_view(e.what()) != "invalid array<T, N> subscript") std::abort();
        return 0;
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        if (message != "Unknown SWEF switch" && message != "Cannot read SWEF table" &&
            message != "Invalid SWEF layout" && message != "Incomplete SWEF path")
            std::abort();
        return 0;
    }
    // Only a wipe that loaded reaches the checks and the small shared target.
    check_walk(wipe);
    const Target& t = target();
    draw_screen_wipe(wipe, t.target.renderer.get(), t.picture.get(), 1);
    return 0;
}
