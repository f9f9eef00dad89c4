#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/dev_selection.hpp"
#include "menu_fixture.hpp"
#include "menus/hud_drawing.hpp"
#include "menus/sound_test.hpp"
#include "menus/title_loop.hpp"
#include "support/expect_error.hpp"
#include "support/fake_session.hpp"
#include "support/glyph_sheet.hpp"
#include "support/scoped_env.hpp"
#include "support/sdl_events.hpp"

namespace {

namespace fs = std::filesystem;
using menu_test::Canvas;

// A key as it sits on the keyboard (`scancode`) and the keycode the player's
// bindings made of it (`bound`), which the sound test must not look at.
SDL_Event sound_test_key(SDL_Scancode scancode, SDL_Keycode bound = SDLK_UNKNOWN, bool repeat = false,
                         Uint32 type = SDL_KEYDOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = bound;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// Events handed out one frame at a time (a frame's events end at an empty
// entry), the waits asked for and what the player was told to play.
struct SoundTestRig {
    std::deque<std::optional<SDL_Event>> events;
    std::vector<std::uint64_t> waits;
    std::vector<std::pair<std::int32_t, bool>> plays;

    void frame(std::vector<SDL_Event> frame_events = {}) {
        for (const SDL_Event& event : frame_events) events.emplace_back(event);
        events.emplace_back(std::nullopt);
    }
    platform::LoopServices services() {
        return {.now = [] { return std::uint64_t{0}; },
                .delay = [this](std::uint64_t ns) { waits.push_back(ns); },
                .poll =
                    [this](SDL_Event& event) {
                        // A script that runs out ends the test as the window's close would.
                        if (events.empty()) events.emplace_back(test_support::quit_event());
                        const std::optional<SDL_Event> next = events.front();
                        events.pop_front();
                        if (!next) return false;
                        event = *next;
                        return true;
                    }};
    }
    SoundTestPlayer player() {
        return [this](std::int32_t id, bool pause) { plays.emplace_back(id, pause); };
    }
};

const std::vector<TestTarget> sound_test_list = {
    {1, "01   /   Early field"}, {5, "05   /   Home town"}, {41, "41   /   Title"}};

struct SoundTestCanvas : Canvas {
    SoundTestCanvas() : Canvas(960, 540) {}
    platform::TexturePtr glyphs = make_texture(renderer, test_support::glyph_sheet());
    SoundTestRig rig;

    std::int32_t run(std::int32_t tool, std::int32_t first, bool probe = false,
                     std::span<const TestTarget> list = sound_test_list) {
        return run_sound_test(renderer, glyphs.get(), tool, list, first, probe, rig.services(), rig.player());
    }

    // The text drawn at canvas (x, y) in cells of w x h, read back through the
    // glyph sheet's cell colours, up to the first place that shows no glyph.
    std::string text_at(float x, float y, float w, float h) const {
        std::string text;
        for (float left = x; left < platform::canvas_width; left += w) {
            const test_support::Rgb pixel = at(left + w / 2, y + h / 2);
            std::optional<char> byte;
            for (int cell = 0; cell < 96 && !byte; ++cell) {
                if (menu_test::rgb(test_support::glyph_cell_colour(cell)) == pixel)
                    byte = static_cast<char>(cell + 32);
            }
            if (!byte) break;
            text += *byte;
        }
        return text;
    }

    // Whether the line of `length` cells of w x h drawn at (x, y) has its
    // edges there: glyphs just inside each edge, the backdrop just outside.
    bool line_box_at(float x, float y, float w, float h, std::size_t length) const {
        const test_support::Rgb backdrop{12, 32, 51};
        const float right = x + w * static_cast<float>(length), bottom = y + h;
        constexpr float margin = 1.5f;
        const auto inside = [&](float px, float py) { return at(px, py) != backdrop; };
        const auto outside = [&](float px, float py) { return at(px, py) == backdrop; };
        return outside(x - margin, y + h / 2) && inside(x + margin, y + h / 2) &&
               inside(right - margin, y + h / 2) && outside(right + margin, y + h / 2) &&
               outside(x + w / 2, y - margin) && inside(x + w / 2, y + margin) &&
               inside(x + w / 2, bottom - margin) && outside(x + w / 2, bottom + margin);
    }
};

using PlayList = std::vector<std::pair<std::int32_t, bool>>;

// Which entry plays, and paused or not, for each key the player presses after
// a first frame without keys; the script's end ends the test. Every frame
// drawn waits 12 ms.
TEST(SoundTest, KeysChangeReplayAndPauseTheEntry) {
    struct Case {
        const char* what;
        std::int32_t tool;
        std::int32_t target;
        std::vector<std::vector<SDL_Event>> frames;
        PlayList plays;
    };
    const SDL_Event right = sound_test_key(SDL_SCANCODE_RIGHT), left = sound_test_key(SDL_SCANCODE_LEFT),
                    space = sound_test_key(SDL_SCANCODE_SPACE);
    const std::vector<Case> cases = {
        {"the target plays once", 4, 5, {{}}, {{5, false}}},
        {"right and left step", 4, 5, {{right}, {left}}, {{5, false}, {41, false}, {5, false}}},
        {"left on the first wraps to the last", 4, 1, {{left}}, {{1, false}, {41, false}}},
        {"right on the last wraps to the first", 5, 41, {{right}}, {{41, false}, {1, false}}},
        {"space in the music test pauses, then resumes",
         4,
         1,
         {{space}, {space}},
         {{1, false}, {1, true}, {1, false}}},
        {"a change clears the pause", 4, 1, {{space}, {right}}, {{1, false}, {1, true}, {5, false}}},
        {"space in the effect test replays", 5, 5, {{space}, {space}}, {{5, false}, {5, false}, {5, false}}},
        {"one frame's keys give one replay", 4, 1, {{right, right}}, {{1, false}, {41, false}}},
        {"repeats and releases do nothing",
         4,
         1,
         {{sound_test_key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true),
           sound_test_key(SDL_SCANCODE_SPACE, SDLK_SPACE, false, SDL_KEYUP)}},
         {{1, false}}},
        {"keys are read where they sit, not as bound",
         4,
         1,
         {{sound_test_key(SDL_SCANCODE_D, SDLK_RIGHT), sound_test_key(SDL_SCANCODE_RIGHT, SDLK_UNKNOWN)}},
         {{1, false}, {5, false}}},
    };
    for (const Case& c : cases) {
        SoundTestCanvas canvas;
        canvas.rig.frame();
        for (const auto& events : c.frames) canvas.rig.frame(events);
        EXPECT_EQ(canvas.run(c.tool, c.target), 0) << c.what;
        EXPECT_EQ(canvas.rig.plays, c.plays) << c.what;
        EXPECT_EQ(canvas.rig.waits, std::vector<std::uint64_t>(c.frames.size() + 1, 12'000'000)) << c.what;
    }
}

TEST(SoundTest, EscapeF12AndQuitEndItWhateverTheBindings) {
    const std::vector<std::pair<const char*, SDL_Event>> enders = {
        {"Escape bound to nothing", sound_test_key(SDL_SCANCODE_ESCAPE)},
        {"Escape bound as Enter", sound_test_key(SDL_SCANCODE_ESCAPE, SDLK_RETURN)},
        {"F12", sound_test_key(SDL_SCANCODE_F12, SDLK_UNKNOWN)},
        {"a quit event", test_support::quit_event()},
    };
    for (const auto& [what, ender] : enders) {
        SoundTestCanvas canvas;
        canvas.rig.frame();
        // The keys after the one that ends the test are never read.
        canvas.rig.frame({ender, sound_test_key(SDL_SCANCODE_RIGHT)});
        EXPECT_EQ(canvas.run(4, 1), 0) << what;
        EXPECT_EQ(canvas.rig.plays, (PlayList{{1, false}})) << what;
        EXPECT_EQ(canvas.rig.waits.size(), 1u) << what;
        EXPECT_EQ(canvas.rig.events.size(), 2u) << what;
    }

    // A key bound as Escape does not end it.
    SoundTestCanvas canvas;
    canvas.rig.frame({sound_test_key(SDL_SCANCODE_Q, SDLK_ESCAPE)});
    canvas.rig.frame({sound_test_key(SDL_SCANCODE_ESCAPE)});
    canvas.run(4, 1);
    EXPECT_EQ(canvas.rig.waits.size(), 1u);
}

TEST(SoundTest, UnderTheProbeItEndsAfterOneFrameWithoutWaiting) {
    SoundTestCanvas canvas;
    canvas.rig.frame({sound_test_key(SDL_SCANCODE_LEFT)});
    canvas.rig.frame({sound_test_key(SDL_SCANCODE_LEFT)});
    EXPECT_EQ(canvas.run(4, 5, true), 0);
    EXPECT_EQ(canvas.rig.plays, (PlayList{{1, false}}));
    EXPECT_TRUE(canvas.rig.waits.empty());
    EXPECT_EQ(canvas.rig.events.size(), 2u);
    canvas.read();
    EXPECT_EQ(canvas.text_at(92, 202, 12, 24), "01   /   Early field");
}

// The heading, the entry and the help at their places and sizes on the
// backdrop colour; the music test's help follows the pause.
TEST(SoundTest, FrameShowsTheEntryAndTheHelpForTheTool) {
    struct Case {
        std::int32_t tool;
        std::vector<SDL_Event> keys;
        const char* label;
        const char* help;
    };
    const std::vector<Case> cases = {
        {4, {}, "05   /   Home town", "Left / Right   Change      Space   Pause"},
        {4,
         {sound_test_key(SDL_SCANCODE_SPACE)},
         "05   /   Home town",
         "Left / Right   Change      Space   Resume"},
        {4,
         {sound_test_key(SDL_SCANCODE_SPACE), sound_test_key(SDL_SCANCODE_SPACE)},
         "05   /   Home town",
         "Left / Right   Change      Space   Pause"},
        {5,
         {sound_test_key(SDL_SCANCODE_SPACE)},
         "05   /   Home town",
         "Left / Right   Change      Space   Replay"},
        {5,
         {sound_test_key(SDL_SCANCODE_LEFT)},
         "01   /   Early field",
         "Left / Right   Change      Space   Replay"},
    };
    for (const Case& c : cases) {
        SoundTestCanvas canvas;
        canvas.rig.frame();
        canvas.rig.frame(c.keys);
        canvas.rig.frame({sound_test_key(SDL_SCANCODE_ESCAPE)});
        canvas.run(c.tool, 5);
        canvas.read();
        EXPECT_EQ(canvas.text_at(92, 129, 12, 24), "Ostrane   /   Sound test") << c.help;
        EXPECT_EQ(canvas.text_at(92, 202, 12, 24), c.label) << c.help;
        EXPECT_EQ(canvas.text_at(92, 285, 10, 20), c.help) << c.help;
        EXPECT_EQ(canvas.text_at(92, 322, 10, 20), "Esc   Exit") << c.help;
        // Each line starts and ends where its place and cell size put it.
        EXPECT_TRUE(canvas.line_box_at(92, 129, 12, 24, 24)) << c.help;
        EXPECT_TRUE(canvas.line_box_at(92, 202, 12, 24, std::string_view(c.label).size())) << c.help;
        EXPECT_TRUE(canvas.line_box_at(92, 285, 10, 20, std::string_view(c.help).size())) << c.help;
        EXPECT_TRUE(canvas.line_box_at(92, 322, 10, 20, 10)) << c.help;
        // Around the lines: the backdrop.
        for (const auto& [x, y] : {std::pair{60.0f, 60.0f}, {92.0f, 260.0f}, {800.0f, 450.0f}})
            EXPECT_EQ(canvas.at(x, y), (test_support::Rgb{12, 32, 51})) << x << ", " << y;
    }
}

TEST(SoundTest, TargetOutsideTheListIsRefused) {
    SoundTestCanvas canvas;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { canvas.run(4, 2); },
                                                         "Invalid developer test selection"));
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { canvas.run(5, 252, false, {}); },
                                                         "Invalid developer test selection"));
    EXPECT_TRUE(canvas.rig.plays.empty());
}

