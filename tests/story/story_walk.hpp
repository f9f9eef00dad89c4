#pragma once

// A story played step by step on one event state, with the event files built
// from the steps' own check tables, and the mutation sweep that every step of
// a walk runs first: each compared byte flipped, each member one byte shorter
// than a row or length asks, each file without the last member the step
// reads. Every such case must raise the event-data error and leave the state
// as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/launcher_settings.hpp"
#include "story/event_state.hpp"
#include "story/story_steps.hpp"
#include "story_errors.hpp"
#include "support/expect_error.hpp"
#include "support/story_file_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "world/session_records.hpp"

namespace story_walk {

using Bytes = std::vector<std::uint8_t>;

using story_test::event_error;

// Base HP of the test disc's guest character k at level 0.
inline std::uint16_t test_base_hp(int k) {
    return static_cast<std::uint16_t>(410 + 40 * k);
}

inline std::vector<CheckTable> all_tables() {
    std::vector<CheckTable> tables;
    for (const CheckTable& t : story_check_tables_6_59()) tables.push_back(t);
    for (const CheckTable& t : story_check_tables_60_156()) tables.push_back(t);
    return tables;
}

inline const CheckTable& table_named(std::string_view name) {
    static const std::vector<CheckTable> tables = all_tables();
    for (const CheckTable& t : tables)
        if (t.step == name) return t;
    throw std::logic_error("no check table " + std::string(name));
}

// What a failed step must leave as it was.
struct Snapshot {
    std::array<std::int32_t, 128> vars;
    std::int32_t next_action;
    ProgressBlock progress;
    std::deque<EventRecord> queue;
    InventoryBlock inventory;
    std::array<std::int32_t, 16> presentation;

    bool operator==(const Snapshot&) const = default;
};

class StoryWalk {
  public:
    StoryWalk() : builder_(all_tables()) {
        test_support::test_disc().archive.write(archive());
        state_ = std::make_unique<EventState>(archive(), std::filesystem::path{}, "Aren", true);
    }

    EventState& state() { return *state_; }
    InventoryBlock& inventory() { return inventory_; }
    test_support::StoryFileBuilder& builder() { return builder_; }
    std::filesystem::path archive() const { return dir_ / "AFSLIST0.AFS"; }
    std::filesystem::path mods() const { return dir_ / "mods"; }

    // Builds every file from the tables and the bytes set so far; `extra`
    // files (room maps, tables no row names) are kept as given.
    void build() {
        for (std::int32_t entry : builder_.entries()) files_[entry] = builder_.file(entry);
    }
    void put(std::int32_t entry, Bytes bytes) { files_[entry] = std::move(bytes); }
    const Bytes& file(std::int32_t entry) const { return files_.at(entry); }

    void set_stage(std::int32_t stage) {
        state_->progress.stage = static_cast<std::uint16_t>(stage);
        state_->vars[6] = stage;
    }

    Snapshot snapshot() const {
        return {state_->vars,  state_->next_action, state_->progress,
                state_->queue, inventory_,          state_->presentation};
    }

    // The battle script lives in the state; the step files that name it are
    // the state's copy.
    void call(const std::function<void(StoryWalk&)>& step) {
        state_->battle_script = files_.at(17282);
        step(*this);
    }

    // Runs the sweep over the named tables, then the step itself, which must pass.
    void step(std::initializer_list<std::string_view> tables, const std::function<void(StoryWalk&)>& step) {
        sweep(tables, step);
        call(step);
    }

    void sweep(std::initializer_list<std::string_view> tables, const std::function<void(StoryWalk&)>& step) {
        for (std::string_view name : tables) {
            const CheckTable& table = table_named(name);
            std::map<std::int32_t, std::uint32_t> highest;  // per entry, the highest member a row reads
            for (const CheckRow& row : table.rows) {
                const std::int32_t entry = entry_of(table, row);
                highest[entry] = std::max(highest[entry], std::uint32_t{row.entry});
                if (row.is_length()) {
                    expect_fails(step, entry, name, "length row", [&](std::vector<Bytes>& members) {
                        members[row.entry].resize(row.min_length - 1);
                    });
                    continue;
                }
                expect_fails(step, entry, name, "short member at " + std::to_string(row.offset),
                             [&](std::vector<Bytes>& members) { members[row.entry].resize(row.end() - 1); });
                for (std::size_t i = 0; i < row.size; ++i) {
                    if (!row.compared[i]) continue;
                    expect_fails(
                        step, entry, name, "byte " + std::to_string(row.offset + i),
                        [&](std::vector<Bytes>& members) { members[row.entry][row.offset + i] ^= 0xFF; });
                }
            }
            for (const auto& item : highest) {
                const std::int32_t entry = item.first;
                const std::uint32_t member = item.second;
                expect_fails(step, entry, name, "without member " + std::to_string(member),
                             [&](std::vector<Bytes>& members) { members.resize(member); });
            }
        }
    }

  private:
    static std::int32_t entry_of(const CheckTable& table, const CheckRow& row) {
        for (const StepFile& f : table.files)
            if (f.letter == row.file) return f.archive_entry;
        throw std::logic_error("row without file");
    }

    void expect_fails(const std::function<void(StoryWalk&)>& step, std::int32_t entry, std::string_view table,
                      const std::string& what, const std::function<void(std::vector<Bytes>&)>& mutate) {
        std::vector<Bytes> members = builder_.members(entry);
        mutate(members);
        const Bytes good = files_.at(entry);
        files_[entry] = test_support::StoryFileBuilder::container(members);
        const Snapshot before = snapshot();
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { call(step); }, event_error))
            << table << ": " << what << " of entry " << entry;
        EXPECT_TRUE(snapshot() == before) << table << ": " << what << " changed the state";
        files_[entry] = good;
        state_->battle_script = files_.at(17282);
    }

    test_support::TempDir dir_;
    std::unique_ptr<EventState> state_;
    InventoryBlock inventory_;
    test_support::StoryFileBuilder builder_;
    std::map<std::int32_t, Bytes> files_;
};

}  // namespace story_walk
