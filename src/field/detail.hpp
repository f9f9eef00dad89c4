#pragma once

// Inner readers of the field loaders that the three field source units share
// and that tests and fuzzers reach. Every fault in field data ends in one of two
// runtime errors: the slice error for a read past its span, and the room-data
// error for anything structurally wrong. Both name the place of the check.

#include <cstdint>
#include <cstring>
#include <map>
#include <source_location>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "data/atlas.hpp"
#include "field/room.hpp"
#include "platform/math.hpp"

namespace field::detail {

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

// Texture name -> index into a Room's textures; names compare as bytes.
using TextureMap = std::map<std::string, std::uint32_t>;

// Chunk type ids of the streams the loaders walk.
namespace chunk_id {
inline constexpr std::uint32_t struct_data = 0x01;
inline constexpr std::uint32_t string = 0x02;
inline constexpr std::uint32_t extension = 0x03;
inline constexpr std::uint32_t texture = 0x06;
inline constexpr std::uint32_t material = 0x07;
inline constexpr std::uint32_t material_list = 0x08;
inline constexpr std::uint32_t atomic_section = 0x09;
inline constexpr std::uint32_t plane_section = 0x0A;
inline constexpr std::uint32_t world = 0x0B;
inline constexpr std::uint32_t frame_list = 0x0E;
inline constexpr std::uint32_t geometry = 0x0F;
inline constexpr std::uint32_t clump = 0x10;
inline constexpr std::uint32_t atomic = 0x14;
inline constexpr std::uint32_t texture_native = 0x15;
inline constexpr std::uint32_t texture_dictionary = 0x16;
inline constexpr std::uint32_t geometry_list = 0x1A;
inline constexpr std::uint32_t anim_animation = 0x1B;
inline constexpr std::uint32_t skin = 0x116;
inline constexpr std::uint32_t hanim = 0x11E;
inline constexpr std::uint32_t user_data = 0x11F;
inline constexpr std::uint32_t particles = 0x130;
inline constexpr std::uint32_t bin_mesh = 0x50E;
inline constexpr std::uint32_t native_data = 0x510;
}  // namespace chunk_id

// `count` bytes at `offset`, or "Invalid slice <offset> + <count> of <length> at
// <file> <line>" naming the given position.
ByteSpan slice(ByteSpan bytes, std::uint64_t offset, std::uint64_t count,
               Position position = Position::current());

// "Invalid Khoros 01 room data in <function> at line <line>" when false.
void verify(bool condition, Position position = Position::current());

// Little-endian u32; a short read names this reader's own line.
std::uint32_t word(ByteSpan bytes, std::uint64_t offset);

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

// The first member of an MRG container.
ByteSpan member0(ByteSpan bytes);

// Four rows of x, y, z at offset + r * stride; w is 0 for rows 0 to 2 and 1 for
// row 3.
platform::Matrix4 matrix(ByteSpan bytes, std::uint64_t offset, std::uint64_t stride);

// A 28-byte translation and quaternion record as a rotation followed by the
// translation.
platform::Matrix4 transform(ByteSpan bytes, std::uint64_t offset);

// Payloads of every chunk of `type` at the top level of `bytes`, in order.
std::vector<ByteSpan> chunks(ByteSpan bytes, std::uint32_t type);

// The payload of the single chunk of `type`; the room-data error at the given
// position when there is not exactly one.
ByteSpan chunk(ByteSpan bytes, std::uint32_t type, Position position = Position::current());

// One console raster (a Texture Native payload) as RGBA with full-range alpha.
Atlas raster(ByteSpan texture_native);

// Appends every texture of a dictionary to the Room; the map names them.
TextureMap load_textures(Room& room, ByteSpan dictionary);

// Texture index of every material of a Geometry or World payload.
std::vector<std::uint32_t> material_list(Room& room, ByteSpan payload, const TextureMap& names);

// Appends the triangle strips of one console geometry packet.
void strips(std::vector<Triangle>& out, ByteSpan packet, std::uint32_t texture,
            std::span<const std::uint16_t> bones, bool read_uv);

// Loads a model file's texture dictionary and World into the Room.
void world(Room& room, ByteSpan model_file, TextureMap names);

// Appends the geometry of a sector tree to the Room's world.
void sectors(Room& room, ByteSpan payload, const std::vector<std::uint32_t>& materials, std::int32_t depth);

}  // namespace field::detail
