#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// The self-test's one time step: every scripted frame and walking step
// advances the game by exactly this much, so a run never depends on the clock.
inline constexpr float smoke_frame_dt = 0.016666668f;

// Open loops of the script (dialogue, confirm-until-empty, exchanges) give up
// after this many passes instead of spinning on a scene that never ends.
inline constexpr std::int32_t smoke_open_loop_cap = 1000;

// The camera yaw that makes "up" on the pad lead from the walker toward a
// target lying (dx, dz) away.
float smoke_aim_yaw(float dx, float dz);

// The screenshot name a step sets: `name` with the shots flag, none (empty)
// without it, so a run without pictures writes the same lines and no file.
std::string smoke_shot_name(bool shots, std::string_view name);

// Numbers of progress lines. 16-bit game values print unsigned, ids, counts and
// money signed, and a uint field shows a negative int as its 32-bit pattern.
std::string smoke_u16(std::uint16_t value);
std::string smoke_int(std::int32_t value);
std::string smoke_uint(std::int64_t value);
// A float at standard output's shared precision, as reference lines print it.
std::string smoke_float(double value);
// A position inside a failure text: fixed notation with six decimals.
std::string smoke_position(double value);

// From the tutorial check to the end of the process every float on standard
// output carries 9 significant digits (6 before).
void smoke_long_precision();

// One progress line: the text, a line end and a flush, so a crash later in the
// run still leaves every passed step in the log.
void smoke_line(std::ostream& out, std::string_view text);

// A check that does not hold ends the run at once with its text.
[[noreturn]] void smoke_fail(std::string_view text);

// The check's text ends the run when the check does not hold.
inline void smoke_check(bool ok, std::string_view failure) {
    if (!ok) smoke_fail(failure);
}
