/*
 * The party phases and the kit turn hand smoke_not_built their descriptions, and the party
 * procedure list is empty.
 */
#include "session/self_test/final_phases.hpp"

void smoke_party_phases(SmokeContext&) {
    smoke_not_built("The self-test party phases (smoke_party_phases)");
}

void smoke_finish_kit_turn(SmokeContext&) {
    smoke_not_built("The kit turn (smoke_finish_kit_turn)");
}

std::span<const SmokeProcedure> smoke_party_procedures() {
    return {};
}
