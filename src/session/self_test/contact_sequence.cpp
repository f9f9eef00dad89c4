/*
 * Stubs for the contact sequence, first areas, world grid audit and world checkpoint steps. Each
 * one hands smoke_not_built the description that names it.
 */
#include "session/self_test/contact_sequence.hpp"

#include "session/self_test/smoke_procedure.hpp"

void smoke_contact_sequence(SmokeContext&) {
    smoke_not_built("The self-test contact sequence (smoke_contact_sequence)");
}

void smoke_first_areas(SmokeContext&) {
    smoke_not_built("The self-test first areas (smoke_first_areas)");
}

void smoke_world_grid_audit(SmokeContext&) {
    smoke_not_built("The self-test world grid audit (smoke_world_grid_audit)");
}

void smoke_world_checkpoint(SmokeContext&) {
    smoke_not_built("The self-test world checkpoint (smoke_world_checkpoint)");
}