// Each character keeps the low byte of its UTF-16 unit or units.
TEST(SoundTest, LabelsAreNarrowedToOneByteACharacter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Team 001   /  12  -", "Team 001   /  12  -"},
        {"Caf\xC3\xA9", "Caf\xE9"},                        // U+00E9
        {"\xE2\x82\xAC 5", "\xAC 5"},                      // U+20AC
        {"\xF0\x9F\x98\x80", std::string("\x3D\x00", 2)},  // U+1F600 as D83D DE00
        {"a\xFF"
         "b",
         "a\xFF"
         "b"},               // no sequence starts with 0xFF
        {"x\xC3", "x\xC3"},  // cut short
        {"\xC3(", "\xC3("},  // not followed by a continuation byte
        {"", ""},
    };
    for (const auto& [utf8, narrow] : cases) EXPECT_EQ(narrow_label(utf8), narrow) << utf8;
}

// The developer run on the test disc, with a stand-in session.
class DeveloperRun : public ::testing::Test {
  protected:
    Canvas canvas{640, 360};
    test_support::FakeSession session;
    SoundTestRig rig;

    void TearDown() override { g_dev_selection = {}; }

    std::int32_t run(DevSelection selection) {
        g_dev_selection = selection;
        return run_title(canvas.renderer, menu_test::test_archive().parent_path(), {}, false, rig.services(),
                         session.function());
    }
};

