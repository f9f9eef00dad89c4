#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// One decoded music track: interleaved 16-bit stereo at 48 kHz; when the play
// position reaches `loop_end` it goes on at `loop_start` (both in frames).
struct MusicTrack {
    std::vector<std::int16_t> frames;
    std::uint64_t loop_start = 0;
    std::uint64_t loop_end = 0;
};

// Looks track `track` up in the sound module's track table, decodes its ADX
// entry and takes the loop points from the ADX header. With `strict`, a
// "Music " line reports the loop.
MusicTrack load_music_track(const std::filesystem::path& archive, const std::filesystem::path& mods,
                            bool strict, std::int32_t track);

namespace detail {

struct LoopPoints {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The ADX entry of a track from the bytes of the sound module.
std::int32_t music_track_entry(std::span<const std::uint8_t> module, std::int32_t track);
// The loop of a stream of `frame_count` frames from the first bytes of its ADX
// entry: the header's loop when it has one, else the whole stream.
LoopPoints music_loop_points(std::span<const std::uint8_t> header, std::uint64_t frame_count);

}  // namespace detail
