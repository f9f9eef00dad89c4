#include "media/adx.hpp"

#include <SDL.h>
#include <fmt/format.h>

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
// at the end the header announces: the header, then per 32 samples one group
// of two 18-byte frames, one for each channel. Other layouts are read whole.
//
// FFmpeg's demuxer reads 128 groups at a time. A last read of fewer whole
// groups it takes for a damaged packet ("Packet corrupt"), one with a part
// group after whole ones it cuts quietly to the groups, and one of less than a
// group fails. So where the audio ends inside a read and the stream's end frame
// follows (its first u16 with the top bit set), the range keeps one frame of
// it, which gives no samples; audio that ends with a whole read is cut there.
std::uint64_t trimmed_music_length(const fs::path& archive, const AfsEntry& record) {
    constexpr std::uint64_t frame_bytes = 18;
    constexpr std::uint64_t groups_per_read = 128;
    const std::uint64_t size = record.size;
    if (size < 16) return size;
    std::ifstream in(archive, std::ios::binary);
    std::uint8_t header[16] = {};
    in.seekg(static_cast<std::streamoff>(record.offset));
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in) return size;
    if (header[5] != frame_bytes || header[7] != 2) return size;
    const std::uint64_t groups = (std::uint64_t{platform::load_u32be(header + 12)} + 31) / 32;
    const std::uint64_t length =
        std::uint64_t{platform::load_u16be(header + 2)} + 4 + groups * 2 * frame_bytes;
    if (length > size) return size;
    if (groups % groups_per_read == 0 || size - length < frame_bytes) return length;
    std::uint8_t end = 0;
    in.seekg(static_cast<std::streamoff>(record.offset + length));
    in.read(reinterpret_cast<char*>(&end), 1);
    return in && (end & 0x80) != 0 ? length + frame_bytes : length;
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
