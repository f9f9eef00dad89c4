#include "media/music_track.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>

#include "data/archive.hpp"
#include "media/adx.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

// Archive entry of the sound module and where its track table starts.
constexpr std::int32_t sound_module_entry = 10;
constexpr std::uint64_t track_table_offset = 18800;
// Bytes of an ADX header read for the loop fields.
constexpr std::uint64_t loop_header_bytes = 56;

}  // namespace

namespace detail {

std::int32_t music_track_entry(std::span<const std::uint8_t> module, std::int32_t track) {
    // A negative track has no place in the table.
    if (track < 0) platform::throw_vector_subscript();
    return platform::checked_u16le(module, track_table_offset + 2 * static_cast<std::uint64_t>(track));
}

LoopPoints music_loop_points(std::span<const std::uint8_t> header, std::uint64_t frame_count) {
    LoopPoints loop{0, frame_count};
    // ADX headers are big-endian, unlike the rest of the disc.
    using platform::checked_u16be, platform::checked_u32be;
    const std::uint64_t header_size = std::uint64_t{checked_u16be(header, 2)} + 4;
    if (header_size < 58 || platform::checked_u8(header, 18) != 4 || checked_u16be(header, 34) == 0 ||
        checked_u32be(header, 36) == 0) {
        return loop;
    }
    loop.start = checked_u32be(header, 40);
    loop.end = checked_u32be(header, 48);
    if (!(loop.start < loop.end && loop.end <= frame_count))
        throw std::runtime_error("Invalid game audio data");
    return loop;
}

}  // namespace detail

MusicTrack load_music_track(const std::filesystem::path& archive, const std::filesystem::path& mods,
                            bool strict, std::int32_t track) {
    const Asset module = read_asset(archive, mods, sound_module_entry);
    const std::int32_t entry = detail::music_track_entry(module.bytes, track);
    const std::vector<std::uint8_t> header = read_raw_asset(archive, mods, entry, loop_header_bytes);
    MusicTrack result;
    result.frames = decode_music_adx(archive, mods, entry);
    const detail::LoopPoints loop = detail::music_loop_points(header, result.frames.size() / 2);
    result.loop_start = loop.start;
    result.loop_end = loop.end;
    if (strict) {
        fmt::print("Music {} AFS {} loop {} {}\n", track, entry, result.loop_start, result.loop_end);
        std::fflush(stdout);
    }
    return result;
}
