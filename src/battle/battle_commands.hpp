#pragma once

#include <cstdint>

#include "battle/battle_context.hpp"

// Carries out one command inside a turn and logs what happened. `counter`
// marks a counter-attack. Returns the position an attack struck, else 0xFF.
std::uint8_t use_command(BattleContext& context, const BattleCommand& command, ActionRecord& record,
                         bool counter);
