#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/ffmpeg_handles.hpp"

// A negative FFmpeg result raises "Opening movie: " and FFmpeg's text for it;
// audio and movie decoding report alike.
void check_ffmpeg(int result);

// FFmpeg's address of a whole file.
std::string file_source_url(const std::filesystem::path& file);
// FFmpeg's address of a byte range [start, end) of the archive, read in place.
std::string archive_range_url(const std::filesystem::path& archive, std::uint64_t start, std::uint64_t end);

// Opens an address with a forced input format and reads its stream
// information. Only the "file" and "subfile" protocols may be used, since the
// address is built from a path the player chose. The first call keeps
// FFmpeg's log to errors for the rest of the process.
AvFormatPtr open_media_input(const std::string& url, const char* format_name);

// The best stream of a kind with a decoder opened for it.
struct MediaDecoder {
    int stream_index = -1;
    AvCodecPtr context;
};
MediaDecoder open_best_decoder(AVFormatContext* input, AVMediaType type);

// Sends one packet to a decoder (null: the end of the stream; a packet is
// released either way) and hands every frame the decoder gives back to `take`,
// which returns false to leave the rest in the decoder.
template <typename Take>
void decode_packet_frames(AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, Take&& take) {
    const int sent = avcodec_send_packet(decoder, packet);
    if (packet != nullptr) av_packet_unref(packet);
    check_ffmpeg(sent);
    for (;;) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
        check_ffmpeg(received);
        const bool more = take(*frame);
        av_frame_unref(frame);
        if (!more) return;
    }
}

AvFramePtr make_av_frame();
AvPacketPtr make_av_packet();

// The samples of a decoded frame of planar 16-bit stereo (the caller has
// checked the format) as interleaved left, right pairs, replacing what `out`
// held; `out` keeps its capacity from frame to frame.
void interleave_stereo_s16(const AVFrame& frame, std::vector<std::int16_t>& out);
