/*
 * Holds three pieces of the self-test's opening: the rolling hit-point formula, the audit of every
 * dungeon map's fixed camera, and the order in which the opening phases run. The audit reads each
 * non-placeholder archive entry in the dungeon range and builds the room's camera from the record.
 * It then aims that camera at the target of every arrival marker stored after a block of variable
 * size. Maps, limited cameras and arrivals are counted against fixed totals. The phase runner
 * plays the opening rows, the corridor, the first areas, an optional grid audit, the world
 * checkpoint and the town audit, all on one context.
 */
#include "self_test/opening_phases.hpp"

#include <fmt/core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "data/archive.hpp"
#include "field/field_scene.hpp"
#include "field/room.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "platform/math.hpp"
#include "render/camera_rig.hpp"
#include "self_test/contact_sequence.hpp"
#include "self_test/opening_corridor.hpp"
#include "self_test/opening_rows.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/town_audit.hpp"

namespace {

constexpr std::int32_t first_dungeon_map = 17953;
constexpr std::int32_t last_dungeon_map = 18815;
constexpr std::uint32_t placeholder_size = 4;
constexpr std::uint64_t smallest_record = 164;
constexpr std::uint64_t marker_count_at = 152;
constexpr std::uint64_t marker_size = 32;
constexpr std::int32_t expected_maps = 426;
constexpr std::int32_t expected_limited = 402;
// A first limit orientation ending in this value marks a camera without limits.
constexpr float unlimited_mark = 3.0f;

// Counts the digits after the first by dividing by ten until one digit is left. For 1234 the loop
// runs three times and leaves 1, so the result is 1 + 27 = 28; a value below 10 returns itself.
std::int64_t step_count(std::int64_t a) {
    std::int64_t further_digits = 0;
    while (a >= 10) {
        a /= 10;
        ++further_digits;
    }
    return a + 9 * further_digits;
}

// Where the markers begin: the two halves of the word at 160 size a block
// before them (one by one in a dungeon map, so the markers start at 172).
std::uint64_t first_marker_at(std::span<const std::uint8_t> record) {
    const std::uint64_t w160 = platform::checked_u16le(record, 160);
    const std::uint64_t w162 = platform::checked_u16le(record, 162);
    // Rounds the byte after the block down to a multiple of four. With 2 at 160 and 3 at 162, 3 *
    // 2 * 2 + 171 = 183, and 183 / 4 * 4 = 180.
    return (w162 * w160 * 2 + 171) / 4 * 4;
}

// Adding yaw, pitch and focal length lets one isfinite test reject a NaN or infinity in any of
// them. Near must lie in (0, 1] and stay below far.
bool sound_camera(const FieldCamera& camera) {
    return std::isfinite(camera.yaw + camera.pitch + camera.focal) && camera.focal > 0 && camera.near > 0 &&
           camera.near <= 1 && camera.near < camera.far;
}

}  // namespace

std::int32_t hp_roll_value(std::int32_t start, std::int32_t end, float t) {
    // A time that is no number shows the start, as a time not yet begun does.
    if (!(t > 0) || start == end) return start;
    // The difference is taken in 64 bits so extreme ends cannot overflow. Here n is at least 1,
    // because equal ends returned above.
    const std::int64_t d = std::int64_t{end} - start;
    const std::int64_t n = step_count(d < 0 ? -d : d);
    // The frame count is capped while still a float: a huge time is past the
    // last step anyway, and no int could hold it.
    const float frames = std::trunc(t * 60.0f);
    const std::int64_t c = frames >= static_cast<float>(n) ? n : static_cast<std::int64_t>(frames);
    // Worked: start 100, end 1334 and t 0.1 s give d 1234, n 28 and 6 frames, so 100 + 6 * 1234 /
    // 28 = 100 + 264 = 364. Once c reaches n the product is exactly d, so the counter lands on
    // end. For a falling roll the division truncates toward zero.
    return static_cast<std::int32_t>(start + c * d / n);
}

void audit_dungeon_cameras(const std::filesystem::path& archive, const std::filesystem::path& mods) {
    std::int32_t maps = 0;
    std::int32_t limited = 0;
    std::int32_t arrivals = 0;
    // Only odd entries are visited, 432 in all; the totals below require 426 of them to be real
    // maps.
    for (std::int32_t entry = first_dungeon_map; entry <= last_dungeon_map; entry += 2) {
        // Placeholder entries are exactly four bytes and hold no map.
        if (afs_entry(archive, entry).size == placeholder_size) continue;
        const std::vector<std::uint8_t> record = read_asset(archive, mods, entry).bytes;
        field::Room room;
        field::read_camera(room, record);
        ++maps;
        if (room.camera_limits[3] != unlimited_mark) ++limited;

        // 164 bytes covers the count byte at 152 and both halves at 160 and 162.
        if (record.size() < smallest_record) platform::throw_vector_subscript();
        const std::span<const std::uint8_t> bytes(record);
        const std::uint64_t markers = record[marker_count_at];
        const std::uint64_t first = first_marker_at(bytes);
        for (std::uint64_t l = 0; l < markers; ++l) {
            const std::uint64_t at = first + marker_size * l;
            // Each marker is 32 bytes. Only its first 16 are read: the target's three floats at
            // +4, +8 and +12.
            if (!platform::in_bounds(bytes, at, 16)) platform::fail("Bad MAP arrival offset");
            const platform::Vector3 target{platform::load_f32le(bytes.data() + at + 4),
                                           platform::load_f32le(bytes.data() + at + 8),
                                           platform::load_f32le(bytes.data() + at + 12)};
            if (!sound_camera(room_camera(room, target)))
                throw std::runtime_error(fmt::format("Invalid dungeon camera at AFS {}", entry));
            ++arrivals;
        }
    }
    // Both counts must match exactly, so a map that stops loading, or gains or loses its limits,
    // fails the audit. At least one arrival must also have been checked.
    if (maps != expected_maps || limited != expected_limited || arrivals < 1)
        platform::fail("Incomplete dungeon camera audit");
    fmt::print("BMAP cameras: {} dungeon maps, {} limited, {} arrivals\n", maps, limited, arrivals);
    std::fflush(stdout);
}

void smoke_opening_phases(SmokeContext& context) {
    run_step_rows(context.run, smoke_opening_table().rows);
    smoke_corridor(context, smoke_contact_sequence);
    smoke_first_areas(context);
    // The grid audit runs only when the environment variable is set. The rows must come before the
    // corridor, because the corridor starts where the rows' first steps left the walker.
    if (std::getenv("OSTRANE_GRID_AUDIT") != nullptr) smoke_world_grid_audit(context);
    smoke_world_checkpoint(context);
    smoke_town_audit(context);
}
