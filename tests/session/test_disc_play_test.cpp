#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"
#include "render/dialogue_shot.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "support/session_disc.hpp"
#include "support/session_harness.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc_suite.hpp"
#include "world/session_records.hpp"
#include "world/session_scope.hpp"
#include "world/walker.hpp"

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

// The key of W, A, S and D that walks most nearly towards (x, z), the pad's
// directions turned by the walker's camera as the walk turns them.
SDL_Scancode key_towards(const Walker& walker, float x, float z) {
    struct Key {
        SDL_Scancode code;
        float dx, dz;
    };
    constexpr Key keys[] = {
        {SDL_SCANCODE_W, 0, -1}, {SDL_SCANCODE_S, 0, 1}, {SDL_SCANCODE_A, -1, 0}, {SDL_SCANCODE_D, 1, 0}};
    const float a = walker.camera_yaw - std::numbers::pi_v<float>;
    SDL_Scancode best = SDL_SCANCODE_W;
    float best_dot = -2;
    for (const Key& key : keys) {
        const float mx = key.dx * std::cos(a) - key.dz * std::sin(a);
        const float mz = key.dx * std::sin(a) + key.dz * std::cos(a);
        const float dot = mx * (x - walker.x) + mz * (z - walker.z);
        if (dot > best_dot) {
            best_dot = dot;
            best = key.code;
        }
    }
    return best;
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

// A new game, once its intro has played, walks from the opening room's
// arrival to the chest. Return opens it: its flag set, two of its item
// added, sound 266 and the receipt naming the item. Return closes the
// receipt and Escape goes back to the title.
TEST_F(TestDiscPlay, ANewGameWalksToTheChestAndOpensIt) {
    test_support::SoundLog sounds(266 - first_effect_id + 1);
    const float chest_x = test_support::opening_chest_x;
    const float chest_z = test_support::opening_objects_z + 1;  // the chest's interaction point
    std::int32_t reached = -1;
    std::int32_t opened = -1;
    bool closed = false;
    constexpr std::int32_t receipt_frames = 120;
    std::vector<std::int32_t> heard;  // at the frame after the chest was opened
    each = [&](std::int32_t n) {
        const std::vector<std::int32_t> sounds_now = sounds.take();
        Walker& walker = session->walker;
        harness->loop->keys = {};
        if (reached < 0) {
            if (std::hypot(walker.x - chest_x, walker.z - chest_z) < 4) {
                reached = n;
                push(key_event(SDLK_RETURN));
            } else if (n < 600) {
                hold(key_towards(walker, chest_x, chest_z), true);
            }
            return;
        }
        if (n == reached + 1) {
            opened = n;
            heard = sounds_now;
            const InventoryBlock& inventory = session->frame.inventory;
            EXPECT_TRUE(has_flag(inventory, test_support::opening_chest_id));
            EXPECT_EQ(inventory.counts[test_support::opening_chest_item], test_support::opening_chest_count);
            ASSERT_TRUE(session->message.has_value());
            EXPECT_EQ(session->message->pages, std::vector<std::string>{"Found Blade x2"});
        }
        // A confirm while the receipt still types only finishes the text, so
        // the receipt is closed once it has been shown whole.
        if (n == opened + receipt_frames) push(key_event(SDLK_RETURN));
        if (n == opened + receipt_frames + 2) {
            closed = !session->message.has_value();
            push(key_event(SDLK_ESCAPE));
        }
    };
    EXPECT_EQ(play(std::nullopt), session_to_title);
    EXPECT_GE(reached, 1) << "the walk never reached the chest";
    EXPECT_EQ(session->room.room_id, 1u);
    EXPECT_EQ(opened, reached + 1);
    EXPECT_TRUE(closed) << "Return did not close the receipt";
    EXPECT_EQ(frame, opened + receipt_frames + 2);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 266), 1);
}

