#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "field/field_scene/span_readers.hpp"

namespace field_test {

// The message of the room-data error raised at a given place.
inline std::string room_data_message(const field::detail::Position& at) {
    return fmt::format("Invalid Khoros 01 room data in {} at line {}", at.function_name(), at.line());
}

// The text of whatever runtime error `action` raises, or "" when none.
template <typename Action>
std::string error_text(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Checks for a room-data error whose function signature contains `function`
// (for instance "strips"); line numbers follow the source
// layout and are only checked to be there.
template <typename Action>
::testing::AssertionResult raises_room_data(Action&& action, std::string_view function) {
    const std::string text = error_text(action);
    const std::string_view prefix = "Invalid Khoros 01 room data in ";
    const std::size_t at_line = text.rfind(" at line ");
    if (!text.starts_with(prefix) || at_line == std::string::npos ||
        text.find(function) == std::string::npos || text.find(function) > at_line ||
        text.find_first_not_of("0123456789", at_line + 9) != std::string::npos ||
        text.size() == at_line + 9) {
        return ::testing::AssertionFailure()
               << "raised \"" << text << "\", expected a room-data error in " << function;
    }
    return ::testing::AssertionSuccess();
}

// Checks for "Invalid slice <offset> + <count> of <length> at <file> <line>".
template <typename Action>
::testing::AssertionResult raises_slice(Action&& action, std::uint64_t offset, std::uint64_t count,
                                        std::uint64_t length, std::string_view file = "field_scene.cpp") {
    const std::string text = error_text(action);
    const std::string expected =
        fmt::format("Invalid slice {} + {} of {} at {} ", offset, count, length, file);
    if (!text.starts_with(expected) || text.size() == expected.size() ||
        text.find_first_not_of("0123456789", expected.size()) != std::string::npos) {
        return ::testing::AssertionFailure()
               << "raised \"" << text << "\", expected \"" << expected << "<line>\"";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace field_test
