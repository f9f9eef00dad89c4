// End to end: the engine plays through SDL's disk driver, which writes what
// the device receives to a file, and the file is read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "audio_fixture.hpp"
#include "media/game_audio.hpp"
#include "media/mixer.hpp"
#include "settings/launcher_settings.hpp"
#include "settings/option_tables.hpp"
#include "support/adx_writer.hpp"
#include "support/disk_audio.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using audio_test::AudioDisc;
using test_support::EffectBankWriter;

struct Capture {
    std::vector<float> samples;  // interleaved stereo, from the first sound on
    MusicTrack music;            // the engine's decoded track 5
};

class AudioCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        g_launcher_settings = default_launcher_settings();
        test_support::AdxWriter track;
        track.samples = test_support::test_tone(256);
        track.version = 4;
        track.loop_start = 64;
        track.loop_end = 192;
        disc.tracks = {{5, 300}};
        disc.entries = {{300, track.bytes()}};
        disc.bank = EffectBankWriter::with_effects();
        std::vector<std::int16_t> square(280);
        for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 7) % 2 == 0 ? 30000 : -30000;
        disc.bank->effects[0].blocks = test_support::adpcm_encode(square);
    }
    void TearDown() override { g_option_tables.mono = false; }

    // Runs the engine on the disk driver: `setup` acts while the device is
    // paused, so everything it starts begins on the same output frame.
    Capture capture(const std::function<void()>& setup) {
        disc.write(archive);
        const fs::path file = dir / "capture.raw";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        GameAudioHandle audio = create_game_audio(archive, mods, false);
        EXPECT_EQ(g_game_audio, audio.get());
        Capture result;
        std::vector<float> all;
        if (g_game_audio != nullptr) {
            EXPECT_TRUE(platform::pause_audio_stream_device(audio->device.get()));
            setup();
            if (audio->music.contains(5)) result.music = audio->music.at(5);
            EXPECT_TRUE(platform::resume_audio_stream_device(audio->device.get()));
            // The driver writes in real time, silence while paused, so the
            // wait is for a quarter second of output from the first sound on,
            // however long a busy machine takes to get there; the deadline
            // only ends a run whose mixer never plays.
            const std::size_t wanted = 48000 / 4 * 2;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            std::size_t first = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                test_support::append_disk_audio(file, all);
                while (first < all.size() && all[first] == 0.0f) ++first;
                if (all.size() - first >= wanted) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        destroy_game_audio(audio);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);

        // Closing the device wrote out what the driver still held.
        all.clear();
        test_support::append_disk_audio(file, all);
        auto first = std::find_if(all.begin(), all.end(), [](float v) { return v != 0.0f; });
        // Start on a whole frame.
        first -= (first - all.begin()) % 2;
        result.samples.assign(first, all.end());
        return result;
    }

    // The music frame played `n` frames after the start of a looping track.
    static std::pair<float, float> music_frame(const MusicTrack& track, std::size_t n) {
        std::size_t at = n;
        if (at >= track.loop_end)
            at = track.loop_start + (at - track.loop_end) % (track.loop_end - track.loop_start);
        return {track.frames[2 * at] * music_scale, track.frames[2 * at + 1] * music_scale};
    }

    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";
    fs::path mods = dir / "mods";
    AudioDisc disc;
};

TEST_F(AudioCapture, MusicPlaysAndSeamsAtItsLoop) {
    const Capture c = capture([] { play_music(5); });
    ASSERT_EQ(c.music.loop_end, 192u);
    const std::size_t frames = 600;  // the loop plays more than three times
    ASSERT_GE(c.samples.size(), frames * 2);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto [left, right] = music_frame(c.music, n);
        ASSERT_EQ(c.samples[2 * n], left) << n;
        ASSERT_EQ(c.samples[2 * n + 1], right) << n;
    }
}

TEST_F(AudioCapture, MonoFoldsTheMusic) {
    g_option_tables.mono = true;
    const Capture c = capture([] { play_music(5); });
    ASSERT_GE(c.samples.size(), 400u * 2);
    for (std::size_t n = 0; n < 400; ++n) {
        const auto [left, right] = music_frame(c.music, n);
        ASSERT_EQ(c.samples[2 * n], (left + right) * 0.5f) << n;
        ASSERT_EQ(c.samples[2 * n + 1], c.samples[2 * n]) << n;
    }
}

TEST_F(AudioCapture, EffectsPlayOverTheMusicAndTheSumIsClamped) {
    const Capture c = capture([] {
        play_music(5);
        for (int i = 0; i < 3; ++i) play_sound(252);
        play_sound(253);
    });
    const std::size_t effect_frames = 280;
    ASSERT_GE(c.samples.size(), 600u * 2);
    const auto [low, high] = std::minmax_element(c.samples.begin(), c.samples.end());
    EXPECT_EQ(*high, 1.0f);
    EXPECT_EQ(*low, -1.0f);
    // While the effects sound, the output differs from the music alone.
    std::size_t differing = 0;
    for (std::size_t n = 0; n < effect_frames; ++n) {
        if (c.samples[2 * n] != music_frame(c.music, n).first) ++differing;
    }
    EXPECT_GT(differing, effect_frames * 9 / 10);
    // Afterwards the music goes on alone, where it would be without them.
    for (std::size_t n = effect_frames; n < 600; ++n) {
        const auto [left, right] = music_frame(c.music, n);
        ASSERT_EQ(c.samples[2 * n], left) << n;
        ASSERT_EQ(c.samples[2 * n + 1], right) << n;
    }
}

}  // namespace
