/*
 * Builds small AFS archives of ADX tracks and checks how music tracks are loaded. A game number is
 * mapped through the track table to an archive entry. The loop is taken from the header and
 * checked against the track length. Short headers, inconsistent loops and out-of-table numbers
 * each raise their own error.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "audio_fixture.hpp"
#include "media/music_track.hpp"
#include "settings/launcher_settings.hpp"
#include "support/adx_writer.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using audio_test::AudioDisc;
using test_support::AdxWriter;
using test_support::raises;
using Bytes = std::vector<std::uint8_t>;

// Makes an ADX writer holding a test tone of the given frame count, with that header version and
// loop points.
AdxWriter looped(std::uint8_t version, std::uint32_t start, std::uint32_t end, std::size_t frames = 128) {
    AdxWriter w;
    w.samples = test_support::test_tone(frames);
    w.version = version;
    w.loop_start = start;
    w.loop_end = end;
    return w;
}

class MusicTracks : public ::testing::Test {
  protected:
    // Every test starts from default launcher settings, whatever an earlier test changed.
    void SetUp() override { g_launcher_settings = default_launcher_settings(); }

    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";
    fs::path mods = dir / "mods";
};

// Track 5 is a version 4 entry and keeps its loop of 32 to 96. Track 6 is version 3 and loops over
// all 128 frames. Only the call passed true prints a line.
TEST_F(MusicTracks, LoadsTheTracksEntryWithItsLoop) {
    AudioDisc disc;
    disc.tracks = {{5, 300}, {6, 301}};
    disc.entries = {{300, looped(4, 32, 96).bytes()}, {301, looped(3, 32, 96).bytes()}};
    disc.write(archive);

    testing::internal::CaptureStdout();
    const MusicTrack track = load_music_track(archive, mods, true, 5);
    const MusicTrack whole = load_music_track(archive, mods, false, 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Music 5 AFS 300 loop 32 96\n");
    EXPECT_EQ(track.frames.size(), 128u * 2);
    EXPECT_EQ(track.loop_start, 32u);
    EXPECT_EQ(track.loop_end, 96u);
    EXPECT_EQ(whole.loop_start, 0u);
    EXPECT_EQ(whole.loop_end, 128u);
}

// Entry 300 loops from 1000 to 1000 in a 128-frame track, and entry 302 is 10 zero bytes that
// cannot be decoded.
TEST_F(MusicTracks, TableAndHeaderFaults) {
    AudioDisc disc;
    disc.tracks = {{5, 300}, {7, 302}};
    disc.entries = {{300, looped(4, 1000, 1000).bytes()}};
    disc.entries[302] = Bytes(10, 0);
    disc.write(archive);
    // Past the table (which ends after track 7), before it, and a failing loop.
    EXPECT_TRUE(raises<std::out_of_range>([&] { load_music_track(archive, mods, false, 8); },
                                          "invalid vector subscript"));
    EXPECT_TRUE(raises<std::out_of_range>([&] { load_music_track(archive, mods, false, -1); },
                                          "invalid vector subscript"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_music_track(archive, mods, false, 5); },
                                           "Invalid game audio data"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { load_music_track(archive, mods, false, 7); },
                                           "Opening movie: Invalid data found when processing input"));
}

// Each case checks the loop that music_loop_points reads from the first 56 header bytes. A loop
// end equal to the length gives the whole track. A header_size of 57 drops the loop, while 58
// keeps it.
TEST(MusicLoop, HeaderDecidesTheLoop) {
    struct Case {
        const char* name;
        AdxWriter writer;
        std::uint64_t start;
        std::uint64_t end;
    };
    auto with = [](AdxWriter w, auto change) {
        change(w);
        return w;
    };
    const std::uint64_t n = 2000;
    const Case cases[] = {
        {"version 3 loops whole", looped(3, 10, 20), 0, n},
        {"version 4 loops as given", looped(4, 10, 20), 10, 20},
        {"loop end at the last frame", looped(4, 0, 2000), 0, n},
        {"loop flag 0", with(looped(4, 10, 20), [](AdxWriter& w) { w.loop_flag = 0; }), 0, n},
        {"loop not enabled", with(looped(4, 10, 20), [](AdxWriter& w) { w.loop_enabled = 0; }), 0, n},
        {"header of 57 bytes", with(looped(4, 10, 20), [](AdxWriter& w) { w.header_size = 57; }), 0, n},
        {"header of 58 bytes", with(looped(4, 10, 20), [](AdxWriter& w) { w.header_size = 58; }), 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.writer.bytes();
        // The loop is decided from the first 56 bytes alone.
        const Bytes header(bytes.begin(), bytes.begin() + 56);
        const detail::LoopPoints loop = detail::music_loop_points(header, n);
        EXPECT_EQ(loop.start, c.start);
        EXPECT_EQ(loop.end, c.end);
    }
    // Only version 4 carries a loop, though the loop fields of another version
    // hold one.
    for (std::uint8_t version : {3, 5, 0x84}) {
        SCOPED_TRACE(int{version});
        Bytes header = looped(4, 10, 20).bytes();
        header.resize(56);
        // Byte 18 holds the version, so this overwrites only the version and leaves the loop
        // fields as written.
        header[18] = version;
        const detail::LoopPoints loop = detail::music_loop_points(header, n);
        EXPECT_EQ(loop.start, 0u);
        EXPECT_EQ(loop.end, n);
    }
}

TEST(MusicLoop, InconsistentLoopsAndShortHeaders) {
    // A loop with start equal to end, with start after end, or ending past the 2000 frames is
    // rejected.
    for (auto [start, end] : {std::pair{1000u, 1000u}, std::pair{20u, 10u}, std::pair{0u, 2001u}}) {
        SCOPED_TRACE(end);
        const Bytes bytes = looped(4, start, end).bytes();
        EXPECT_TRUE(raises<std::runtime_error>([&] { detail::music_loop_points(bytes, 2000); },
                                               "Invalid game audio data"));
    }
    const Bytes bytes = looped(4, 10, 20).bytes();
    // A version 4 header cut anywhere short of the loop fields, even at 51 bytes, fails on the
    // read.
    for (std::size_t size : {0, 3, 18, 35, 39, 51}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(
            raises<std::out_of_range>([&] { detail::music_loop_points(std::span(bytes.data(), size), 2000); },
                                      "invalid vector subscript"));
    }
    // A short header that announces no loop needs no more bytes.
    const Bytes plain = looped(3, 0, 0).bytes();
    // 19 bytes reach the version byte at offset 18, and version 3 carries no loop, so the whole
    // length 5 is returned.
    EXPECT_EQ(detail::music_loop_points(std::span(plain.data(), 19), 5).end, 5u);
}

// Entries are little-endian 16-bit values from offset 18800. Entry 2 is read from bytes 18804 and
// 18805, and entry 3 would need bytes past the 18806-byte module.
TEST(MusicLoop, TrackTableLookup) {
    Bytes module(18806, 0);
    module[18800 + 4] = 0x34;
    module[18800 + 5] = 0x12;
    EXPECT_EQ(detail::music_track_entry(module, 2), 0x1234);
    EXPECT_EQ(detail::music_track_entry(module, 0), 0);
    EXPECT_TRUE(
        raises<std::out_of_range>([&] { detail::music_track_entry(module, 3); }, "invalid vector subscript"));
    EXPECT_TRUE(raises<std::out_of_range>([&] { detail::music_track_entry(module, INT32_MIN); },
                                          "invalid vector subscript"));
}

}  // namespace
