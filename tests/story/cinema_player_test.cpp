#include <SDL.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/cinema.hpp"
#include "field/cinema/scene.hpp"
#include "platform/canvas.hpp"
#include "render/frame_renderer.hpp"
#include "scene_rig.hpp"
#include "story/caption_cards.hpp"
#include "story/cinema_player.hpp"
#include "story/event_state.hpp"
#include "story_errors.hpp"
#include "support/adx_writer.hpp"
#include "support/afs_writer.hpp"
#include "support/anim_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/frame_fixture.hpp"
#include "support/gl_required.hpp"
#include "support/gl_target.hpp"
#include "support/message_writer.hpp"
#include "support/opening_writer.hpp"
#include "support/room_writer.hpp"
#include "support/scene_writer.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "world/walker.hpp"

namespace {

namespace fs = std::filesystem;
using story_test::SceneRig;
using test_support::Bytes;
using test_support::CaptionRecord;
using test_support::CodedText;
using test_support::MessageTableWriter;
using test_support::SceneMember;

constexpr std::uint32_t cinema_camera_clip_entry = 30000;

// A disc of story scenes for the player: each scene a set without actors,
// filmed through camera clip 1, with a tenth of a second of scene audio, and
// the subtitle tables of later scenes.
struct CinemaDisc {
    test_support::Entry2Writer entry2;
    std::map<std::int64_t, Bytes> packed;
    std::map<std::int64_t, Bytes> raw;
    std::map<std::uint32_t, std::vector<SceneMember>> containers;

    CinemaDisc() {
        test_support::set_clip_entry(entry2, 1, cinema_camera_clip_entry);
        test_support::set_fade(entry2, 0, {4, 0, 0, 0});
        const std::vector<test_support::AnimKey> track = {{0, {0, 0, 0, 1}, {0, 1, 0}},
                                                          {2, {0, 0.2f, 0, 1}, {0, 1, 2}}};
        packed[cinema_camera_clip_entry] =
            test_support::clip_file(1, test_support::animation_chunk({track}, 2));
        test_support::AdxWriter voice;
        voice.samples = test_support::test_tone(4800);
        voice_bytes = voice.bytes();
    }

    // Scene `scene` (numbered as the scene containers number them).
    CinemaDisc& scene(std::int32_t scene, SceneMember member) {
        const field::detail::SceneRow& row = row_of(scene);
        member.scene = static_cast<std::uint32_t>(scene);
        member.adx = static_cast<std::uint16_t>(row.adx);
        std::vector<SceneMember>& members = containers[row.container];
        if (members.size() <= row.member) members.resize(row.member + 1, member);
        members[row.member] = member;
        packed[row.set] = test_support::set_model();
        raw[16976 + static_cast<std::int64_t>(row.adx)] = voice_bytes;
        return *this;
    }

    CinemaDisc& messages(std::int64_t entry, std::vector<MessageTableWriter::Message> list) {
        packed[entry] =
            test_support::event_container({MessageTableWriter{.messages = std::move(list)}.bytes()});
        return *this;
    }

    fs::path write(const fs::path& folder) const {
        test_support::AfsWriter afs;
        afs.sd0_entry(2, entry2.bytes());
        for (const auto& [entry, bytes] : packed) afs.sd0_entry(static_cast<std::uint32_t>(entry), bytes);
        for (const auto& [container, members] : containers)
            afs.sd0_entry(container, test_support::scene_container(members));
        for (const auto& [entry, bytes] : raw) afs.entry(static_cast<std::uint32_t>(entry), bytes);
        const fs::path archive = folder / "AFSLIST0.AFS";
        afs.write(archive);
        return archive;
    }

    static const field::detail::SceneRow& row_of(std::int32_t scene) {
        for (const field::detail::SceneRow& row : field::detail::scene_rows)
            if (row.scene == scene) return row;
        throw std::logic_error("no such scene");
    }

    Bytes voice_bytes;
};

SceneMember cinema_member(std::uint16_t frames, std::vector<CaptionRecord> captions = {}) {
    SceneMember member;
    member.frames = frames;
    member.captions = std::move(captions);
    return member;
}

// One subtitle of a later scene: a speaker's header and one page.
MessageTableWriter::Message workshop_line(std::uint16_t id) {
    return {id, CodedText().text("Mechanic").colon().header().text("Hold still").end()};
}

// The player on a scene rig over a written disc, its event messages the
// opening's subtitles.
struct CinemaRig : SceneRig {
    test_support::TempDir dir;

