#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "media/effect_bank.hpp"
#include "media/ffmpeg_handles.hpp"
#include "media/mixer.hpp"
#include "support/effect_bank_writer.hpp"

namespace {

// Music and all 16 voices busy. The "realtime_x" counter is how many seconds
// of 48 kHz output one second of mixing produces.
void BM_MixAudioAllVoices(benchmark::State& state) {
    MusicTrack track;
    track.frames.resize(2 * 48000);
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        track.frames[i] = static_cast<std::int16_t>(12000 * std::sin(static_cast<double>(i) * 0.01));
    }
    track.loop_start = 1000;
    track.loop_end = 48000;
    SoundEffect effect;
    effect.samples.resize(48000);
    for (std::size_t i = 0; i < effect.samples.size(); ++i) effect.samples[i] = 0.3f * std::sin(0.05f * i);
    effect.step = 22050.0 / 48000.0;
    effect.loop_start = 100;

    GameAudio audio;
    audio.current = &track;
    audio.gain = 0.2f;
    audio.target_gain = 1.0f;
    audio.ramp_steps = 1 << 30;  // the gain ramp runs throughout
    for (std::size_t v = 0; v < voice_count; ++v)
        audio.voices[v] = Voice{&effect, static_cast<double>(v * 7), true};

    std::vector<float> out(mix_chunk_frames * 2);
    for (auto _ : state) {
        mix_audio(audio, out.data(), mix_chunk_frames);
        benchmark::DoNotOptimize(out.data());
    }
    const double frames = static_cast<double>(state.iterations()) * mix_chunk_frames;
    state.counters["realtime_x"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_MixAudioAllVoices);

// A bank of 66 effects of 200 blocks of a tone each.
test_support::EffectBankWriter tone_bank() {
    test_support::EffectBankWriter writer = test_support::EffectBankWriter::with_effects();
    std::vector<std::int16_t> tone(28 * 200);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(20000 * std::sin(i * 0.07));
    const std::vector<std::uint8_t> blocks = test_support::adpcm_encode(tone);
    for (auto& effect : writer.effects) effect.blocks = blocks;
    return writer;
}

// Decoding the whole effect bank; bytes are those of the body bank.
void BM_DecodeEffectBank(benchmark::State& state) {
    const test_support::EffectBankWriter writer = tone_bank();
    const std::vector<std::uint8_t> header = writer.header();
    const std::vector<std::uint8_t> body = writer.body();
    for (auto _ : state) {
        SoundEffects effects;
        decode_effect_bank(effects, header, body);
        benchmark::DoNotOptimize(effects[65].samples.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeEffectBank);

// The same decode into effects that keep their storage between iterations,
// as the peer below keeps its frame buffer: the decoding alone, without the
// first touch of 1.5 MB of fresh memory that the run above pays each time.
void BM_DecodeEffectBank_Reused(benchmark::State& state) {
    const test_support::EffectBankWriter writer = tone_bank();
    const std::vector<std::uint8_t> header = writer.header();
    const std::vector<std::uint8_t> body = writer.body();
    SoundEffects effects;
    for (auto _ : state) {
        for (SoundEffect& effect : effects) effect.samples.clear();
        decode_effect_bank(effects, header, body);
        benchmark::DoNotOptimize(effects[65].samples.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeEffectBank_Reused);

// The peer: libavcodec's PS ADPCM decoder on the same body bank, as one mono
// stream of 16-byte blocks.
void BM_DecodeEffectBank_Libavcodec(benchmark::State& state) {
    const std::vector<std::uint8_t> body = tone_bank().body();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_PSX);
    if (codec == nullptr) {
        state.SkipWithError("no PS ADPCM decoder in this libavcodec");
        return;
    }
    AvCodecPtr context(avcodec_alloc_context3(codec));
    av_channel_layout_default(&context->ch_layout, 1);
    context->sample_rate = 48000;
    context->block_align = 16;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        state.SkipWithError("cannot open the PS ADPCM decoder");
        return;
    }
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    std::vector<std::uint8_t> padded(body.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(body.begin(), body.end(), padded.begin());
    std::int64_t samples = 0;
    for (auto _ : state) {
        packet->data = padded.data();
        packet->size = static_cast<int>(body.size());
        if (avcodec_send_packet(context.get(), packet.get()) < 0) {
            state.SkipWithError("the decoder refused the bank");
            return;
        }
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            samples += frame->nb_samples;
            benchmark::DoNotOptimize(frame->extended_data[0]);
            av_frame_unref(frame.get());
        }
    }
    if (samples != state.iterations() * static_cast<std::int64_t>(body.size() / 16 * 28))
        state.SkipWithError("the decoder did not decode every block");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeEffectBank_Libavcodec);

}  // namespace
