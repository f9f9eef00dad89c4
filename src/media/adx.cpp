#include "media/adx.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "data/archive.hpp"
#include "media/ffmpeg_input.hpp"
#include "platform/bytes.hpp"
#include "platform/file_names.hpp"
#include "platform/sdl_handles.hpp"

namespace {

namespace fs = std::filesystem;

// Music entries may carry padding after their last ADX frame; decoding stops
// at the end the header announces: the header, then per 32 samples one 18-byte
// frame for each of the two channels. An end-of-stream frame right there (its
// first u16 with the top bit set, then the count of bytes that follow) stays in
// the range: it gives no samples, and FFmpeg's demuxer takes a stream cut off
// before it for a damaged one. Other layouts are read whole.
std::uint64_t trimmed_music_length(const fs::path& archive, const AfsEntry& record) {
    const std::uint64_t size = record.size;
    if (size < 16) return size;
    std::ifstream in(archive, std::ios::binary);
    std::uint8_t header[16] = {};
    in.seekg(static_cast<std::streamoff>(record.offset));
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in) return size;
    if (header[5] != 18 || header[7] != 2) return size;
    const std::uint64_t total = platform::load_u32be(header + 12);
    const std::uint64_t length = std::uint64_t{platform::load_u16be(header + 2)} + 4 + (total + 31) / 32 * 36;
    if (length > size) return size;
    std::uint8_t end[4] = {};
    if (size - length < sizeof end) return length;
    in.seekg(static_cast<std::streamoff>(record.offset + length));
    in.read(reinterpret_cast<char*>(end), sizeof end);
    if (!in || (end[0] & 0x80) == 0) return length;
    return std::min(size, length + sizeof end + platform::load_u16be(end + 2));
}

}  // namespace

SceneStream decode_scene_adx(const fs::path& archive, const fs::path& mods, std::int32_t entry,
                             bool no_device, std::vector<std::int16_t>* sink) {
    AvFramePtr frame = make_av_frame();
    AvPacketPtr packet = make_av_packet();

    const AfsEntry record = afs_entry(archive, entry);
    const fs::path candidate = mod_override_path(mods, entry);
    const bool use_override = platform::exists_or_raise(candidate);
    std::uint64_t length = record.size;
    if (sink != nullptr && !use_override) length = trimmed_music_length(archive, record);
    const std::string url = use_override ? file_source_url(candidate)
                                         : archive_range_url(archive, record.offset, record.offset + length);

    AvFormatPtr input = open_media_input(url, "adx");
    MediaDecoder decoder = open_best_decoder(input.get(), AVMEDIA_TYPE_AUDIO);
    const int rate = decoder.context->sample_rate;
    if (sink != nullptr && rate != 48000) throw std::runtime_error("Expected 48 kHz music");

    platform::AudioStreamPtr device;
    if (!no_device) {
        device = platform::open_audio_device_stream(rate, AUDIO_S16SYS, 2, nullptr, nullptr);
        if (!device) SDL_Log("Scene audio unavailable: %s", SDL_GetError());
    }

    std::vector<std::int16_t> interleaved;
    std::uint64_t total = 0;
    bool first_read = true;
    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        if (read == AVERROR_EOF) {
            if (first_read) throw std::runtime_error("Empty scene ADX");
            break;
        }
        first_read = false;
        check_ffmpeg(read);
        decode_packet_frames(decoder.context.get(), packet.get(), frame.get(), [&](const AVFrame& decoded) {
            if (decoded.format != AV_SAMPLE_FMT_S16P || decoded.ch_layout.nb_channels != 2) {
                throw std::runtime_error("Invalid scene ADX format");
            }
            interleave_stereo_s16(decoded, interleaved);
            if (sink != nullptr) sink->insert(sink->end(), interleaved.begin(), interleaved.end());
            if (device) {
                platform::require_sdl(platform::put_audio_stream_data(
                    device.get(), interleaved.data(),
                    static_cast<int>(interleaved.size() * sizeof(std::int16_t))));
            }
            total += static_cast<std::uint64_t>(decoded.nb_samples);
            return true;
        });
    }
    if (total == 0) throw std::runtime_error("Empty scene ADX");
    if (sink == nullptr) {
        fmt::print("Scene ADX {} samples {}\n", entry, total);
        std::fflush(stdout);
    }
    return SceneStream(std::move(device));
}

std::vector<std::int16_t> decode_music_adx(const fs::path& archive, const fs::path& mods,
                                           std::int32_t entry) {
    std::vector<std::int16_t> pcm;
    decode_scene_adx(archive, mods, entry, true, &pcm);
    return pcm;
}

SceneStream play_scene_adx(const fs::path& archive, const fs::path& mods, std::int32_t entry,
                           bool no_device) {
    return decode_scene_adx(archive, mods, entry, no_device, nullptr);
}

bool resume_scene_audio(const SceneStream& stream) {
    return stream && platform::resume_audio_stream_device(stream.get());
}

int scene_audio_queued(const SceneStream& stream) {
    return platform::audio_stream_queued(stream.get());
}

int scene_audio_rate(const SceneStream& stream) {
    return platform::audio_stream_rate(stream.get());
}
