#pragma once

#include <array>
#include <cstdint>

struct BattleScene;

// A plan holds one code per pilot position: -1, -2 or -3 for a kit on the
// leader, the second member or the guest; 10 j + w for weapon slot w on enemy
// slot j.
using BattlePlan = std::array<std::int32_t, 3>;

// The search's running state: the best outcome so far, its plan, and the plan
// under construction. `leaves` counts the resolved turns scored.
struct PlanSearch {
    std::int32_t best_score = -100000000;
    BattlePlan best_plan{};
    BattlePlan plan{};
    std::uint64_t leaves = 0;
};

// Tries every command of every pilot still to choose this turn, each branch
// on its own copy of the battle, and keeps the plan whose resolved turn
// scores best (living enemies cost 3 HP + 550 each, living party members
// bring HP + 180). Weapon slots and positions outside their tables raise the
// standard out-of-range error.
void plan_battle_commands(PlanSearch& search, const BattleScene& battle);
