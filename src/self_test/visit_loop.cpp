/*
 * Visits each gate from a copy of the gate list taken once at the start. It skips gates into rooms
 * 4 and below and gates the walkthrough takes itself. Each remaining gate is reached from the
 * overworld, recorded in run.visit_gate, taken, announced, shot, stepped into for one frame, and
 * then handed to a procedure or left through a gate back to room 4.
 */
#include "self_test/visit_loop.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "self_test/smoke_output.hpp"
#include "self_test/step_engine.hpp"
#include "settings/pad_bits.hpp"

void smoke_visit_loop(SmokeRun& run) {
    const std::vector<SmokeGate> gates = run.ops.gate_list();
    for (const SmokeGate& g : gates) {
        if (g.room <= 4 ||
            std::ranges::find(smoke_walkthrough_triggers, g.trigger) != smoke_walkthrough_triggers.end())
            continue;
        run.ops.return_to_overworld(g.trigger);
        run.visit_gate = g.trigger;
        run.ops.take_gate(g.trigger, g.room);
        run.ops.write_line(fmt::format("Visit {} gate {}", g.room, g.trigger));
        run.ops.frame_step(smoke_shot_name(run.shots, fmt::format("visit{}.bmp", g.room)), smoke_frame_dt,
                           FrameRecord::none);
        run.ops.walk_step(pad::up, smoke_frame_dt);
        run.ops.frame_step("", smoke_frame_dt, FrameRecord::none);
        // Room 7 goes back out through trigger 3269 rather than the trigger it came in by.
        if (g.room == 5)
            run.ops.procedure(smoke_walkthrough_procedure);
        else if (g.room == 6)
            run.ops.procedure(smoke_town_shop_procedure);
        else
            run.ops.take_gate(g.room == 7 ? 3269 : g.trigger, 4);
    }
}
