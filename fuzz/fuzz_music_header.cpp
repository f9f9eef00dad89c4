#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "media/music_track.hpp"
#include "support/adx_writer.hpp"
#include "support/dev_disc_writer.hpp"

namespace {

std::vector<std::uint8_t> with_track(std::uint16_t track, std::uint16_t frames,
                                     const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> input{static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(track >> 8),
                                    static_cast<std::uint8_t>(frames),
                                    static_cast<std::uint8_t>(frames >> 8)};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// A looped and an unlooped ADX header, and the sound module's track table.
fuzz_seeds::Seeds seeds() {
    test_support::AdxWriter looped{.samples = test_support::test_tone(64), .version = 4};
    looped.loop_start = 8;
    looped.loop_end = 64;
    const test_support::AdxWriter plain{.samples = test_support::test_tone(64)};
    const std::vector<std::uint8_t> module = test_support::sound_module({0xFFFF, 100, 101}).bytes();
    const std::vector<std::uint8_t> table(
        module.begin() + static_cast<std::ptrdiff_t>(
                             std::min<std::size_t>(module.size(), test_support::sound_table_offset)),
        module.end());
    return {with_track(1, 64, looped.bytes()), with_track(2, 64, plain.bytes()), with_track(2, 100, table)};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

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
