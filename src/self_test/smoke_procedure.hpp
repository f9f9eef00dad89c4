#pragma once

#include <span>
#include <string_view>

#include "self_test/step_engine.hpp"

struct SmokeContext;

// A row of the script played by code of its own, found by its name.
struct SmokeProcedure {
    std::string_view name;
    void (*play)(SmokeContext& context);
};

// One step table of the script, named for the tests that walk every table.
struct SmokeTable {
    std::string_view name;
    std::span<const StepRow> rows;
};
