/*
 * Tests reading ADX audio from an AFS archive, or from a loose override under mods, through
 * FFmpeg. Each SceneAdx test writes an AudioDisc to AFSLIST0.AFS. decode_music_adx then yields
 * interleaved 16-bit 48 kHz stereo, trimmed to the sample count the header announces.
 * play_scene_adx prints the sample count and queues scene audio at any rate on a paused SDL
 * stream. The FfmpegInput tests cover the address builders, the error prefix and the limit to file
 * protocols. Global launcher settings, which switch loose-file overrides on, are reset around each
 * fixture test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "audio_fixture.hpp"
#include "media/adx.hpp"
#include "media/ffmpeg_input.hpp"
#include "media/game_audio.hpp"
#include "settings/launcher_settings.hpp"
#include "support/adx_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/effect_bank_writer.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using audio_test::AudioDisc;
using test_support::AdxWriter;
using test_support::raises;
using test_support::test_tone;
using Bytes = std::vector<std::uint8_t>;

// frames counts samples per channel; the decoded size checks expect two values for each.
AdxWriter stereo(std::size_t frames, int rate = 48000) {
    AdxWriter w;
    w.rate = rate;
    w.samples = test_tone(frames);
    return w;
}

// ADX is lossy; a decoded tone stays close to what was encoded.
void expect_close(const std::vector<std::int16_t>& decoded, const std::vector<std::int16_t>& original) {
    ASSERT_GE(decoded.size(), original.size());
    int worst = 0;
    // Only the first original.size() values are compared, so extra decoded values are ignored;
    // 1200 is the loss the test allows.
    for (std::size_t i = 0; i < original.size(); ++i)
        worst = std::max(worst, std::abs(decoded[i] - original[i]));
    EXPECT_LT(worst, 1200);
}

class SceneAdx : public ::testing::Test {
  protected:
    // Tests turn on loose files through the global settings, so they are reset before and after to
    // keep one test's choice out of the next.
    void SetUp() override { g_launcher_settings = default_launcher_settings(); }
    void TearDown() override { g_launcher_settings = default_launcher_settings(); }

    void write(const AudioDisc& disc) { disc.write(archive); }

    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";
    fs::path mods = dir / "mods";
};

// FFmpeg's messages of warning level and worse while it lives, but for the
// notice that a stream without a stated duration gets from every reading.
struct FfmpegComplaints {
    // Clears earlier lines and routes all FFmpeg logging to keep until the destructor restores the
    // default handler; copies are deleted so that happens exactly once.
    FfmpegComplaints() {
        lines().clear();
        av_log_set_callback(&keep);
    }
    FfmpegComplaints(const FfmpegComplaints&) = delete;
    FfmpegComplaints& operator=(const FfmpegComplaints&) = delete;
    ~FfmpegComplaints() { av_log_set_callback(av_log_default_callback); }

    // A plain C callback carries no state, so the lines live in this function-local static shared
    // by every instance.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static void keep(void*, int level, const char* format, va_list args) {
        // Lower levels are more severe in FFmpeg, so this drops info and debug output and keeps
        // warnings and worse.
        if (level > AV_LOG_WARNING) return;
        char text[512] = {};
        // Messages longer than 511 characters are cut; only the duration-estimate notice is
        // filtered out.
        std::vsnprintf(text, sizeof text, format, args);
        const std::string line = text;
        if (line.find("Estimating duration from bitrate") == std::string::npos) lines().push_back(line);
    }
};

// The frame that ends an ADX stream: u16 0x8001, then u16 `follow`, the count
// of zero bytes after these four.
Bytes adx_end_frame(std::uint16_t follow) {
    // Both u16 values are big-endian: 0x80, 0x01, then the high and low byte of follow; follow 14
    // gives an 18-byte frame.
    Bytes frame{0x80, 0x01, static_cast<std::uint8_t>(follow >> 8), static_cast<std::uint8_t>(follow)};
    frame.resize(4 + std::size_t{follow}, 0);
    return frame;
}

// The ADX streams the disc's writer makes end as the format ends them, so
// FFmpeg reads them without complaint: scene audio whole, and music up to the
// end the header announces, however its frames fill FFmpeg's reads of 128
// frame pairs and whatever end frame follows.
TEST_F(SceneAdx, StreamsEndWithoutFfmpegComplaints) {
    struct Music {
        const char* what;
        std::size_t samples;         // per channel
        std::optional<Bytes> after;  // in place of the writer's own end frame
    };
    // At 32 samples per frame, 4096 samples fill 128 frame pairs, exactly one FFmpeg read, and
    // 4064 leave one pair short, where a 56-byte end frame cannot fit.
    const std::vector<Music> tracks{
        {"a short track and its end frame", 96, std::nullopt},
        {"the end frame, then zeros to 2048 bytes", 96,
         [] {
             Bytes after = adx_end_frame(14);
             // Sized from the entry with the writer's end frame, plus 18, so that with that frame
             // left off the entry ends at 2048 bytes.
             after.resize(2048 - stereo(96).bytes().size() + 18, 0);
             return after;
         }()},
        {"128 frame pairs, a whole read, and the end frame", 4096, std::nullopt},
        {"127 frame pairs and an end frame longer than a read has room for", 4064, adx_end_frame(52)},
    };
    AudioDisc disc;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        AdxWriter music = stereo(tracks[i].samples);
        if (tracks[i].after) {
            music.end_frame = false;
            music.trailing = *tracks[i].after;
        }
        // Tracks become archive entries 20 to 23; entry 20 also serves as the scene audio checked
        // below.
        disc.entries[static_cast<std::uint32_t>(20 + i)] = music.bytes();
    }
    write(disc);

    const FfmpegComplaints complaints;
    testing::internal::CaptureStdout();
    // With the last argument true no stream comes back; the printed count shows the scene entry
    // was read.
    EXPECT_FALSE(play_scene_adx(archive, mods, 20, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene ADX 20 samples 96\n");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(tracks[i].what);
        EXPECT_EQ(decode_music_adx(archive, mods, static_cast<std::int32_t>(20 + i)).size(),
                  tracks[i].samples * 2);
        EXPECT_EQ(FfmpegComplaints::lines(), std::vector<std::string>{});
        // Complaints are checked and cleared per track, so a failure names the track that caused
        // it.
        FfmpegComplaints::lines().clear();
    }
}

TEST_F(SceneAdx, MusicDecodesToInterleavedStereo) {
    const AdxWriter w = stereo(96);
    write(AudioDisc{.entries = {{20, w.bytes()}}});
    const std::vector<std::int16_t> pcm = decode_music_adx(archive, mods, 20);
    EXPECT_EQ(pcm.size(), 96u * 2);
    expect_close(pcm, w.samples);
}

TEST_F(SceneAdx, MusicStopsAtTheEndTheHeaderAnnounces) {
    // 64 samples per channel: 36 header bytes + 2 * 36 = 108 bytes are read;
    // what follows (more valid frames) is not.
    AdxWriter longer = stereo(64);
    longer.trailing = test_support::adx_encode(test_tone(64, 10), 2, 48000).frames;
    // Announcing more samples than the entry holds reads the entry whole.
    AdxWriter shorter = stereo(64);
    shorter.total_samples = 128;
    // A header size from the entry's own field: 31 + 4 + 2 * 36 = 107 bytes.
    AdxWriter odd = stereo(64);
    odd.header_size = 35;
    odd.trailing = longer.trailing;
    write(AudioDisc{.entries = {{20, longer.bytes()}, {21, shorter.bytes()}, {22, odd.bytes()}}});

    EXPECT_EQ(decode_music_adx(archive, mods, 20).size(), 64u * 2);
    EXPECT_EQ(decode_music_adx(archive, mods, 21).size(), 64u * 2);
    EXPECT_EQ(decode_music_adx(archive, mods, 22).size(), 64u * 2);
    // Scene audio is never trimmed.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(play_scene_adx(archive, mods, 20, true));
    // Scene audio includes the trailing frames: 64 announced samples plus 64 more make 128.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene ADX 20 samples 128\n");
}

TEST_F(SceneAdx, OverrideFileIsDecodedWhole) {
    AdxWriter w = stereo(64);
    w.trailing = test_support::adx_encode(test_tone(32, 10), 2, 48000).frames;
    write(AudioDisc{.entries = {{20, stereo(32).bytes()}}});
    g_launcher_settings.loose_files_enabled = true;
    test_support::write_mod_entry(mods, "", 20, w.bytes());
    // With loose files on, the override replaces entry 20 and is read to its end: 64 samples plus
    // 32 trailing give 96.
    EXPECT_EQ(decode_music_adx(archive, mods, 20).size(), 96u * 2);
}

// The override lookup reports a failure other than a missing file as the
// file-system error of the existence test, for music and scene audio alike.
TEST_F(SceneAdx, OverrideLookupFailureIsTheExistsError) {
    write(AudioDisc{.entries = {{20, stereo(32).bytes()}}});
    g_launcher_settings.loose_files_enabled = true;
    // candidate is where the override for entry 20 is looked up; the helper prepares it so the
    // exists check fails and returns that error's message, which both callers must pass through
    // unchanged.
    const fs::path candidate = mods / "afs" / "00020.bin";
    const std::string expected = test_support::make_looping_link(candidate, "exists");
    EXPECT_TRUE(raises<fs::filesystem_error>([&] { decode_music_adx(archive, mods, 20); }, expected));
    EXPECT_TRUE(raises<fs::filesystem_error>([&] { play_scene_adx(archive, mods, 20, true); }, expected));
}

// Music demands 48 kHz while scene audio accepts 44100; a one-channel entry is rejected by both.
TEST_F(SceneAdx, RatesAndChannelLayouts) {
    AdxWriter mono;
    mono.channels = 1;
    mono.samples.assign(64, 1000);
    write(AudioDisc{.entries = {{20, stereo(64, 44100).bytes()}, {21, mono.bytes()}}});

    EXPECT_TRUE(
        raises<std::runtime_error>([&] { decode_music_adx(archive, mods, 20); }, "Expected 48 kHz music"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(play_scene_adx(archive, mods, 20, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene ADX 20 samples 64\n");

    EXPECT_TRUE(
        raises<std::runtime_error>([&] { decode_music_adx(archive, mods, 21); }, "Invalid scene ADX format"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { play_scene_adx(archive, mods, 21, true); },
                                           "Invalid scene ADX format"));
}

// An entry with no samples fails before FFmpeg, while repeated filler bytes and a header cut to 20
// bytes fail at FFmpeg's open with the movie prefix; index 40000 lies beyond the archive's
// directory.
TEST_F(SceneAdx, BadEntriesRaiseTheDecodersErrors) {
    AdxWriter empty = stereo(0);
    Bytes garbage(200, 0x5A);
    Bytes cut = stereo(64).bytes();
    cut.resize(20);
    write(AudioDisc{.entries = {{20, empty.bytes()}, {21, garbage}, {22, cut}}});
    EXPECT_TRUE(
        raises<std::runtime_error>([&] { play_scene_adx(archive, mods, 20, true); }, "Empty scene ADX"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { play_scene_adx(archive, mods, 21, true); },
                                           "Opening movie: Invalid data found when processing input"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { play_scene_adx(archive, mods, 22, true); },
                                           "Opening movie: Invalid data found when processing input"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { play_scene_adx(archive, mods, 40000, true); },
                                           "Invalid AFS directory"));
}

TEST_F(SceneAdx, SceneAudioIsQueuedOnAPausedStream) {
    const AdxWriter w = stereo(96, 44100);
    write(AudioDisc{.entries = {{20, w.bytes()}}});
    testing::internal::CaptureStdout();
    const SceneStream stream = play_scene_adx(archive, mods, 20, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene ADX 20 samples 96\n");
    ASSERT_TRUE(stream);
    EXPECT_TRUE(platform::audio_stream_device_paused(stream.get()));
    // 96 frames at four bytes per stereo frame are queued while the device stays paused, at the
    // entry's own rate.
    EXPECT_EQ(scene_audio_queued(stream), 96 * 4);
    EXPECT_EQ(scene_audio_rate(stream), 44100);
    EXPECT_TRUE(resume_scene_audio(stream));
    EXPECT_FALSE(platform::audio_stream_device_paused(stream.get()));
}

TEST_F(SceneAdx, SceneAudioPlaysBesideTheGameAudio) {
    AudioDisc disc{.entries = {{20, stereo(4800, 44100).bytes()}}};
    disc.bank = test_support::EffectBankWriter::with_effects();
    write(disc);
    // The game's engine holds the device the whole game long.
    const GameAudioHandle engine = create_game_audio(archive, mods, false);
    ASSERT_EQ(g_game_audio, engine.get());
    testing::internal::CaptureStdout();
    // The scene stream opens while the engine holds the device and must then drain on its own.
    const SceneStream stream = play_scene_adx(archive, mods, 20, false);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stream) << SDL_GetError();
    EXPECT_EQ(scene_audio_queued(stream), 4800 * 4);
    ASSERT_TRUE(resume_scene_audio(stream));
    // The scene player waits while audio is queued; a generous bound for a
    // busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (scene_audio_queued(stream) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // An empty queue shows the scene audio was consumed beside the engine.
    EXPECT_EQ(scene_audio_queued(stream), 0);
}

TEST_F(SceneAdx, MissingDeviceIsLoggedAndDecodingGoesOn) {
    write(AudioDisc{.entries = {{20, stereo(64).bytes()}}});
    std::vector<std::string> log;
    SDL_LogOutputFunction previous = nullptr;
    void* previous_data = nullptr;
    SDL_LogGetOutputFunction(&previous, &previous_data);
    SDL_LogSetOutputFunction(
        [](void* lines, int, SDL_LogPriority, const char* message) {
            static_cast<std::vector<std::string>*>(lines)->emplace_back(message);
        },
        &log);
    // Shutting down SDL audio and naming a driver that does not exist makes opening the device
    // fail, while the redirected log collects SDL's messages.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    const SceneStream stream = play_scene_adx(archive, mods, 20, false);
    const std::string out = testing::internal::GetCapturedStdout();
    // The dummy driver and the previous log handler are restored before any ASSERT can end the
    // test.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_LogSetOutputFunction(previous, previous_data);

    EXPECT_FALSE(stream);
    EXPECT_EQ(out, "Scene ADX 20 samples 64\n");
    ASSERT_EQ(log.size(), 1u);
    // Decoding still ran and printed its count; one log line reports the missing device, and a
    // null stream resumes false and reports nothing queued.
    EXPECT_EQ(log[0].rfind("Scene audio unavailable: ", 0), 0u) << log[0];
    EXPECT_FALSE(resume_scene_audio(stream));
    EXPECT_EQ(scene_audio_queued(stream), 0);
}

// Zero and positive codes pass; a negative FFmpeg code becomes a runtime_error with the Opening
// movie prefix and FFmpeg's text for it.
TEST(FfmpegInput, ErrorsCarryTheMoviePrefix) {
    EXPECT_NO_THROW(check_ffmpeg(0));
    EXPECT_NO_THROW(check_ffmpeg(5));
    EXPECT_TRUE(raises<std::runtime_error>([] { check_ffmpeg(AVERROR_EOF); }, "Opening movie: End of file"));
    EXPECT_TRUE(raises<std::runtime_error>([] { check_ffmpeg(AVERROR(ENOMEM)); },
                                           "Opening movie: Cannot allocate memory"));
}

// A file becomes a file: address of its absolute generic path; an archive range wraps the
// archive's address in FFmpeg's subfile protocol with byte start and end, here 4096 and 4203. A
// relative path is made absolute against the working folder.
TEST(FfmpegInput, AddressesNameTheFileOrTheArchiveRange) {
    EXPECT_EQ(file_source_url("/disc/mods/afs/00020.bin"), "file:/disc/mods/afs/00020.bin");
    EXPECT_EQ(archive_range_url("/disc/AFSLIST0.AFS", 4096, 4203),
              "subfile,,start,4096,end,4203,,:file:/disc/AFSLIST0.AFS");
    EXPECT_EQ(file_source_url("rel/x.bin"), "file:" + (fs::current_path() / "rel/x.bin").generic_string());
}

TEST(FfmpegInput, PathThatCannotBeMadeAbsoluteIsTheAbsoluteError) {
    // A relative path needs the working folder, which is gone here.
    const fs::path previous = fs::current_path();
    std::string file_error;
    std::string range_error;
    {
        test_support::TempDir dir;
        const fs::path gone = dir / "gone";
        fs::create_directory(gone);
        // The working folder is entered and then removed, so making x.bin absolute fails with no
        // such file.
        fs::current_path(gone);
        fs::remove(gone);
        try {
            file_source_url("x.bin");
        } catch (const fs::filesystem_error& e) {
            file_error = e.what();
        }
        try {
            archive_range_url("AFSLIST0.AFS", 0, 16);
        } catch (const fs::filesystem_error& e) {
            range_error = e.what();
        }
        // Restored inside the block so the TempDir is removed from a valid working folder.
        fs::current_path(previous);
    }
    const auto gone = std::make_error_code(std::errc::no_such_file_or_directory);
    EXPECT_EQ(file_error, fs::filesystem_error("absolute", "x.bin", gone).what());
    EXPECT_EQ(range_error, fs::filesystem_error("absolute", "AFSLIST0.AFS", gone).what());
}

TEST(FfmpegInput, OnlyFileProtocolsAreOpened) {
    // A data address would decode if any protocol were allowed.
    test_support::TempDir dir;
    const Bytes adx = stereo(32).bytes();
    test_support::write_file(dir / "a.adx", adx);
    EXPECT_NO_THROW(open_media_input(file_source_url(dir / "a.adx"), "adx"));
    EXPECT_NO_THROW(open_media_input(archive_range_url(dir / "a.adx", 0, adx.size()), "adx"));
    // Data, pipe and http addresses, and a subfile range over a pipe, must all be refused with
    // EINVAL's text, while the file and subfile-over-file addresses above open.
    for (const char* url : {"data:application/octet-stream;base64,gAAAIAMSBAI=", "pipe:0",
                            "http://127.0.0.1:9/x", "subfile,,start,0,end,64,,:pipe:0"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(raises<std::runtime_error>([&] { open_media_input(url, "adx"); },
                                               "Opening movie: Invalid argument"));
    }
}

}  // namespace
