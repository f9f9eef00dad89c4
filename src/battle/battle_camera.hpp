#pragma once

#include <cstdint>

#include "battle/battle_records.hpp"
#include "field/room.hpp"
#include "render/field_camera.hpp"

// How the battle view animates the Vectorframes of both sides and films the
// action that plays back. Pure functions of the arena and the action: nothing
// survives between frames and nothing allocates, since the renderer calls
// them for every unit and the camera every frame.

// The arena's battle clip of `index` 0..10: 0 idle, 3 attack, 4 the counter
// attack of item 550, 5 flinch, 6 wind-up, 7 wind-up loop, 8 the attack of
// item 550, 9 down, 10 move. Any other index raises the array subscript error.
const field::Clip& battle_clip(const field::Room& arena, std::int32_t index);

// Picks the clip (as its index) and clip time of the units on `side` (0 the
// party, 1 the enemies) at `elapsed` seconds into `action`. `move` is the
// progress of the mover's way back, negative while no unit is returning;
// `close` is the action's close-combat flag, `multi` true outside a single-foe
// battle. Where no rule applies `clip` and `clip_time` keep what the caller
// set (its idle clip).
void pose_battle_side(const BattleAction& action, float move, const field::Room& arena, std::int32_t& clip,
                      float& clip_time, bool close, bool multi, float elapsed, std::int32_t side);

// The camera of one of the arena's four shots following `action` at `time`
// seconds. With a `shot` of its own (the camera tool's) that shot is filmed
// instead, with `time` in frames of 1/30 s along it. A shot clip without a
// track raises the vector subscript error; a track without keys the room-data
// error.
FieldCamera blend_battle_pose(const field::Room& arena, const BattleAction& action, float time,
                              const field::BattleShot* shot = nullptr);
