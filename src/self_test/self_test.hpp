#pragma once

#include <cstdint>
#include <string_view>

#include "session/self_test_hooks.hpp"
#include "world/session_records.hpp"

struct Session;
struct SmokeContext;
struct SmokeRun;

// The phases of the new game that the script hands to their procedures.
inline constexpr std::string_view smoke_opening_procedure = "opening phases";
inline constexpr std::string_view smoke_closing_procedure = "closing phases";

// The self-test script of a session built for it, after the session's first
// frame: the load run when the session resumed a checkpoint, else the new
// game. Returns 1 (back to the title) once every check held; the first check
// that fails raises its text.
std::int32_t run_self_test(Session& session);

// The self-test as a session takes it: the dungeon cameras' audit before a
// new game, then `run_self_test`.
SelfTestHooks self_test_hooks();

// The new game over the script's operations: the opening phases, the visit
// loop and the closing phases, then 1.
std::int32_t smoke_new_game(SmokeRun& run);

// The load run: the resumed session must hold exactly what the new game
// saved in `given` ("Resume lost player state" when it does not); then the
// "Resumed " line, and 1.
std::int32_t smoke_load_run(SmokeContext& context, const ResumeRecord& given);

// Plays the procedure the script names; a name the script does not know is a
// fault of the script: std::logic_error.
void run_smoke_procedure(SmokeContext& context, std::string_view name);