TEST_F(DeveloperRun, StartsTheSessionAsTavrinOnATestStorage) {
    session.save_on_new_game = false;
    fs::path storage;
    session.during = [&] {
        storage = session.calls.back().storage;
        EXPECT_TRUE(fs::is_directory(storage.parent_path()));
    };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({.tool = 1, .target = 17515, .option = 0, .party = 0, .probe = true}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Title textures: 10 (disc)\nDeveloper test 1 target 17515\n");
    ASSERT_EQ(session.calls.size(), 1u);
    const test_support::SessionCall& call = session.calls[0];
    EXPECT_EQ(call.name, "Tavrin");
    EXPECT_FALSE(call.self_test);
    EXPECT_TRUE(call.test_storage);
    EXPECT_FALSE(call.record);
    EXPECT_NE(call.glyphs, nullptr);
    EXPECT_EQ(call.archive, menu_test::test_archive());
    // The test storage goes with the run.
    EXPECT_FALSE(fs::exists(storage.parent_path()));
}

// The music and effect players open on their own lists, start no session
// and, without the probe, wait between frames until Escape.
TEST_F(DeveloperRun, ToolsFourAndFiveRunTheSoundTestOnTheirList) {
    // The players need an audio device, whatever the machine has.
    const test_support::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // Track 1 is music and cue 252 an effect on the test disc; neither is in
    // the other's list.
    for (const auto& [tool, target] : {std::pair{4, 1}, std::pair{5, 252}}) {
        session = {};
        rig = {};
        rig.frame();
        rig.frame({sound_test_key(SDL_SCANCODE_ESCAPE)});
        std::int32_t result = -1;
        ::testing::internal::CaptureStdout();
        try {
            result = run({.tool = tool, .target = target});
        } catch (const std::exception& error) {
            ADD_FAILURE() << tool << ": " << error.what();
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0) << tool;
        EXPECT_TRUE(out.ends_with(fmt::format("Developer test {} target {}\n", tool, target))) << out;
        EXPECT_TRUE(session.calls.empty()) << tool;
        EXPECT_EQ(rig.waits, std::vector<std::uint64_t>{sound_test_wait_ns}) << tool;
    }
}

TEST_F(DeveloperRun, SessionResultsEndTheRunOrRaiseABadSpawn) {
    for (const std::int32_t result : {0, 1}) {
        session = {};
        session.results = {result};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run({.tool = 2, .target = 3}), 0) << result;
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(session.calls.size(), 1u) << result;
    }
    session = {};
    session.results = {2};
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(test_support::raises<std::runtime_error>(
        [&] { run({.tool = 6, .target = 17515, .option = 1}); }, "Test map has no valid spawn"));
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
