#pragma once

#include <cstdint>
#include <vector>

#include "field/room.hpp"
#include "platform/math.hpp"
#include "world/session_records.hpp"
#include "world/walker.hpp"

struct FrameRenderer;

// One Vectorframe of a battle frame, placed by the battle view: the model
// whose bones start at `first_bone`, drawn at `world` with the arena's battle
// clip `clip` (0 to 10) at `time` seconds, blended toward the idle clip by
// `idle_weight` (0 none, 1 fully idle).
struct BattleUnitPose {
    std::uint64_t first_bone = 0;
    platform::Matrix4 world = platform::identity_matrix();
    std::int32_t clip = 0;
    float time = 0;
    float idle_weight = 0;
};

// The renderer's state that posing reads, and the two clocks it advances.
struct PosingClocks {
    std::int32_t frame_counter = 0;   // the animation clock, truncated
    std::int32_t object_anim_id = 0;  // the chest being opened, 0 = none
    float object_anim_time = 0;       // seconds, at most 10
    float battle_clip_time = 0;       // seconds into the idle clip
};

// The battle clip time one frame of `dt` seconds on: it runs round the
// arena's idle clip (and stays 0 on an idle clip of no length).
float advance_battle_clip_time(const field::Room& arena, float time, float dt);

// The skin palette of the drawn room: one matrix per node, each the node's
// frame-key scale, pulse scale, animated local transform and then its parent
// (or its model's placement for a root). The player's model follows the
// walker; the room's animated objects (gates, chests, blinking and looping
// objects) start at their first nodes. `battle_units` is null in a field
// frame; in a battle frame its units take over the models at their first
// bones. Raises "invalid vector subscript" for a placement, track, frame key
// or parent outside its list (a parent must come before its node) and
// "invalid array<T, N> subscript" for a battle clip outside 0 to 10.
void compute_field_palette(std::vector<platform::Matrix4>& palette, PosingClocks& clocks,
                           const InventoryBlock& inventory, const field::Room& room, const Walker& walker,
                           float dt, const std::vector<BattleUnitPose>* battle_units);

// The same on the renderer's animation clock, chest state, inventory and
// battle clip time, which it writes back.
void compute_field_palette(std::vector<platform::Matrix4>& palette, FrameRenderer& renderer,
                           const field::Room& room, const Walker& walker, float dt,
                           const std::vector<BattleUnitPose>* battle_units);
