#pragma once

#include "session/self_test/step_engine.hpp"

struct SmokeContext;

// The script's operations on the live session of `context`, which must
// outlive them: frames through the frame renderer, keys through the session's
// key handler, steps through the walker, talks, objects and chests through
// the shared steps, scenes through the story dispatcher and checkpoints
// through the session's save storage. The steps that are not built yet keep
// the default that names them.
SmokeOps session_smoke_ops(SmokeContext& context);
