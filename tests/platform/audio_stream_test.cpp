// The audio streams on SDL's drivers for runs without a sound card: the
// dummy driver, which every headless run uses and which opens only one device
// at a time, and the disk driver, which writes what the device plays to a
// file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio_stream.hpp"
#include "support/disk_audio.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using platform::AudioStream;
using platform::AudioStreamPtr;

// Each stream plays a level of its own on a channel of its own: the pulled
// one float stereo at the device's 48 kHz on the left, the pushed one 16-bit
// stereo at 24 kHz (resampled on the way) on the right.
constexpr float pulled_level = 0.5f;
constexpr float pushed_level = 0.25f;
constexpr std::int16_t pushed_sample = 8192;
constexpr int pushed_rate = 24000;
constexpr int pushed_frame_bytes = 4;

struct PulledSide {
    std::atomic<int> calls{0};
    std::atomic<bool> asked_well{true};
};

void pull_left_level(void* user, AudioStream* stream, int additional, int total) {
    auto& side = *static_cast<PulledSide*>(user);
    ++side.calls;
    if (additional <= 0 || additional > total || additional % 8 != 0) side.asked_well = false;
    float frames[512 * 2];
    for (std::size_t i = 0; i < std::size(frames); i += 2) {
        frames[i] = pulled_level;
        frames[i + 1] = 0.0f;
    }
    for (int left = additional; left > 0; left -= static_cast<int>(sizeof frames)) {
        const int bytes = std::min(left, static_cast<int>(sizeof frames));
        if (!platform::put_audio_stream_data(stream, frames, bytes)) side.asked_well = false;
    }
}

std::vector<std::int16_t> right_level_frames(int frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2, 0);
    for (std::size_t i = 1; i < samples.size(); i += 2) samples[i] = pushed_sample;
    return samples;
}

bool put_frames(AudioStream* stream, const std::vector<std::int16_t>& samples) {
    return platform::put_audio_stream_data(stream, samples.data(),
                                           static_cast<int>(samples.size() * sizeof(std::int16_t)));
}

// SDL's audio on the named driver for the life of the guard.
class StreamAudioDriver {
  public:
    explicit StreamAudioDriver(const char* driver) : variable_("SDL_AUDIODRIVER", driver) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    ~StreamAudioDriver() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    StreamAudioDriver(const StreamAudioDriver&) = delete;
    StreamAudioDriver& operator=(const StreamAudioDriver&) = delete;

  private:
    test_support::ScopedEnv variable_;
};

