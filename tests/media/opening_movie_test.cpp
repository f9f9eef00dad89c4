#include "media/opening_movie.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/disc_folder.hpp"
#include "media/game_audio.hpp"
#include "platform/canvas.hpp"
#include "settings/launcher_settings.hpp"
#include "support/adx_writer.hpp"
#include "support/afs_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/movie_writer.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::MovieWriter;
using test_support::raises;
using test_support::Rgb;

constexpr std::uint64_t ms = 1'000'000;
// The fake clock starts far from zero, so that deadlines are seen to count
// from the first frame.
constexpr std::uint64_t clock_start = 7'000 * ms;

// The backdrop's two halves, so that each band shows where it was cut from.
constexpr Rgb backdrop_left{200, 100, 50};
constexpr Rgb backdrop_right{60, 180, 240};

SDL_Event key_event(SDL_Scancode scancode, SDL_Keycode key, Uint32 type = SDL_KEYDOWN, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event quit_event() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// A clock that moves only when the loop waits, and events handed over once,
// at the first poll at or after a given time.
struct FakeLoop {
    std::uint64_t now = clock_start;
    std::uint64_t deliver_at = std::numeric_limits<std::uint64_t>::max();
    std::vector<SDL_Event> events;
    std::vector<std::uint64_t> delays;
    // Also waits for real, for runs where a real device must play.
    bool sleeps = false;

    platform::LoopServices services() {
        platform::LoopServices s;
        s.now = [this] { return now; };
        s.delay = [this](std::uint64_t ns) {
            delays.push_back(ns);
            now += ns;
            if (sleeps) SDL_Delay(static_cast<Uint32>(ns / ms));
        };
        s.poll = [this](SDL_Event& event) {
            if (events.empty() || now < deliver_at) return false;
            event = events.front();
            events.erase(events.begin());
            return true;
        };
        return s;
    }
};

struct Playback {
    bool result = false;
    std::string out;
    long frames = -1;
    long samples = -1;
};

class OpeningMovie : public ::testing::Test {
  protected:
    void SetUp() override {
        g_launcher_settings = default_launcher_settings();
        target = test_support::make_software_target(960, 540);
        ASSERT_EQ(platform::set_canvas_presentation(renderer()), 0);
        backdrop.reset(
            SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, 684, 448));
        ASSERT_TRUE(backdrop);
        std::vector<Uint32> pixels(684 * 448);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Rgb& c = i % 684 < 342 ? backdrop_left : backdrop_right;
            pixels[i] = (Uint32{c[0]} << 16) | (Uint32{c[1]} << 8) | c[2];
        }
        ASSERT_EQ(SDL_UpdateTexture(backdrop.get(), nullptr, pixels.data(), 684 * 4), 0);
    }
    void TearDown() override { g_launcher_settings = default_launcher_settings(); }

    SDL_Renderer* renderer() { return target.renderer.get(); }

    void write(const std::vector<std::uint8_t>& movie) {
        test_support::AfsWriter().entry(opening_movie_entry, movie).write(archive);
    }

    // Plays the archive's movie and reads back the "Opening playback: " line.
    Playback play(bool test_mode, const OpeningOptions& options = {}) {
        Playback p;
        testing::internal::CaptureStdout();
        try {
            p.result = play_opening(renderer(), archive, mods, test_mode, backdrop.get(), options);
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        p.out = testing::internal::GetCapturedStdout();
        std::smatch m;
        static const std::regex line("Opening playback: (\\d+) frames, (\\d+) stereo samples\n");
        if (std::regex_match(p.out, m, line)) {
            p.frames = std::stol(m[1]);
            p.samples = std::stol(m[2]);
        }
        return p;
    }

    Playback play_paced(FakeLoop& loop) {
        OpeningOptions options;
        options.services = loop.services();
        return play(false, options);
    }

    test_support::SoftwareTarget target;
    platform::TexturePtr backdrop;
    test_support::TempDir dir;
    fs::path archive = dir / "AFSLIST0.AFS";
    fs::path mods = dir / "mods";
};

