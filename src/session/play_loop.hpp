#pragma once

#include <cstdint>

struct Session;

// Normal play, one pass a frame until the session ends: 0 when the window
// was closed or a scene saw it close, 1 when the player asked to go back to
// the title.
std::int32_t run_play_loop(Session& session);
