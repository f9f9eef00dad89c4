/*
 * Drives the prison countdown built from event file 17167 once per divisor, 1 and 2. Any one
 * nonzero blocking argument must return 0. Then 600 / divisor clear ticks (600, then 300) must
 * return 0, the next tick must return prison_breakout, and a blocked tick after that must return
 * 0.
 */
#include "self_test/walk_market_prison.hpp"

#include "self_test/smoke_output.hpp"
#include "story/prison.hpp"
#include "story/story_steps.hpp"
#include "world/session_records.hpp"

void smoke_prison_check(std::span<const std::uint8_t> file_17167) {
    for (const std::int32_t divisor : {1, 2}) {
        std::int32_t countdown = prison_countdown_ticks(file_17167, divisor);
        // Mode 1, a busy story, flag bit 0x10 and a blocker each hold it.
        const bool held = prison_tick(countdown, 1, 0, 0, 0) == 0 &&
                          prison_tick(countdown, 0, 1, 0, 0) == 0 &&
                          prison_tick(countdown, 0, 0, 16, 0) == 0 && prison_tick(countdown, 0, 0, 0, 2) == 0;
        if (!held) smoke_fail("Blocked prison timeout");
        for (std::int32_t tick = 0; tick < 600 / divisor; ++tick)
            if (prison_tick(countdown, 0, 0, 0, 0) != 0) smoke_fail("Early prison timeout");
        if (prison_tick(countdown, 0, 0, 0, 0) != prison_breakout || prison_tick(countdown, 0, 0, 0, 2) != 0)
            smoke_fail("Prison timeout dispatch");
        // A countdown of -1 is the unset case, and a clear tick on it must stay silent.
        countdown = -1;
        if (prison_tick(countdown, 0, 0, 0, 0) != 0) smoke_fail("Prison timeout cancellation");
    }
}
