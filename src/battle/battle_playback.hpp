#pragma once

#include <cstdint>

#include "battle/battle_records.hpp"
#include "battle/battle_scene.hpp"

// Plays the resolved turn back in real time (phase 3) and animates the command
// ring outside it; `frame_time` in seconds.
void battle_frame_step(BattleScene& scene, float frame_time);

// The fixed moments of one action, in seconds from its start.
float action_hit_time(const BattleAction& action);
float action_number_time(const BattleAction& action);
float action_length(const BattleAction& action);
bool is_close_combat(const BattleAction& action);
// A kit or a repair technique.
bool is_kit_action(const BattleAction& action);

// What the screen shows at the moment playback has reached.
std::int32_t focused_enemy(const BattleScene& scene);
field::UnitStatus shown_member_status(const BattleScene& scene, std::int32_t pilot);
std::int32_t enemy_hp_shown(const BattleScene& scene, std::int32_t slot);
