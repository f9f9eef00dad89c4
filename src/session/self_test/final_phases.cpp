#include "session/self_test/closing_phases.hpp"

void smoke_final_phases(SmokeContext&) {
    smoke_not_built("The self-test closing (smoke_final_phases)");
}

std::span<const SmokeProcedure> smoke_final_procedures() {
    return {};
}
