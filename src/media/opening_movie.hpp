#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>

extern "C" {
#include <libavutil/rational.h>
}

#include "platform/clock.hpp"

// The archive entry holding the opening movie.
inline constexpr std::int32_t opening_movie_entry = 25753;

// What a caller may change about a run of the opening: where time, waiting and
// events come from, and after how many shown frames test mode takes its two
// screenshots ("movie.bmp" and "opening.bmp").
struct OpeningOptions {
    platform::LoopServices services{};
    std::int64_t movie_shot_frame = 600;
    std::int64_t opening_shot_frame = 1750;
};

// Plays the opening movie (entry 25753 or its override file) on the 853.33 x
// 480 canvas the caller has set up: the video in the middle 640 x 480, the two
// side bands cut from the 684 x 448 widened `backdrop`, tinted. Escape or
// Return skips it. Returns false when the window was closed during the movie,
// true when it finished or was skipped. In test mode no audio device is
// opened, frames are shown as fast as they decode and screenshots are saved.
bool play_opening(SDL_Renderer* renderer, const std::filesystem::path& archive,
                  const std::filesystem::path& mods, bool test_mode, SDL_Texture* backdrop,
                  const OpeningOptions& options = {});

// The clock reading at which frame `frame` (0 for the first) is due when the
// first was shown at `start` and frames follow at `rate` a second, to the
// nearest nanosecond; a time past the clock's range is the clock's end. A rate
// that is not positive or above 1000 frames a second raises "Invalid opening
// frame rate".
std::uint64_t opening_frame_due(std::uint64_t start, std::int64_t frame, AVRational rate);
