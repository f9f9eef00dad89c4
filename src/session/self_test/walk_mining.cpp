/*
 * Gives the mining walkthrough an empty table and no procedures.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_mining_table() {
    return {"mining", {}};
}

std::span<const SmokeProcedure> smoke_mining_procedures() {
    return {};
}
