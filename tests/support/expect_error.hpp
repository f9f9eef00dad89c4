#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// Runs `action` and checks that it raises exactly `Error` with exactly `message`.
template <typename Error, typename Action>
::testing::AssertionResult raises(Action&& action, const std::string& message) {
    try {
        action();
    } catch (const Error& e) {
        if (e.what() == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "raised \"" << e.what() << "\", expected \"" << message << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "raised another kind of error: \"" << e.what() << "\"";
    }
    return ::testing::AssertionFailure() << "raised nothing, expected \"" << message << "\"";
}

}  // namespace test_support
