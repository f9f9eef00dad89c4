/*
 * Gives the iluin walkthrough an empty table and no procedures.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_iluin_table() {
    return {"iluin", {}};
}

std::span<const SmokeProcedure> smoke_iluin_procedures() {
    return {};
}
