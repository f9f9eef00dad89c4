/*
 * Gives the quellspire walkthrough an empty table and no procedures.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_quellspire_table() {
    return {"quellspire", {}};
}

std::span<const SmokeProcedure> smoke_quellspire_procedures() {
    return {};
}
