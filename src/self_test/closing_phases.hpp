#pragma once

#include <span>
#include <string_view>

#include "self_test/smoke_output.hpp"
#include "self_test/smoke_procedure.hpp"

// The visit of room 6: the town shop.
void smoke_town_shop(SmokeContext& context);

// After the visit loop, on the world map: the encounter roll, the optional
// encounter audit and the world battles ...
void smoke_world_battles(SmokeContext& context);
// ... then party slots, the kit battle, the seam, the legacy inventory and
// the last checks, which end the new game.
void smoke_final_phases(SmokeContext& context);

// Procedures the closing tables' rows name.
std::span<const SmokeProcedure> smoke_world_battle_procedures();

// A battle frame's picture: one frame of 1/60 s that carries the queue's front
// record, the battle's own.
constexpr ShotStep smoke_battle_shot(std::string_view name) {
    return ShotStep{name, smoke_frame_dt, FrameRecord::front};
}
