/*
 * Stub for the town audit step that hands smoke_not_built its description.
 */
#include "session/self_test/town_audit.hpp"

#include "session/self_test/smoke_procedure.hpp"

void smoke_town_audit(SmokeContext&) {
    smoke_not_built("The self-test town audit (smoke_town_audit)");
}
