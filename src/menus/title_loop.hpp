#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/game_audio.hpp"
#include "menus/title_screen.hpp"
#include "platform/clock.hpp"
#include "platform/sdl_handles.hpp"

// One game started from the title: renderer, archive path, mods folder,
// player name, glyph sheet, self-test flag, save storage and the record to
// resume (none for a new game). Returns 0 to end the program, 1 to go back to
// the title, 2 when the record's position lies outside its room.
using SessionFunction = std::function<std::int32_t(
    SDL_Renderer* renderer, const std::filesystem::path& archive, const std::filesystem::path& mods,
    const std::string& name, SDL_Texture* glyphs, bool self_test, const SaveStorage& storage,
    const std::optional<ResumeRecord>& record)>;

inline constexpr std::int32_t title_entry = 25752;
inline constexpr std::uint64_t title_frame_ns = 16'666'666;
inline constexpr const char* bad_position_message = "Checkpoint position is outside the room.";

// The ten title pictures as textures, the background widened for the 16:9
// canvas, and whether they came from a mod file.
struct TitleArt {
    std::vector<platform::TexturePtr> textures;
    bool from_mod = false;
};

// Reads and decodes entry 25752 and makes its textures (static, blended,
// linearly scaled). Raises the picture reader's errors and SDL's error text.
TitleArt load_title_art(SDL_Renderer* renderer, const std::filesystem::path& archive,
                        const std::filesystem::path& mods);

// The title as the program runs it, with where its time, waiting and events
// come from and the game session it starts: loads the title art and says so,
// sets the canvas presentation, starts the audio engine and runs the main
// loop, the developer run that g_dev_selection names, or under `self_test`
// the scripted check. Returns 0 when the program is to end.
std::int32_t run_title(SDL_Renderer* renderer, const std::filesystem::path& disc,
                       const std::filesystem::path& mods, bool self_test,
                       const platform::LoopServices& services, const SessionFunction& session);

// A developer run (g_dev_selection names a tool), after the title's start:
// says which test it runs, then runs the sound test for tools 4 and 5, else
// the session straight into the tool, on a test storage. Raises "Test map has
// no valid spawn" when the session finds its position outside the room.
std::int32_t title_developer_run(SDL_Renderer* renderer, const std::filesystem::path& archive,
                                 const std::filesystem::path& mods, const platform::LoopServices& services,
                                 const SessionFunction& session);

// The main loop over a title that has been reset, until the player quits.
std::int32_t title_main_loop(TitleScreen& screen, std::span<const platform::TexturePtr> textures,
                             const platform::LoopServices& services, const SessionFunction& session);

// The scripted self-test over a title that has been reset: raises the failed
// check's text, or prints the closing line and returns 0.
std::int32_t title_self_test(TitleScreen& screen, std::span<const platform::TexturePtr> textures,
                             const GameAudioHandle& audio, const platform::LoopServices& services,
                             const SessionFunction& session);
