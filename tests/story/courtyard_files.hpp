#pragma once

// The courtyard battle's disc data for the story tests: the event bytes
// that name its encounter, arena and message, the map file that holds the
// encounter, and the battle message table.

#include <cstdint>
#include <vector>

#include "story_walk.hpp"
#include "support/afs_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/story_file_builder.hpp"

namespace scene_test {

// The courtyard's event bytes: the encounter 768 + 5 on arena 7, and the
// battle message 256 + 9.
inline test_support::StoryFileBuilder courtyard_event_files() {
    test_support::StoryFileBuilder files(story_walk::all_tables());
    files.set(17143, 1, 1147, 5);
    files.set(17143, 1, 1149, 7);
    files.set(17282, 0, 240, 9);
    return files;
}

// The courtyard's map file (entry 18176): encounter 773 holds three units.
inline test_support::AfsWriter courtyard_archive() {
    test_support::RoomEncounterBlock block;
    block.encounters.resize(774, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    block.encounters[773] = {31, 32, 33, 0xFFFF, 0xFFFF};
    test_support::AfsWriter afs;
    afs.sd0_entry(18176, test_support::room_map_file(block.bytes()));
    return afs;
}

inline std::vector<std::uint8_t> courtyard_battle_texts() {
    test_support::MessageTableWriter table;
    table.messages.push_back({265, test_support::CodedText().text("Court").end()});
    return test_support::event_container({table.bytes()});
}

}  // namespace scene_test
