#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "media/effect_bank.hpp"
#include "media/music_track.hpp"
#include "platform/audio_stream.hpp"

// One effect voice: idle while `effect` is null; `position` counts source
// samples.
struct Voice {
    const SoundEffect* effect = nullptr;
    double position = 0.0;
    bool loop = false;
};

inline constexpr std::size_t voice_count = 16;
inline constexpr std::int32_t loop_sound_id = 269;

// The game's one audio engine: decoded effects, cached music, the music gain
// ramp, the effect voices and the device whose callback mixes them on SDL's
// audio thread. Every field the mixer touches is guarded by `lock`.
struct GameAudio {
    GameAudio() = default;
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;
    // Stops being the current engine before anything else goes; the device is
    // the last field, so it closes (and its callback stops) first.
    ~GameAudio();

    std::filesystem::path archive;
    std::filesystem::path mods;
    SoundEffects effects;
    std::map<std::int32_t, MusicTrack> music;  // never evicted but by the sound test
    const MusicTrack* current = nullptr;
    bool one_shot = false;
    std::uint64_t position = 0;
    std::uint64_t effect_counter = 0;
    float gain = 1.0f;
    float target_gain = 1.0f;
    std::int32_t ramp_steps = 0;
    std::array<Voice, voice_count> voices{};
    std::mutex lock;
    bool music_heard = false;
    bool effects_heard = false;
    bool put_failed = false;
    bool strict = false;
    platform::AudioStreamPtr device;
};

using GameAudioHandle = std::unique_ptr<GameAudio>;

// The engine the play operations act on; null while audio is off. Written on
// the main thread only.
extern GameAudio* g_game_audio;

// Makes the engine and starts its device. Under the self-test (`smoke`) there
// is no engine unless "OSTRANE_TEST_AUDIO" is set, and faults are raised
// instead of logged.
GameAudioHandle create_game_audio(const std::filesystem::path& archive, const std::filesystem::path& mods,
                                  bool smoke);
void destroy_game_audio(GameAudioHandle& audio);

// Volumes 0..127 (127 = full); the fade counts units of 1600 output frames.
// Track 0 stops the music; 71 and 72 play once.
void play_music(std::int32_t track, std::int32_t start_volume = 127, std::int32_t end_volume = 127,
                std::int32_t fade = 0);
void play_sound(std::int32_t id);
void set_loop_sound(bool on);
std::int32_t current_music_id();
void preload_music(std::int32_t track);
void sound_test_play(std::int32_t id, bool pause);
