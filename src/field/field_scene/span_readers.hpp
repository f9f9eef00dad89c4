#pragma once

// The span readers every field loader reads disc data through. Every fault in
// field data ends in one of two runtime errors: the slice error for a read past
// its span, and the room-data error for anything structurally wrong. Both name
// the place of the check.

#include <cstdint>
#include <cstring>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace field::detail {

// The first word of an MRG container: "MRG" and a zero byte.
inline constexpr std::uint32_t mrg_magic = 0x0047'524D;

using ByteSpan = std::span<const std::uint8_t>;

// Where a check is written: line, column, source file and the enclosing
// function as the compiler's source-location facility renders it (g++ gives
// the full signature). A reader's defaulted position argument captures its
// caller's place.
#if defined(__cpp_lib_source_location)
using Position = std::source_location;
#else
// Compilers whose standard library lacks the facility (clang before 15 with
// libstdc++) still offer its builtins; the function text is then the bare name.
class Position {
  public:
    static constexpr Position current(std::uint_least32_t line = __builtin_LINE(),
                                      std::uint_least32_t column = __builtin_COLUMN(),
                                      const char* file = __builtin_FILE(),
                                      const char* function = __builtin_FUNCTION()) noexcept {
        Position p;
        p.line_ = line;
        p.column_ = column;
        p.file_ = file;
        p.function_ = function;
        return p;
    }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

  private:
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
    const char* file_ = "";
    const char* function_ = "";
};
#endif

// The file name a slice error shows for a source path. The field code is kept
// in one folder per source unit (field_scene/, encounter_model/, cinema/) with
// a file per stage inside; errors name the unit ("cinema.cpp"), so they stay
// the same whichever stage file a check moves to. A path outside those folders
// shows its own base name.
std::string_view source_unit_file(std::string_view path);

// `count` bytes at `offset`, or "Invalid slice <offset> + <count> of <length> at
// <file> <line>" naming the given position.
ByteSpan slice(ByteSpan bytes, std::uint64_t offset, std::uint64_t count,
               Position position = Position::current());

// "Invalid Khoros 01 room data in <function> at line <line>" when false.
void verify(bool condition, Position position = Position::current());

// Finite and strictly inside (-1e7, 1e7): the test every float from field data
// passes.
bool acceptable_real(float value);

// Little-endian u32; a short read names this reader's own line.
std::uint32_t word(ByteSpan bytes, std::uint64_t offset);

// Little-endian u16; a short read names this reader's own line.
std::uint16_t half(ByteSpan bytes, std::uint64_t offset);

// Little-endian f32 that must be finite and below 1e7 in magnitude; a short read
// names this reader, a bad value the given position.
float real(ByteSpan bytes, std::uint64_t offset, Position position = Position::current());

// A plain value copied byte for byte from `offset`.
template <typename T>
T read_at(ByteSpan bytes, std::uint64_t offset, Position position = Position::current()) {
    static_assert(std::is_trivially_copyable_v<T>);
    const ByteSpan source = slice(bytes, offset, sizeof(T), position);
    T value;
    std::memcpy(&value, source.data(), sizeof(T));
    return value;
}

// The bytes before the first zero byte, or all of them.
std::string name(ByteSpan bytes);

}  // namespace field::detail