// Waits until the stream's queue has run dry; the bound is for a busy machine.
void wait_until_drained(AudioStream* stream) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (platform::audio_stream_queued(stream) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(SharedAudioDeviceOnTheDummyDriver, APushedStreamPlaysBesideAPulledOne) {
    const StreamAudioDriver dummy("dummy");
    PulledSide side;
    AudioStreamPtr pulled =
        platform::open_audio_device_stream(48000, AUDIO_F32SYS, 2, pull_left_level, &side);
    ASSERT_TRUE(pulled) << SDL_GetError();
    ASSERT_TRUE(platform::resume_audio_stream_device(pulled.get()));
    AudioStreamPtr pushed =
        platform::open_audio_device_stream(pushed_rate, AUDIO_S16SYS, 2, nullptr, nullptr);
    ASSERT_TRUE(pushed) << SDL_GetError();
    ASSERT_TRUE(put_frames(pushed.get(), right_level_frames(pushed_rate / 10)));
    EXPECT_EQ(platform::audio_stream_queued(pushed.get()), pushed_rate / 10 * pushed_frame_bytes);
    ASSERT_TRUE(platform::resume_audio_stream_device(pushed.get()));
    wait_until_drained(pushed.get());
    EXPECT_EQ(platform::audio_stream_queued(pushed.get()), 0);
    EXPECT_GT(side.calls, 0);
    EXPECT_TRUE(side.asked_well);
}

class SharedAudioDevice : public ::testing::Test {
  protected:
    // Waits until the device, from this call on, has played a run of 50 ms
    // of (left, right), give or take the resampler's ripple. The bound is for
    // a busy machine; it measures no speed.
    bool plays(float left, float right) {
        read_more();
        std::size_t scanned = samples.size() / 2;
        std::size_t run = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < deadline) {
            read_more();
            for (; scanned < samples.size() / 2; ++scanned) {
                const bool match = std::abs(samples[2 * scanned] - left) < 0.02f &&
                                   std::abs(samples[2 * scanned + 1] - right) < 0.02f;
                run = match ? run + 1 : 0;
                if (run == 2400) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Waits until the device has played `frames` more frames.
    void wait_frames(std::size_t frames) {
        read_more();
        const std::size_t until = samples.size() / 2 + frames;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (samples.size() / 2 < until && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            read_more();
        }
    }

    void read_more() { test_support::append_disk_audio(file, samples); }

    test_support::TempDir dir;
    fs::path file = dir / "capture.raw";
    test_support::ScopedEnv capture{"SDL_DISKAUDIOFILE", file.c_str()};
    StreamAudioDriver driver{"disk"};
    std::vector<float> samples;  // interleaved float stereo, as the device plays
};

TEST_F(SharedAudioDevice, PulledAndPushedStreamsPlayTogetherAndApart) {
    PulledSide side;
    AudioStreamPtr pulled =
        platform::open_audio_device_stream(48000, AUDIO_F32SYS, 2, pull_left_level, &side);
    ASSERT_TRUE(pulled) << SDL_GetError();
    AudioStreamPtr pushed =
        platform::open_audio_device_stream(pushed_rate, AUDIO_S16SYS, 2, nullptr, nullptr);
    ASSERT_TRUE(pushed) << SDL_GetError();

    // Twenty seconds of sound, queued in the stream's own format while it is
    // paused, as a scene's audio is.
    const std::vector<std::int16_t> sound = right_level_frames(pushed_rate * 20);
    const int sound_bytes = static_cast<int>(sound.size() * sizeof(std::int16_t));
    ASSERT_TRUE(put_frames(pushed.get(), sound));
    EXPECT_EQ(platform::audio_stream_queued(pushed.get()), sound_bytes);
    EXPECT_EQ(side.calls, 0);

    ASSERT_TRUE(platform::resume_audio_stream_device(pulled.get()));
    ASSERT_TRUE(platform::resume_audio_stream_device(pushed.get()));
    EXPECT_TRUE(plays(pulled_level, pushed_level));
    EXPECT_GT(side.calls, 0);
    EXPECT_TRUE(side.asked_well);
    const int playing = platform::audio_stream_queued(pushed.get());
    EXPECT_LT(playing, sound_bytes);
    EXPECT_EQ(playing % pushed_frame_bytes, 0);

    // Each pauses alone.
    ASSERT_TRUE(platform::pause_audio_stream_device(pulled.get()));
    EXPECT_TRUE(plays(0.0f, pushed_level));
    const int calls = side.calls;
    wait_frames(4800);
    EXPECT_EQ(side.calls, calls);
    ASSERT_TRUE(platform::resume_audio_stream_device(pulled.get()));
    ASSERT_TRUE(platform::pause_audio_stream_device(pushed.get()));
    EXPECT_TRUE(plays(pulled_level, 0.0f));

    // A paused stream's queue stays as it is, and takes what is put on it.
    const int paused = platform::audio_stream_queued(pushed.get());
    EXPECT_LT(paused, playing);
    wait_frames(4800);
    EXPECT_EQ(platform::audio_stream_queued(pushed.get()), paused);
    ASSERT_TRUE(put_frames(pushed.get(), right_level_frames(100)));
    EXPECT_EQ(platform::audio_stream_queued(pushed.get()), paused + 100 * pushed_frame_bytes);
    ASSERT_TRUE(platform::resume_audio_stream_device(pushed.get()));
    EXPECT_TRUE(plays(pulled_level, pushed_level));

    // Closing one, with sound still queued, leaves the other playing.
    pushed.reset();
    EXPECT_TRUE(plays(pulled_level, 0.0f));
    pushed = platform::open_audio_device_stream(pushed_rate, AUDIO_S16SYS, 2, nullptr, nullptr);
    ASSERT_TRUE(pushed) << SDL_GetError();
    ASSERT_TRUE(put_frames(pushed.get(), sound));
    ASSERT_TRUE(platform::resume_audio_stream_device(pushed.get()));
    pulled.reset();
    EXPECT_TRUE(plays(0.0f, pushed_level));
}

// The movie waits for its queue to run dry before it ends; the last stream
// closed closes the device, and the next opens it again.
TEST_F(SharedAudioDevice, PushedSoundPlaysToItsEndOnAReopenedDevice) {
    AudioStreamPtr first = platform::open_audio_device_stream(pushed_rate, AUDIO_S16SYS, 2, nullptr, nullptr);
    ASSERT_TRUE(first) << SDL_GetError();
    first.reset();

    AudioStreamPtr pushed =
        platform::open_audio_device_stream(pushed_rate, AUDIO_S16SYS, 2, nullptr, nullptr);
    ASSERT_TRUE(pushed) << SDL_GetError();
    ASSERT_TRUE(put_frames(pushed.get(), right_level_frames(pushed_rate / 5)));
    ASSERT_TRUE(platform::resume_audio_stream_device(pushed.get()));
    wait_until_drained(pushed.get());
    EXPECT_EQ(platform::audio_stream_queued(pushed.get()), 0);
    pushed.reset();

    // A fifth of a second at 24 kHz is 9600 frames at the device's 48 kHz.
    read_more();
    const auto loud = std::count_if(samples.begin(), samples.end(),
                                    [](float v) { return std::abs(v - pushed_level) < 0.02f; });
    EXPECT_GT(loud, 9000);
    EXPECT_LE(loud, 9700);
    for (std::size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], 0.0f) << i;
}

}  // namespace
