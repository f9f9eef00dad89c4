/*
 * Builds ADX audio fixtures. adx_encode runs libavcodec's ADX encoder over interleaved 16-bit
 * samples, 32 samples per channel at a time. It then splits the output into the audio frames, the
 * separate end frame and the six bytes that come right before the encoder's audio data.
 * AdxWriter::bytes places those pieces behind a header it writes itself, which can include
 * version-4 loop fields, then appends trailing bytes and optionally the end frame. test_tone
 * provides stereo input with no zero samples.
 */
#include "support/adx_writer.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "media/ffmpeg_handles.hpp"

namespace test_support {

namespace {

// Writes the low 16 bits of v big-endian at out[at]. The vector must already hold at + 2 bytes.
void put_be16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

// Writes the high half first, so the whole u32 is big-endian.
void put_be32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put_be16(out, at, v >> 16);
    put_be16(out, at + 2, v & 0xFFFF);
}

// Every failed step throws a runtime_error that names the step.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("ADX fixture: ") + what);
}

}  // namespace

AdxFrames adx_encode(std::span<const std::int16_t> interleaved, int channels, int rate) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_ADX);
    require(codec != nullptr, "no encoder");
    AvCodecPtr context(avcodec_alloc_context3(codec));
    context->sample_rate = rate;
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&context->ch_layout, channels);
    require(avcodec_open2(context.get(), codec, nullptr) == 0, "open");

    AvFramePtr frame(av_frame_alloc());
    AvPacketPtr packet(av_packet_alloc());
    // Each frame carries 32 samples per channel, which is exactly one 18-byte ADX frame per
    // channel.
    frame->nb_samples = 32;
    frame->format = AV_SAMPLE_FMT_S16;
    require(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) == 0, "layout");
    require(av_frame_get_buffer(frame.get(), 0) == 0, "frame");

    std::vector<std::uint8_t> stream;
    const std::size_t per_channel = interleaved.size() / static_cast<std::size_t>(channels);
    // Without samples one silent frame is still encoded, for the header.
    const std::size_t encoded_samples = std::max<std::size_t>(per_channel, 1);
    // For example, 100 interleaved stereo values give 50 per channel. That makes two passes, at 0
    // and 32, and the second pass fills interleaved positions 64 to 127, zeroing everything from
    // 100 on.
    for (std::size_t first = 0; first < encoded_samples; first += 32) {
        require(av_frame_make_writable(frame.get()) == 0, "writable");
        auto* out = reinterpret_cast<std::int16_t*>(frame->data[0]);
        for (std::size_t i = 0; i < 32 * static_cast<std::size_t>(channels); ++i) {
            const std::size_t at = first * static_cast<std::size_t>(channels) + i;
            out[i] = at < interleaved.size() ? interleaved[at] : 0;
        }
        require(avcodec_send_frame(context.get(), frame.get()) == 0, "send");
        // Drains every packet the encoder has ready after each send.
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            stream.insert(stream.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    }
    // Flushed, the encoder gives the end frame as a packet of its own.
    require(avcodec_send_frame(context.get(), nullptr) == 0, "flush");
    AdxFrames result;
    // Each packet replaces result.end, so only the last packet received after the flush is kept.
    while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
        result.end.assign(packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    require(result.end.size() == 18 && result.end[0] == 0x80 && result.end[1] == 0x01, "end frame");
    // The encoder puts its own header before the first frame; keep its tag
    // and drop the rest of it.
    require(stream.size() >= 4 && stream[0] == 0x80, "header");
    // Data begins at the header's u16 size field plus 4. For example, bytes 0x00 0x20 at offsets 2
    // and 3 give 32 + 4 = 36.
    const std::size_t data_offset = ((stream[2] << 8) | stream[3]) + 4u;
    require(stream.size() >= data_offset, "short header");
    std::copy(stream.begin() + static_cast<std::ptrdiff_t>(data_offset) - 6,
              stream.begin() + static_cast<std::ptrdiff_t>(data_offset), result.tag.begin());
    // With no samples, the silent frame only served to obtain the header tag and the end frame, so
    // no audio frames are kept.
    if (per_channel != 0)
        result.frames.assign(stream.begin() + static_cast<std::ptrdiff_t>(data_offset), stream.end());
    return result;
}

std::vector<std::uint8_t> AdxWriter::bytes() const {
    const AdxFrames encoded = adx_encode(samples, channels, rate);
    // Any version other than 4 defaults to a 36-byte header.
    const std::size_t size = header_size.value_or(version == 4 ? 64 : 36);
    std::vector<std::uint8_t> out(size, 0);
    out[0] = 0x80;
    // For the default 36-byte header this field holds 32.
    put_be16(out, 2, static_cast<std::uint32_t>(size - 4));
    out[4] = 3;
    out[5] = 18;
    out[6] = 4;
    out[7] = static_cast<std::uint8_t>(channels);
    put_be32(out, 8, static_cast<std::uint32_t>(rate));
    put_be32(out, 12, total_samples.value_or(static_cast<std::uint32_t>(samples.size() / channels)));
    put_be16(out, 16, 500);
    out[18] = version;
    // Each size check leaves room for the six-byte tag after the last field written. The loop
    // fields up to offset 52 need 58 bytes, and the byte positions up to offset 56 need 62.
    if (version == 4 && size >= 58) {
        put_be16(out, 34, loop_flag);
        put_be32(out, 36, loop_enabled);
        put_be32(out, 40, loop_start);
        put_be32(out, 48, loop_end);
        if (size >= 62) {
            // Byte positions of the loop points in the entry.
            put_be32(out, 44, static_cast<std::uint32_t>(size + loop_start / 32 * 18 * channels));
            put_be32(out, 52, static_cast<std::uint32_t>(size + (loop_end + 31) / 32 * 18 * channels));
        }
    }
    // The encoder's tag overwrites the last six bytes of the header.
    std::copy(encoded.tag.begin(), encoded.tag.end(), out.end() - 6);
    out.insert(out.end(), encoded.frames.begin(), encoded.frames.end());
    out.insert(out.end(), trailing.begin(), trailing.end());
    if (end_frame) out.insert(out.end(), encoded.end.begin(), encoded.end.end());
    return out;
}

std::vector<std::int16_t> test_tone(std::size_t frames, int period, int amplitude) {
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * M_PI * static_cast<double>(i) / period;
        // An offset keeps both channels away from 0.
        out[2 * i] = static_cast<std::int16_t>(amplitude / 2 + amplitude / 3 * std::sin(phase));
        out[2 * i + 1] = static_cast<std::int16_t>(-amplitude / 2 + amplitude / 3 * std::cos(phase));
    }
    return out;
}

}  // namespace test_support
