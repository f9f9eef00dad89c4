/*
 * Runs the final phases, party before camp. It also takes still and menu shots through
 * smoke_frame_step.
 */
#include "session/self_test/final_phases.hpp"

#include "session/self_test/closing_phases.hpp"
#include "session/self_test/session_steps.hpp"
#include "session/self_test/smoke_context.hpp"

void smoke_final_phases(SmokeContext& context) {
    smoke_party_phases(context);
    smoke_camp_phases(context);
}

// A still shot passes a time step of 0.0, and a menu shot passes smoke_frame_dt.
void smoke_still_shot(SmokeContext& context, std::string_view name) {
    smoke_frame_step(context.session, name, 0.0f);
}

void smoke_menu_shot(SmokeContext& context, std::string_view name) {
    smoke_frame_step(context.session, name, smoke_frame_dt);
}
