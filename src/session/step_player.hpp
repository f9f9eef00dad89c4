#pragma once

#include <cstdint>

struct Session;

// One frame of the player on foot: the walk step, then on the world map at
// stage 29 the leash around the landmark. A step that leaves the leash is
// undone (position and floor, standing still, the looping footstep off), the
// player is called back, and the stage-29 step runs. True when that scene ran:
// the caller re-reads its clock and draws nothing this frame. A closed window
// during the scene sets the quit flag and ends it early.
bool step_player(Session& session, std::uint16_t pad, float dt);
