#pragma once

#include <cstdint>

struct Session;

// Normal play, one pass a frame until the session ends: 0 when the window
// was closed or a scene saw it close, 1 when the key handler asked to go
// back to the title. Every pass drains the events (keys to the key handler,
// the mouse and wheel to the orbit camera), measures the frame time (at most
// a tenth of a second) and then does one thing: the save screen, the
// developer free camera, the story queue's front record, the camp menu, the
// on-screen message, or field play with its walk, footsteps, story and
// encounters. Relative mouse mode and the looping footstep are off on every
// way out, an exception included.
std::int32_t run_play_loop(Session& session);
