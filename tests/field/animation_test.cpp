/*
 * Tests how field::animation turns an animation chunk, or the animation section of a model file,
 * into a Clip of per-track key lists, and how interpolate_key and sample_track turn one track and
 * a time into a Key or a Matrix4. The chunks are built with the test_support writers, and the
 * second argument of animation decides whether any track count loads or only 43. Rejections are
 * checked with raises_room_data against the name of the function that should raise. The sampling
 * tests pin down clamping at the ends, NaN times, the linear and slerp paths, and keys that share
 * a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "field/cinema.hpp"
#include "field/field_scene.hpp"
#include "field_errors.hpp"
#include "support/anim_writer.hpp"
#include "support/model_writer.hpp"

namespace {

using field_test::raises_room_data;
using test_support::AnimAnimation;
using test_support::AnimKey;
using test_support::AnimKeyframe;
using test_support::Bytes;

// NaN is used in two ways: as a duration or translation that the parser must reject, and as a
// sample time, which the sampler maps to the last key.
constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

// Builds a valid clip of `tracks` tracks, with each keyframe chained to the one before it in its
// track. A duration of 2 is one that the rejection tests never vary into failure.
AnimAnimation clip_of(std::size_t tracks) {
    AnimAnimation a;
    a.duration = 2;
    a.keyframes = test_support::chained_keyframes(test_support::simple_tracks(tracks, 2));
    return a;
}

TEST(Animation, GroupsChainedKeyframesIntoTracks) {
    // Track 0 has three keys, track 1 one, track 2 two: the later keys follow
    // their predecessors' chains, not their position in the file.
    const std::vector<std::vector<AnimKey>> tracks = {
        {AnimKey{0, {0, 0, 0, 1}, {1, 2, 3}}, AnimKey{0.5f, {0, 1, 0, 0}, {4, 5, 6}},
         AnimKey{1.5f, {1, 0, 0, 0}, {7, 8, 9}}},
        {AnimKey{0, {0, 0, 1, 0}, {-1, -2, -3}}},
        {AnimKey{-0.0f, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1}}, AnimKey{1, {0, 0, 0, 1}, {0, 0, 2}}},
    };
    // The chunk is written with duration 1.5, and `true` lifts the track-count rule so that three
    // tracks can load.
    const field::Clip clip = field::animation(test_support::animation_chunk(tracks, 1.5f), true);
    EXPECT_EQ(clip.duration, 1.5f);
    ASSERT_EQ(clip.tracks.size(), 3u);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        ASSERT_EQ(clip.tracks[t].size(), tracks[t].size()) << "track " << t;
        for (std::size_t k = 0; k < tracks[t].size(); ++k) {
            const field::Key& key = clip.tracks[t][k];
            EXPECT_EQ(key.time, tracks[t][k].time);
            EXPECT_EQ(key.rotation, tracks[t][k].rotation);
            EXPECT_EQ(key.translation, tracks[t][k].translation);
        }
    }
}

TEST(Animation, TrackCountRules) {
    struct Case {
        std::size_t tracks;
        bool any;
        bool loads;
    };
    // Without the flag, 43 tracks load and 42 or 44 fail. With the flag, counts of 1, 42 and 44
    // all load.
    for (const Case c : {Case{43, false, true}, Case{42, false, false}, Case{44, false, false},
                         Case{42, true, true}, Case{44, true, true}, Case{1, true, true}}) {
        const Bytes bytes = clip_of(c.tracks).chunk();
        if (c.loads) {
            EXPECT_EQ(field::animation(bytes, c.any).tracks.size(), c.tracks) << c.tracks;
        } else {
            EXPECT_TRUE(raises_room_data([&] { field::animation(bytes, c.any); }, "animation")) << c.tracks;
        }
    }
}

// The flag is false here, so this load only works because the animation section holds 43 tracks.
// The twelve zero bytes fill the clump section, which animation skips.
TEST(Animation, ReadsTheAnimationSectionOfAModelFile) {
    test_support::ModelFile file;
    file.animation = clip_of(43).chunk();
    file.clump = Bytes(12, 0);
    const field::Clip clip = field::animation(file.bytes(), false);
    EXPECT_EQ(clip.tracks.size(), 43u);
    // A value read from the last track's second key shows that every track was read in full.
    EXPECT_EQ(clip.tracks[42][1].translation[0], 42.0f);
}

// Each case changes one field of a valid two-track clip, and each must fail with an error tagged
// "animation".
TEST(Animation, RejectsBadHeadsAndChains) {
    const auto rejected = [](AnimAnimation a) {
        const Bytes bytes = a.chunk();
        return raises_room_data([&] { field::animation(bytes, true); }, "animation");
    };
    AnimAnimation a = clip_of(2);
    EXPECT_TRUE(rejected([&] {
        auto b = a;
        b.trailing = {0};
        return b;
    }()));  // 20 + 36N + 1 bytes
    EXPECT_TRUE(rejected([&] {
        auto b = a;
        b.version = 0x101;
        return b;
    }()));
    EXPECT_TRUE(rejected([&] {
        auto b = a;
        b.keyframe_type = 2;
        return b;
    }()));
    EXPECT_TRUE(rejected([&] {
        auto b = a;
        b.keyframes.clear();
        return b;
    }()));  // N = 0
    // A zero, negative, NaN or huge duration is rejected.
    for (float duration : {0.0f, -1.0f, quiet_nan, 1e7f}) {
        EXPECT_TRUE(rejected([&] {
            auto b = a;
            b.duration = duration;
            return b;
        }()))
            << duration;
    }
    EXPECT_TRUE(rejected([&] {
        auto b = a;
        b.keyframes[3].key.translation[2] = quiet_nan;
        return b;
    }()));
    // Keyframe 3 chains to keyframe 1; naming itself, a later one or an
    // offset that is not a multiple of 36 fails.
    for (std::uint32_t previous : {3u * 36, 4u * 36, 35u}) {
        EXPECT_TRUE(rejected([&] {
            auto b = a;
            b.keyframes[3].previous = previous;
            return b;
        }()))
            << previous;
    }
}

// Keyframe 1 has time 1 and previous offset 0, so it joins keyframe 0 in track 0. Keyframe 2 has
// offset 36, which names keyframe 1, yet its time of 0 opens track 1.
TEST(Animation, TimeZeroOpensATrackWhateverItsOffsetSays) {
    AnimAnimation a;
    a.keyframes = {AnimKeyframe{AnimKey{0}, 0}, AnimKeyframe{AnimKey{1}, 0}, AnimKeyframe{AnimKey{0}, 36}};
    const field::Clip clip = field::animation(a.chunk(), true);
    ASSERT_EQ(clip.tracks.size(), 2u);
    EXPECT_EQ(clip.tracks[0].size(), 2u);
    EXPECT_EQ(clip.tracks[1].size(), 1u);
}

// Two bytes are too few for the first four-byte read, so the slice error raises before any header
// check runs.
TEST(Animation, ShortInputGivesTheSliceError) {
    EXPECT_TRUE(field_test::raises_slice([] { field::animation(Bytes{27, 0}, true); }, 0, 4, 2));
}

// Sampling.

platform::Matrix4 rows(std::array<float, 4> r0, std::array<float, 4> r1, std::array<float, 4> r2,
                       std::array<float, 4> r3) {
    // The rows of the rotation come first, and the translation sits in row 3, as the identity test
    // shows.
    return platform::Matrix4{{r0, r1, r2, r3}};
}

// Compares all sixteen entries within 1e-6 and reports the row and column of any mismatch.
void expect_near(const platform::Matrix4& actual, const platform::Matrix4& expected) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(actual.m[i][j], expected.m[i][j], 1e-6f) << i << "," << j;
    }
}

TEST(SampleTrack, IdentityRotationAndTranslation) {
    const std::vector<field::Key> track = {field::Key{0, {0, 0, 0, 1}, {1, 2, 3}}};
    // A quaternion is stored as (x, y, z, w), so {0, 0, 0, 1} is the identity. A time of 5, past
    // the only key, still yields that key.
    EXPECT_EQ(field::sample_track(track, 5.0f), rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}));
}

TEST(SampleTrack, ClampsToTheEndsAndTakesTheLastKeyForNaN) {
    const std::vector<field::Key> track = {field::Key{1, {0, 0, 0, 1}, {1, 0, 0}},
                                           field::Key{2, {0, 0, 0, 1}, {2, 0, 0}},
                                           field::Key{3, {0, 0, 0, 1}, {3, 0, 0}}};
    struct Case {
        float time;
        float x;
    };
    // Times before the first key clamp to 1, and times after the last key, NaN included, give 3.
    // Time 1.5 lies halfway between the keys at 1 and 2.
    for (const Case c : {Case{-10, 1}, Case{1, 1}, Case{1.5f, 1.5f}, Case{2, 2}, Case{3, 3}, Case{99, 3},
                         Case{quiet_nan, 3}}) {
        EXPECT_EQ(field::sample_track(track, c.time).m[3][0], c.x) << c.time;
    }
}

TEST(SampleTrack, LinearAtExactlyPoint999AndShortArcAtMinusOne) {
    // Dot product 0.999 exactly: the components are blended, not slerped.
    const std::vector<field::Key> linear = {field::Key{0, {0, 0, 0, 1}, {0, 0, 0}},
                                            field::Key{1, {0.0447f, 0, 0, 0.999f}, {10, -4, 3}}};
    // At u = 0.5 each component is averaged without being renormalised: (0 + 0.0447) / 2 = 0.02235
    // and (1 + 0.999) / 2 = 0.9995.
    const field::Key half = field::interpolate_key(linear, 0.5f);
    // Slerp would give (0.022356, 0, 0, 0.999750) here.
    const std::array<float, 4> blended = {0.02235f, 0, 0, 0.9995f};
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(half.rotation[c], blended[c], 1e-7f) << c;
    EXPECT_EQ(half.translation, (std::array<float, 3>{5, -2, 1.5f}));
    EXPECT_EQ(field::interpolate_key(linear, 0.25f).translation, (std::array<float, 3>{2.5f, -1, 0.75f}));

    // Dot product -1: the second key is negated, so the two agree and the
    // result is the first rotation (the long way would pass through zero).
    const std::vector<field::Key> opposite = {field::Key{0, {0.6f, 0, 0, 0.8f}, {}},
                                              field::Key{1, {-0.6f, 0, 0, -0.8f}, {}}};
    // Once negated, the second key equals the first, so every u returns (0.6, 0, 0, 0.8) exactly.
    EXPECT_EQ(field::interpolate_key(opposite, 0.5f).rotation, (std::array<float, 4>{0.6f, 0, 0, 0.8f}));
}

TEST(SampleTrack, SlerpsHalfwayToAQuarterTurn) {
    // From no rotation to a half turn about y: halfway is a quarter turn.
    const std::vector<field::Key> track = {field::Key{0, {0, 0, 0, 1}, {}}, field::Key{2, {0, 1, 0, 0}, {}}};
    // Slerp at u = 0.5 gives (0, sin 45°, 0, cos 45°), a quarter turn about y. Row 0 then sends x
    // to -z.
    expect_near(field::sample_track(track, 1.0f),
                rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}));
}

TEST(SampleTrack, OfTwoKeysOfOneTimeTheLaterHolds) {
    // The later key is taken whole (u = 0 from it), whether a key follows it
    // or not; the earlier one never shows.
    const field::Key before{0, {0, 0, 0, 1}, {0, 0, 0}};
    const field::Key earlier{1, {0.6f, 0, 0, 0.8f}, {1, 2, 3}};
    const field::Key later{1, {0, 0.6f, 0, 0.8f}, {5, 6, 7}};
    const field::Key after{2, {0.6f, 0, 0, 0.8f}, {9, 9, 9}};
    const std::vector<std::vector<field::Key>> tracks = {{before, earlier, later, after},
                                                         {before, earlier, later}};
    // An exact time match returns the later key unchanged, with or without a key after it.
    for (const auto& track : tracks) EXPECT_EQ(field::interpolate_key(track, 1.0f), later) << track.size();
}

TEST(SampleTrack, EmptyTrackIsRoomData) {
    // The error is tagged "interpolate_key", so sample_track reaches its result through
    // interpolate_key.
    EXPECT_TRUE(raises_room_data([] { field::sample_track({}, 0.0f); }, "interpolate_key"));
}

}  // namespace
