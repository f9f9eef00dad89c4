#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "session/session_scope.hpp"
#include "support/session_disc.hpp"
#include "support/session_harness.hpp"
#include "support/sound_log.hpp"
#include "support/test_disc_suite.hpp"

namespace {

using test_support::key_event;

// A game resumed at stage 10 at (x, 0, z) of `room`.
ResumeRecord resumed_in(std::int32_t room, float x, float z) {
    ResumeRecord record;
    record.name = "Tavrin";
    record.map_id = room;
    record.x = x;
    record.z = z;
    record.camera_follow = 1;
    record.progress.stage = 10;
    record.progress.leader_hp = 150;
    return record;
}

// Whole games on the test disc, built and played as the title runs them,
// driven frame by frame. Until play begins (the play loop's first look at the
// keyboard) nothing is pressed; from then on `each` is called before every
// frame's events with the frame number from 0, and may queue events in
// `events`, hold keys in `keys` or look at the live session. The clock moves
// 16 ms a frame. A run that goes on too long ends with a window close.
class TestDiscPlay : public test_support::OnTestDisc<> {
  protected:
    void SetUp() override {
        harness = std::make_unique<test_support::SessionHarness>(disc_archive());
        test_support::ScriptedLoop& loop = *harness->loop;
        harness->services.keyboard = [this, &loop] {
            playing = true;
            return std::span<const std::uint8_t>(loop.keys);
        };
        harness->services.poll = [this, &loop](SDL_Event& event) {
            if (++polls > poll_limit) {
                event = test_support::quit_event();
                return true;
            }
            if (!playing) return false;
            if (!in_frame) {
                in_frame = true;
                loop.advance_ms(16);
                each(++frame);
            }
            if (loop.events.empty()) {
                in_frame = false;
                return false;
            }
            event = loop.events.front();
            loop.events.pop_front();
            return true;
        };
    }

    // Builds the game and plays its mode.
    std::int32_t play(const std::optional<ResumeRecord>& record) {
        session = open_session(harness->start(record), harness->storage);
        if (!session) throw std::logic_error("no session was built");
        session->mouse = &mouse;
        return play_session(*session);
    }

    void push(const SDL_Event& event) { harness->loop->events.push_back(event); }
    void hold(SDL_Scancode code, bool down) { harness->loop->keys[code] = down ? 1 : 0; }

    static constexpr std::int32_t poll_limit = 200'000;
    std::unique_ptr<test_support::SessionHarness> harness;
    std::function<void(std::int32_t)> each = [](std::int32_t) {};
    bool playing = false;
    bool in_frame = false;
    std::int32_t frame = -1;
    std::int32_t polls = 0;
    RelativeMouse mouse;
    std::unique_ptr<SessionScopeGuard> scope = std::make_unique<SessionScopeGuard>(mouse);
    std::unique_ptr<Session> session;
};

// The camp menu opens over the field and is drawn frame after frame from the
// disc's own texts and pictures.
TEST_F(TestDiscPlay, TheCampMenuOpensAndIsDrawn) {
    each = [this](std::int32_t n) {
        if (n == 0) push(key_event(SDLK_m));
        if (n >= 1 && n <= 3) {
            EXPECT_EQ(camp_menu(*session).state, 1) << "frame " << n;
        }
        if (n == 3) push(test_support::quit_event());
    };
    EXPECT_EQ(play(resumed_in(17985, 1, 1)), session_quit);
    EXPECT_EQ(frame, 3);
}

}  // namespace
