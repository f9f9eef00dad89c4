#pragma once

#include <cstddef>

#include "media/game_audio.hpp"
#include "platform/audio_stream.hpp"

// Largest number of stereo frames mixed per call from the device callback.
inline constexpr std::size_t mix_chunk_frames = 512;
// A 16-bit music sample at gain 1 peaks at 0.42 of full scale.
inline constexpr float music_scale = 0.42f / 32768.0f;
inline constexpr float one_shot_voice_gain = 0.48f;
inline constexpr float loop_voice_gain = 0.16f;

// The device callback: mixes what the device asks for in chunks and puts them
// into the stream. `user` is the engine.
void audio_callback(void* user, platform::AudioStream* stream, int additional, int total);

// Writes `frames` interleaved float stereo frames at 48 kHz: the current
// music with its gain ramp and loop, the effect voices, the mono fold and a
// hard clamp. Takes the engine's lock once.
void mix_audio(GameAudio& audio, float* output, std::size_t frames);

// The self-test's check of the chain: music and effects were heard, every
// cached track seams at its loop, and exactly the disc's silent effects are
// silent. Does nothing without an engine.
void audio_self_test(const GameAudioHandle& audio);
