#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace test_support {

// Runs `action` and checks that it raises an `Error` with exactly `message`.
// Like a catch clause, it accepts `Error` and every type derived from it: a
// check for std::runtime_error also passes on std::filesystem::filesystem_error.
// Where the derived kind matters, name that kind.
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

// As `raises`, where a table of cases expects either kind of fault: the
// standard library's out-of-range texts ("invalid ...") as std::out_of_range,
// every other message as std::runtime_error.
template <typename Action>
::testing::AssertionResult raises_by_message(Action&& action, const std::string& message) {
    if (message.starts_with("invalid ")) return raises<std::out_of_range>(action, message);
    return raises<std::runtime_error>(action, message);
}

}  // namespace test_support
