#pragma once

#include <array>
#include <cstdint>

#include "battle/setup_battle.hpp"
#include "field/battle_setup.hpp"
#include "support/battle_data.hpp"
#include "world/session_records.hpp"

namespace test_support {

// Battles of the test game data (header-only: the set-up lives in the game
// library, which the kit does not link).

// Leader, Drusk and the guest against `enemies` (by default the Drone and
// the Walker in slots 1 and 2), leader level 5, arena 1, one Repair Kit.
inline field::BattleSetup party_setup(const std::array<std::uint32_t, 5>& enemies = {0xFFFF, 1, 2, 0xFFFF,
                                                                                     0xFFFF}) {
    const Bytes glbdata = battle_glbdata().bytes();
    const ProgressBlock progress = party_progress();
    field::BattleSetup setup = setup_battle(glbdata, {}, enemies, 5, 1, &progress);
    setup.repair_kits = 1;
    return setup;
}

// The leader alone against the Colossus (enemy 4) in slot 2, leader level 5.
inline field::BattleSetup single_foe_setup() {
    const Bytes glbdata = battle_glbdata().bytes();
    const Bytes entry4 = strategy_entry(0, {30, 30, 0, 0});
    return setup_battle(glbdata, entry4, {0xFFFF, 0xFFFF, 4, 0xFFFF, 0xFFFF}, 5, 0, nullptr);
}

}  // namespace test_support
