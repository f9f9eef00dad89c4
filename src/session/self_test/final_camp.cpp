/*
 * The camp phases and the kit pick hand smoke_not_built their descriptions, and the camp procedure
 * list is empty.
 */
#include "session/self_test/final_phases.hpp"

void smoke_camp_phases(SmokeContext&) {
    smoke_not_built("The self-test camp phases (smoke_camp_phases)");
}

void smoke_pick_kit(SmokeContext&, std::uint32_t) {
    smoke_not_built("The kit pick (smoke_pick_kit)");
}

std::span<const SmokeProcedure> smoke_camp_procedures() {
    return {};
}
