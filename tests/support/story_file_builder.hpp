#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "story/check_rows.hpp"

namespace test_support {

// The event files the story steps expect, built from the steps' own check
// tables: every row of every table that names an archive entry is placed at
// its offset of that entry's file; rows of different steps must agree where
// they overlap. Bytes the steps read without comparing are set by the test;
// every other byte is 0xEE. Each member is as long as its rows and length
// rows demand, and members are packed end to end, so that a member is exactly
// as long as built.
class StoryFileBuilder {
  public:
    // Throws std::logic_error when two rows disagree.
    explicit StoryFileBuilder(std::span<const CheckTable> tables);

    // A byte the steps read but do not compare; refused (std::logic_error)
    // where a row compares another value.
    void set(std::int32_t archive_entry, std::uint32_t member, std::uint64_t offset, std::uint8_t value);

    // The members of an entry's file, 0 up to the highest any row names.
    std::vector<std::vector<std::uint8_t>> members(std::int32_t archive_entry) const;
    // The whole file: an MRG whose count is the member count plus one, so
    // that the last offset closes the last member.
    std::vector<std::uint8_t> file(std::int32_t archive_entry) const;
    // Every archive entry a row names.
    std::vector<std::int32_t> entries() const;

    static std::vector<std::uint8_t> container(const std::vector<std::vector<std::uint8_t>>& members);

  private:
    struct Member {
        std::vector<std::int16_t> bytes;  // -1: free
        std::vector<bool> compared;
        std::uint64_t min_length = 0;
    };
    Member& member(std::int32_t archive_entry, std::uint32_t index);
    void place(Member& m, std::uint64_t offset, std::uint8_t value, bool compared);

    std::map<std::int32_t, std::vector<Member>> files_;
};

}  // namespace test_support