TEST_F(OpeningMovie, TestModePlaysTheTestDiscsMovieWithoutWaitingOrSound) {
    test_support::write_test_disc(dir.path());
    archive = disc_archive_path(dir.path());
    const MovieWriter movie = test_support::test_movie();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FakeLoop loop;
    OpeningOptions options;
    options.services = loop.services();
    const Playback p = play(true, options);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.frames, movie.frames) << p.out;
    EXPECT_EQ(p.samples, static_cast<long>(movie.samples)) << p.out;
    EXPECT_TRUE(loop.delays.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(OpeningMovie, PlaysToTheEndWithSoundAndPacing) {
    const MovieWriter movie{.frames = 6, .samples = 4800};
    write(movie.bytes());
    FakeLoop loop;
    const Playback p = play_paced(loop);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.frames, 6) << p.out;
    EXPECT_EQ(p.samples, 4800) << p.out;
    // The last frame is due 200 ms after the first; waiting goes in 1 ms
    // steps, then in 5 ms steps while the audio plays out.
    ASSERT_FALSE(loop.delays.empty());
    EXPECT_EQ(loop.delays.front(), 1 * ms);
    EXPECT_GE(loop.now, clock_start + 200 * ms);
}

TEST_F(OpeningMovie, FramesAreShownAtTheirDeadlines) {
    // At 30000/1001 frames a second, frame 30 is due 1.001 s after the first:
    // a skip arriving before then leaves 30 frames shown, one arriving just
    // after, 31.
    const MovieWriter movie{.frames = 40, .rate_num = 30000, .rate_den = 1001};
    write(movie.bytes());
    for (const auto& [at, frames] : {std::pair{1000 * ms, 30}, std::pair{1001 * ms, 31}}) {
        FakeLoop loop;
        loop.deliver_at = clock_start + at;
        loop.events = {key_event(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)};
        const Playback p = play_paced(loop);
        EXPECT_TRUE(p.result);
        EXPECT_EQ(p.frames, frames) << p.out;
        for (std::uint64_t d : loop.delays) EXPECT_EQ(d, 1 * ms);
    }
}

TEST_F(OpeningMovie, EscapeAndReturnSkipAndClosingTheWindowQuits) {
    // 16 frames at 25 a second; the events arrive 100 ms in, when frames 0, 1
    // and 2 have been shown.
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool result;
        long frames;
        int cancel_binding = SDL_SCANCODE_ESCAPE;
    };
    const std::vector<Case> cases = {
        {"escape", {key_event(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, true, 3},
        {"return", {key_event(SDL_SCANCODE_RETURN, SDLK_RETURN)}, true, 3},
        {"window closed", {quit_event()}, false, 3},
        {"auto-repeat",
         {key_event(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, SDL_KEYDOWN, 1),
          key_event(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KEYDOWN, 1)},
         true,
         16},
        {"release", {key_event(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, SDL_KEYUP)}, true, 16},
        {"other key", {key_event(SDL_SCANCODE_SPACE, SDLK_SPACE)}, true, 16},
        {"rebound cancel key", {key_event(SDL_SCANCODE_Q, SDLK_q)}, true, 3, SDL_SCANCODE_Q},
        {"escape with cancel rebound",
         {key_event(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)},
         true,
         16,
         SDL_SCANCODE_Q},
    };
    write(test_support::test_movie().bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_launcher_settings.key_bindings[5] = c.cancel_binding;  // "Cancel / leave / skip"
        FakeLoop loop;
        loop.deliver_at = clock_start + 100 * ms;
        loop.events = c.events;
        const Playback p = play_paced(loop);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.frames, c.frames) << p.out;
        EXPECT_GT(p.samples, 0) << p.out;
    }
}

