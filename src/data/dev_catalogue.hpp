#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/dev_selection.hpp"

// One entry a developer tool can be pointed at: the id that goes on the
// command line and the text the launcher shows for it.
struct TestTarget {
    std::int32_t id = 0;
    std::string label;  // UTF-8

    bool operator==(const TestTarget&) const = default;
};

// The five enemy ids of one world-encounter team; 0xFFFF is an empty slot.
struct Formation {
    std::array<std::uint16_t, 5> slots{};

    bool operator==(const Formation&) const = default;
};

// Display names of music tracks 0 to 72 and of effect ids 252 to 317.
extern const std::array<std::string_view, 73> music_names;
extern const std::array<std::string_view, 66> effect_names;

// Effects of the disc's sound bank that hold nothing but silence, in id order.
inline constexpr std::array<std::int32_t, 6> silent_effect_ids{272, 279, 285, 288, 289, 294};

// The targets of developer tool 1 to 7 read from the archive, in list order;
// empty for any other tool. Entries are read without mod overrides.
std::vector<TestTarget> build_test_catalogue(std::int32_t tool, const std::filesystem::path& archive);

void append_test_target(std::vector<TestTarget>& list, TestTarget&& target);

// The slots of formation `index` of an encounter block (the bytes from the
// "ENC" magic to the end of the entry). Raises "Unknown formation" for an index
// past the block's formation count.
Formation read_formation(std::span<const std::uint8_t> block, std::uint32_t index);

// The little-endian u16 at `offset`; raises the out-of-range error when both
// bytes do not lie inside.
std::uint16_t read_u16_at(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Returns when g_dev_selection names a run the disc supports (or no run at
// all); raises "Invalid developer test selection" for an unknown target or an
// option or party out of range, and the module readers' errors when the disc
// lacks a routine the tool needs.
void validate_dev_selection(const std::filesystem::path& archive);

// True for the two tools whose target is a room: map explorer and story stage.
bool is_room_tool();

namespace detail {
// The catalogue lists built from archive entry bytes, for tests and fuzzing.
std::vector<TestTarget> room_targets();
std::vector<TestTarget> team_targets(std::span<const std::uint8_t> encounter_entry);
std::vector<TestTarget> music_targets(std::span<const std::uint8_t> sound_module);
std::vector<TestTarget> effect_targets(std::span<const std::uint8_t> sound_module);
std::vector<TestTarget> shot_targets(std::span<const std::uint8_t> camera_module);
}  // namespace detail
