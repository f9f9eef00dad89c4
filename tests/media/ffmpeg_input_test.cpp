#include "media/ffmpeg_input.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio_fixture.hpp"
#include "media/adx.hpp"
#include "support/adx_writer.hpp"
#include "support/movie_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A read of one kind of media, as the game makes it.
struct MediaRead {
    const char* what;
    std::function<void()> read;
};

}  // namespace

// The game's standard error carries its failures only. FFmpeg notes of every
// ADX stream that it estimates the duration; each kind of media is read in a
// process of its own whose FFmpeg has not been used yet, as a run's first read
// is, and writes nothing there.
TEST(FfmpegLog, ReadingMediaWritesNothingToStandardError) {
    const test_support::TempDir dir;
    const fs::path archive = dir / "AFSLIST0.AFS";
    const fs::path mods = dir / "mods";
    test_support::AdxWriter adx;
    adx.samples = test_support::test_tone(96);
    audio_test::AudioDisc{.entries = {{20, adx.bytes()}}}.write(archive);
    const fs::path movie = dir / "movie.sfd";
    test_support::write_file(movie, test_support::MovieWriter{.frames = 3}.bytes());

    const std::vector<MediaRead> reads{
        {"music", [&] { decode_music_adx(archive, mods, 20); }},
        {"scene audio",
         [&] {
             std::vector<std::int16_t> samples;
             decode_scene_adx(archive, mods, 20, true, &samples);
         }},
        {"the title movie",
         [&] {
             const AvFormatPtr input = open_media_input(file_source_url(movie), "mpeg");
             open_best_decoder(input.get(), AVMEDIA_TYPE_VIDEO);
             open_best_decoder(input.get(), AVMEDIA_TYPE_AUDIO);
         }},
    };
    for (const MediaRead& media : reads) {
        SCOPED_TRACE(media.what);
        EXPECT_EXIT((media.read(), std::exit(0)), testing::ExitedWithCode(0), testing::Eq(std::string()));
    }
}
