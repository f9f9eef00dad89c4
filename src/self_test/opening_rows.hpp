#pragma once

#include <cstdint>
#include <span>

#include "self_test/smoke_procedure.hpp"

// The opening room and tutorial: the camp's reference line, the intro's
// subtitles, the opening script's destination and its three pages, the
// screen-wipe layouts, the tutorial and field cameras, the optional frame
// benchmark, the encounter diamond, the orbit camera's limits, reset and wall
// avoidance, the footstep timing and the first steps of the walker.
SmokeTable smoke_opening_table();
std::span<const SmokeProcedure> smoke_opening_procedures();

// One footstep case: the arguments of `footstep_sound` and the sound it must
// choose.
struct FootfallCase {
    bool town = false;
    std::int32_t gait = 0;
    std::int32_t leader_part = 0;
    float previous = 0;
    float cycle = 0;
    float duration = 0;
    std::int32_t sound = 0;
};
std::span<const FootfallCase> smoke_footfall_cases();

// Where the walker stood before its first steps and where it stood after
// them, kept in the run's noted values for the corridor.
inline constexpr std::int32_t smoke_start_x_slot = 0;
inline constexpr std::int32_t smoke_start_z_slot = 1;
inline constexpr std::int32_t smoke_corridor_z_slot = 2;