    explicit CinemaRig(const CinemaDisc& disc) {
        context.archive = disc.write(dir.path());
        MessageTableWriter table;
        table.messages = test_support::opening_subtitles();
        events.event_messages = test_support::event_container({table.bytes()});
    }

    // Skip tests seen so far (one a frame outside the self-test); `at_poll`
    // runs before the poll of that number.
    std::uint64_t polls = 0;
    void on_poll(std::uint64_t number, std::function<void()> at_poll) {
        context.services.poll = [this, number, at_poll, poll = context.services.poll](SDL_Event& event) {
            if (polls++ == number) at_poll();
            return poll(event);
        };
    }
};

// What one call did: its result or its error, and the lines the player
// wrote (those of the scene builder, the audio decoder and the renderer left
// out).
struct CinemaRun {
    std::optional<bool> result;
    std::string error;
    std::vector<std::string> lines;
};

CinemaRun run_cinema(SceneContext& context, std::int32_t n) {
    CinemaRun run;
    testing::internal::CaptureStdout();
    try {
        run.result = play_cinema_scene(context, n);
    } catch (const std::runtime_error& e) {
        run.error = e.what();
    }
    std::istringstream out(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(out, line);) {
        for (const char* own : {"Cinema cues ", "Scene draws ", "Scene sampled ", "REF cinema "}) {
            if (line.starts_with(own)) run.lines.push_back(line);
        }
    }
    return run;
}

std::vector<std::uint64_t> cinema_deadlines(std::uint64_t t0, std::uint64_t frames) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < frames; ++i) out.push_back(t0 + (i + 1) * 1'000'000'000 / 30);
    return out;
}

SDL_Event cinema_key(SDL_Keycode sym, SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = code;
    return event;
}

// SDL's audio for the life of the guard: the named driver, or one that does
// not exist, so that no device opens.
struct CinemaAudioDriver {
    explicit CinemaAudioDriver(const char* driver) : variable("SDL_AUDIODRIVER", driver) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    ~CinemaAudioDriver() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    CinemaAudioDriver(const CinemaAudioDriver&) = delete;
    CinemaAudioDriver& operator=(const CinemaAudioDriver&) = delete;

    test_support::ScopedEnv variable;
};

TEST(CinemaPlayer, CutSceneNumbersChooseTheirCinemas) {
    // Each scene has a length of its own, and the disc holds no other scene.
    const struct {
        std::int32_t n;
        std::int32_t scene;
        std::int64_t subtitle_file;
        std::uint16_t frames;
    } cases[] = {{22, 22, 25487, 12}, {25, 25, 25523, 13}, {10, 10, 25631, 14}, {2, 2, 0, 15}};
    CinemaDisc disc;
    for (const auto& c : cases) {
        disc.scene(c.scene, cinema_member(c.frames));
        if (c.subtitle_file != 0) disc.messages(c.subtitle_file, {workshop_line(1)});
    }
    CinemaRig rig(disc);
    rig.context.self_test = true;
    rig.context.full_intro = true;
    for (const auto& c : cases) {
        const CinemaRun run = run_cinema(rig.context, c.n);
        EXPECT_EQ(run.error, "") << c.n;
        EXPECT_EQ(run.lines,
                  (std::vector<std::string>{fmt::format("Cinema cues {} 0 0", c.n),
                                            fmt::format("Scene draws {} {} audio test 0", c.n, c.frames)}));
    }
}

TEST(CinemaPlayer, SubtitleCuesMustLieInsideTheScene) {
    const struct {
        std::uint16_t first;
        std::uint16_t end;
        bool valid;
    } cases[] = {{5, 5, false}, {5, 30, true}, {5, 31, false}, {6, 5, false}, {0, 1, true}};
    for (const auto& c : cases) {
        CinemaDisc disc;
        disc.scene(0, cinema_member(30, {{0, c.first, c.end}}));
        CinemaRig rig(disc);
        rig.context.self_test = true;
        const CinemaRun run = run_cinema(rig.context, 0);
        EXPECT_EQ(run.error, c.valid ? "" : "Invalid scene timing") << c.first << " to " << c.end;
    }
}

