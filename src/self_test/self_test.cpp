/*
 * Routes the self-test: a session that resumed a checkpoint gets the load run, any other gets the
 * new game. The new game reaches its opening and closing phases through named procedures.
 * smoke_phases maps four phase names to their code. smoke_procedure_lists gathers those with every
 * phase's own named procedures, so run_smoke_procedure can find any of them by name.
 */
#include "self_test/self_test.hpp"

#include <span>
#include <stdexcept>
#include <string>

#include "self_test/closing_phases.hpp"
#include "self_test/contact_sequence.hpp"
#include "self_test/final_phases.hpp"
#include "self_test/load_run.hpp"
#include "self_test/opening_phases.hpp"
#include "self_test/opening_rows.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/step_engine.hpp"
#include "self_test/visit_loop.hpp"
#include "self_test/walkthrough.hpp"
#include "session/session.hpp"

namespace {

// The phases the new game hands to their procedures.
constexpr SmokeProcedure smoke_phases[] = {
    {smoke_opening_procedure, smoke_opening_phases},
    {smoke_walkthrough_procedure, smoke_walkthrough},
    {smoke_town_shop_procedure, smoke_town_shop},
    {smoke_closing_procedure,
     [](SmokeContext& context) {
         // The closing name runs the world battles before the final phases.
         smoke_world_battles(context);
         smoke_final_phases(context);
     }},
};

// Each phase's own procedures, which its rows name.
using ProcedureList = std::span<const SmokeProcedure> (*)();
// Searched in this order, and the first name match is played. The phase names therefore come
// first, and a name in two lists reaches only the earlier one.
constexpr ProcedureList smoke_procedure_lists[] = {
    [] { return std::span<const SmokeProcedure>(smoke_phases); },
    smoke_opening_procedures,
    smoke_contact_procedures,
    smoke_first_areas_procedures,
    smoke_quellspire_procedures,
    smoke_vessin_procedures,
    smoke_iluin_procedures,
    smoke_khoros02_procedures,
    smoke_mining_procedures,
    smoke_market_procedures,
    smoke_landing_procedures,
    smoke_world_battle_procedures,
    smoke_party_procedures,
    smoke_camp_procedures,
};

}  // namespace

std::int32_t run_self_test(Session& session) {
    SmokeContext context(session);
    if (session.record) return smoke_load_run(context, *session.record);
    return smoke_new_game(context.run);
}

SelfTestHooks self_test_hooks() {
    return {.check_disc = audit_dungeon_cameras, .run = run_self_test};
}

std::int32_t smoke_new_game(SmokeRun& run) {
    run.ops.procedure(smoke_opening_procedure);
    smoke_visit_loop(run);
    run.ops.procedure(smoke_closing_procedure);
    return 1;
}

std::int32_t smoke_load_run(SmokeContext& context, const ResumeRecord& given) {
    // The given record is checked against one built fresh from the session, together with whether
    // the event queue is empty. The check's result line is written out.
    const std::string line = smoke_check_resume(given, fresh_record(context), context.events.queue.empty());
    context.run.ops.write_line(line);
    return 1;
}

void run_smoke_procedure(SmokeContext& context, std::string_view name) {
    for (const ProcedureList list : smoke_procedure_lists) {
        for (const SmokeProcedure& p : list()) {
            if (p.name == name) return p.play(context);
        }
    }
    throw std::logic_error("Unknown self-test procedure: " + std::string(name));
}
