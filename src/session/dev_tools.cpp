/*
 * Helpers for the developer tools. The map audit loads every catalogue room except the world map
 * through the replaceable `MapAuditRooms` calls. It counts fog and sky cases, checks two known
 * rooms, poses town people, and throws only after every room has been tried. The camera helpers
 * cut fixed-size records out of the camera and battle modules and compare them. The viewer helpers
 * map scancodes to keys and keep a clock counted in frames at 30 per second; the viewer loop uses
 * them in order: keys, then step from elapsed time, then advance. `read_developer_view` parses six
 * comma-separated floats.
 */
#include "session/dev_tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "data/archive.hpp"
#include "data/room_classes.hpp"
#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::int32_t world_map_room = 4;
constexpr std::int32_t coast_room = 1;
constexpr std::int32_t workshop_room = 5;
constexpr std::array<std::uint8_t, 3> plain_clear_colour{16, 16, 21};
constexpr std::int32_t camera_module_entry = 9;
constexpr std::int32_t battle_module_entry = 4;
constexpr std::int32_t camera_viewer_tool = 7;
constexpr std::int32_t map_explorer_tool = 1;
constexpr std::uint32_t audit_stage = 6;
constexpr float frames_per_second = 30;
constexpr float longest_step = 0.1f;
constexpr float town_frame_time = 1.0f / 60.0f;

void print_line(std::ostream& out, const std::string& line) {
    out << line << '\n' << std::flush;
}

bool has_fog(const field::Room& room) {
    // A fog range that is empty or reversed counts as no fog.
    return room.fog_end > room.fog_start;
}

// Throws what the room's own check finds wrong with it, if anything.
void check_known_look(std::int32_t id, const field::Room& room) {
    if (id == coast_room) {
        const bool expected = room.fog_start == 200 && room.fog_end == 500 &&
                              room.fog_color == std::array<std::uint8_t, 3>{25, 35, 45};
        if (!expected) throw std::runtime_error("Khoros 01 fog");
    }
    // The workshop must have no fog and a clear colour whose third channel is at least 100.
    if (id == workshop_room && (has_fog(room) || room.clear_color[2] < 100)) {
        throw std::runtime_error("Workshop sky");
    }
}

std::span<const std::uint8_t> camera_record(std::span<const std::uint8_t> module, std::uint64_t table,
                                            std::uint32_t shot) {
    // The record's bounds are checked before slicing, so a shot past the module's end throws the
    // vector-subscript error rather than reading beyond it.
    const std::uint64_t offset = table + camera_record_size * shot;
    if (!platform::in_bounds(module, offset, camera_record_size)) platform::throw_vector_subscript();
    return module.subspan(static_cast<std::size_t>(offset), camera_record_size);
}

}  // namespace

void pose_town_people(const std::filesystem::path& archive, const std::filesystem::path& mods,
                      const field::Room& room, const Walker& walker) {
    // The scene and the bone palette are thrown away; the call shows only that posing this room's
    // town people completes without throwing.
    field::Cinema scene(archive, mods, room, 0);
    std::vector<platform::Matrix4> palette;
    scene.town_pose({walker.x, walker.y, walker.z}, walker.heading, walker.gait, walker.cycle,
                    town_frame_time, palette);
}

void audit_map_targets(std::span<const TestTarget> targets, const MapAuditRooms& rooms, std::ostream& out,
                       std::ostream& err) {
    print_line(out, fmt::format("Map targets {}", targets.size()));
    std::int32_t fog_rooms = 0;
    std::int32_t sky_edges = 0;
    std::int32_t failures = 0;
    for (const TestTarget& target : targets) {
        const std::int32_t id = target.id;
        if (id == world_map_room) continue;
        // One broken room must not hide the others: each is reported and the
        // verdict waits for the end.
        try {
            const field::Room room = rooms.load(id);
            // Negative ids are ruled out before the unsigned cast, so they never count as towns.
            const bool town = id >= 0 && is_town_room(static_cast<std::uint32_t>(id));
            if (has_fog(room)) ++fog_rooms;
            // A sky edge is a town with no fog whose clear colour differs from the plain one.
            if (town && !has_fog(room) && room.clear_color != plain_clear_colour) ++sky_edges;
            check_known_look(id, room);
            const Walker walker(room);
            if (town) rooms.pose_town(room, walker);
        } catch (const std::exception& error) {
            print_line(err, fmt::format("Spawn failed {} {}", id, error.what()));
            ++failures;
        }
    }
    print_line(out, fmt::format("Maps with fog {}, sky edge extensions {}", fog_rooms, sky_edges));
    // The summary line is printed before the throw, so it appears even when rooms failed.
    if (failures > 0) throw std::runtime_error("Invalid developer map entries");
}

MapAuditRooms disc_map_audit_rooms(const std::filesystem::path& archive, const std::filesystem::path& mods) {
    return {
        .load =
            [archive, mods](std::int32_t id) {
                const auto room = static_cast<std::uint32_t>(id);
                // Every room is loaded as at stage 6, with its story-passed flag taken for that
                // stage.
                return field::load_room(archive, mods, {room, 0}, room_story_passed(room, audit_stage), 0, 0,
                                        audit_stage, false);
            },
        .pose_town = [archive, mods](const field::Room& room,
                                     const Walker& walker) { pose_town_people(archive, mods, room, walker); },
    };
}