// Cut-scene 13 shows messages 114 on of entry 25579, one record each.
TEST(CinemaPlayer, LaterScenesShowTheNextMessageOfTheirTable) {
    const MessageTableWriter::Message two_records = {
        115, CodedText().text("Mechanic").colon().header().text("One").record_end().text("Two").end()};
    const struct {
        const char* name;
        std::vector<std::uint16_t> cues;
        std::vector<MessageTableWriter::Message> table;
        std::string error;
    } cases[] = {
        {"114 then 115", {114, 115}, {workshop_line(114), workshop_line(115)}, ""},
        {"114 then 116",
         {114, 116},
         {workshop_line(114), workshop_line(115), workshop_line(116)},
         "Unexpected workshop subtitle"},
        {"115 first", {115}, {workshop_line(114), workshop_line(115)}, "Unexpected workshop subtitle"},
        {"two records", {114, 115}, {workshop_line(114), two_records}, "Unexpected workshop subtitle"},
        {"missing message", {114, 115}, {workshop_line(114)}, story_test::event_error},
    };
    for (const auto& c : cases) {
        std::vector<CaptionRecord> captions;
        for (std::size_t k = 0; k < c.cues.size(); ++k)
            captions.push_back(
                {c.cues[k], static_cast<std::uint16_t>(10 * k), static_cast<std::uint16_t>(10 * k + 5)});
        CinemaDisc disc;
        disc.scene(13, cinema_member(40, captions)).messages(25579, c.table);
        CinemaRig rig(disc);
        rig.context.self_test = true;
        const CinemaRun run = run_cinema(rig.context, 13);
        EXPECT_EQ(run.error, c.error) << c.name;
    }
}

// Under the self-test every opening subtitle must be the next one of the
// session, spoken by Drusk or the player.
TEST(CinemaPlayer, TheSelfTestFollowsTheOpeningDialogue) {
    const MessageTableWriter::Message stranger = {
        4, CodedText().text("Stranger").colon().header().text("Hi").end()};
    const MessageTableWriter::Message no_page = {4, CodedText().text("Drusk").colon().header().end()};
    const MessageTableWriter::Message player = {4,
                                                CodedText().substitute(0).colon().header().text("Me").end()};
    const struct {
        const char* name;
        std::int32_t n;
        std::int32_t counter;
        std::uint16_t cue;
        std::optional<MessageTableWriter::Message> message;
        bool self_test;
        bool valid;
    } cases[] = {
        {"the next subtitle", 0, 4, 4, std::nullopt, true, true},
        {"one skipped", 0, 3, 4, std::nullopt, true, false},
        {"one seen before", 0, 5, 4, std::nullopt, true, false},
        {"the player speaks", 0, 4, 4, player, true, true},
        {"a stranger speaks", 0, 4, 4, stranger, true, false},
        {"a header without a page", 0, 4, 4, no_page, true, false},
        {"cinema 7 counts from 35 on", 7, 20, 55, std::nullopt, true, true},
        {"cinema 7 without the 35", 7, 19, 19, std::nullopt, true, false},
        {"normal play does not check", 0, 0, 4, stranger, false, true},
    };
    for (const auto& c : cases) {
        CinemaDisc disc;
        disc.scene(c.n, cinema_member(20, {{c.cue, 2, 4}}));
        CinemaRig rig(disc);
        MessageTableWriter table;
        table.messages = test_support::opening_subtitles();
        if (c.message) table.messages[4] = *c.message;
        table.messages.push_back({55, CodedText().text("Drusk").colon().header().text("Late").end()});
        rig.events.event_messages = test_support::event_container({table.bytes()});
        rig.context.self_test = c.self_test;
        rig.context.subtitle_counter = c.counter;
        const std::optional<CinemaAudioDriver> no_audio =
            c.self_test ? std::nullopt : std::make_optional<CinemaAudioDriver>("no-such-driver");
        const CinemaRun run = run_cinema(rig.context, c.n);
        EXPECT_EQ(run.error, c.valid ? "" : "Unexpected intro dialogue") << c.name;
        if (c.self_test) {
            EXPECT_EQ(rig.context.subtitle_counter, c.counter + 1) << c.name;
        }
    }
}

