#pragma once

// The story's context for tests: a frame renderer on a software target, a
// room and walker in memory, an event state without a disc, and recorders in
// place of the four blocking players. Every player call and every room load
// adds one line to `log`:
//   "captions 22", "cinema 8", "dialogue 25639 58 67", "battle 1335 14 raw"
//   (the pending story battle, the arena, "raw" when raw),
//   "room 17673 2 1 0 0 70 0" (room, marker, then the loader's story
//   arguments), "overworld 29 3523" (section, marker).
// Rooms are served from `rooms` by id, the world map from `world` for every
// section; event files come from a disc folder (`use_story_files`). Header
// only: the test kit's library does not link the game's.

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_scene.hpp"
#include "field/field_scene.hpp"
#include "menus/camp_menu.hpp"
#include "menus/save_files.hpp"
#include "story/dialogue_context.hpp"
#include "story/event_state.hpp"
#include "story/scene_context.hpp"
#include "story/story_context.hpp"
#include "support/afs_writer.hpp"
#include "support/frame_fixture.hpp"
#include "support/scene_context_fixture.hpp"
#include "support/story_file_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "world/walker.hpp"

namespace test_support {

inline constexpr const char* story_rig_player = "Rook";
inline constexpr std::int32_t field_event_entry = 17133;
inline constexpr std::int32_t battle_script_entry = 17282;

// `room` with its arrival point and heading at the first marker with the id,
// as the loaders place it; marker 0 keeps the room's own arrival point.
inline field::Room arrive_at_marker(field::Room room, std::uint32_t marker) {
    if (marker == 0) return room;
    const auto& markers = room.arrival_markers;
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [marker](const field::ArrivalMarker& m) { return m.id == marker; });
    if (found == markers.end())
        throw std::runtime_error(fmt::format("Missing Khoros 01 arrival marker {}", marker));
    room.arrival = {found->x, found->y, found->z};
    room.arrival_yaw = found->yaw;
    return room;
}

struct StoryRig {
    FrameFixture fixture;
    TempDir disc;
    field::Room room;
    Walker walker;
    EventState events{EventState::NoDisc{}};
    bool quit = false;
    std::vector<std::uint8_t> glbdata = test_glbdata().bytes();
    InventoryBlock inventory;
    std::uint8_t leader_level = 1;
    std::string name = story_rig_player;
    std::unique_ptr<CampMenu> menu =
        std::make_unique<CampMenu>(nullptr, nullptr, glbdata, &inventory, &leader_level, &name, true);
    SceneContext scene = fixture_scene_context(fixture, room, walker, events, quit, story_rig_player);
    DialogueContext dialogue{.scene = scene, .event_data = {}, .camp_menu = *menu};
    BattleScene battle;
    StoryValues values;
    SaveStorage storage{true};  // a fresh test folder, removed with the rig

    std::map<std::uint32_t, field::Room> rooms;
    field::Room world;
    std::vector<std::string> log;

    // Scripted results: a cinema's (true unless given), the caption cards',
    // the answers of the dialogues in turn, and the player call (counted from
    // 1 over all four players) that closes the window.
    std::map<std::int32_t, bool> cinema_results;
    bool captions_result = true;
    std::deque<std::int32_t> answers;
    std::int64_t quit_at_call = 0;
    std::int64_t calls = 0;
    std::vector<EncounterRoll> rolls;  // what each battle was started with

    // The session's context, its players replaced by recorders.
    StoryContext context = make_story_context(
        scene, dialogue, battle, values, storage,
        // As the session's starter does, the battle's request waits in the
        // queue with the battle scene for its input.
        [this](const EncounterRoll& roll, std::int32_t arena, bool raw) {
            rolls.push_back(roll);
            EventRecord request;
            request.is_battle = true;
            request.battle_scene = &battle;
            request.message_id = -2;
            events.queue.push_back(request);
            record(fmt::format("battle {} {}{}", values.story_battle, arena, raw ? " raw" : ""));
        });

    StoryRig() {
        context.play_captions = [this](StoryContext&, std::int32_t set) {
            record(fmt::format("captions {}", set));
            return captions_result;
        };
        context.play_cinema = [this](StoryContext&, std::int32_t n) {
            record(fmt::format("cinema {}", n));
            const auto found = cinema_results.find(n);
            return found == cinema_results.end() || found->second;
        };
        context.play_dialogue = [this](StoryContext&, std::int32_t file, std::int32_t first,
                                       std::int32_t last, BattleScene*) {
            if (!answers.empty()) {
                dialogue.choice_answer = answers.front();
                answers.pop_front();
            }
            record(fmt::format("dialogue {} {} {}", file, first, last));
        };
        scene.load_room = [this](const std::filesystem::path&, const std::filesystem::path&,
                                 field::Arrival arrival, bool story_passed, std::uint32_t aux,
                                 std::uint32_t bits, std::uint32_t stage, bool event_scene) {
            log.push_back(fmt::format("room {} {} {:d} {} {} {} {:d}", arrival.room, arrival.marker,
                                      story_passed, aux, bits, stage, event_scene));
            const auto found = rooms.find(arrival.room);
            if (found == rooms.end()) throw std::runtime_error(fmt::format("No room {}", arrival.room));
            return arrive_at_marker(found->second, arrival.marker);
        };
        scene.load_overworld = [this](const std::filesystem::path&, const std::filesystem::path&,
                                      std::int32_t section, std::uint32_t marker) {
            log.push_back(fmt::format("overworld {} {}", section, marker));
            field::Room loaded = arrive_at_marker(world, marker);
            loaded.room_id = 4;
            loaded.variant =
                section < 0 ? field::overworld_cell(loaded.arrival.x, loaded.arrival.z) : section;
            return loaded;
        };
    }
    StoryRig(const StoryRig&) = delete;
    StoryRig& operator=(const StoryRig&) = delete;

    // Makes `r` the current room with a walker at its arrival point.
    void enter(const field::Room& r) {
        room = r;
        walker = Walker(room);
    }

    // The disc folder's archive holds these entries from now on.
    void use_archive(const AfsWriter& afs) {
        afs.write(disc / "AFSLIST0.AFS");
        scene.archive = disc / "AFSLIST0.AFS";
    }

    // The archive holds the event files the story steps check, built from
    // their check tables (and `files`' bytes set so far), besides `afs`'s
    // entries; the dialogue context keeps its own copy of the field event
    // file (entry 17133), and the event state its own of the battle script
    // (entry 17282) and of the game data the steps read stats from.
    void use_story_files(const StoryFileBuilder& files, AfsWriter afs = {}) {
        for (const std::int32_t entry : files.entries()) {
            afs.sd0_entry(static_cast<std::uint32_t>(entry), files.file(entry));
            // The event data every scene shares is the session's copy.
            if (entry == field_event_entry) dialogue.event_data = files.file(entry);
            if (entry == battle_script_entry) events.battle_script = files.file(entry);
        }
        events.glbdata = glbdata;
        use_archive(afs);
    }

    void set_stage(std::uint16_t stage) {
        events.progress.stage = stage;
        events.vars[6] = stage;
    }

    ScriptedLoop& loop() { return *fixture.loop; }

  private:
    void record(std::string line) {
        log.push_back(std::move(line));
        if (++calls == quit_at_call) quit = true;
    }
};

}  // namespace test_support
