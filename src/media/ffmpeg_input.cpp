#include "media/ffmpeg_input.hpp"

#include <new>
#include <stdexcept>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;

// FFmpeg takes forward slashes on every system; the native separators of the
// absolute path become "/". A failure names the operation "absolute", as the
// other file-system errors name theirs.
std::string url_path(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) throw fs::filesystem_error("absolute", path, ec);
    return absolute.generic_string();
}

// Options handed to FFmpeg, which replaces them with the ones it did not use.
struct AvOptions {
    AvOptions() = default;
    AvOptions(const AvOptions&) = delete;
    AvOptions& operator=(const AvOptions&) = delete;
    ~AvOptions() { av_dict_free(&dictionary); }
    AVDictionary* dictionary = nullptr;
};

// FFmpeg writes its notes to standard error, where the game's failures go;
// only its errors are failures. Every stream the game reads is opened here,
// so the first opening sets the level for all of them.
void keep_ffmpeg_log_to_errors() {
    [[maybe_unused]] static const bool set = (av_log_set_level(AV_LOG_ERROR), true);
}

}  // namespace

void check_ffmpeg(int result) {
    if (result >= 0) return;
    char text[64] = {};
    av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string("Opening movie: ") + text);
}

std::string file_source_url(const fs::path& file) {
    return "file:" + url_path(file);
}

std::string archive_range_url(const fs::path& archive, std::uint64_t start, std::uint64_t end) {
    return "subfile,,start," + std::to_string(start) + ",end," + std::to_string(end) +
           ",,:file:" + url_path(archive);
}

AvFormatPtr open_media_input(const std::string& url, const char* format_name) {
    keep_ffmpeg_log_to_errors();
    AvOptions options;
    check_ffmpeg(av_dict_set(&options.dictionary, "protocol_whitelist", "file,subfile", 0));
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself and leaves `raw` null.
    check_ffmpeg(
        avformat_open_input(&raw, url.c_str(), av_find_input_format(format_name), &options.dictionary));
    AvFormatPtr input(raw);
    check_ffmpeg(avformat_find_stream_info(input.get(), nullptr));
    return input;
}

MediaDecoder open_best_decoder(AVFormatContext* input, AVMediaType type) {
    const AVCodec* codec = nullptr;
    MediaDecoder decoder;
    decoder.stream_index = av_find_best_stream(input, type, -1, -1, &codec, 0);
    check_ffmpeg(decoder.stream_index);
    decoder.context.reset(avcodec_alloc_context3(codec));
    if (!decoder.context) throw std::bad_alloc();
    check_ffmpeg(
        avcodec_parameters_to_context(decoder.context.get(), input->streams[decoder.stream_index]->codecpar));
    check_ffmpeg(avcodec_open2(decoder.context.get(), codec, nullptr));
    return decoder;
}

AvFramePtr make_av_frame() {
    AvFramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

AvPacketPtr make_av_packet() {
    AvPacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

void interleave_stereo_s16(const AVFrame& frame, std::vector<std::int16_t>& out) {
    const auto count = static_cast<std::size_t>(frame.nb_samples);
    const auto* left = reinterpret_cast<const std::int16_t*>(frame.extended_data[0]);
    const auto* right = reinterpret_cast<const std::int16_t*>(frame.extended_data[1]);
    out.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}