void run_map_audit(const std::filesystem::path& archive, const std::filesystem::path& mods, std::ostream& out,
                   std::ostream& err) {
    const std::vector<TestTarget> targets = build_test_catalogue(map_explorer_tool, archive);
    audit_map_targets(targets, disc_map_audit_rooms(archive, mods), out, err);
}

bool camera_shot_ranged(std::span<const std::uint8_t> camera_module, std::uint32_t shot) {
    // A shot is ranged when the u16 at byte 2 of its record is non-zero.
    return platform::load_u16le(camera_record(camera_module, camera_module_records, shot).data() + 2) != 0;
}

void verify_camera_records(const std::filesystem::path& archive, std::span<const TestTarget> shots,
                           const std::vector<std::uint8_t>& camera_module,
                           std::span<const std::uint8_t> battle_module, std::ostream& out) {
    std::size_t verified = 0;
    for (const TestTarget& target : shots) {
        // A negative id gets the same subscript error as a shot past the table.
        if (target.id < 0) platform::throw_vector_subscript();
        const auto shot = static_cast<std::uint32_t>(target.id);
        const auto own = camera_record(camera_module, camera_module_records, shot);
        const auto copy = camera_record(battle_module, battle_module_records, shot);
        // Both records are `camera_record_size` bytes long, so the comparison covers each record
        // in full.
        if (!std::equal(own.begin(), own.end(), copy.begin())) {
            throw std::runtime_error("STEST / SENTO camera mismatch");
        }
        // The shot is also loaded through the reader, so that any errors the reader raises appear
        // here too.
        field::test_camera(archive, camera_module, shot);
        ++verified;
    }
    print_line(out, fmt::format("Verified {} STEST paths", verified));
}

void verify_camera_records(const std::filesystem::path& archive, std::ostream& out) {
    // The tool looks at the disc as it is: mods are not read.
    const Asset camera_module = read_asset(archive, {}, camera_module_entry);
    const Asset battle_module = read_asset(archive, {}, battle_module_entry);
    const std::vector<TestTarget> shots = build_test_catalogue(camera_viewer_tool, archive);
    verify_camera_records(archive, shots, camera_module.bytes, battle_module.bytes, out);
}

ViewerKey viewer_key(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_F12:
            return ViewerKey::quit;
        case SDL_SCANCODE_SPACE:
            return ViewerKey::pause;
        case SDL_SCANCODE_R:
            return ViewerKey::rewind;
        case SDL_SCANCODE_LEFT:
            return ViewerKey::back;
        case SDL_SCANCODE_RIGHT:
            return ViewerKey::forward;
        default:
            return ViewerKey::none;
    }
}

void press_viewer_key(ViewerClock& clock, ViewerKey key, float duration) {
    const auto step_to = [&](float frame) {
        // Stepping clamps into [0, duration] and pauses. At time 3.7, back gives floor 3 minus 1,
        // so 2; at 0.4, back gives -1, clamped to 0; with duration 10 at time 9.5, forward gives
        // 10.
        clock.time = std::max(0.0f, std::min(frame, duration));
        clock.paused = true;
    };
    switch (key) {
        case ViewerKey::pause:
            clock.paused = !clock.paused;
            break;
        case ViewerKey::rewind:
            clock.time = 0;
            clock.paused = false;
            break;
        case ViewerKey::back:
            step_to(std::floor(clock.time) - 1);
            break;
        case ViewerKey::forward:
            step_to(std::floor(clock.time) + 1);
            break;
        case ViewerKey::none:
        case ViewerKey::quit:
            break;
    }
}

float viewer_time_step(const ViewerClock& clock, float elapsed) {
    // The step is capped at 0.1 s, so after a stall the clock moves at most three frames.
    return clock.paused ? 0.0f : std::min(elapsed, longest_step);
}

void advance_viewer_clock(ViewerClock& clock, float step, float duration, bool probe) {
    if (probe) {
        // The probe pins the clock to the middle of the shot, whether or not it is paused.
        clock.time = duration * 0.5f;
    } else if (!clock.paused) {
        // Time runs in frames, so a step in seconds is multiplied by 30. At time 10 with duration
        // 40, a 0.1 s step gives 13; reaching 40 wraps back to 0.
        clock.time = std::fmod(clock.time + step * frames_per_second, duration);
    }
}

int read_developer_view(const char* text, FieldCamera& camera) {
    // The program never leaves the C locale, so the scanner reads a point as
    // the decimal separator whatever the user's settings.
    const int read = std::sscanf(text, "%f,%f,%f,%f,%f,%f", &camera.eye.x, &camera.eye.y, &camera.eye.z,
                                 &camera.yaw, &camera.pitch, &camera.focal);
    // `sscanf` returns EOF (negative) on empty input, and that is folded to 0; callers treat
    // anything short of 6 as a partial view.
    return std::max(read, 0);
}
