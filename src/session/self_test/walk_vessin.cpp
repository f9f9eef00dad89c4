/*
 * Gives the vessin walkthrough an empty table and no procedures.
 */
#include "session/self_test/walkthrough.hpp"

SmokeTable smoke_vessin_table() {
    return {"vessin", {}};
}

std::span<const SmokeProcedure> smoke_vessin_procedures() {
    return {};
}
