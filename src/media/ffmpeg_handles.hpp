/*
 * Gives unique_ptr owners for the four FFmpeg objects a decode needs. Each deleter calls the
 * matching FFmpeg release, which takes the pointer's address; only the deleter's local copy is
 * nulled.
 */
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Owners of the FFmpeg objects a decoder needs, each with its matching release.
struct AvFormatClose {
    // A context opened by avformat_open_input is released with avformat_close_input.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AvCodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AvFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using AvFormatPtr = std::unique_ptr<AVFormatContext, AvFormatClose>;
using AvCodecPtr = std::unique_ptr<AVCodecContext, AvCodecFree>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
