/*
 * Entry point of the scripted self-test. A resumed game checks its record against a fresh one. A
 * new game runs the opening procedure, then the visit loop, then the closing procedure. Named
 * procedures are found by name in a local table.
 */
#include "session/self_test/self_test.hpp"

#include <stdexcept>
#include <string>

#include "session/self_test/load_run.hpp"
#include "session/self_test/smoke_context.hpp"
#include "session/self_test/step_engine.hpp"
#include "session/self_test/visit_loop.hpp"
#include "session/session.hpp"

namespace {

// Throws std::logic_error with " is not built yet" appended to the description it is given.
[[noreturn]] void not_built(std::string_view what) {
    throw std::logic_error(std::string(what) + " is not built yet");
}

// A procedure name and the function run_smoke_procedure calls for it.
struct SmokeProcedure {
    std::string_view name;
    void (*play)(SmokeContext& context);
};

// Each phase takes its place here as it is built.
constexpr SmokeProcedure smoke_procedures[] = {
    {smoke_opening_procedure,
     [](SmokeContext&) { not_built("The self-test opening (smoke_opening_phases)"); }},
    {smoke_walkthrough_procedure,
     [](SmokeContext&) { not_built("The self-test walkthrough of room 5 (smoke_walkthrough)"); }},
    {smoke_town_shop_procedure,
     [](SmokeContext&) { not_built("The self-test shop of room 6 (smoke_town_shop)"); }},
    {smoke_closing_procedure,
     [](SmokeContext&) { not_built("The self-test closing (smoke_closing_phases)"); }},
};

}  // namespace

std::int32_t run_self_test(Session& session) {
    SmokeContext context(session);
    // A session that has a record was resumed, so it takes the load check instead of the new-game
    // script.
    if (session.record) return smoke_load_run(context, *session.record);
    return smoke_new_game(context.run);
}

std::int32_t smoke_new_game(SmokeRun& run) {
    run.ops.procedure(smoke_opening_procedure);
    smoke_visit_loop(run);
    run.ops.procedure(smoke_closing_procedure);
    // Returns 1, the value run_session.hpp names session_to_title.
    return 1;
}

std::int32_t smoke_load_run(SmokeContext& context, const ResumeRecord& given) {
    // Writes the line smoke_check_resume builds from the given record, a fresh record and whether
    // the event queue is empty.
    const std::string line = smoke_check_resume(given, fresh_record(context), context.events.queue.empty());
    context.run.ops.write_line(line);
    return 1;
}

void run_smoke_procedure(SmokeContext& context, std::string_view name) {
    for (const SmokeProcedure& p : smoke_procedures) {
        // Linear search where the first entry with the name wins; an unknown name throws
        // std::logic_error.
        if (p.name == name) return p.play(context);
    }
    throw std::logic_error("Unknown self-test procedure: " + std::string(name));
}
