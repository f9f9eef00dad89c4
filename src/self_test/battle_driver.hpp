#pragma once

#include <array>
#include <cstdint>

#include "session/battle_planner.hpp"

struct BattleScene;
struct SmokeOps;

// The scripted fight's turn limits.
inline constexpr std::int32_t smoke_battle_turns = 110;
inline constexpr std::int32_t smoke_playback_steps = 1800;

// The recorded commands of the long replayed battle, one row per turn.
inline constexpr std::int32_t smoke_replay_turns = 63;
extern const std::array<BattlePlan, smoke_replay_turns> smoke_replay_plans;

// What the driver needs of the session besides the battle.
struct DriveBattle {
    std::int32_t story_battle_id = 0;
    bool stage31_battle = false;
    bool replay = false;
};

// The offset the script adds once to the battle's seed before the first turn,
// so a few story battles take a course that the planner can win.
std::uint32_t smoke_seed_offset(std::int32_t story_battle_id);
// Battles whose commands come from the planner.
bool smoke_planned_battle(std::int32_t story_battle_id, bool stage31_battle);
// Battles the story expects the party to lose.
bool smoke_expected_loss(std::int32_t story_battle_id);

// Enters one plan code for the pilot now choosing: a kit (-1 to -3) on that
// party member, or weapon slot code % 10 at enemy slot code / 10.
void smoke_enter_code(const SmokeOps& ops, const BattleScene& battle, std::int32_t code);

// Plays the running battle through key presses (`ops.press_key`) until it is
// won, lost as the story expects, or `smoke_battle_turns` turns have passed
// (then it returns without a verdict). Raises "Onkara replay length",
// "Guardian order" or "Contact <id> battle round <turn> step <phase> lost <0|1>".
void smoke_drive_battle(const SmokeOps& ops, BattleScene& battle, const DriveBattle& drive);