// Normal play without scene audio: deadlines count from the clock read once
// frame 0 is drawn; a late loop drops the frames it missed.
TEST(CinemaPlayer, NormalPlayPacesByTheClockAndDropsLateFrames) {
    CinemaDisc disc;
    disc.scene(0, cinema_member(30));
    const CinemaAudioDriver no_audio("no-such-driver");
    constexpr std::uint64_t start = 1'000'000'000;

    CinemaRig on_time(disc);
    on_time.on_poll(0, [&] { on_time.loop().advance_ms(50); });
    EXPECT_EQ(run_cinema(on_time.context, 0).result, true);
    EXPECT_EQ(on_time.loop().deadlines, cinema_deadlines(start + 50'000'000, 30));
    EXPECT_EQ(on_time.polls, 30u);

    CinemaRig late(disc);
    late.on_poll(9, [&] { late.loop().advance_ms(100); });
    EXPECT_EQ(run_cinema(late.context, 0).result, true);
    // Frame 9 finds its deadline passed; frames 10 and 11 are dropped.
    std::vector<std::uint64_t> expected = cinema_deadlines(start, 30);
    expected.erase(expected.begin() + 9, expected.begin() + 12);
    EXPECT_EQ(late.loop().deadlines, expected);
    EXPECT_EQ(late.polls, 28u);
    EXPECT_FALSE(late.quit);
}

TEST(CinemaPlayer, VideoFollowsTheSceneAudio) {
    // 250,000 frames a second: one queued byte is a microsecond of audio.
    // Each case has played a second of audio; `video_ms` of video has passed.
    constexpr std::int64_t rate = 250'000;
    constexpr std::int64_t at_start = 10'000'000;
    constexpr std::int64_t t0 = 5'000'000'000;
    const struct {
        const char* name;
        std::int64_t drift_ns;  // audio ahead of the video
        std::int64_t moved_ns;  // t0 moves back by this much
    } cases[] = {
        {"30 ms", 30'000'000, 0},
        {"40 ms", 40'000'000, 5'000'000},
        {"40 ms behind", -40'000'000, -5'000'000},
        {"200 ms", 200'000'000, 0},
        {"just under a frame", 33'333'333, 0},
        {"a frame", 33'333'334, 4'166'666},
        {"just under 150 ms", -149'999'999, -18'749'999},
        {"150 ms", 150'000'000, 0},
    };
    for (const auto& c : cases) {
        const std::int64_t now = t0 + 1'000'000'000 - c.drift_ns;
        EXPECT_EQ(follow_scene_audio(t0, now, at_start - 1'000'000, at_start, rate), t0 - c.moved_ns)
            << c.name;
    }
    // A stream not started or drained, or without a rate, says nothing.
    const std::int64_t now = t0 + 1'000'000'000;
    EXPECT_EQ(follow_scene_audio(t0, now, at_start, at_start, rate), t0);
    EXPECT_EQ(follow_scene_audio(t0, now, 0, at_start, rate), t0);
    EXPECT_EQ(follow_scene_audio(t0, now, at_start - 1'000'000, at_start, 0), t0);
}

TEST(CinemaPlayer, SceneAudioPlaysUnlessTheSelfTestKeepsItSilent) {
    CinemaDisc disc;
    disc.scene(0, cinema_member(12));
    const CinemaAudioDriver dummy("dummy");
    {
        // Normal play opens the stream and runs to the end with it.
        CinemaRig rig(disc);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(play_cinema_scene(rig.context, 0));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Scene ADX 17049 samples 4800\n"),
                  std::string::npos);
        EXPECT_FALSE(rig.loop().deadlines.empty());
    }
    const test_support::ScopedEnv test_audio("OSTRANE_TEST_AUDIO", "1");
    const struct {
        const char* name;
        bool full_intro;
        const char* driver;
        std::string error;
        const char* draws;
    } cases[] = {
        {"audio test on the dummy driver", true, "dummy", "", "Scene draws 0 12 audio test 1"},
        {"audio test without a device", true, "no-such-driver", "Scene audio did not queue", nullptr},
        {"the self-test stays silent", false, "no-such-driver", "", "Scene draws 0 2 audio test 0"},
    };
    for (const auto& c : cases) {
        const CinemaAudioDriver driver(c.driver);
        CinemaRig rig(disc);
        rig.context.self_test = true;
        rig.context.full_intro = c.full_intro;
        const CinemaRun run = run_cinema(rig.context, 0);
        EXPECT_EQ(run.error, c.error) << c.name;
        if (c.draws) {
            ASSERT_FALSE(run.lines.empty()) << c.name;
            EXPECT_EQ(run.lines.back(), c.draws) << c.name;
        }
    }
}

