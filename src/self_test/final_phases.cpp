/*
 * Runs the party phases and then the camp phases, which need the party record.
 */
#include "self_test/final_phases.hpp"

#include "self_test/closing_phases.hpp"

void smoke_final_phases(SmokeContext& context) {
    smoke_party_phases(context);
    smoke_camp_phases(context);
}
