#pragma once

// The entries one story scene reads, for tests that build scenes: its
// container (the member at its place, the scene number and ADX number filled
// in), its set, entry 2 and camera clip 1; and a quiet construction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "field/cinema.hpp"
#include "field/cinema/scene.hpp"
#include "field/field_scene/entries.hpp"
#include "support/anim_writer.hpp"
#include "support/scene_writer.hpp"

namespace field_test {

inline const field::detail::SceneRow& row_of(std::int32_t scene) {
    return *std::find_if(field::detail::scene_rows.begin(), field::detail::scene_rows.end(),
                         [scene](const field::detail::SceneRow& r) { return r.scene == scene; });
}

// Tracks of three keys (at 0, half the duration and the duration).
inline std::vector<std::vector<test_support::AnimKey>> three_key_tracks(std::size_t count, float duration) {
    std::vector<std::vector<test_support::AnimKey>> tracks(count);
    for (auto& t : tracks) {
        for (float at : {0.0f, duration / 2, duration}) t.push_back({at, {0, 0, 0, 1}, {at, 0, 0}});
    }
    return tracks;
}

struct SceneFixture {
    using Entries = std::map<std::int64_t, test_support::Bytes>;
    static constexpr std::uint16_t camera_clip_entry = 30000;

    test_support::Entry2Writer entry2;
    Entries entries;
    test_support::SceneMember member;

    SceneFixture() {
        test_support::set_clip_entry(entry2, 1, camera_clip_entry);
        entries[camera_clip_entry] =
            test_support::clip_file(1, test_support::animation_chunk(three_key_tracks(1, 2), 2));
    }

    Entries scene_entries(std::int32_t scene) const {
        Entries out = entries;
        const field::detail::SceneRow& row = row_of(scene);
        test_support::SceneMember m = member;
        m.scene = static_cast<std::uint32_t>(scene);
        if (m.adx == 73) m.adx = static_cast<std::uint16_t>(row.adx);
        std::vector<test_support::SceneMember> members(row.member + 1, m);
        out[row.container] = test_support::scene_container(members);
        out.emplace(row.set, test_support::set_model());
        out[2] = entry2.bytes();
        return out;
    }

    field::Cinema build(int cinema_number) const {
        return field::Cinema(field::detail::EntryReader{{}, {}, scene_entries(scene_of(cinema_number))},
                             cinema_number, -1, 0);
    }

    static std::int32_t scene_of(int cinema_number) {
        // The story's numbering, inverted for the tests' cinema numbers.
        static const std::map<int, std::int32_t> scenes = {
            {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {7, 7},   {13, 8},  {14, 9},
            {15, 10}, {17, 11}, {18, 12}, {20, 14}, {26, 19}, {27, 20}, {32, 22}, {34, 23},
            {38, 24}, {41, 25}, {43, 27}, {50, 34}, {54, 38}, {56, 40}};
        const auto found = scenes.find(cinema_number);
        return found == scenes.end() ? 0 : found->second;
    }
};

// Runs a construction with standard output captured; the output goes to
// `output` when given. A failed construction releases the capture too.
template <typename Build>
field::Cinema quiet(Build&& build, std::string* output = nullptr) {
    testing::internal::CaptureStdout();
    try {
        field::Cinema cinema = build();
        const std::string text = testing::internal::GetCapturedStdout();
        if (output != nullptr) *output = text;
        return cinema;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
}

}  // namespace field_test
