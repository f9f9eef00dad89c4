/*
 * Implements the bounded little-endian readers behind all field parsing. Every read goes through
 * slice, so a short span raises the slice error, while verify and the float check raise the
 * room-data error. Both messages take the place from a Position, which is the caller's when it is
 * passed down and the reader's own otherwise.
 */
#include "field/field_scene/span_readers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/bytes.hpp"

namespace field::detail {

std::string_view source_unit_file(std::string_view path) {
    struct Unit {
        std::string_view folder, file;
    };
    static constexpr std::array<Unit, 3> units = {{{"field_scene", "field_scene.cpp"},
                                                   {"encounter_model", "encounter_model.cpp"},
                                                   {"cinema", "cinema.cpp"}}};
    // A path without a separator is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return path;
    const std::string_view folder_path = path.substr(0, slash);
    // When the folder has no further separator, npos + 1 is 0 and the whole folder path is used:
    // "x/a.cpp" gives folder "x".
    const std::string_view folder = folder_path.substr(folder_path.find_last_of("/\\") + 1);
    for (const Unit& unit : units) {
        if (folder == unit.folder) return unit.file;
    }
    return path.substr(slash + 1);
}

ByteSpan slice(ByteSpan bytes, std::uint64_t offset, std::uint64_t count, Position position) {
    // platform::in_bounds decides whether offset and count fit inside the span.
    if (!platform::in_bounds(bytes, offset, count)) {
        throw std::runtime_error(fmt::format("Invalid slice {} + {} of {} at {} {}", offset, count,
                                             bytes.size(), source_unit_file(position.file_name()),
                                             position.line()));
    }
    return bytes.subspan(offset, count);
}

void verify(bool condition, Position position) {
    if (!condition) {
        throw std::runtime_error(fmt::format("Invalid Khoros 01 room data in {} at line {}",
                                             position.function_name(), position.line()));
    }
}

bool acceptable_real(float value) {
    return std::isfinite(value) && std::fabs(value) < 1e7f;
}

std::uint32_t word(ByteSpan bytes, std::uint64_t offset) {
    return platform::load_u32le(slice(bytes, offset, 4).data());
}

std::uint16_t half(ByteSpan bytes, std::uint64_t offset) {
    return platform::load_u16le(slice(bytes, offset, 2).data());
}

float real(ByteSpan bytes, std::uint64_t offset, Position position) {
    const float value = platform::load_f32le(slice(bytes, offset, 4).data());
    // The load itself names this line, and a bad value names the caller's position.
    verify(acceptable_real(value), position);
    return value;
}

std::string name(ByteSpan bytes) {
    // A span without a zero byte is taken whole.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace field::detail