TEST_F(OpeningMovie, TestModeSavesTheTwoScreenshots) {
    write(test_support::test_movie().bytes());
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    setenv("OSTRANE_SMOKE_SHOTS", "1", 1);
    OpeningOptions options;
    options.movie_shot_frame = 2;
    options.opening_shot_frame = 5;
    Playback p;
    EXPECT_NO_THROW(p = play(true, options));
    unsetenv("OSTRANE_SMOKE_SHOTS");
    fs::current_path(previous);
    EXPECT_EQ(p.frames, 16) << p.out;

    for (const char* name : {"movie.bmp", "opening.bmp"}) {
        SCOPED_TRACE(name);
        platform::SurfacePtr loaded(SDL_LoadBMP((dir / name).string().c_str()));
        ASSERT_TRUE(loaded) << SDL_GetError();
        platform::SurfacePtr shot(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0));
        ASSERT_EQ(shot->w, 960);
        // One canvas unit is 1.125 pixels: the bands span 0-120 and 840-960,
        // the separators start at 118.9 and 840 (the movie, drawn last, covers
        // pixel 119), the movie lies between.
        auto near = [](Rgb a, Rgb b) {
            for (int i = 0; i < 3; ++i)
                if (std::abs(a[i] - b[i]) > 2) return false;
            return true;
        };
        auto tinted = [](Rgb c) {
            return Rgb{std::uint8_t(c[0] * 95 / 255), std::uint8_t(c[1] * 105 / 255),
                       std::uint8_t(c[2] * 115 / 255)};
        };
        const Rgb separator{87, 116, 135};
        EXPECT_TRUE(near(test_support::rgb_at(shot.get(), 60, 270), tinted(backdrop_left)));
        EXPECT_TRUE(near(test_support::rgb_at(shot.get(), 900, 270), tinted(backdrop_right)));
        EXPECT_TRUE(near(test_support::rgb_at(shot.get(), 118, 10), separator));
        EXPECT_TRUE(near(test_support::rgb_at(shot.get(), 840, 10), separator));
        EXPECT_NE(test_support::rgb_at(shot.get(), 480, 270), (Rgb{0, 0, 0}));
    }
    // The backdrop's tint is reset for the caller.
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetTextureColorMod(backdrop.get(), &r, &g, &b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255}));
}

TEST_F(OpeningMovie, OverrideFileReplacesTheArchiveEntry) {
    write(std::vector<std::uint8_t>(4096, 0x5A));
    g_launcher_settings.loose_files_enabled = true;
    test_support::write_mod_entry(mods, "", opening_movie_entry, MovieWriter{.frames = 3}.bytes());
    const Playback p = play(true);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.frames, 3) << p.out;
}

TEST_F(OpeningMovie, OverrideLookupFailureIsTheExistsError) {
    write(MovieWriter{.frames = 3}.bytes());
    g_launcher_settings.loose_files_enabled = true;
    const fs::path candidate = mods / "afs" / fmt::format("{:05}.bin", opening_movie_entry);
    const std::string expected = test_support::make_looping_link(candidate, "exists");
    EXPECT_TRUE(test_support::raises<fs::filesystem_error>([&] { play(true); }, expected));
}

TEST_F(OpeningMovie, PlaysInPlaceFromFarIntoTheArchive) {
    // Past 2^31 and close to the end of what the directory can address.
    constexpr std::uint32_t offset = 0xF000'0000;
    const std::vector<std::uint8_t> movie = MovieWriter{.frames = 3}.bytes();
    test_support::AfsWriter()
        .entry(opening_movie_entry, {0})
        .record(opening_movie_entry, offset, static_cast<std::uint32_t>(movie.size()))
        .write(archive, std::uint64_t{offset} + movie.size());
    {
        std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(offset);
        out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
        ASSERT_TRUE(out.good());
    }
    const Playback p = play(true);
    EXPECT_EQ(p.frames, 3) << p.out;
}

TEST_F(OpeningMovie, BrokenMoviesRaiseTheirErrors) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"mono audio", MovieWriter{.channels = 1}.bytes(), "Expected stereo opening audio"},
        // Without the marker the audio streams are taken for MPEG audio.
        {"no marker", MovieWriter{.sofdec_marker = false}.bytes(), "Opening movie: Stream not found"},
        {"no audio stream", MovieWriter{.with_audio = false}.bytes(), "Opening movie: Stream not found"},
        {"audio without samples", MovieWriter{.samples = 0}.bytes(), "Empty opening sequence"},
        {"not a program stream", std::vector<std::uint8_t>(4096, 0x5A), "Opening movie: End of file"},
    };
    for (const bool test_mode : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (test_mode ? " in test mode" : " with sound"));
            write(c.bytes);
            // A run that waits where it should not is ended by a quit, and
            // then raises nothing.
            FakeLoop loop;
            loop.deliver_at = clock_start + 1000 * ms;
            loop.events = {quit_event()};
            OpeningOptions options;
            options.services = loop.services();
            testing::internal::CaptureStdout();
            EXPECT_TRUE(raises<std::runtime_error>(
                [&] { play_opening(renderer(), archive, mods, test_mode, backdrop.get(), options); },
                c.message));
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        }
    }
}

