/*
 * Builds a Sofdec movie: encoded video packets and an ADX file cut into audio packets with time
 * stamps worked out from sample counts. The two lists are merged by time, with audio shifted ahead
 * by audio_lead, and handed to the program stream writer.
 */
#include "support/movie_writer.hpp"

#include <algorithm>

#include "support/adx_writer.hpp"
#include "support/program_stream_writer.hpp"
#include "support/video_encoder.hpp"

namespace test_support {

std::vector<std::uint8_t> MovieWriter::bytes() const {
    // 9000 ticks is 0.1 s at 90 kHz; both streams start there.
    constexpr std::uint64_t first_pts = 9000;
    const std::vector<StreamPacket> video =
        encode_mpeg1_video(width, height, frames, rate_num, rate_den, first_pts);
    std::vector<StreamPacket> audio;
    if (with_audio) {
        AdxWriter adx;
        adx.channels = channels;
        adx.rate = sample_rate;
        adx.samples = test_tone(samples);
        if (channels != 2) {
            adx.samples.resize(samples * static_cast<std::size_t>(channels));
            for (std::size_t i = 0; i < adx.samples.size(); ++i)
                adx.samples[i] = static_cast<std::int16_t>(1000 + (i % 40) * 200);
        }
        if (samples == 0) {
            adx.trailing.assign(18 * static_cast<std::size_t>(channels), 0);
            adx.trailing[0] = 0x80;
            adx.trailing[1] = 0x01;
        }
        const std::vector<std::uint8_t> file = adx.bytes();
        // Header, then 32 ADX frames (1024 samples per channel) a packet.
        const std::size_t header = std::size_t{static_cast<std::uint16_t>((file[2] << 8) | file[3])} + 4;
        const std::size_t chunk = 32 * 18 * static_cast<std::size_t>(channels);
        std::size_t at = 0;
        std::uint64_t sample = 0;
        while (at < file.size()) {
            // The first packet carries the header plus one chunk; for stereo a chunk is 32 * 18 *
            // 2 = 1152 bytes.
            const std::size_t end = std::min(file.size(), (at == 0 ? header : at) + chunk);
            const std::uint64_t pts = first_pts + sample * 90000 / static_cast<std::uint64_t>(sample_rate);
            audio.push_back({0xC0,
                             std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                       file.begin() + static_cast<std::ptrdiff_t>(end)),
                             pts});
            // Whole 18-byte-per-channel frames times 32 samples: a full stereo chunk of 1152 bytes
            // adds 1024 samples, so the next pts is 9000 + 1024 * 90000 / 48000 = 10920.
            sample += (end - (at == 0 ? header : at)) / (18 * static_cast<std::size_t>(channels)) * 32;
            at = end;
        }
    }
    // Audio goes `audio_lead` ahead: equivalently, video goes that far behind.
    auto order = [&](const StreamPacket& p) {
        return p.pts.value() + (p.stream_id == 0xC0 ? 0 : audio_lead);
    };
    std::vector<StreamPacket> all;
    all.reserve(video.size() + audio.size());
    // Both lists are already in ascending order, as merge needs; on equal keys the audio packet
    // comes first.
    std::merge(audio.begin(), audio.end(), video.begin(), video.end(), std::back_inserter(all),
               [&](const StreamPacket& a, const StreamPacket& b) { return order(a) < order(b); });
    return write_program_stream(all, sofdec_marker);
}

}  // namespace test_support
