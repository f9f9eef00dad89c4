#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "media/music_track.hpp"

// The checks a music track passes before it is cached: its entry in the sound
// module's track table and the loop points of its ADX header. The first four
// bytes give the track number and the stream's frame count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto track = static_cast<std::int32_t>(static_cast<std::int16_t>(data[0] | (data[1] << 8)));
    const std::uint64_t frames = data[2] | (data[3] << 8);
    const std::span<const std::uint8_t> bytes(data + 4, size - 4);
    try {
        // The table starts deep inside the module; the input supplies its tail.
        std::vector<std::uint8_t> module(18800, 0);
        module.insert(module.end(), bytes.begin(), bytes.end());
        const std::int32_t entry = detail::music_track_entry(module, track);
        if (entry < 0 || entry > 0xFFFF) std::abort();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    }
    try {
        const detail::LoopPoints loop =
            detail::music_loop_points(bytes.first(std::min<std::size_t>(bytes.size(), 56)), frames);
        if (!(loop.start < loop.end && loop.end <= frames) && !(loop.start == 0 && loop.end == frames))
            std::abort();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Invalid game audio data") std::abort();
    }
    return 0;
}
