#include "media/mixer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "settings/option_tables.hpp"

namespace {

constexpr std::int32_t self_test_tracks[] = {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 68};

bool is_silent(const SoundEffect& effect) {
    return std::all_of(effect.samples.begin(), effect.samples.end(), [](float s) { return s == 0.0f; });
}

}  // namespace

void audio_callback(void* user, platform::AudioStream* stream, int additional, int /*total*/) {
    auto& audio = *static_cast<GameAudio*>(user);
    // The chunk lives on the stack: nothing on the audio thread allocates.
    float chunk[mix_chunk_frames * 2];
    int remaining = additional;
    while (remaining > 0) {
        const std::size_t frames =
            std::min<std::size_t>((static_cast<std::size_t>(remaining) + 7) / 8, mix_chunk_frames);
        mix_audio(audio, chunk, frames);
        const int bytes = static_cast<int>(frames * 8);
        if (!platform::put_audio_stream_data(stream, chunk, bytes)) {
            std::lock_guard guard(audio.lock);
            audio.put_failed = true;
            return;
        }
        remaining -= bytes;
    }
}

namespace {

// Adds one voice to the effect sums of a block of frames. Voices change only
// under the lock, which the caller holds, so a voice that falls idle stays
// idle for the rest of the block.
void mix_voice(Voice& voice, float* sums, std::size_t frames) {
    const std::vector<float>& samples = voice.effect->samples;
    const float* data = samples.data();
    // Positions stay within 0..count, so signed conversions (cheaper than
    // unsigned ones) give the same integer parts.
    const auto count = static_cast<std::int64_t>(samples.size());
    const auto end = static_cast<double>(count);
    const double step = voice.effect->step;
    const double loop_length =
        static_cast<double>(count - static_cast<std::int64_t>(voice.effect->loop_start));
    const float gain = voice.loop ? loop_voice_gain : one_shot_voice_gain;
    double position = voice.position;
    for (std::size_t f = 0; f < frames; ++f) {
        const auto i = static_cast<std::int64_t>(position);
        const float a = data[i];
        const float b = data[std::min(i + 1, count - 1)];
        const auto t = static_cast<float>(position - static_cast<double>(i));
        sums[f] += std::lerp(a, b, t) * gain;
        position += step;
        if (position >= end) {
            if (!voice.loop) {
                voice = Voice{};
                return;
            }
            position -= loop_length;
        }
    }
    voice.position = position;
}

}  // namespace

void mix_audio(GameAudio& audio, float* output, std::size_t frames) {
    std::lock_guard guard(audio.lock);
    // Voices are mixed one at a time over a block (each adds to a frame's sum
    // in voice order, as frame by frame would), which keeps a voice's state in
    // registers; the block lives on the stack.
    float sums[mix_chunk_frames];
    for (std::size_t done = 0; done < frames; done += mix_chunk_frames) {
        const std::size_t block = std::min(frames - done, mix_chunk_frames);
        float* out = output + 2 * done;
        std::fill_n(sums, block, 0.0f);
        for (Voice& voice : audio.voices) {
            if (voice.effect != nullptr) mix_voice(voice, sums, block);
        }
        for (std::size_t f = 0; f < block; ++f) {
            float left = 0.0f;
            float right = 0.0f;
            if (const MusicTrack* track = audio.current) {
                if (audio.ramp_steps != 0) {
                    audio.gain =
                        audio.gain + (audio.target_gain - audio.gain) / static_cast<float>(audio.ramp_steps);
                    --audio.ramp_steps;
                }
                const std::size_t at = static_cast<std::size_t>(audio.position) * 2;
                left = static_cast<float>(track->frames[at]) * music_scale * audio.gain;
                right = static_cast<float>(track->frames[at + 1]) * music_scale * audio.gain;
                ++audio.position;
                if (audio.position == track->loop_end) {
                    audio.position = track->loop_start;
                    if (audio.one_shot) audio.current = nullptr;
                }
                if (left != 0.0f || right != 0.0f) audio.music_heard = true;
            }
            const float sum = sums[f];
            if (sum != 0.0f) audio.effects_heard = true;
            if (g_option_tables.mono.load()) {
                left = right = (left + right) * 0.5f;
            }
            out[2 * f] = std::clamp(sum + left, -1.0f, 1.0f);
            out[2 * f + 1] = std::clamp(sum + right, -1.0f, 1.0f);
        }
    }
}

void audio_self_test(const GameAudioHandle& audio) {
    if (!audio) return;
    for (std::int32_t track : self_test_tracks) preload_music(track);

    std::lock_guard guard(audio->lock);
    if (!audio->music_heard || !audio->effects_heard || audio->put_failed) {
        throw std::runtime_error("Game audio callback failed or silent");
    }
    // Only the main thread changes the mono option, and it is busy here, so
    // one read holds for the whole check.
    const bool mono = g_option_tables.mono.load();
    for (const auto& [number, track] : audio->music) {
        GameAudio scratch;
        scratch.current = &track;
        scratch.position = track.loop_end - 1;
        float out[4] = {};
        mix_audio(scratch, out, 2);
        const std::size_t at = static_cast<std::size_t>(track.loop_start) * 2;
        float left = static_cast<float>(track.frames[at]) * music_scale;
        float right = static_cast<float>(track.frames[at + 1]) * music_scale;
        if (mono) left = right = (left + right) * 0.5f;
        if (scratch.position != track.loop_start + 1 || out[2] != left || out[3] != right) {
            throw std::runtime_error("Invalid game audio data");
        }
    }

    std::vector<std::int32_t> silent;
    for (std::size_t k = 0; k < effect_count; ++k) {
        if (is_silent(audio->effects[k])) silent.push_back(first_effect_id + static_cast<std::int32_t>(k));
    }
    if (!std::equal(silent.begin(), silent.end(), std::begin(silent_effect_ids),
                    std::end(silent_effect_ids))) {
        throw std::runtime_error("Unexpected silent cues in sehd1");
    }
    fmt::print("Audio mixer: stereo music and effects OK\n");
    std::fflush(stdout);
}