// A game resumed on the world map walks into the encounter that fires at the
// first step: the battle's request is queued, its music plays, the opening
// wipe waits on the loop's clock, and the frame that started the battle is
// not drawn.
TEST_F(TestDiscPlay, AWorldMapResumeWalksIntoAnEncounter) {
    test_support::TempDir shots;
    const std::string shot = (shots.path() / "frame.bmp").string();
    std::int32_t started = -1;
    bool drawn_that_frame = true;
    bool waited = false;
    std::int32_t music = -1;
    each = [&](std::int32_t n) {
        if (started >= 0) return;
        if (!session->events.queue.empty()) {
            started = n - 1;
            ASSERT_EQ(session->events.queue.size(), 1u);
            EXPECT_TRUE(session->events.queue.front().is_battle);
            drawn_that_frame = session->frame.pending_screenshot != shot;
            waited = !harness->loop->deadlines.empty();
            music = current_music_id();
            hold(SDL_SCANCODE_W, false);
            // The battle itself is not the point: the window closes before
            // its first frame.
            push(test_support::quit_event());
            return;
        }
        // The screenshot is taken by the next frame drawn; set before each
        // step, it is still pending after a frame that was not drawn.
        session->frame.pending_screenshot = shot;
        harness->loop->deadlines.clear();
        hold(SDL_SCANCODE_W, true);
    };
    // W is held from the first frame on; that frame's step fires the roll.
    hold(SDL_SCANCODE_W, true);
    session = open_session(harness->start(resumed_in(4, 2, 2)), harness->storage);
    ASSERT_TRUE(session);
    session->mouse = &mouse;
    session->frame.pending_screenshot = shot;
    harness->loop->deadlines.clear();
    EXPECT_EQ(play_session(*session), session_quit);
    ASSERT_GE(started, 0) << "no encounter started";
    EXPECT_FALSE(drawn_that_frame);
    EXPECT_TRUE(waited) << "the opening wipe did not wait on the loop's clock";
    // The battle table's track (29 + its kind) is asked for; the test disc
    // holds no such track, so nothing plays it.
    EXPECT_GE(session->battle_music, 29);
    EXPECT_NE(music, 45) << "the world map's music still plays";
}

// On the self-test's disc a new game begins in room 3 on marker 4754, inside
// trigger 1256, with the six animated objects of its contact and the tutorial's three
// pages queued under their camera cue: two of Drusk's, then one of the
// player's, message 21.
class SelfTestDiscStart
    : public test_support::OnTestDisc<::testing::Test, &test_support::write_self_test_disc> {};

TEST_F(SelfTestDiscStart, ANewGameBeginsInTheTutorialRoomWithItsPagesQueued) {
    test_support::SessionHarness harness(disc_archive());
    const std::unique_ptr<Session> session =
        open_session(harness.start(std::nullopt, true, {}, "Aavrin"), harness.storage);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->room.room_id, 3u);
    EXPECT_EQ(session->walker.x, 0.0f);
    EXPECT_EQ(session->walker.z, 0.0f);
    EXPECT_EQ(session->values.trigger, test_support::tutorial_trigger);
    EXPECT_EQ(session->room.models.size(), test_support::tutorial_room_models);
    EXPECT_EQ(session->room.event_circle.id, test_support::tutorial_contact);
    const auto& queue = session->events.queue;
    ASSERT_EQ(queue.size(), 3u);
    const std::int32_t ids[] = {20, 20, 21};
    const char* speakers[] = {"Drusk:", "Drusk:", "Aavrin:"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(queue[i].message_id, ids[i]) << i;
        EXPECT_EQ(queue[i].text, speakers[i]) << i;
        EXPECT_EQ(queue[i].pages.size(), 1u) << i;
        EXPECT_EQ(queue[i].presentation[9], 1) << i;
        EXPECT_EQ(queue[i].presentation[10], test_support::tutorial_cue_marker) << i;
        EXPECT_EQ(queue[i].presentation[11], 20) << i;
    }
    // The cue's close shot of marker 4755.
    EXPECT_GE(
        dialogue_camera_shot(session->frame, session->room, session->walker, &queue.front(), 1.0f / 60).focal,
        600.0f);
    // The floor carries a walker away from the start, and ends.
    Walker walker = session->walker;
    for (int step = 0; step < 60; ++step) walk_step(walker, 0x1000, 1.0f / 60);
    EXPECT_GE(std::hypot(walker.x - session->walker.x, walker.z - session->walker.z), 1.0f);
    EXPECT_FALSE(move_walker(walker, 1000, 1000));
}

}  // namespace
