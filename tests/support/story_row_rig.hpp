#pragma once

// One frame of the story dispatcher for a scene-table test: the walker
// enters a trigger region of a room at a stage, with the progress words,
// item counts, answers and quit the case gives, and the call comes back as
// the log of what it played, its result, its trace lines and the state it
// left.
//
// The log is the story rig's (dialogues, cinemas, cards, battles, room
// loads; a dialogue shown over the battle ends in " over the battle") with
// "music N" lines between: the track playing whenever it changed
// since the last player call or room load, and once more at the end. Music
// 1 plays before the call, so that "music 0" shows the music stopped. The
// loop sound runs before the call too; `loop_off` tells whether the call
// stopped it. Header only, like the story rig.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "story/story_dispatcher.hpp"
#include "support/event_data_writer.hpp"
#include "support/message_writer.hpp"
#include "support/story_rig.hpp"
#include "world/walker.hpp"

namespace test_support {

// The battle messages the story's first battle queues: 40 to 44, each "m"
// and its id.
inline std::vector<std::uint8_t> first_battle_messages() {
    MessageTableWriter table;
    for (std::uint16_t id : {40, 41, 42, 43, 44})
        table.messages.push_back({id, CodedText().text("m").text(std::to_string(id)).end()});
    return event_container({table.bytes()});
}

struct RowCall {
    // The room the walker stands in, with the markers, exits and circles the
    // row needs. Unless it already has a trigger circle with the trigger's
    // id, listed or as its single circle (the walker then stands at its
    // centre), a circle of radius 2 with that id is put first in its list at
    // the room's arrival point.
    field::Room room;
    std::int32_t trigger = 0;
    std::uint16_t stage = 0;
    // Further `ProgressBlock` words, and `InventoryBlock` counts {item, count}.
    std::function<void(ProgressBlock&)> progress = {};
    std::vector<std::pair<std::size_t, std::uint8_t>> items = {};
    // The answers the dialogues pick, in turn: {the first message of the
    // dialogue that picks it, the answer}. A dialogue whose first message is
    // not the next entry's leaves the answer as it was.
    std::vector<std::pair<std::int32_t, std::int32_t>> answers = {};
    // The player call (counted from 1 over dialogues, cinemas, cards and
    // battle starts) that closes the window; 0 none.
    std::int64_t quit_at = 0;
};

struct RowOutcome {
    bool result = false;
    std::vector<std::string> log;
    std::vector<std::string> trace;  // the lines written to standard output
    // The state the call left; the rig holds the rest (walker, actors,
    // circles, story values).
    std::uint16_t stage = 0;
    std::uint32_t room = 0;
    std::int32_t trigger = 0;  // the context's trigger id
    bool loop_off = false;
    std::string toast;
};

// A story rig with an audio engine that every music track plays in at once
// (no device, nothing mixes), the camp menu's item list kept over the
// renderer's inventory, and `run` for one dispatcher call.
struct RowRig : StoryRig {
    static constexpr std::int32_t tracks = 128;
    static constexpr std::int32_t music_before = 1;

    std::unique_ptr<GameAudio> audio = std::make_unique<GameAudio>();

