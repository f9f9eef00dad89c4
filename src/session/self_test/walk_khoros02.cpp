/*
 * Gives the khoros02 walkthrough an empty table and no procedures.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_khoros02_table() {
    return {"khoros02", {}};
}

std::span<const SmokeProcedure> smoke_khoros02_procedures() {
    return {};
}
