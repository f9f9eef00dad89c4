#pragma once

// The battle tools of a developer run: the battle simulator, which fights one
// world-encounter team in a chosen arena, and the battle-camera viewer, which
// plays one battle camera shot over such a battle.

#include <cstdint>
#include <iosfwd>

struct Session;

// Starts the developer run's battle on the session's world map: the team of
// the encounter table named by the target (team 0 for the camera viewer),
// fought from a fresh encounter roll's seed in the arena numbered by the
// option, taken as it is. The simulator then plays its music (track 1).
// Raises "Unknown formation" for a team the table does not hold, and the
// battle start's errors.
void start_developer_battle(Session& session);

// Tool 7 after its battle: the target's shot of the disc's own camera module
// (mods are not read) over the queued battle, one frame at a time until
// Escape, F12 or the window closing (result 0). Space pauses and resumes, R
// plays again from the start, Left and Right step a frame and pause. Under
// the probe the records of every listed shot are first checked against the
// battle module's copy ("Verified N STEST paths" on `out`), and one frame is
// drawn at the middle of the shot. Raises "STEST / SENTO camera mismatch",
// the shot reader's and the archive's errors.
std::int32_t run_camera_viewer(Session& session, std::ostream& out);