    RowRig() {
        for (std::int32_t t = 1; t < tracks; ++t) audio->music[t] = MusicTrack{{0, 0}, 0, 1};
        g_game_audio = audio.get();
        menu->inventory = &fixture.renderer->inventory;

        const StoryContext::DialoguePlayer dialogue_player = context.play_dialogue;
        context.play_dialogue = [this, dialogue_player](StoryContext& c, std::int32_t file,
                                                        std::int32_t first, std::int32_t last,
                                                        BattleScene* shown_over) {
            note_music();
            dialogue_player(c, file, first, last, shown_over);
            if (shown_over != nullptr) log.back() += " over the battle";
            if (!pending_answers.empty() && pending_answers.front().first == first) {
                dialogue.choice_answer = pending_answers.front().second;
                pending_answers.erase(pending_answers.begin());
            }
        };
        const StoryContext::CinemaPlayer cinema_player = context.play_cinema;
        context.play_cinema = [this, cinema_player](StoryContext& c, std::int32_t n) {
            note_music();
            return cinema_player(c, n);
        };
        const StoryContext::CaptionPlayer caption_player = context.play_captions;
        context.play_captions = [this, caption_player](StoryContext& c, std::int32_t set) {
            note_music();
            return caption_player(c, set);
        };
        const StoryContext::BattleStarter battle_starter = context.start_battle;
        context.start_battle = [this, battle_starter](const EncounterRoll& roll, std::int32_t arena,
                                                      bool raw) {
            note_music();
            battle_starter(roll, arena, raw);
        };
        const SceneContext::RoomLoader room_loader = scene.load_room;
        scene.load_room = [this, room_loader](const std::filesystem::path& archive,
                                              const std::filesystem::path& mods, field::Arrival arrival,
                                              bool story_passed, std::uint32_t aux, std::uint32_t bits,
                                              std::uint32_t stage, bool event_scene) {
            note_music();
            return room_loader(archive, mods, arrival, story_passed, aux, bits, stage, event_scene);
        };
        const SceneContext::OverworldLoader overworld_loader = scene.load_overworld;
        scene.load_overworld = [this, overworld_loader](const std::filesystem::path& archive,
                                                        const std::filesystem::path& mods,
                                                        std::int32_t section, std::uint32_t marker) {
            note_music();
            return overworld_loader(archive, mods, section, marker);
        };
    }
    ~RowRig() {
        if (g_game_audio == audio.get()) g_game_audio = nullptr;
    }

    // The walker enters `call.trigger` in `call.room`; one dispatcher call.
    // The rig's rooms, world map and disc files are the test's to set first.
    RowOutcome run(const RowCall& call) {
        field::Room start = call.room;
        auto& circles = start.trigger_circles;
        const auto own = std::find_if(circles.begin(), circles.end(), [&](const field::TriggerCircle& c) {
            return static_cast<std::int64_t>(c.id) == call.trigger;
        });
        const bool has_own = own != circles.end();
        const bool single =
            !has_own && call.trigger != 0 && static_cast<std::int64_t>(start.event_circle.id) == call.trigger;
        field::TriggerCircle at{start.arrival.x, start.arrival.y, start.arrival.z, 2,
                                static_cast<std::uint32_t>(call.trigger)};
        if (has_own) at = *own;
        if (single) at = start.event_circle;
        if (!has_own && !single && call.trigger != 0) circles.insert(circles.begin(), at);
        enter(start);
        walker.x = at.x;
        walker.z = at.z;
        // On the world map the section under the walker is the one loaded.
        if (room.room_id == 4) room.variant = field::overworld_cell(walker.x, walker.z);

        set_stage(call.stage);
        if (call.progress) call.progress(events.progress);
        for (const auto& [item, count] : call.items) fixture.renderer->inventory.counts.at(item) = count;
        pending_answers = call.answers;
        quit_at_call = call.quit_at;

        play_music(music_before);
        heard_music = music_before;
        audio->voices[0] = Voice{&audio->effects[0], 0, true};

        RowOutcome out;
        testing::internal::CaptureStdout();
        try {
            out.result = run_story_triggers(context);
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        note_music();

        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) out.trace.push_back(line);
        out.log = log;
        out.stage = events.progress.stage;
        out.room = room.room_id;
        out.trigger = values.trigger;
        out.loop_off = audio->voices[0].effect == nullptr;
        out.toast = values.toast.text;
        return out;
    }

  private:
    void note_music() {
        const std::int32_t now = current_music_id();
        if (now == heard_music) return;
        heard_music = now;
        log.push_back(fmt::format("music {}", now));
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> pending_answers;
    std::int32_t heard_music = 0;
};

}  // namespace test_support
