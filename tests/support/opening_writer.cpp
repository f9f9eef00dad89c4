/*
 * Builds the opening's event, room, battle and message files as containers, optionally with the
 * tutorial additions, and copies them into an EventState. Scripts are assembled with ScriptWriter,
 * where jump_forward returns a mark that a later land resolves. The event messages share one table
 * inside a four-member container.
 */
#include "support/opening_writer.hpp"

#include <string>
#include <utility>
#include <vector>

#include "story/event_state.hpp"
#include "support/caption_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/picture_writer.hpp"
#include "support/room_encounter_writer.hpp"
#include "support/script_writer.hpp"
#include "support/session_disc.hpp"

namespace test_support {

namespace {

// Wraps a table holding the single given message into an event container.
Bytes message_file(std::uint16_t id, std::string_view text) {
    MessageTableWriter table;
    table.messages.push_back({id, CodedText().text(text).end()});
    return event_container({table.bytes()});
}

// With `tutorial` the new game's init script also queues the tutorial's
// pages under their camera cue.
Bytes event_script(bool tutorial) {
    ScriptWriter init;
    init.equal(var(6), 3);
    // The jump is taken when variable 6 equals 3, skipping the new-game block to reach the
    // after-battle block.
    const auto after_battle = init.jump_forward();
    init.set(6, 1).set(22, 0);
    if (tutorial) {
        init.call(16, {tutorial_cue[0]})
            .call(17, {tutorial_cue[1], tutorial_cue[2], tutorial_cue_zoom})
            .call(19, {tutorial_first_message, 0})
            .call(19, {tutorial_monitor_message, 0});
    }
    // This end stops the new-game path before the landing point, so it never runs into the
    // after-battle block.
    init.end().land(after_battle);
    init.set(6, 4).set(22, 0).call(57, {2, 0, 0, 0, 0}).end();

    ScriptWriter trigger;
    trigger.not_equal(var(0), 1256);
    const auto not_1256 = trigger.jump_forward();
    // Each trigger test jumps past its block when variable 0 differs, so only a matching trigger
    // sets the next action.
    trigger.call(46, {723}).set(22, 1).end().land(not_1256);
    trigger.not_equal(var(0), 1622);
    const auto not_1622 = trigger.jump_forward();
    // Landing before end lets both the 1622 path and the skip reach the same end.
    trigger.call(46, {725}).land(not_1622).end();
    // The empty member 0 puts the init script at 1 and the trigger script at 2.
    return event_container({ScriptWriter().end(), init, trigger});
}

}  // namespace

std::vector<MessageTableWriter::Message> opening_subtitles() {
    std::vector<MessageTableWriter::Message> lines;
    for (std::uint16_t id = 0; id < opening_subtitle_count; ++id) {
        CodedText text;
        if (id % 2 == 0) {
            text.text("Drusk");
        } else {
            text.substitute(0);
        }
        text.colon().header().text("Line " + std::to_string(id)).end();
        lines.push_back({id, text});
    }
    return lines;
}

std::vector<MessageTableWriter::Message> tutorial_pages() {
    return {
        {tutorial_first_message,
         CodedText().text("Drusk").colon().header().text("Wake up.").record_end().text("Look around.").end()},
        {tutorial_monitor_message, CodedText().substitute(0).colon().header().text("The monitor.").end()},
    };
}

namespace {

OpeningFiles build_opening_files(std::uint16_t foe, bool tutorial) {
    OpeningFiles files;
    files.event_script = event_script(tutorial);
    files.room_script = event_container({ScriptWriter().end(), ScriptWriter()
                                                                   .call(13, {3, 4321})
                                                                   .call(16, {7})
                                                                   .call(17, {1, 2, 3, 4})
                                                                   .call(19, {opening_room_message, 2})
                                                                   .pause()
                                                                   .call(47, {898, 42})
                                                                   .set(6, 2)
                                                                   .set(22, 0)
                                                                   .end()});
    // Unlike the other scripts, this one has its message-and-pause script in member 0.
    files.battle_script =
        event_container({ScriptWriter().call(65, {opening_battle_message}).pause().set(6, 3).end(),
                         ScriptWriter().call(24).call(66, {724}).end()});
    files.after_battle_script =
        event_container({ScriptWriter().end(), ScriptWriter().call(46, {465}).set(22, 1).end()});
    files.stage4_script =
        event_container({ScriptWriter().end(), ScriptWriter().set(6, 6).call(46, {0}).end()});
    MessageTableWriter event_table;
    event_table.messages.push_back({opening_room_message, CodedText().text("Hello").end()});
    // Messages are appended in order: 120, subtitles 0 to 19, the caption sets, then tutorial
    // pages 20 and 21.
    for (MessageTableWriter::Message& line : opening_subtitles())
        event_table.messages.push_back(std::move(line));
    for (MessageTableWriter::Message& set : opening_caption_sets())
        event_table.messages.push_back(std::move(set));
    if (tutorial) {
        for (MessageTableWriter::Message& page : tutorial_pages())
            event_table.messages.push_back(std::move(page));
    }
    // The event message file also holds the item box records of the rooms
    // that have no record file of their own, as member 3 of exactly four.
    files.event_messages =
        MrgContainer{.members = {event_table.bytes(), {}, {}, opening_item_boxes()}, .alignment = 1}.bytes();
    files.battle_messages = message_file(opening_battle_message, "Fight");

    RoomEncounterBlock block;
    // 899 entries make index 898 valid; every slot of each entry starts at 0xFFFF, empty.
    block.encounters.resize(899, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    // Encounter 898 is the one the room script's native 47 names.
    block.encounters[898][2] = foe;
    files.first_battle_map = six_member_file(block.bytes());
    return files;
}

}  // namespace

// The same files as the tutorial variant, without the tutorial calls and pages.
OpeningFiles opening_files(std::uint16_t foe) {
    return build_opening_files(foe, false);
}

OpeningFiles tutorial_opening_files(std::uint16_t foe) {
    return build_opening_files(foe, true);
}

// Copies each file field over the state's matching one; this function changes nothing else in the
// state.
void install_opening(EventState& state, const OpeningFiles& files) {
    state.event_script = files.event_script;
    state.room_script = files.room_script;
    state.battle_script = files.battle_script;
    state.after_battle_script = files.after_battle_script;
    state.stage4_script = files.stage4_script;
    state.event_messages = files.event_messages;
    state.battle_messages = files.battle_messages;
    state.first_battle_map = files.first_battle_map;
}

}  // namespace test_support
