/*
 * Formats and writes the self-test's progress lines and failure texts, and turns a target offset
 * into a camera yaw.
 */
#include "self_test/smoke_output.hpp"

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "platform/stream_numbers.hpp"

float smoke_aim_yaw(float dx, float dz) {
    // Example: a target along -z (dx 0, dz -1) gives atan2(0, 1) + pi = pi.
    return std::atan2(dx, -dz) + 3.1415927f;
}

std::string smoke_shot_name(bool shots, std::string_view name) {
    return shots ? std::string(name) : std::string();
}

std::string smoke_u16(std::uint16_t value) {
    return std::to_string(value);
}

std::string smoke_int(std::int32_t value) {
    return std::to_string(value);
}

std::string smoke_uint(std::int64_t value) {
    // Example: -1 prints as 4294967295.
    return std::to_string(static_cast<std::uint32_t>(value));
}

std::string smoke_float(double value) {
    return platform::stream_number(value);
}

std::string smoke_position(double value) {
    return fmt::format("{:f}", value);
}

void smoke_long_precision() {
    // Changes std::cout only; other streams keep their own precision.
    std::cout.precision(9);
}

void smoke_line(std::ostream& out, std::string_view text) {
    out << text << '\n';
    out.flush();
}

void smoke_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}
