/*
 * Drives mix_audio and audio_callback on a GameAudio by hand and checks each output sample
 * exactly. The music is tested for scaling, loop wrap, a one-shot end and a gain fade. The voices
 * are tested for half-speed interpolation, release and loop wrap. The mix is tested for clamping
 * and mono folding, and the callback for how it splits a request and stops on a refused put.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/mixer.hpp"
#include "settings/option_tables.hpp"

namespace {

using Frames = std::vector<float>;

MusicTrack track_of(std::vector<std::int16_t> frames, std::uint64_t loop_start, std::uint64_t loop_end) {
    return MusicTrack{std::move(frames), loop_start, loop_end};
}

Frames mix(GameAudio& audio, std::size_t frames) {
    // Each buffer starts at -9, which no mixed sample can equal, so a frame the mixer leaves
    // unwritten shows up in the comparison.
    Frames out(frames * 2, -9.0f);
    mix_audio(audio, out.data(), frames);
    return out;
}

class Mixer : public ::testing::Test {
  protected:
    // Mono is a global option, so it is reset here or every later test would mix folded.
    void TearDown() override { g_option_tables.mono = false; }
    GameAudio audio;
};

TEST_F(Mixer, SilenceWithoutMusicOrVoices) {
    EXPECT_EQ(mix(audio, 3), Frames(6, 0.0f));
    EXPECT_FALSE(audio.music_heard);
    EXPECT_FALSE(audio.effects_heard);
}

TEST_F(Mixer, MusicIsScaledLoopsAndSetsHeard) {
    // Four stereo frames with a loop from frame 1 to frame 3. After five frames the position
    // reaches 3 and wraps to 1.
    const MusicTrack track = track_of({32767, -32768, 100, 200, 300, 400, 500, 600}, 1, 3);
    audio.current = &track;
    const Frames out = mix(audio, 5);
    const float s = 0.42f / 32768.0f;
    // Frames 0, 1, 2, then back to 1, 2: frame 3 lies past the loop end.
    EXPECT_EQ(out, (Frames{32767 * s, -32768 * s, 100 * s, 200 * s, 300 * s, 400 * s, 100 * s, 200 * s,
                           300 * s, 400 * s}));
    // 32767 × 0.42 / 32768 ≈ 0.41999.
    EXPECT_NEAR(out[0], 0.41999, 1e-5);
    EXPECT_EQ(audio.position, 1u);
    EXPECT_TRUE(audio.music_heard);
    EXPECT_FALSE(audio.effects_heard);
}

// Starting at frame 1 with a loop end of 3, frames 1 and 2 play. Reaching 3 clears current, and
// frames 3 and 4 are written as silence, not left at -9.
TEST_F(Mixer, PlayOnceTrackEndsAtItsLoop) {
    const MusicTrack track = track_of({100, 100, 200, 200, 300, 300}, 0, 3);
    audio.current = &track;
    audio.one_shot = true;
    audio.position = 1;
    const Frames out = mix(audio, 4);
    EXPECT_EQ(audio.current, nullptr);
    EXPECT_EQ(out[6], 0.0f);
    EXPECT_EQ(out[7], 0.0f);
}

// The gain is stepped before each frame, so frame 0 already has 1/1600 of full and frame 799 has
// 800/1600. The exact match at frame 1599 shows the last step lands on the target with no rounding
// left over.
TEST_F(Mixer, FadeReachesItsTargetExactly) {
    const MusicTrack track = track_of(std::vector<std::int16_t>(2 * 2000, 32767), 0, 2000);
    audio.current = &track;
    audio.gain = 0.0f;
    audio.target_gain = 1.0f;
    audio.ramp_steps = 1600;
    const Frames out = mix(audio, 1601);
    const float full = 32767 * (0.42f / 32768.0f);
    EXPECT_NEAR(out[0], full / 1600, 1e-6);
    EXPECT_NEAR(out[2], full * 2 / 1600, 1e-6);
    EXPECT_NEAR(out[2 * 799], full / 2, 1e-5);
    EXPECT_EQ(out[2 * 1599], full);
    EXPECT_EQ(out[2 * 1600], full);
    EXPECT_EQ(audio.gain, 1.0f);
    EXPECT_EQ(audio.ramp_steps, 0);
}

// The effect steps 0.5 samples per frame through 10 samples. Frame 18 is at position 9, frame 19
// at 9.5 and frame 20 at 10, which is past the end.
TEST_F(Mixer, VoicesInterpolateAndEnd) {
    SoundEffect effect{{0.0f, 1.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 0.5, 0};
    audio.voices[3] = Voice{&effect, 0.0, false};
    const Frames out = mix(audio, 21);
    // Positions 0, 0.5, 1, 1.5, ...: halfway values between samples.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.5f * 0.48f);
    EXPECT_EQ(out[4], 1.0f * 0.48f);
    EXPECT_EQ(out[6], 0.75f * 0.48f);
    EXPECT_EQ(out[2 * 18], 1.0f * 0.48f);
    // The last sample holds for its second half frame, then the voice is free.
    EXPECT_EQ(out[2 * 19], 1.0f * 0.48f);
    EXPECT_EQ(out[2 * 20], 0.0f);
    EXPECT_EQ(audio.voices[3].effect, nullptr);
    EXPECT_EQ(audio.voices[3].position, 0.0);
    EXPECT_TRUE(audio.effects_heard);
    EXPECT_FALSE(audio.music_heard);
    // The effect feeds both channels equally.
    for (std::size_t i = 0; i < out.size(); i += 2) EXPECT_EQ(out[i], out[i + 1]);
}

// 9.75 + 0.5 = 10.25, which is past the 10 samples. It wraps by the length to 0.25 and lands at
// 4.25 from the loop start of 4. The samples are constant, so interpolation cannot change the
// output.
TEST_F(Mixer, LoopingVoiceWrapsToItsLoopStart) {
    SoundEffect effect{std::vector<float>(10, 0.5f), 0.5, 4};
    audio.voices[0] = Voice{&effect, 9.75, true};
    const Frames out = mix(audio, 1);
    EXPECT_EQ(audio.voices[0].position, 4.25);
    EXPECT_EQ(audio.voices[0].effect, &effect);
    EXPECT_EQ(out[0], 0.5f * 0.16f);
}

// In frame 0 the right channel gets -32768 × s = -0.42 plus both voices, which gives 0.96 - 0.42.
// The left channel's sum is over 1 and is clamped.
TEST_F(Mixer, SumIsClampedAndMonoFoldsOnlyTheMusic) {
    const MusicTrack track = track_of({32767, -32768, 16000, 0}, 0, 2);
    SoundEffect loud{{1.0f, 1.0f}, 1.0, 0};
    audio.current = &track;
    audio.voices[1] = Voice{&loud, 0.0, false};
    audio.voices[2] = Voice{&loud, 0.0, false};
    Frames out = mix(audio, 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.96f - 0.42f);

    // The voices are cleared so the mono frame holds only music frame 1, averaged across its
    // channels.
    audio.voices = {};
    g_option_tables.mono = true;
    out = mix(audio, 1);
    const float s = 0.42f / 32768.0f;
    EXPECT_EQ(out[0], (16000 * s + 0.0f) * 0.5f);
    EXPECT_EQ(out[1], out[0]);
}

// A stereo float frame is 8 bytes, so 4100 bytes is 512.5 frames. That rounds up to 513 frames, or
// 4104 bytes, which matches the position.
TEST_F(Mixer, CallbackServesWholeRequestsInChunks) {
    const MusicTrack track = track_of(std::vector<std::int16_t>(2 * 1000, 1000), 0, 1000);
    audio.current = &track;
    // A request of 4100 bytes is mixed as 512 frames and then one more. The
    // stream stays paused: only this call feeds it.
    const platform::AudioStreamPtr stream =
        platform::open_audio_device_stream(48000, AUDIO_F32SYS, 2, audio_callback, &audio);
    ASSERT_TRUE(stream) << SDL_GetError();
    audio_callback(&audio, stream.get(), 4100, 4100);
    EXPECT_EQ(platform::audio_stream_queued(stream.get()), 4104);
    EXPECT_EQ(audio.position, 513u);
    EXPECT_FALSE(audio.put_failed);
}

// 8192 bytes would be 1024 frames. Only the first 512-frame chunk is mixed before the refused put
// stops the callback.
TEST_F(Mixer, RefusedPutIsFlaggedAndEndsTheCallback) {
    const MusicTrack track = track_of(std::vector<std::int16_t>(2 * 2000, 1000), 0, 2000);
    audio.current = &track;
    audio_callback(&audio, nullptr, 8192, 8192);  // no stream: every put is refused
    EXPECT_TRUE(audio.put_failed);
    EXPECT_EQ(audio.position, 512u);
}

}  // namespace
