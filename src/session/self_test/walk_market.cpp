/*
 * Gives the market walkthrough an empty table and no procedures.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_market_table() {
    return {"market", {}};
}

std::span<const SmokeProcedure> smoke_market_procedures() {
    return {};
}
