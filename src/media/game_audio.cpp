/*
 * Runs the game's audio engine from the main thread. create_game_audio decodes the effect bank and
 * opens a 48 kHz float stereo device whose callback mixes on SDL's audio thread. It publishes the
 * engine through g_game_audio only once that device runs. The play operations read g_game_audio
 * and change the mixer's track, gain ramp and voices only while holding the engine's lock. Music
 * is decoded into the engine's cache on first use, outside the lock. The sound test alone empties
 * that cache and pauses or resumes the device directly.
 */
#include "media/game_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "data/archive.hpp"
#include "media/ffmpeg_input.hpp"
#include "media/mixer.hpp"
#include "platform/sdl_handles.hpp"

GameAudio* g_game_audio = nullptr;

namespace {

// Archive entries of the effect bank's header and sample body, each read up to effect_bank_limit
// bytes.
constexpr std::int32_t effect_header_entry = 17127;
constexpr std::int32_t effect_body_entry = 17128;
constexpr std::uint64_t effect_bank_limit = 4'000'000;
// At 48 kHz, 1600 frames is 1/30 s, so a fade of 3 ramps over 4800 output frames.
constexpr std::int32_t frames_per_fade_unit = 1600;
// The longest fade whose frame count still fits the ramp counter.
constexpr std::int32_t longest_fade = INT32_MAX / frames_per_fade_unit;
constexpr std::int32_t full_volume = 127;

bool plays_once(std::int32_t track) {
    return track == 71 || track == 72;
}

// Maps 0..127 linearly onto 0..1; for example 64 gives 64/127, about 0.504.
float volume_gain(std::int32_t volume) {
    return static_cast<float>(volume) / static_cast<float>(full_volume);
}

// Null for an id outside the bank and for an effect that decoded to no samples, so no voice is
// ever started with nothing to play.
const SoundEffect* effect_of(GameAudio& audio, std::int32_t id) {
    if (id < first_effect_id || id >= first_effect_id + static_cast<std::int32_t>(effect_count))
        return nullptr;
    const SoundEffect& effect = audio.effects[static_cast<std::size_t>(id - first_effect_id)];
    return effect.samples.empty() ? nullptr : &effect;
}

// Both of these run with the lock held.
void start_loop_sound(GameAudio& audio) {
    const SoundEffect* effect = effect_of(audio, loop_sound_id);
    // Voice 0 belongs to the loop sound; a loop already playing is left as it is rather than
    // restarted.
    if (audio.voices[0].effect != nullptr || effect == nullptr) return;
    audio.voices[0] = Voice{effect, 0.0, true};
}

void trigger_effect(GameAudio& audio, const SoundEffect* effect) {
    // One-shot effects take voices 1 to 15 in turn: counter 0 picks voice 1, 14 picks voice 15 and
    // 15 wraps back to voice 1, replacing whatever that voice still played.
    Voice& voice = audio.voices[audio.effect_counter % (voice_count - 1) + 1];
    ++audio.effect_counter;
    voice = Voice{effect, 0.0, false};
}

// Switches to `wanted` unless it already plays (the play-once tracks restart).
void select_track(GameAudio& audio, std::int32_t track, const MusicTrack* wanted) {
    audio.one_shot = plays_once(track);
    // Asking again for the looped track already playing keeps its position; a null `wanted` (track
    // 0 or a failed load) silences the mixer.
    if (wanted != audio.current || audio.one_shot) {
        audio.current = wanted;
        audio.position = 0;
    }
}

}  // namespace

GameAudio::~GameAudio() {
    // An engine whose device failed was never published, so the global is cleared only when it
    // points here.
    if (g_game_audio == this) g_game_audio = nullptr;
}

GameAudioHandle create_game_audio(const std::filesystem::path& archive, const std::filesystem::path& mods,
                                  bool smoke) {
    if (smoke && std::getenv("OSTRANE_TEST_AUDIO") == nullptr) return nullptr;
    auto audio = std::make_unique<GameAudio>();
    audio->archive = archive;
    audio->mods = mods;
    audio->strict = smoke;

    try {
        const std::vector<std::uint8_t> body =
            read_raw_asset(archive, mods, effect_body_entry, effect_bank_limit);
        const std::vector<std::uint8_t> header =
            read_raw_asset(archive, mods, effect_header_entry, effect_bank_limit);
        decode_effect_bank(audio->effects, header, body);
    } catch (const std::exception& e) {
        if (audio->strict) throw;
        SDL_Log("Effects unavailable: %s", e.what());
        audio->effects = SoundEffects{};
    }

    // The engine's address is the callback's user pointer; it stays fixed because the engine lives
    // behind the unique_ptr.
    audio->device = platform::open_audio_device_stream(48000, AUDIO_F32SYS, 2, audio_callback, audio.get());
    // If the device fails, the engine is still returned but never published, so the play
    // operations see no engine.
    if (audio->device && platform::resume_audio_stream_device(audio->device.get())) {
        g_game_audio = audio.get();
    } else {
        if (audio->strict) platform::raise_sdl_error();
        SDL_Log("Game audio unavailable: %s", SDL_GetError());
    }
    return audio;
}

