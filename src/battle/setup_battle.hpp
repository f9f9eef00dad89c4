#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "field/battle_setup.hpp"

struct ProgressBlock;

// Where archive entry 4 keeps the single foes' strategy weights: four bytes
// per strategy type.
inline constexpr std::uint64_t strategy_weights_offset = 496320;

// Builds one battle from the game data: up to five enemy ids (0xFFFF for an
// empty slot), the leader's level, the mode (0 a single foe, else the arena
// number) and, for multi-enemy battles, the party's progress. Entry 4 is read
// only in single-foe battles. Raises "Invalid battle table in glbdata", or the
// standard out-of-range error for an index outside a fixed table.
field::BattleSetup setup_battle(std::span<const std::uint8_t> glbdata, std::span<const std::uint8_t> entry4,
                                const std::array<std::uint32_t, 5>& enemy_ids, std::int32_t leader_level,
                                std::int32_t mode, const ProgressBlock* progress);