TEST(CinemaPlayer, SkippingOrClosingStopsTheScene) {
    CinemaDisc disc;
    disc.scene(0, cinema_member(30));
    const CinemaAudioDriver no_audio("no-such-driver");
    SDL_Event closed{};
    closed.type = SDL_QUIT;
    const struct {
        const char* name;
        SDL_Event event;
        bool quit;
    } cases[] = {{"fresh Escape", cinema_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), false},
                 {"window closed", closed, true}};
    for (const auto& c : cases) {
        CinemaRig rig(disc);
        rig.on_poll(5, [&] { rig.loop().events.push_back(c.event); });
        EXPECT_EQ(run_cinema(rig.context, 0).result, false) << c.name;
        EXPECT_EQ(rig.loop().deadlines.size(), 5u) << c.name;
        EXPECT_EQ(rig.quit, c.quit) << c.name;
    }
}

// The cutscene viewer's probe draws frame 0 and the middle frame, waits for
// neither and reports the second.
TEST(CinemaPlayer, TheViewersProbeSamplesTheMiddleFrame) {
    CinemaDisc disc;
    disc.scene(0, cinema_member(61));
    const CinemaAudioDriver no_audio("no-such-driver");
    CinemaRig rig(disc);
    rig.context.dev = {.tool = 3, .target = 0, .probe = true};
    rig.on_poll(1000, [] {});
    const CinemaRun run = run_cinema(rig.context, 0);
    EXPECT_EQ(run.result, true);
    EXPECT_EQ(run.lines, std::vector<std::string>{"Scene sampled 0 frame 30"});
    EXPECT_TRUE(rig.loop().deadlines.empty());
    EXPECT_EQ(rig.polls, 2u);
}

// Cut-scene 0 looks at frame 390: a scene of 60 frames draws only its first
// and last frames.
TEST(CinemaPlayer, TheSelfTestCountsCuesAndMusic) {
    SceneMember member = cinema_member(60);
    member.effects = {{0, 15, 0}, {20, 30, 0}};
    member.music = {{1, 0, 0, 100, 100, 0}, {2, 59, 0, 127, 127, 0}, {3, 60, 0, 127, 127, 0}};
    CinemaDisc disc;
    disc.scene(0, member);
    CinemaRig rig(disc);
    rig.context.self_test = true;
    const CinemaRun run = run_cinema(rig.context, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"Cinema cues 0 2 2", "Scene draws 0 2 audio test 0"}));
}