void destroy_game_audio(GameAudioHandle& audio) {
    audio.reset();
}

void play_music(std::int32_t track, std::int32_t start_volume, std::int32_t end_volume, std::int32_t fade) {
    GameAudio* audio = g_game_audio;
    if (audio == nullptr) return;
    const MusicTrack* wanted = nullptr;
    if (track != 0) {
        // Decoding happens before the lock so the mixer is not held up; a failed load leaves
        // `wanted` null and the music stops.
        preload_music(track);
        const auto cached = audio->music.find(track);
        if (cached != audio->music.end()) wanted = &cached->second;
    }
    // Callers' values are held to what the ramp can carry out: volumes within
    // 0..127, a fade that is neither negative nor overflows the frame count.
    start_volume = std::clamp(start_volume, 0, full_volume);
    end_volume = std::clamp(end_volume, 0, full_volume);
    fade = std::clamp(fade, 0, longest_fade);

    std::lock_guard guard(audio->lock);
    select_track(*audio, track, wanted);
    audio->ramp_steps = fade * frames_per_fade_unit;
    audio->target_gain = volume_gain(end_volume);
    // With no fade the end volume applies at once; otherwise the mixer moves from the start gain
    // toward target_gain over ramp_steps frames.
    audio->gain = audio->ramp_steps != 0 ? volume_gain(start_volume) : volume_gain(end_volume);
}

void play_sound(std::int32_t id) {
    GameAudio* audio = g_game_audio;
    if (audio == nullptr) return;
    const SoundEffect* effect = effect_of(*audio, id);
    if (effect == nullptr) return;
    std::lock_guard guard(audio->lock);
    trigger_effect(*audio, effect);
}

void set_loop_sound(bool on) {
    GameAudio* audio = g_game_audio;
    if (audio == nullptr) return;
    std::lock_guard guard(audio->lock);
    if (on) {
        start_loop_sound(*audio);
    } else {
        audio->voices[0] = Voice{};
    }
}

std::int32_t current_music_id() {
    GameAudio* audio = g_game_audio;
    if (audio == nullptr) return 0;
    std::lock_guard guard(audio->lock);
    // The current track is known only by its address in the cache, so the id is found by matching
    // entries; 0 when nothing plays.
    for (const auto& [track, music] : audio->music) {
        if (&music == audio->current) return track;
    }
    return 0;
}

void preload_music(std::int32_t track) {
    GameAudio* audio = g_game_audio;
    if (audio == nullptr || audio->music.contains(track)) return;
    try {
        MusicTrack loaded = load_music_track(audio->archive, audio->mods, audio->strict, track);
        // Without the lock: the mixer follows only the current track, and
        // inserting into the map moves no existing entry.
        audio->music.emplace(track, std::move(loaded));
    } catch (const std::exception& e) {
        // In strict mode the failure propagates; otherwise the track stays uncached and play_music
        // falls back to silence.
        if (audio->strict) throw;
        SDL_Log("Music %d unavailable: %s", static_cast<int>(track), e.what());
    }
}

void sound_test_play(std::int32_t id, bool pause) {
    GameAudio* audio = g_game_audio;
    if (audio == nullptr) throw std::runtime_error("Audio device unavailable");
    if (pause) {
        platform::require_sdl(platform::pause_audio_stream_device(audio->device.get()));
        return;
    }
    if (id < first_effect_id) {
        std::map<std::int32_t, MusicTrack> kept;
        auto cached = audio->music.find(id);
        if (cached == audio->music.end()) {
            // The track is decoded before the lock, and a load failure throws here with the cache
            // untouched.
            kept.emplace(id, load_music_track(audio->archive, audio->mods, audio->strict, id));
        }
        {
            std::lock_guard guard(audio->lock);
            audio->current = nullptr;
            // Extracting and reinserting the node keeps the track's address, and the swap leaves
            // the cache holding only that track.
            if (cached != audio->music.end()) kept.insert(audio->music.extract(cached));
            // The old cache is released after the lock, in `kept`.
            audio->music.swap(kept);
        }
        // Track 0 is silence here as everywhere, though it was decoded.
        const MusicTrack* wanted = id != 0 ? &audio->music.find(id)->second : nullptr;
        std::lock_guard guard(audio->lock);
        // Sound-test music starts at full volume with no ramp, overriding any fade in progress.
        select_track(*audio, id, wanted);
        audio->gain = 1.0f;
        audio->target_gain = 1.0f;
        audio->ramp_steps = 0;
    } else if (id == loop_sound_id) {
        std::lock_guard guard(audio->lock);
        start_loop_sound(*audio);
    } else {
        const SoundEffect* effect = effect_of(*audio, id);
        std::lock_guard guard(audio->lock);
        // Any loop sound stops so the tested effect is heard alone.
        audio->voices[0] = Voice{};
        if (effect != nullptr) trigger_effect(*audio, effect);
    }
    // Every non-pausing call resumes the device, undoing an earlier pause.
    platform::require_sdl(platform::resume_audio_stream_device(audio->device.get()));
}
