#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "data/dev_catalogue.hpp"
#include "platform/clock.hpp"

// Developer tools 4 and 5: the music player and the sound-effect player.
inline constexpr std::int32_t music_test_tool = 4;
inline constexpr std::int32_t effect_test_tool = 5;
inline constexpr std::uint64_t sound_test_wait_ns = 12'000'000;

// Plays or restarts entry `id`, or with `pause` pauses the sound; the game
// passes the audio engine's sound_test_play.
using SoundTestPlayer = std::function<void(std::int32_t id, bool pause)>;

// The sound test over `list` (the tool's catalogue), starting at the entry of
// `target`: the arrow keys change the entry, Space plays it again (in the
// music test it first pauses or resumes), Escape or F12 ends. Keys are read
// by scancode, as they sit on the keyboard, whatever the player bound them to.
// With `probe` it ends after its first frame; otherwise it waits 12 ms a
// frame. Returns 0. Raises "Invalid developer test selection" when `target`
// is not listed, the player's errors and SDL's error text.
std::int32_t run_sound_test(SDL_Renderer* renderer, SDL_Texture* glyphs, std::int32_t tool,
                            std::span<const TestTarget> list, std::int32_t target, bool probe,
                            const platform::LoopServices& services, const SoundTestPlayer& play);

// One frame of the sound test, not presented: the heading, the entry's label
// in the glyph sheet's one-byte codes and the keys' help.
void draw_sound_test(SDL_Renderer* renderer, SDL_Texture* glyphs, std::int32_t tool, std::string_view label,
                     bool paused);

// A catalogue label (UTF-8) in one byte a character: each UTF-16 unit of the
// text keeps its low byte. A byte that starts no valid sequence stays as it is.
std::string narrow_label(std::string_view utf8);
