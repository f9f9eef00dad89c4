/*
 * Plays the seven walkthrough tables in order, running each table's rows against a single shared
 * run.
 */
#include "self_test/walkthrough.hpp"

#include <array>

#include "self_test/smoke_context.hpp"

std::span<const SmokeTable> smoke_walkthrough_tables() {
    // The static array keeps the returned span valid after the call.
    static const std::array<SmokeTable, 7> tables{
        smoke_quellspire_table(), smoke_vessin_table(), smoke_iluin_table(),   smoke_khoros02_table(),
        smoke_mining_table(),     smoke_market_table(), smoke_landing_table(),
    };
    return tables;
}

void smoke_walkthrough(SmokeContext& context) {
    smoke_play_walkthrough(context.run);
}

void smoke_play_walkthrough(SmokeRun& run) {
    for (const SmokeTable& t : smoke_walkthrough_tables()) run_step_rows(run, t.rows);
}
