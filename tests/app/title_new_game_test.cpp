#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menus/title_loop.hpp"
#include "session/run_session.hpp"
#include "support/scoped_env.hpp"
#include "support/session_harness.hpp"
#include "support/test_disc_suite.hpp"

namespace {

using test_support::key_event;

// The title's keys, a frame's worth at a time, then the real session behind
// it, on the test disc with no window to show and no sound card. Play is
// recognised by its frames: of everything the session runs, only the play
// loop goes from frame to frame without waiting, so three polls in a row
// without a wait between them are play, and play gets its Escape.
class TitleNewGame : public test_support::OnTestDisc<> {
  protected:
    void SetUp() override { harness = std::make_unique<test_support::SessionHarness>(disc_archive()); }

    // One title frame with these keys.
    void frame(std::vector<SDL_Keycode> keys = {}) {
        for (const SDL_Keycode key : keys) title_keys.emplace_back(key_event(key));
        title_keys.emplace_back(std::nullopt);
    }
    void idle(int frames) {
        for (int i = 0; i < frames; ++i) frame();
    }

    bool poll(SDL_Event& event) {
        if (session_results.size() == 1 && !in_session) {
            // Back at the title after the session: the window closes.
            if (quit_sent) return false;
            quit_sent = true;
            event = test_support::quit_event();
            return true;
        }
        if (in_session) {
            // A session that plays on past its Escape has its window closed.
            if (++session_polls > 100'000) {
                event = test_support::quit_event();
                return true;
            }
            if (++polls_without_wait >= 3 && !escape_sent) {
                escape_sent = true;
                event = key_event(SDLK_ESCAPE);
                return true;
            }
            return false;
        }
        if (title_keys.empty()) return false;
        const std::optional<SDL_Event> next = title_keys.front();
        title_keys.pop_front();
        if (!next) return false;
        event = *next;
        return true;
    }

    std::unique_ptr<test_support::SessionHarness> harness;
    std::deque<std::optional<SDL_Event>> title_keys;
    bool in_session = false;
    std::int32_t polls_without_wait = 0;
    std::int32_t session_polls = 0;
    bool escape_sent = false;
    bool quit_sent = false;
    std::vector<std::int32_t> session_results;
    std::vector<std::string> session_names;
};

// From the prompt through the menu and the name entry to a new game: the
// opening movie, the session with its intro and play, Escape back to the
// title, and the window closed there.
TEST_F(TitleNewGame, ANewGameEntersASessionHeadless) {
    const test_support::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    const test_support::ScopedDevSelection no_tool(DevSelection{});
    idle(20);
    frame({SDLK_RETURN});  // the prompt opens the menu
    idle(20);
    frame({SDLK_UP});      // New Game
    frame({SDLK_RETURN});  // chosen: the name entry fades in
    idle(20);
    // The name entry's first letter typed over the name's first, then done.
    for (const SDL_Keycode key : {SDLK_RETURN, SDLK_F2, SDLK_c, SDLK_F2, SDLK_RETURN}) frame({key});

    platform::LoopServices services = harness->services;
    const std::function<void(std::uint64_t)> wait = services.delay;
    services.delay = [&, wait](std::uint64_t ns) {
        polls_without_wait = 0;
        wait(ns);
    };
    services.poll = [this](SDL_Event& event) { return poll(event); };
    const SessionFunction session = [&](SDL_Renderer* renderer, const std::filesystem::path& archive,
                                        const std::filesystem::path& mods, const std::string& name,
                                        SDL_Texture* glyphs, bool self_test, const SaveStorage& storage,
                                        const std::optional<ResumeRecord>& record) {
        in_session = true;
        session_names.push_back(name);
        const std::int32_t result =
            run_session(renderer, archive, mods, name, glyphs, self_test, storage, record, services);
        in_session = false;
        session_results.push_back(result);
        return result;
    };

    ::testing::internal::CaptureStdout();
    std::int32_t result = -1;
    try {
        result =
            run_title(harness->renderer.get(), harness->archive.parent_path(), {}, false, services, session);
    } catch (...) {
        const std::string output = ::testing::internal::GetCapturedStdout();
        ADD_FAILURE() << output;
        throw;
    }
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(session_names, std::vector<std::string>{"Aavrin"});
    EXPECT_EQ(session_results, std::vector<std::int32_t>{session_to_title});
    EXPECT_TRUE(escape_sent);
    EXPECT_TRUE(quit_sent);
    // The title, its movie, then the session's renderer and its intro's
    // last cinema before play.
    const std::size_t title = output.find("Title textures: 10 (disc)\n");
    const std::size_t movie = output.find("Opening playback: ");
    const std::size_t field = output.find("Field backend: CPU\nField raster: 96 x 54\n");
    ASSERT_NE(title, std::string::npos) << output;
    ASSERT_NE(movie, std::string::npos) << output;
    ASSERT_NE(field, std::string::npos) << output;
    EXPECT_LT(title, movie);
    EXPECT_LT(movie, field);
    EXPECT_NE(output.find("\nScene 3 frames 400 ", field), std::string::npos) << output;
}

}  // namespace