// The self-test draws frame 0, the last frame, the scene frame, frames where
// a subtitle starts and the frames of the pictures; a picture named for a
// frame it skips is taken of the next drawn frame without a name of its own.
TEST(CinemaPlayer, TheSelfTestDrawsAndNamesItsFrames) {
    const struct {
        std::int32_t n;
        std::int32_t scene;
        std::uint16_t frames;
        std::int64_t subtitle_file;
        std::uint16_t cue;  // shown from frame 50 to 60
        std::int32_t draws;
        std::vector<std::string> pictures;
    } cases[] = {
        {1, 1, 620, 0, 0, 5, {"intro-logo.bmp", "scene1.bmp"}},
        {4, 4, 320, 0, 0, 4, {"scene4.bmp"}},
        {15, 15, 600, 25475, 159, 4, {"quellspire-contact.bmp", "scene15.bmp"}},
        {22, 22, 800, 25487, 483, 5, {"grumm-descent.bmp", "grumm-call.bmp", "scene22.bmp"}},
        {24, 24, 950, 25479, 80, 6, {"brakka-approach.bmp", "brakka-reveal.bmp", "scene24.bmp"}},
        {23, 23, 800, 25563, 80, 6, {"khoros02-awake.bmp", "khoros02-reveal.bmp", "scene23.bmp"}},
        // Marked frames carry the scene's number and their own; 34 to 36
        // share one row of marks.
        {35,
         35,
         600,
         25567,
         1260,
         7,
         {"dn24-35-65.bmp", "dn24-35-330.bmp", "dn24-35-480.bmp", "scene35.bmp"}},
    };
    const fs::path previous = fs::current_path();
    for (const auto& c : cases) {
        CinemaDisc disc;
        disc.scene(c.scene, cinema_member(c.frames, {{c.cue, 50, 60}}));
        if (c.subtitle_file != 0) disc.messages(c.subtitle_file, {workshop_line(c.cue)});
        for (const bool screenshots : {false, true}) {
            CinemaRig rig(disc);
            rig.context.self_test = true;
            rig.context.screenshots = screenshots;
            fs::current_path(rig.dir.path());
            const CinemaRun run = run_cinema(rig.context, c.n);
            fs::current_path(previous);
            ASSERT_EQ(run.error, "") << c.n;
            EXPECT_EQ(run.lines.back(), fmt::format("Scene draws {} {} audio test 0", c.n, c.draws)) << c.n;
            std::vector<std::string> pictures;
            for (const fs::directory_entry& file : fs::directory_iterator(rig.dir.path()))
                if (file.path().extension() == ".bmp") pictures.push_back(file.path().filename().string());
            std::sort(pictures.begin(), pictures.end());
            std::vector<std::string> expected = screenshots ? c.pictures : std::vector<std::string>{};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(pictures, expected) << c.n;
            EXPECT_EQ(rig.context.frame.pending_screenshot, "") << c.n;
        }
    }
}

// The subtitle whose cue holds a frame is drawn in the bar below the scene:
// the self-test's last frame, 9, shows cue 0 only while the cue runs on to
// frame 10.
TEST(CinemaPlayer, ASubtitleShowsWhileItsCueRuns) {
    for (const std::uint16_t end : {10, 9}) {
        CinemaDisc disc;
        disc.scene(0, cinema_member(10, {{0, 0, end}}));
        CinemaRig rig(disc);
        rig.context.self_test = true;
        ASSERT_EQ(run_cinema(rig.context, 0).error, "");
        rig.fixture.read();
        const test_support::Rgb expected =
            end == 10 ? test_support::Rgb{255, 255, 255} : test_support::Rgb{0, 0, 0};
        EXPECT_EQ(rig.fixture.at(426, 452), expected) << "cue to frame " << end;
    }
}

// A figure whose chain of frames each grows a million times over its parent
// poses to matrices past the range of a float.
TEST(CinemaPlayer, TheSelfTestRefusesASceneThatPosesBeyondRange) {
    constexpr std::uint16_t figure_entry = 31000;
    for (const float scale : {1.0f, 1e6f}) {
        CinemaDisc disc;
        SceneMember member = cinema_member(10);
        member.actors = {{5, -1, {0, 0, 0}}};
        disc.scene(0, member);
        test_support::set_character_entry(disc.entry2, 5, figure_entry);
        disc.packed[figure_entry] = test_support::actor_model(20, 5, true, 1, scale);
        for (const bool self_test : {false, true}) {
            CinemaRig rig(disc);
            rig.context.self_test = self_test;
            const std::optional<CinemaAudioDriver> no_audio =
                self_test ? std::nullopt : std::make_optional<CinemaAudioDriver>("no-such-driver");
            const CinemaRun run = run_cinema(rig.context, 0);
            EXPECT_EQ(run.error, self_test && scale > 1 ? "Invalid scene matrix" : "")
                << "scale " << scale << " self-test " << self_test;
        }
    }
}

// At frame 306 of cut-scene 4 the self-test writes the sampled camera's
// rows, three components each.
TEST(CinemaPlayer, TheSelfTestWritesTheCameraOfCinemaFour) {
    CinemaDisc disc;
    SceneMember member = cinema_member(320);
    member.camera_translation = {1.5f, 2, -10};
    member.camera_rotation = {0, 0.38268343f, 0, 0.92387953f};
    disc.scene(4, member);
    CinemaRig rig(disc);
    rig.context.self_test = true;
    const CinemaRun run = run_cinema(rig.context, 4);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.lines.size(), 3u);

    testing::internal::CaptureStdout();
    field::Cinema reference(rig.context.archive, {}, 4, -1, 0);
    testing::internal::GetCapturedStdout();
    reference.sample(306);
    std::string expected = "REF cinema 320 306";
    for (const auto& row : reference.camera.m)
        for (std::size_t c = 0; c < 3; ++c) expected += fmt::format(" {:.9g}", row[c]);
    EXPECT_EQ(run.lines[0], expected);
    // The scene's own turn shows in the rows.
    EXPECT_NE(reference.camera.m[0][2], 0.0f);
}

}  // namespace

