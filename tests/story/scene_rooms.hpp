#pragma once

// Rooms and summaries for the story scenes' tests: a level floor with the
// markers a scene stands people at, the log cut at a quit, and what a scene
// leaves behind in a form a table row can hold.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/room_builder.hpp"
#include "support/story_rig.hpp"

namespace scene_test {

using Log = std::vector<std::string>;

// Where marker number k of a scene room stands: a grid over the floor, each
// facing its own way.
inline field::ArrivalMarker grid_marker(std::uint32_t id, std::size_t k) {
    return {id, 5.0f + static_cast<float>(k % 9) * 10.0f, 0, 5.0f + static_cast<float>(k / 9) * 10.0f,
            0.1f * static_cast<float>(k + 1)};
}

// A 100 x 100 floor holding `markers` in the order given.
inline field::Room scene_room(std::uint32_t id, std::initializer_list<std::uint32_t> markers) {
    test_support::WalkRoomBuilder b;
    b.room_id(id).arrival({50, 0, 95}, 0).square_floor(0, 0, 100, 100, 0);
    field::Room room = b.room();
    std::size_t k = 0;
    for (std::uint32_t m : markers) room.arrival_markers.push_back(grid_marker(m, k++));
    return room;
}

// The first marker with the id: the one the staging stands people at.
inline const field::ArrivalMarker& marker_of(const field::Room& room, std::uint32_t id) {
    for (const field::ArrivalMarker& m : room.arrival_markers)
        if (m.id == id) return m;
    throw std::logic_error(fmt::format("no marker {}", id));
}

// The marker the walker stands at, "none" when at none.
inline std::string walker_marker(const test_support::StoryRig& rig) {
    for (const field::ArrivalMarker& m : rig.room.arrival_markers)
        if (std::abs(m.x - rig.walker.x) < 1e-4f && std::abs(m.z - rig.walker.z) < 1e-4f)
            return std::to_string(m.id);
    return "none";
}

// Each placed actor as "id model motion @ marker" (or "@ none").
inline std::vector<std::string> actors(const test_support::StoryRig& rig) {
    std::vector<std::string> out;
    for (const field::InteractionPoint& p : rig.room.placements) {
        std::string at = "none";
        for (const field::ArrivalMarker& m : rig.room.arrival_markers) {
            if (std::abs(m.x - p.position.x) < 1e-4f && std::abs(m.z - p.position.z) < 1e-4f) {
                at = std::to_string(m.id);
                break;
            }
        }
        out.push_back(fmt::format("{} {} {} @ {}", p.id, p.model, p.motion, at));
    }
    return out;
}

// A player call of a log: neither a room or section load nor the music the
// row rig notes between calls.
inline bool player_call(const std::string& line) {
    return line.rfind("room ", 0) != 0 && line.rfind("overworld ", 0) != 0 && line.rfind("music ", 0) != 0;
}

// The log of a run that the window closed at player call `k`: every line up
// to that call, the room loads before it included.
inline Log log_until_call(const Log& log, std::int64_t k) {
    Log out;
    std::int64_t calls = 0;
    for (const std::string& line : log) {
        out.push_back(line);
        if (player_call(line) && ++calls == k) break;
    }
    return out;
}

// The player calls in a log.
inline std::int64_t player_calls(const Log& log) {
    return std::count_if(log.begin(), log.end(), player_call);
}

// What `run` writes to standard output.
inline std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    try {
        run();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace scene_test
