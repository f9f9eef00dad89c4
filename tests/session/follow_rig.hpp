#pragma once

// A session for the tests of what follows a battle and of the interactions:
// built on the test disc, its blocking players replaced by recorders and
// its room loaders by a table of rooms, the story steps reading event files
// built from their own check tables. Every player call and room load adds
// one line to `log`:
//   "dialogue 25469 603 606 battle" (file, first, last, "battle" when shown
//   over the session's battle), "cinema 20", "room 18183 3067 1 0 0 0"
//   (room, marker, story passed, points, variant, stage), "overworld 3502".

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.hpp"
#include "story/story_steps.hpp"
#include "support/afs_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/room_builder.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/session_fixture.hpp"
#include "support/story_file_builder.hpp"
#include "support/story_rig.hpp"
#include "support/temp_dir.hpp"

namespace follow_test {

using Log = std::vector<std::string>;

inline std::vector<CheckTable> all_story_tables() {
    std::vector<CheckTable> tables;
    for (const CheckTable& t : story_check_tables_6_59()) tables.push_back(t);
    for (const CheckTable& t : story_check_tables_60_156()) tables.push_back(t);
    return tables;
}

// The event files of every story step, as their check tables make them;
// the courtyard battle's bytes name encounter 768 + 5 on arena 7 and its
// message 256 + 9.
inline test_support::StoryFileBuilder story_files() {
    test_support::StoryFileBuilder files(all_story_tables());
    files.set(17143, 1, 1147, 5);
    files.set(17143, 1, 1149, 7);
    files.set(17282, 0, 240, 9);
    return files;
}

// The courtyard's map file (entry 18176): encounter 773 holds three units.
inline std::vector<std::uint8_t> courtyard_map_file() {
    test_support::RoomEncounterBlock block;
    block.encounters.resize(774, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    block.encounters[773] = {31, 32, 33, 0xFFFF, 0xFFFF};
    return test_support::room_map_file(block.bytes());
}

// Two greetings of the courtyard's keeper: the story's (message 202 of
// 25631) and his own (message 300 of 25725, the talk file of rooms from
// 17939 on).
inline std::map<std::int32_t, std::vector<std::uint8_t>> greeting_files() {
    using test_support::CodedText;
    const auto file = [](std::uint16_t id, std::string_view text) {
        const test_support::MessageTableWriter table{.messages = {{id, CodedText().text(text).end()}}};
        return test_support::event_container({table.bytes()});
    };
    return {{25631, file(202, "The story's greeting")}, {25725, file(300, "His own greeting")}};
}

// A level floor of 100 x 100 holding the markers given, each 10 units apart.
inline field::Room marker_room(std::uint32_t id, std::initializer_list<std::uint32_t> markers = {},
                               std::int32_t variant = -1) {
    test_support::WalkRoomBuilder builder;
    builder.room_id(id).arrival({50, 0, 50}, 0).square_floor(0, 0, 100, 100, 0);
    field::Room room = builder.room();
    float x = 5;
    for (const std::uint32_t m : markers) {
        room.arrival_markers.push_back({m, x, 0, 20, 0.25f});
        x += 10;
    }
    room.variant = variant;
    return room;
}

// The suite writes the test disc, and the story files beside it, once.
class FollowSuite : public test_support::OnSessionDisc {
  protected:
    static void SetUpTestSuite() {
        OnSessionDisc::SetUpTestSuite();
        story_folder_ = std::make_unique<test_support::TempDir>();
        const test_support::StoryFileBuilder files = story_files();
        test_support::AfsWriter afs;
        for (const std::int32_t entry : files.entries())
            afs.sd0_entry(static_cast<std::uint32_t>(entry), files.file(entry));
        for (const auto& [entry, bytes] : greeting_files())
            afs.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
        afs.sd0_entry(18176, courtyard_map_file());
        afs.write(story_archive());
        battle_script_ = std::make_unique<std::vector<std::uint8_t>>(files.file(17282));
    }
    static void TearDownTestSuite() {
        story_folder_.reset();
        battle_script_.reset();
        OnSessionDisc::TearDownTestSuite();
    }
    static std::filesystem::path story_archive() { return story_folder_->path() / "AFSLIST0.AFS"; }

    test_support::SessionFixture fixture;
    Session* current = nullptr;
    std::map<std::uint32_t, field::Room> rooms;
    field::Room world = marker_room(4, {3502, 3523});
    std::vector<std::string> log;
    std::deque<std::int32_t> answers;  // the choice each dialogue in turn leaves
    std::int64_t quit_at_call = 0;     // the player call (from 1) that closes the window
    std::int64_t calls = 0;

    // Opens the session in `room` at story stage `stage`, with recorders in
    // place of the players and loaders.
    Session& open(const field::Room& room, std::uint16_t stage) {
        current = &fixture.open(fixture.start(disc_archive()), room);
        current->scene.archive = story_archive();
        current->events.battle_script = *battle_script_;
        current->events.queue.clear();
        current->events.progress.stage = stage;
        current->events.vars[6] = stage;
        StoryContext& story = current->story;
        story.play_dialogue = [this](StoryContext&, std::int32_t file, std::int32_t first, std::int32_t last,
                                     BattleScene* over) {
            if (over != nullptr && over != &current->battle)
                throw std::logic_error("a dialogue over another battle");
            if (!answers.empty()) {
                current->dialogue.choice_answer = answers.front();
                answers.pop_front();
            }
            record(fmt::format("dialogue {} {} {}{}", file, first, last, over != nullptr ? " battle" : ""));
        };
        story.play_cinema = [this](StoryContext&, std::int32_t n) {
            record(fmt::format("cinema {}", n));
            return true;
        };
        story.play_captions = [this](StoryContext&, std::int32_t set) {
            record(fmt::format("captions {}", set));
            return true;
        };
        current->scene.load_room = [this](const std::filesystem::path&, const std::filesystem::path&,
                                          field::Arrival arrival, bool passed, std::uint32_t points,
                                          std::uint32_t variant, std::uint32_t stage_word, bool) {
            log.push_back(fmt::format("room {} {} {:d} {} {} {}", arrival.room, arrival.marker, passed,
                                      points, variant, stage_word));
            const auto found = rooms.find(arrival.room);
            if (found == rooms.end()) throw std::runtime_error(fmt::format("No room {}", arrival.room));
            return test_support::arrive_at_marker(found->second, arrival.marker);
        };
        current->scene.load_overworld = [this](const std::filesystem::path&, const std::filesystem::path&,
                                               std::int32_t, std::uint32_t marker) {
            log.push_back(fmt::format("overworld {}", marker));
            return test_support::arrive_at_marker(world, marker);
        };
        rooms[room.room_id] = room;
        return *current;
    }

  private:
    void record(std::string line) {
        log.push_back(std::move(line));
        if (++calls == quit_at_call) current->quit = true;
    }

    static inline std::unique_ptr<test_support::TempDir> story_folder_;
    static inline std::unique_ptr<std::vector<std::uint8_t>> battle_script_;
};

}  // namespace follow_test
