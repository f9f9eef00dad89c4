/*
 * Builds test MPEG-1 video by feeding libavcodec's encoder generated YUV 4:2:0 pictures one at a
 * time and collecting every packet it returns, both after each picture and after the final flush.
 * Each packet becomes a StreamPacket on stream id 0xE0, with its presentation time converted from
 * frame index to 90 kHz ticks. Any negative libav result throws, so a caller gets either the whole
 * packet list or an exception.
 */
#include "support/video_encoder.hpp"

#include <new>
#include <stdexcept>
#include <string>

#include "media/ffmpeg_handles.hpp"

namespace test_support {
namespace {

// Every libav call here reports failure as a negative code. The message names the step that
// failed, and the code itself is not kept.
void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string("video fixture: ") + what);
}

}  // namespace

std::vector<StreamPacket> encode_mpeg1_video(int width, int height, int frames, int rate_num, int rate_den,
                                             std::uint64_t first_pts) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec) throw std::runtime_error("video fixture: no MPEG-1 encoder");
    AvCodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw std::bad_alloc();
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // A time base of one frame makes each frame's pts its index, and drain turns that index
    // straight into ticks.
    ctx->time_base = AVRational{rate_den, rate_num};
    ctx->framerate = AVRational{rate_num, rate_den};
    ctx->gop_size = 12;
    ctx->max_b_frames = 0;  // presentation order equals coding order
    ctx->bit_rate = 400000;
    check(avcodec_open2(ctx.get(), codec, nullptr), "open encoder");

    AvFramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
    AvPacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();

    std::vector<StreamPacket> out;
    // Pulls every packet the encoder has ready. EAGAIN means it needs more input and EOF follows
    // the flush, so both end the loop instead of raising.
    auto drain = [&] {
        for (;;) {
            int r = avcodec_receive_packet(ctx.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "receive packet");
            const auto index = static_cast<std::uint64_t>(packet->pts);
            // At 25/1 frames a second, index 3 gives first_pts + 3 * 90000 * 1 / 25 = first_pts +
            // 10800. Multiplying before dividing keeps rates like 30000/1001 exact until the one
            // truncating division.
            const std::uint64_t ticks = first_pts + index * 90000ull * static_cast<std::uint64_t>(rate_den) /
                                                        static_cast<std::uint64_t>(rate_num);
            out.push_back(
                {0xE0, std::vector<std::uint8_t>(packet->data, packet->data + packet->size), ticks});
            // Releases the packet's data so that the next receive can refill the same packet.
            av_packet_unref(packet.get());
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still reference the previous picture's buffer. Making the frame writable
        // gives this picture a buffer of its own before it is overwritten.
        check(av_frame_make_writable(frame.get()), "writable frame");
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The luma ramp shifts by 3 per frame, and the cast wraps it modulo 256: x 70, y
                // 0, frame 0 gives 280, stored as 24.
                frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x * 4 + y + i * 3);
            }
        }
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = static_cast<std::uint8_t>(128 + y + i);
                frame->data[2][y * frame->linesize[2] + x] = static_cast<std::uint8_t>(64 + x * 2);
            }
        }
        frame->pts = i;
        check(avcodec_send_frame(ctx.get(), frame.get()), "send frame");
        drain();
    }
    // A null frame puts the encoder into draining, so the drain that follows releases the last
    // buffered packets.
    check(avcodec_send_frame(ctx.get(), nullptr), "flush");
    drain();
    return out;
}

}  // namespace test_support
