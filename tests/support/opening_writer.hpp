#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/message_writer.hpp"

struct EventState;

namespace test_support {

// The opening's event files, scripted as the opening runs them:
// - 17152, the event script. Member 1 is the init script for a new game
//   (variable 6 := 1, variable 22 := 0) and, once variable 6 is 3, the close
//   of the won first battle (variable 6 := 4, variable 22 := 0, native 57:
//   party mode 2). Member 2 is the trigger script: trigger 1256 sets next
//   action 723 and variable 22 := 1, trigger 1622 next action 725.
// - 17221, the room script. Member 1 sets word 1 to 4321 (native 13), word 9
//   to 7 (native 16) and words 10 to 13 to 1, 2, 3, 4 (native 17), queues
//   event message 120 with value 2 (native 19), pauses, starts the scripted
//   battle (native 47 with 898, 42), sets variable 6 := 2, variable 22 := 0
//   and ends.
// - 17282, the battle script. Member 0 queues battle message 300 (native 65),
//   pauses, sets variable 6 := 3 and ends; member 1 calls native 24 and sets
//   next action 724 (native 66).
// - 17222, the after-battle script: member 1 sets next action 465 and
//   variable 22 := 1.
// - 17223, the stage-4 script: member 1 sets variable 6 := 6 and next action 0.
// - 25543 and 25469, the event and battle messages: message 120 "Hello" and
//   message 300 "Fight"; 25543 also holds the opening's caption sets 22 and
//   23 (`opening_caption_sets`) and the subtitles of its cinemas, messages 0
//   to 19 (`opening_subtitles`). 25543 is a container of exactly four
//   members: the message table, two empty ones and the item box records of
//   the opening room (`opening_item_boxes`).
// - 19047, the first battle map: a six-member file whose encounter 898 has
//   `foe` in slot 2 and every other slot empty.
struct OpeningFiles {
    Bytes event_script;
    Bytes room_script;
    Bytes battle_script;
    Bytes after_battle_script;
    Bytes stage4_script;
    Bytes event_messages;
    Bytes battle_messages;
    Bytes first_battle_map;
};

inline constexpr std::int32_t opening_room_message = 120;
inline constexpr std::int32_t opening_battle_message = 300;

OpeningFiles opening_files(std::uint16_t foe = 4);

// The opening as the self-test's new game finds it: `opening_files` whose
// init script, for a new game, also sets presentation word 9 to 1 (native 16)
// and words 10 to 12 to 4755, 20 and 100 (native 17: a shot from marker 4755
// at 100 % zoom), then queues event messages 20 and 21 (native 19). Message
// 20 is two pages under "Drusk:", message 21 one page under the player's name
// and ":"; so a new game begins with three pages queued, each with that cue.
inline constexpr std::uint16_t tutorial_first_message = 20;
inline constexpr std::uint16_t tutorial_monitor_message = 21;
inline constexpr std::array<std::int32_t, 3> tutorial_cue{1, 4755, 20};
inline constexpr std::int32_t tutorial_cue_zoom = 100;
OpeningFiles tutorial_opening_files(std::uint16_t foe = 4);
std::vector<MessageTableWriter::Message> tutorial_pages();

// The subtitles the opening's cinemas show, messages 0 to 19: one record of
// one page, "Line " and the id, under the header "Drusk:" for even ids and
// the player's name and ":" for odd ones.
inline constexpr std::uint16_t opening_subtitle_count = 20;
std::vector<MessageTableWriter::Message> opening_subtitles();

// Puts the files into a state built without a disc.
void install_opening(EventState& state, const OpeningFiles& files);

}  // namespace test_support
