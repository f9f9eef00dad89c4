/*
 * Gives the landing walkthrough an empty table and no procedures, and a roll-back stub.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_landing_table() {
    return {"landing", {}};
}

std::span<const SmokeProcedure> smoke_landing_procedures() {
    return {};
}

void smoke_roll_back(SmokeContext&) {
    smoke_not_built("The self-test roll-back (smoke_roll_back)");
}
