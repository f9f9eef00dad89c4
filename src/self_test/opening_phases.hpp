#pragma once

#include <cstdint>
#include <filesystem>

struct SmokeContext;

// The number a rolling hit-point counter shows `t` seconds after it started
// to roll from `start` to `end`: it moves in n even steps, one per 1/60 s,
// where n is the first decimal digit of the difference plus 9 for every
// further digit.
std::int32_t hp_roll_value(std::int32_t start, std::int32_t end, float t);

// Checks the fixed camera of every dungeon map (the odd archive entries from
// 17953 to 18815, 4-byte placeholders skipped) from each of its arrival
// markers, and prints the "BMAP cameras: " line. Raises "Bad MAP arrival
// offset", "Invalid dungeon camera at AFS <entry>" or "Incomplete dungeon
// camera audit", or the error of the reader that failed.
void audit_dungeon_cameras(const std::filesystem::path& archive, const std::filesystem::path& mods);

// The new game's opening, on the session built for the self-test: the opening
// room and tutorial checks, the corridor and its tutorial battle, the first
// areas and the departure, the world-map checkpoint and the town audit.
void smoke_opening_phases(SmokeContext& context);