namespace {

// The opening as a new game shows it, on the test disc: caption sets 22 and
// 23, then cinemas 0 to 3, under the self-test, drawn with OpenGL on the
// offscreen video driver with the scene audio's device on SDL's dummy driver.
TEST(OpeningOnTheTestDisc, CaptionsAndCinemasPlayUnderTheSelfTest) {
    [[maybe_unused]] const test_support::DriverAllocations driver;
    const test_support::ScopedRenderHeight height(54);
    const CinemaAudioDriver dummy("dummy");
    std::string why;
    const std::optional<test_support::OpenGlTarget> gl = test_support::make_opengl_target(why, 854, 480);
    if (!gl) OSTRANE_SKIP_WITHOUT_GL(why);
    SDL_Renderer* const sdl = gl->renderer.get();
    platform::set_canvas_presentation(sdl);
    const platform::TexturePtr glyphs = test_support::white_glyph_sheet(sdl);
    test_support::ScriptedLoop loop;
    testing::internal::CaptureStdout();
    const std::unique_ptr<FrameRenderer> frame = make_frame_renderer(sdl, glyphs.get(), loop.services());
    const std::string backend = testing::internal::GetCapturedStdout();
    EXPECT_NE(backend.find("Field backend: OpenGL\n"), std::string::npos) << backend;

    test_support::TempDir dir;
    test_support::write_test_disc(dir.path());
    const fs::path archive = dir / "AFSLIST0.AFS";
    field::Room room;
    Walker walker;
    bool quit = false;
    EventState state(archive, {}, story_test::rig_player, true);
    SceneContext context{.archive = archive,
                         .mods = {},
                         .room = room,
                         .walker = walker,
                         .events = state,
                         .frame = *frame,
                         .renderer = sdl,
                         .glyphs = glyphs.get(),
                         .player_name = story_test::rig_player,
                         .quit = quit,
                         .self_test = true,
                         .screenshots = true,
                         .services = loop.services()};

    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    std::vector<std::string> lines;
    bool all_ran = true;
    testing::internal::CaptureStdout();
    all_ran = show_caption_cards(context, 22) && all_ran;
    all_ran = show_caption_cards(context, 23) && all_ran;
    const std::string captions = testing::internal::GetCapturedStdout();
    for (std::int32_t n = 0; n <= 3; ++n) {
        const CinemaRun run = run_cinema(context, n);
        EXPECT_EQ(run.error, "") << n;
        all_ran = run.result.value_or(false) && all_ran;
        lines.insert(lines.end(), run.lines.begin(), run.lines.end());
    }
    fs::current_path(previous);

    EXPECT_TRUE(all_ran);
    EXPECT_EQ(captions, "");
    // Cinema 0 draws its first and last frames and its two subtitles' first
    // frames; the others their six subtitles, first, last and scene frames,
    // and cinema 1 its logo as well.
    EXPECT_EQ(lines, (std::vector<std::string>{"Cinema cues 0 1 1", "Scene draws 0 3 audio test 0",
                                               "Cinema cues 1 0 0", "Scene draws 1 10 audio test 0",
                                               "Cinema cues 2 0 1", "Scene draws 2 9 audio test 0",
                                               "Cinema cues 3 0 0", "Scene draws 3 9 audio test 0"}));
    EXPECT_EQ(context.subtitle_counter, 20);
    for (const char* picture : {"intro-logo.bmp", "scene1.bmp", "scene2.bmp", "scene3.bmp"})
        EXPECT_TRUE(fs::exists(dir / picture)) << picture;
    EXPECT_FALSE(fs::exists(dir / "scene0.bmp"));
    EXPECT_TRUE(loop.deadlines.empty());
    EXPECT_FALSE(quit);
}

}  // namespace
