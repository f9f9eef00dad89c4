#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace test_support {

// ADX audio as FFmpeg's encoder makes it: per 32 samples one 18-byte frame for
// each channel, channels in turn, and after the last of them the frame that
// ends the stream: u16 0x8001, u16 14 (the bytes that follow), 14 zero bytes.
struct AdxFrames {
    std::vector<std::uint8_t> frames;
    std::vector<std::uint8_t> end;
    // The six bytes every ADX header ends with, right before the audio data.
    std::array<std::uint8_t, 6> tag{};
};

// Encodes interleaved 16-bit samples (padded with zeros to whole 32-sample
// frames) with libavcodec's ADX encoder.
AdxFrames adx_encode(std::span<const std::int16_t> interleaved, int channels, int rate);

// An ADX entry with a header of our own. The header is big-endian:
//   0: 0x80 0x00; 2: u16 header size - 4 (the audio data follows the header);
//   4: encoding 3; 5: frame size 18; 6: 4 bits per sample; 7: channel count;
//   8: u32 sample rate; 12: u32 samples per channel; 16: u16 high-pass cut-off;
//   18: version; 19: flags;
//   version 4 only: 34: u16 loop flag; 36: u32 loop enabled; 40: u32 loop start
//   sample; 44: u32 loop start byte; 48: u32 loop end sample; 52: u32 loop end
//   byte;
//   the six-byte tag fills the last six bytes of the header.
// The audio frames follow the header, then `trailing`, then the end frame.
struct AdxWriter {
    int channels = 2;
    int rate = 48000;
    std::vector<std::int16_t> samples;  // interleaved
    std::uint8_t version = 3;
    std::uint16_t loop_flag = 1;
    std::uint32_t loop_enabled = 1;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    // Defaults: 36 bytes for version 3, 64 for version 4.
    std::optional<std::uint16_t> header_size;
    // Defaults to the samples per channel.
    std::optional<std::uint32_t> total_samples;
    // Bytes after the last audio frame.
    std::vector<std::uint8_t> trailing;
    // Whether the stream closes with its end frame.
    bool end_frame = true;

    std::vector<std::uint8_t> bytes() const;
};

// `frames` stereo frames of a tone whose samples are never 0, so that each
// one is audible in a capture.
std::vector<std::int16_t> test_tone(std::size_t frames, int period = 40, int amplitude = 12000);

}  // namespace test_support
