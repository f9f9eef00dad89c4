#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"

struct EventState;
struct SceneContext;

// One line of a caption set.
struct CaptionCard {
    std::int32_t start = 0;    // frame at which it begins to fade in
    std::int32_t fade_in = 0;  // frames of the fade-in; 0 shows it at once
    std::string text;
};

// The full-screen title cards of one scene: lines that fade in one after
// another on black, hold, and fade out together.
struct CaptionSet {
    std::vector<CaptionCard> cards;  // card k is drawn in row k
    std::int32_t hold = 0;           // frame at which the whole set starts to fade out
    std::int32_t fade_out = 0;       // frames of the common fade-out
    bool green = false;
};

// Decodes caption set `id`: from `file` (a script file of a later scene; ids
// 123, 124, 193, 358, 906, 926 and 1842) or, without one, from the event
// messages (ids 22 and 23). Raises "Missing end of intro card" when the set's
// text ends before its end code, and the event-data error for every other
// fault.
CaptionSet parse_caption_cards(const EventState& state, std::int32_t id,
                               std::optional<std::span<const std::uint8_t>> file,
                               std::string_view player_name);

// Plays caption set `id` full screen at 30 frames a second. True when it ran
// to its end; false when it was skipped or the game is quitting.
bool show_caption_cards(SceneContext& context, std::int32_t id);

// Drains the pending events and answers whether the running scene should
// stop: closing the window (and F12 in a developer run) also sets `quit`; a
// fresh Enter or Escape press skips without it.
bool scene_skip_requested(const platform::LoopServices& services, bool developer_run, bool& quit);
