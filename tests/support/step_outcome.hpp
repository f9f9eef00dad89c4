#pragma once

// One step of the game run with standard output captured: what it printed and
// the text it failed with. Header only.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace test_support {

struct StepOutcome {
    std::string out;
    std::string error;  // empty: it passed
};

inline StepOutcome run_step(const std::function<void()>& step) {
    ::testing::internal::CaptureStdout();
    std::string error;
    try {
        step();
    } catch (const std::exception& e) {
        error = e.what();
    }
    return {::testing::internal::GetCapturedStdout(), error};
}

}  // namespace test_support
