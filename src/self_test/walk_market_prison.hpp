#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The name of the market row that checks the prison countdown.
inline constexpr std::string_view smoke_prison_countdown = "Prison countdown";

// The self-test's model of the cell's countdown against event file 17167, at
// 60 and at 30 ticks a second: each blocker holds it, it stays silent for
// 10 s, fires event 4749 on the tick after, nothing fires while blocked after
// that, and an unset countdown never fires. Raises "Blocked prison timeout",
// "Early prison timeout", "Prison timeout dispatch" or "Prison timeout
// cancellation"; the event file's own checks raise theirs.
void smoke_prison_check(std::span<const std::uint8_t> file_17167);
