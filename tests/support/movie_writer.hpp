#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

// A short movie as the disc stores it: an MPEG-1 program stream with the
// "Sofdec" marker, one MPEG-1 video stream (0xE0) and one ADX audio stream
// (0xC0). The ADX stream is a whole ADX file (header first) cut into PES
// payloads of whole ADX frames; audio and video packets are interleaved in
// time order.
struct MovieWriter {
    int width = 64;
    int height = 48;
    int frames = 8;
    int rate_num = 25;
    int rate_den = 1;
    int channels = 2;
    int sample_rate = 48000;
    // Sample frames of audio (a tone). With 0 the ADX stream is its header and
    // an end-of-stream frame (a frame whose first u16, the scale, has its top
    // bit set), so it holds no audio.
    std::size_t samples = 48000 / 5;
    bool with_audio = true;
    // How far ahead of its time each audio packet is placed in the stream, in
    // 90 kHz ticks (the time stamps stay), so that sound is decoded before it
    // is due.
    std::uint64_t audio_lead = 0;
    bool sofdec_marker = true;

    std::vector<std::uint8_t> bytes() const;
};

}  // namespace test_support