// Runs with SDL's audio on another driver, and back on the silent one after.
class OpeningSound : public OpeningMovie {
  protected:
    void use_audio_driver(const char* driver) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        SDL_LogSetOutputFunction(saved_log, saved_log_user);
        OpeningMovie::TearDown();
    }
    void capture_log() {
        SDL_LogGetOutputFunction(&saved_log, &saved_log_user);
        SDL_LogSetOutputFunction(
            [](void* user, int, SDL_LogPriority, const char* message) {
                static_cast<std::string*>(user)->append(message).append("\n");
            },
            &log);
    }

    std::string log;
    SDL_LogOutputFunction saved_log = nullptr;
    void* saved_log_user = nullptr;
};

TEST_F(OpeningSound, AudioPlaysFromTheFirstFrameToItsEnd) {
    // Half a second of sound under a fifth of a second of pictures: the sound
    // outlasts them and is waited for.
    // The sound comes first in the stream, so that a slow run cannot starve
    // the device.
    const MovieWriter movie{.frames = 5, .samples = 24000, .audio_lead = 90000};
    write(movie.bytes());
    const fs::path file = dir / "capture.raw";
    use_audio_driver("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    FakeLoop loop;
    loop.sleeps = true;
    const Playback p = play_paced(loop);
    EXPECT_EQ(p.samples, 24000) << p.out;

    // The device plays silence while paused and after its queue runs dry; the
    // movie's sound lies between, whole (the tone is never 0). It plays float
    // samples at the movie's 48 kHz, each a 16-bit one over 32768.
    std::ifstream in(file, std::ios::binary);
    std::vector<int> captured;
    float sample = 0.0f;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
        captured.push_back(static_cast<int>(std::lround(sample * 32768.0f)));
    const auto first = std::find_if(captured.begin(), captured.end(), [](int v) { return v != 0; });
    ASSERT_GE(captured.end() - first, 24000 * 2);
    const std::vector<std::int16_t> tone = test_support::test_tone(24000);
    int worst = 0;
    for (std::size_t i = 0; i < tone.size(); ++i) worst = std::max(worst, std::abs(first[i] - tone[i]));
    EXPECT_LT(worst, 1200);
}

TEST_F(OpeningSound, TheSoundPlaysBesideTheGameAudio) {
    write(test_support::test_movie().bytes());
    use_audio_driver("dummy");
    // The title loop's engine holds the device while the movie plays; the
    // disc here has no effect bank, which is logged before the movie starts.
    const GameAudioHandle engine = create_game_audio(archive, mods, false);
    ASSERT_EQ(g_game_audio, engine.get());
    capture_log();
    FakeLoop loop;
    loop.sleeps = true;
    const Playback p = play_paced(loop);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.samples, 9600) << p.out;
    EXPECT_EQ(log, "");
}

TEST_F(OpeningSound, WithoutADeviceTheMoviePlaysSilent) {
    write(test_support::test_movie().bytes());
    use_audio_driver("no-such-driver");
    capture_log();
    FakeLoop loop;
    const Playback p = play_paced(loop);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.frames, 16) << p.out;
    EXPECT_EQ(p.samples, 9600) << p.out;
    EXPECT_TRUE(log.starts_with("Opening audio unavailable: ")) << log;
}

TEST(OpeningFrameDue, DeadlinesCountFromTheFirstFrame) {
    constexpr std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t start;
        std::int64_t frame;
        AVRational rate;
        std::uint64_t due;
    };
    const std::vector<Case> cases = {
        {0, 0, {25, 1}, 0},
        {500, 30, {30000, 1001}, 500 + 1'001'000'000},
        {0, 1, {30000, 1001}, 33'366'667},  // 33366666.67 rounds up
        {0, 1, {3, 1}, 333'333'333},        // 333333333.33 rounds down
        {0, 1, {1000, 1}, 1'000'000},
        {0, std::numeric_limits<std::int64_t>::max(), {1, std::numeric_limits<int>::max()}, end},
        {end - 10, 1, {25, 1}, end},
        {end - 40'000'000, 1, {25, 1}, end},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(opening_frame_due(c.start, c.frame, c.rate), c.due)
            << c.frame << " at " << c.rate.num << "/" << c.rate.den;
    }
    for (AVRational rate : {AVRational{0, 1}, AVRational{-25, 1}, AVRational{25, 0}, AVRational{25, -1},
                            AVRational{1001, 1}, AVRational{std::numeric_limits<int>::max(), 1}}) {
        EXPECT_TRUE(
            raises<std::runtime_error>([&] { opening_frame_due(0, 1, rate); }, "Invalid opening frame rate"))
            << rate.num << "/" << rate.den;
    }
}

}  // namespace
