#pragma once

// One game, from the title's New Game or Load back to the title: the start
// room and walker, the session built around them, one mode (the intro and the
// play loop, a developer tool, the cutscene viewer or the self-test) and the
// teardown on every way out.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "data/dev_selection.hpp"
#include "field/room.hpp"
#include "menus/save_files.hpp"
#include "platform/clock.hpp"
#include "session/self_test_hooks.hpp"
#include "world/session_records.hpp"

struct Session;
struct SessionStart;

// What a session gives back to the title loop.
inline constexpr std::int32_t session_quit = 0;       // leave the program
inline constexpr std::int32_t session_to_title = 1;   // back to the title screen
inline constexpr std::int32_t session_bad_spawn = 2;  // the saved position is not valid in its room

// Where a session begins: the story stage its progress starts from, the room
// and the arrival marker (0: the room's default arrival).
struct StartPoint {
    std::int32_t stage = 0;
    std::uint32_t room = 0;
    std::uint32_t marker = 0;

    bool operator==(const StartPoint&) const = default;
};

// The start of a developer run, a resumed game or a new game (whose room and
// marker are where the opening's script sends the player, read from the disc).
StartPoint choose_start(const DevSelection& dev, const std::optional<ResumeRecord>& record,
                        const std::filesystem::path& archive, const std::filesystem::path& mods);

// What the room loader is told about the story when the session starts in a
// room other than the world map.
struct StartRoomState {
    bool story_passed = false;
    std::uint32_t stage24_points = 0;
    std::uint32_t battle_bits = 0;
    std::uint32_t stage = 0;

    bool operator==(const StartRoomState&) const = default;
};

// A developer run loads its room at its stage with nothing else set; a
// resumed game passes its points and, where the room reads them, its battle
// bits; a new game passes nothing at all.
StartRoomState start_room_state(std::uint32_t room, const DevSelection& dev,
                                const std::optional<ResumeRecord>& record, std::int32_t stage);

// The start room from the disc: the world map around the saved position (or
// its own arrival in a developer run), any other room through the room loader.
// A resumed game in the odd rooms 18639 to 18645 brings its story flags.
field::Room load_start_room(const std::filesystem::path& archive, const std::filesystem::path& mods,
                            const DevSelection& dev, const std::optional<ResumeRecord>& record,
                            const StartPoint& start);

// Builds the session: the start, the room, the walker and then every object
// of the game. Null when a resumed game's position is not valid in its room
// (off the world map's floors, or refused by the walker); then nothing is
// left built. The room loader's and the walker's errors propagate.
std::unique_ptr<Session> open_session(SessionStart start, const SaveStorage& storage);

// Runs the built session's one mode: the cutscene viewer's cinema, or the new
// game's intro, the music, the replays of a resumed game and then the play
// loop, a developer tool or the self-test. Returns the session's result.
std::int32_t play_session(Session& session);

// The whole session: the scope of the window's mouse mode and the looping
// sound, the set-up, the mode and the teardown in reverse order of building,
// also when an exception leaves it. The developer run is `g_dev_selection`;
// a self-test session runs `self_test_hooks`.
std::int32_t run_session(SDL_Renderer* renderer, const std::filesystem::path& archive,
                         const std::filesystem::path& mods, const std::string& player_name,
                         SDL_Texture* glyphs, bool self_test, const SaveStorage& storage,
                         const std::optional<ResumeRecord>& record,
                         const SelfTestHooks& self_test_hooks = {});

// The same with the loop services every blocking part of the session takes
// its clock, waits and events from.
std::int32_t run_session(SDL_Renderer* renderer, const std::filesystem::path& archive,
                         const std::filesystem::path& mods, const std::string& player_name,
                         SDL_Texture* glyphs, bool self_test, const SaveStorage& storage,
                         const std::optional<ResumeRecord>& record, const platform::LoopServices& services,
                         const SelfTestHooks& self_test_hooks = {});
