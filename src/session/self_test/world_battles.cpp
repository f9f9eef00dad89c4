/*
 * The shop and world battle steps hand smoke_not_built their descriptions, and the world battle
 * procedure list is empty.
 */
#include "session/self_test/closing_phases.hpp"

void smoke_town_shop(SmokeContext&) {
    smoke_not_built("The self-test shop of room 6 (smoke_town_shop)");
}

void smoke_world_battles(SmokeContext&) {
    smoke_not_built("The self-test world battles (smoke_world_battles)");
}

std::span<const SmokeProcedure> smoke_world_battle_procedures() {
    return {};
}
