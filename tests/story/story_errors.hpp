#pragma once

// Errors that many story test files expect.

#include <string>

namespace story_test {

inline const std::string event_error = "Unsupported Khoros 01 event data";
inline const std::string array_error = "invalid array<T, N> subscript";

}  // namespace story_test
