/*
 * Tests for the game audio engine and its control functions. SetUp maps tracks 5, 6, 29 to 39 and
 * 68 to a 256-frame ADX entry that loops over frames 64 to 192, track 71 to a play-once entry, and
 * track 9 to bytes that are not an ADX stream. It also adds a bank with the expected silent
 * effects. start writes the disc, creates the engine, checks that it became g_game_audio and
 * pauses its device, so only the test's own mix_audio calls advance playback. Setting
 * OSTRANE_TEST_AUDIO makes creation raise where it would otherwise log.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "audio_fixture.hpp"
#include "media/game_audio.hpp"
#include "media/mixer.hpp"
#include "settings/launcher_settings.hpp"
#include "settings/option_tables.hpp"
#include "support/adx_writer.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using audio_test::AudioDisc;
using test_support::AdxWriter;
using test_support::EffectBankWriter;
using test_support::raises;
using test_support::ScopedEnv;

// Collects SDL's log lines while it lives.
class LogCapture {
  public:
    // Saves the current output function and its data first so the destructor can put them back for
    // later tests.
    LogCapture() {
        SDL_LogGetOutputFunction(&previous_, &previous_data_);
        SDL_LogSetOutputFunction(&LogCapture::collect, this);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(previous_, previous_data_); }
    std::vector<std::string> lines;

  private:
    // Static so it can be passed as SDL's plain function pointer; self is the this registered in
    // the constructor.
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<LogCapture*>(self)->lines.emplace_back(message);
    }
    SDL_LogOutputFunction previous_ = nullptr;
    void* previous_data_ = nullptr;
};

// Keeps SDL's audio thread out of the device callback for one scope, so a test
// reads the engine as its own calls left it, however the thread is scheduled.
// The engine's own pause and resume calls take no lock, so they still go
// through while it is held.
class DeviceHold {
  public:
    // Copying is deleted so the device is unlocked exactly once.
    explicit DeviceHold(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
    ~DeviceHold() { SDL_UnlockAudioDevice(device_); }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

// Version 4 with loop points gives a looping track. SetUp turns one of these into version 3 with
// no loop for the play-once entry 301.
AdxWriter music(std::size_t frames, std::uint32_t loop_start, std::uint32_t loop_end) {
    AdxWriter w;
    w.samples = test_support::test_tone(frames);
    w.version = 4;
    w.loop_start = loop_start;
    w.loop_end = loop_end;
    return w;
}

class GameAudioEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Resets the global settings that earlier tests may have changed.
        g_launcher_settings = default_launcher_settings();
        disc.tracks = {{5, 300}, {6, 300}, {71, 301}, {9, 302}};
        for (std::int32_t t : {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 68}) disc.tracks[t] = 300;
        AdxWriter once = music(96, 0, 0);
        once.version = 3;
        // Entry 302 is 40 bytes of 1, which FFmpeg cannot open, so track 9 always fails.
        disc.entries = {{300, music(256, 64, 192).bytes()}, {301, once.bytes()}, {302, Bytes(40, 1)}};
        disc.bank = EffectBankWriter::with_effects(audio_test::disc_silent_effects);
    }
    void TearDown() override {
        // The engine goes before the next test, and mono is reset because tests set the global
        // directly.
        audio.reset();
        g_option_tables.mono = false;
    }

    using Bytes = std::vector<std::uint8_t>;

    // A running engine whose device is then paused, so that only the test mixes.
    void start(bool smoke = false) {
        disc.write(archive);
        audio = create_game_audio(archive, mods, smoke);
        ASSERT_TRUE(audio);
        ASSERT_EQ(g_game_audio, audio.get());
        // Pausing keeps SDL's callback from mixing and moving position behind the test's back.
        ASSERT_TRUE(platform::pause_audio_stream_device(audio->device.get()));
    }

    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";
    fs::path mods = dir / "mods";
    AudioDisc disc;
    GameAudioHandle audio;
};

// Here creation with smoke set and no self-test variable yields no engine and no global. Every
// control then returns quietly except the sound test, which raises.
TEST_F(GameAudioEngine, WithoutAnEngineEverythingIsQuiet) {
    disc.write(archive);
    EXPECT_FALSE(create_game_audio(archive, mods, true));
    EXPECT_EQ(g_game_audio, nullptr);
    play_music(5);
    play_sound(252);
    set_loop_sound(true);
    preload_music(5);
    EXPECT_EQ(current_music_id(), 0);
    EXPECT_TRUE(raises<std::runtime_error>([] { sound_test_play(5, false); }, "Audio device unavailable"));
    GameAudioHandle none;
    EXPECT_NO_THROW(audio_self_test(none));
}

TEST_F(GameAudioEngine, CreationDecodesEffectsAndDestructionLeaves) {
    start();
    EXPECT_EQ(audio->effects[0].samples.size(), 28u);
    // Effect ids start at 252, so id 272 is effect 20; like effect 0 it decodes to one 28-sample
    // block.
    EXPECT_TRUE(audio->effects[272 - 252].samples.size() == 28u);
    EXPECT_FALSE(audio->strict);
    destroy_game_audio(audio);
    EXPECT_FALSE(audio);
    EXPECT_EQ(g_game_audio, nullptr);
}

TEST_F(GameAudioEngine, DamagedEffectBankLeavesSilentEffects) {
    // A tone count of 65 fails the bank check (see the effect bank tests).
    disc.bank->tone_count = 65;
    LogCapture log;
    start();
    // Outside self-test mode the fault is logged once and the engine still starts.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Effects unavailable: Invalid game audio data"});
    for (const SoundEffect& effect : audio->effects) {
        EXPECT_TRUE(effect.samples.empty());
        EXPECT_EQ(effect.step, 1.0);
    }
    play_sound(252);
    set_loop_sound(true);
    for (const Voice& voice : audio->voices) EXPECT_EQ(voice.effect, nullptr);

    // The same disc under the self-test variable must raise instead.
    audio.reset();
    ScopedEnv test_audio("OSTRANE_TEST_AUDIO", "1");
    EXPECT_TRUE(raises<std::runtime_error>([&] { create_game_audio(archive, mods, true); },
                                           "Invalid game audio data"));
}

TEST_F(GameAudioEngine, NoDeviceMeansASilentGame) {
    disc.write(archive);
    // Quitting the subsystem makes SDL read SDL_AUDIODRIVER again on the next open; the unknown
    // driver makes the device fail.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        LogCapture log;
        audio = create_game_audio(archive, mods, false);
        ASSERT_TRUE(audio);
        // An engine object still comes back for the caller, but it is not installed as
        // g_game_audio, so play_music below changes nothing.
        EXPECT_EQ(g_game_audio, nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].starts_with("Game audio unavailable: ")) << log.lines[0];
        play_music(5);
        EXPECT_EQ(audio->current, nullptr);
        EXPECT_TRUE(audio->music.empty());

        ScopedEnv test_audio("OSTRANE_TEST_AUDIO", "1");
        SDL_ClearError();
        try {
            create_game_audio(archive, mods, true);
            ADD_FAILURE() << "no error under the self-test";
        } catch (const std::runtime_error& e) {
            // The raised message must match the logged text after its prefix.
            EXPECT_EQ(std::string(e.what()),
                      log.lines[0].substr(std::string("Game audio unavailable: ").size()));
        }
    }
    // Quits again after the driver variable is restored, so later tests reopen the normal driver.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(GameAudioEngine, PlayMusicSwitchesFadesAndStops) {
    start();
    play_music(5, 127, 127, 0);
    EXPECT_EQ(current_music_id(), 5);
    // Ten stereo frames need 20 floats.
    float out[20];
    mix_audio(*audio, out, 10);
    play_music(5, 127, 127, 0);
    // The same track and values while it plays keep its position.
    EXPECT_EQ(audio->position, 10u);  // asked again: no restart
    // Track 6 shares track 5's entry but is its own cache entry: a switch.
    play_music(6);
    EXPECT_EQ(audio->position, 0u);
    EXPECT_EQ(current_music_id(), 6);

    play_music(71, 127, 127, 0);
    EXPECT_TRUE(audio->one_shot);
    mix_audio(*audio, out, 10);
    play_music(71, 127, 127, 0);
    // Track 71's entry is the play-once version 3 stream, and asking for it again starts it over.
    EXPECT_EQ(audio->position, 0u);  // play-once tracks restart

    play_music(5, 0, 127, 30);
    // A fade of 30 gives 30 * 1600 = 48000 ramp steps, from start gain 0 toward end gain 1.
    EXPECT_EQ(audio->ramp_steps, 48000);
    EXPECT_EQ(audio->gain, 0.0f);
    EXPECT_EQ(audio->target_gain, 1.0f);
    EXPECT_FALSE(audio->one_shot);

    play_music(0);
    EXPECT_EQ(audio->current, nullptr);
    EXPECT_EQ(current_music_id(), 0);
}

TEST_F(GameAudioEngine, CallersValuesAreClamped) {
    start();
    struct Case {
        std::int32_t start_volume, end_volume, fade;
        float gain, target;
        std::int32_t ramp;
    };
    // Volumes are clamped to 0 to 127 and divided by 127. A fade of zero or less leaves no ramp,
    // and gain takes the target at once (254 becomes 1.0; -1 becomes 0.0 for both). A fade of 2
    // gives 3200 steps. The largest fade is capped so the step count fits an int32: 2147483647 /
    // 1600 * 1600 = 2147483200.
    const Case cases[] = {
        {127, 127, 0, 1.0f, 1.0f, 0},
        {0, 254, 0, 1.0f, 1.0f, 0},
        {-40, 64, 2, 0.0f, 64 / 127.0f, 3200},
        {300, -1, -5, 0.0f, 0.0f, 0},
        {0, 127, INT32_MAX, 0.0f, 1.0f, INT32_MAX / 1600 * 1600},
        {0, 127, INT32_MIN, 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_volume << " " << c.end_volume << " " << c.fade);
        play_music(5, c.start_volume, c.end_volume, c.fade);
        EXPECT_EQ(audio->gain, c.gain);
        EXPECT_EQ(audio->target_gain, c.target);
        EXPECT_EQ(audio->ramp_steps, c.ramp);
    }
}

TEST_F(GameAudioEngine, MissingTracksStopTheMusic) {
    start();
    play_music(5);
    LogCapture log;
    // Track 9 fails in FFmpeg, 4000 lies past the track table, and -3 is negative. Each logs one
    // line and leaves nothing playing.
    play_music(9);     // its entry is no ADX stream
    play_music(4000);  // past the track table
    play_music(-3);
    EXPECT_EQ(audio->current, nullptr);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Music 9 unavailable: Opening movie: Invalid data found when processing input");
    EXPECT_EQ(log.lines[1], "Music 4000 unavailable: invalid vector subscript");
    EXPECT_EQ(log.lines[2], "Music -3 unavailable: invalid vector subscript");
    // Only track 5 stays cached; failed tracks add no entry.
    EXPECT_EQ(audio->music.size(), 1u);
}

TEST_F(GameAudioEngine, SelfTestEngineRaisesMusicFaults) {
    ScopedEnv test_audio("OSTRANE_TEST_AUDIO", "1");
    start(true);
    EXPECT_TRUE(raises<std::runtime_error>([] { play_music(9); },
                                           "Opening movie: Invalid data found when processing input"));
    // In strict mode each fault reaches the caller with its own exception type.
    EXPECT_TRUE(raises<std::out_of_range>([] { preload_music(4000); }, "invalid vector subscript"));
}

TEST_F(GameAudioEngine, EffectsTakeVoicesInTurn) {
    start();
    // Ids 252 to 267, effects 0 to 15.
    for (int i = 0; i < 16; ++i) play_sound(252 + i);
    EXPECT_EQ(audio->voices[0].effect, nullptr);
    EXPECT_EQ(audio->voices[1].effect, &audio->effects[15]);
    // Voice 0 is kept for the loop sound. Voices 1 to 15 are used in turn, so the 16th effect
    // wraps around onto voice 1.
    for (std::size_t v = 2; v < 16; ++v) EXPECT_EQ(audio->voices[v].effect, &audio->effects[v - 1]) << v;
    EXPECT_EQ(audio->effect_counter, 16u);
    // Ids outside 252 to 317 (66 effects) are dropped and do not advance the counter.
    for (std::int32_t id : {251, 318, -1, INT32_MAX}) play_sound(id);
    EXPECT_EQ(audio->effect_counter, 16u);
}

TEST_F(GameAudioEngine, LoopSoundStartsOnceAndStops) {
    start();
    set_loop_sound(true);
    // The loop sound is id 269, effect 17, and always plays on voice 0.
    EXPECT_EQ(audio->voices[0].effect, &audio->effects[269 - 252]);
    EXPECT_TRUE(audio->voices[0].loop);
    audio->voices[0].position = 7.5;
    set_loop_sound(true);
    // A second start request leaves the running loop where it is.
    EXPECT_EQ(audio->voices[0].position, 7.5);
    set_loop_sound(false);
    EXPECT_EQ(audio->voices[0].effect, nullptr);
    EXPECT_FALSE(audio->voices[0].loop);
}

TEST_F(GameAudioEngine, SoundTestPlaysOneTrackAtFullVolume) {
    start();
    // Each play resumes the device, whose callback would soon finish the short
    // one-shot track and the effect this test looks at.
    const DeviceHold hold(platform::audio_stream_device(audio->device.get()));
    play_music(5, 0, 64, 10);
    play_music(6);
    set_loop_sound(true);

    // The sound test drops every other cached track, plays at full volume with no ramp, and
    // resumes the device.
    sound_test_play(71, false);
    EXPECT_EQ(audio->music.size(), 1u);
    EXPECT_EQ(current_music_id(), 71);
    EXPECT_EQ(audio->gain, 1.0f);
    EXPECT_EQ(audio->ramp_steps, 0);
    EXPECT_FALSE(platform::audio_stream_device_paused(audio->device.get()));

    sound_test_play(0, true);
    // Passing true as the second argument pauses the device.
    EXPECT_TRUE(platform::audio_stream_device_paused(audio->device.get()));
    sound_test_play(71, false);  // already cached: kept, restarted
    EXPECT_EQ(audio->music.size(), 1u);
    EXPECT_EQ(current_music_id(), 71);

    sound_test_play(0, true);
    sound_test_play(269, false);
    EXPECT_TRUE(audio->voices[0].loop);
    sound_test_play(0, true);
    sound_test_play(260, false);
    // A sound-test effect stops the loop sound. As the first play_sound in this test, it lands on
    // voice 1.
    EXPECT_EQ(audio->voices[0].effect, nullptr);
    EXPECT_EQ(audio->voices[1].effect, &audio->effects[260 - 252]);
    sound_test_play(0, true);
    EXPECT_TRUE(raises<std::runtime_error>([] { sound_test_play(9, false); },
                                           "Opening movie: Invalid data found when processing input"));
}

// Track 0 means silence in the sound test too: the track is still decoded and
// becomes the only cached one, but nothing plays.
TEST_F(GameAudioEngine, SoundTestTrackZeroSilencesTheMusic) {
    // Track 0 gets a valid entry so that its decode succeeds and it is cached.
    disc.tracks[0] = 300;
    start();
    play_music(5);
    ASSERT_EQ(current_music_id(), 5);

    sound_test_play(0, false);
    EXPECT_EQ(audio->current, nullptr);
    EXPECT_EQ(current_music_id(), 0);
    ASSERT_EQ(audio->music.size(), 1u);
    EXPECT_TRUE(audio->music.contains(0));
    EXPECT_EQ(audio->gain, 1.0f);
    EXPECT_EQ(audio->ramp_steps, 0);
    EXPECT_FALSE(platform::audio_stream_device_paused(audio->device.get()));
    sound_test_play(0, true);
    float out[8];
    mix_audio(*audio, out, 4);
    // Four mixed frames with no current track leave the music unheard.
    EXPECT_FALSE(audio->music_heard);
}

TEST_F(GameAudioEngine, SelfTestChecksTheWholeChain) {
    ScopedEnv test_audio("OSTRANE_TEST_AUDIO", "1");
    testing::internal::CaptureStdout();
    start(true);
    ASSERT_TRUE(audio->strict);
    // Nothing played yet.
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { audio_self_test(audio); }, "Game audio callback failed or silent"));

    ASSERT_TRUE(platform::resume_audio_stream_device(audio->device.get()));
    play_music(29);
    play_sound(252);
    // Generous: the wait is for the mixer's first blocks, on however busy a machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The device thread sets the heard flags, so they are read under the engine's lock.
    for (;;) {
        {
            std::lock_guard guard(audio->lock);
            if (audio->music_heard && audio->effects_heard) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device never mixed";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    audio_self_test(audio);
    std::string out = testing::internal::GetCapturedStdout();
    // Each mapped track is printed as id, entry and loop points, in track order, and the mixer
    // line follows the last track (68).
    EXPECT_TRUE(out.starts_with("Music 29 AFS 300 loop 64 192\nMusic 30 AFS 300 loop 64 192\n")) << out;
    EXPECT_NE(out.find("Music 68 AFS 300 loop 64 192\nAudio mixer: stereo music and effects OK\n"),
              std::string::npos)
        << out;

    // A one-frame loop wraps twice in the two mixed frames, so it fails the
    // seam check; then a different set of silent effects.
    MusicTrack& broken = audio->music.at(31);
    broken.loop_start = broken.loop_end - 1;
    EXPECT_TRUE(raises<std::runtime_error>([&] { audio_self_test(audio); }, "Invalid game audio data"));
    // Restores the loop so that only the silent-effect change below can fail.
    broken.loop_start = 64;
    {
        std::lock_guard guard(audio->lock);
        // Under the lock because the device is still running. Effect 1 becomes three zero samples,
        // which does not match the expected silent set.
        audio->effects[1].samples.assign(3, 0.0f);
    }
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { audio_self_test(audio); }, "Unexpected silent cues in sehd1"));
}

TEST_F(GameAudioEngine, SelfTestSeamHoldsWithMonoOn) {
    ScopedEnv test_audio("OSTRANE_TEST_AUDIO", "1");
    testing::internal::CaptureStdout();
    start(true);
    play_music(29);
    {
        std::lock_guard guard(audio->lock);
        // Setting the flags by hand skips waiting for the paused device.
        audio->music_heard = audio->effects_heard = true;
    }
    g_option_tables.mono = true;
    audio_self_test(audio);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Audio mixer: stereo music and effects OK\n"),
              std::string::npos);
}

}  // namespace

namespace {

// The main thread's controls against the mixer on SDL's audio thread; a
// ThreadSanitizer build reports any access that misses the engine's lock.
TEST_F(GameAudioEngine, ControlsRunAgainstTheMixingThread) {
    start();
    ASSERT_TRUE(platform::resume_audio_stream_device(audio->device.get()));
    // Both tracks are loaded before the loop, which then switches between them every 64 rounds.
    preload_music(5);
    preload_music(6);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        // Cycles through all 66 effect ids while the loop sound toggles and the global mono flag
        // changes under the mixer.
        play_sound(252 + i % 66);
        set_loop_sound(i % 3 != 0);
        if (i % 64 == 0) play_music(i % 128 == 0 ? 5 : 6, 0, 127, 1);
        g_option_tables.mono = i % 5 == 0;
    }
    play_music(0);
    EXPECT_EQ(current_music_id(), 0);
}

}  // namespace
