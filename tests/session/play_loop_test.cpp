#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/field_scene.hpp"
#include "media/game_audio.hpp"
#include "render/camera_rig.hpp"
#include "session/play_loop.hpp"
#include "session/session.hpp"
#include "story/prison.hpp"
#include "support/arena_builder.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/disc_writer.hpp"
#include "support/room_builder.hpp"
#include "support/sdl_target.hpp"
#include "support/session_fixture.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "world/session_scope.hpp"

namespace {

using test_support::SessionFixture;

constexpr std::uint32_t mining_room = 17985;    // outside towns: full walking speed
constexpr float walk_speed = 0.14634146f * 30;  // units a second

SDL_Event key_down(SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = code;
    // The keycodes of the default layout, as the mapped poll hands them out.
    switch (code) {
        case SDL_SCANCODE_ESCAPE:
            event.key.keysym.sym = SDLK_ESCAPE;
            break;
        case SDL_SCANCODE_M:
            event.key.keysym.sym = SDLK_m;
            break;
        default:
            event.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(code);
            break;
    }
    return event;
}

SDL_Event wheel(float y, bool flipped) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = y;
    event.wheel.y = static_cast<Sint32>(y);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

SDL_Event button(std::uint8_t which, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = which;
    return event;
}

SDL_Event motion(std::int32_t xrel, std::int32_t yrel) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return event;
}

SDL_Event focus_lost() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return event;
}

SDL_Event quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// Runs the loop frame by frame: before each frame's events `each` (frame
// number from 0) may queue events, hold keys or move the clock; the frame's
// events are the ones queued then. A frame that queues nothing ends the loop
// with a window close unless `keep` says otherwise.
class PlayLoop : public test_support::OnSessionDisc {
  protected:
    SessionFixture fixture;
    RelativeMouse mouse;
    std::int32_t frame = -1;
    bool in_frame = false;

    Session& open(std::uint32_t room_id = mining_room, std::int32_t tool = 0) {
        test_support::WalkRoomBuilder builder;
        builder.room_id(room_id).arrival({0, 0, 0}).square_floor(-200, -200, 200, 200, 0, 7);
        SessionStart start = fixture.start(disc_archive());
        start.dev.tool = tool;
        Session& s = fixture.open(std::move(start), builder.room());
        s.mouse = &mouse;
        return s;
    }

    std::int32_t run(Session& s, const std::function<void(std::int32_t)>& each) {
        in_frame = false;  // a run ended by an event leaves its frame open
        test_support::ScriptedLoop& loop = *fixture.loop;
        s.services.poll = [&, each](SDL_Event& event) {
            if (!in_frame) {
                in_frame = true;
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
        return run_play_loop(s);
    }

    void hold(SDL_Scancode code, bool down = true) { fixture.loop->keys[code] = down ? 1 : 0; }

    // One frame of `ms` with exactly `keys` held, then the window closes.
    std::int32_t run_one_frame_holding(Session& s, const std::vector<SDL_Scancode>& keys, std::uint64_t ms) {
        fixture.loop->keys = {};
        for (const SDL_Scancode key : keys) hold(key);
        return run(s, [&, ms](std::int32_t n) {
            advance_ms(ms);
            if (n == 1) push(quit());
        });
    }
    void push(const SDL_Event& event) { fixture.loop->events.push_back(event); }
    void advance_ms(std::uint64_t ms) { fixture.loop->advance_ms(ms); }
};

TEST_F(PlayLoop, TheFrameTimeIsTheClocksStepUpToATenthOfASecond) {
    struct Case {
        std::uint64_t ms;
        float seconds;
    };
    for (const Case c : {Case{16, 0.016f}, Case{100, 0.1f}, Case{500, 0.1f}}) {
        SCOPED_TRACE(c.ms);
        Session& s = open();
        frame = -1;
        hold(SDL_SCANCODE_W);
        float z = 0;
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          if (n == 1) z = s.walker.z;
                          advance_ms(c.ms);
                          if (n == 2) push(quit());
                      }),
                  0);
        EXPECT_NEAR(std::fabs(s.walker.z - z), walk_speed * c.seconds, 1e-3f);
        hold(SDL_SCANCODE_W, false);
    }
}

TEST_F(PlayLoop, TheSaveScreenHoldsEverythingElseAndLeavesNoLongStepBehind) {
    Session& s = open();
    hold(SDL_SCANCODE_W);
    float z = 0;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      if (n == 1) {
                          s.save_screen.background.reset(SDL_CreateTexture(
                              fixture.sdl(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 4, 4));
                          s.save_screen.sub_state = 1;
                      }
                      if (n == 1 || n == 2 || n == 3) {
                          advance_ms(2000);
                          z = s.walker.z;
                      }
                      if (n == 4) {
                          EXPECT_EQ(s.walker.z, z);
                          s.save_screen.sub_state = 0;
                          advance_ms(20);
                      }
                      if (n == 5) push(quit());
                  }),
              0);
    EXPECT_EQ(fixture.loop->delayed_ns, 3u * 8'000'000);
    // 20 ms, and the 8 ms the last save-screen frame waited after its clock reading.
    EXPECT_NEAR(std::fabs(s.walker.z - z), walk_speed * 0.028f, 1e-3f);
}

TEST_F(PlayLoop, ACameraKeyHandsTheCameraToThePlayerForGood) {
    Session& s = open();
    s.frame.camera_follow = 1;
    const float behind = camera_yaw_for(s.room, {0, 0, 0}) + std::numbers::pi_v<float>;
    float held_yaw = 0;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      advance_ms(50);
                      if (n == 1) {
                          EXPECT_FLOAT_EQ(s.walker.camera_yaw, behind);
                          hold(SDL_SCANCODE_E);
                      }
                      if (n == 2) {
                          EXPECT_EQ(s.frame.camera_follow, 0);
                          EXPECT_NEAR(s.walker.camera_yaw, behind + 0.05f * 1.9f, 1e-4f);
                          held_yaw = s.walker.camera_yaw;
                          hold(SDL_SCANCODE_E, false);
                      }
                      if (n == 3) push(quit());
                  }),
              0);
    EXPECT_EQ(s.walker.camera_yaw, held_yaw);
}

TEST_F(PlayLoop, TheWheelZoomsByTwoANotchOverTheBareFieldOnly) {
    struct Case {
        float y;
        bool flipped;
        bool message;
        float distance;
    };
    for (const Case c : {Case{1, false, false, 23.5f}, Case{1, true, false, 27.5f},
                         Case{-0.5f, false, false, 26.5f}, Case{1, false, true, 25.5f}}) {
        SCOPED_TRACE(testing::Message() << c.y << " flipped " << c.flipped << " message " << c.message);
        Session& s = open();
        frame = -1;
        s.frame.camera_follow = 1;
        if (c.message) s.message = EventRecord{};
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          if (n == 0) push(wheel(c.y, c.flipped));
                          if (n == 1) push(quit());
                      }),
                  0);
        EXPECT_FLOAT_EQ(s.walker.camera_distance, c.distance);
        EXPECT_EQ(s.frame.camera_follow, c.message ? 1 : 0);
    }
}

TEST_F(PlayLoop, HeldKeysGiveEachPadBitOnceAndShiftRuns) {
    struct Case {
        std::vector<SDL_Scancode> keys;
        std::uint16_t pad;
        std::int32_t gait;
    };
    const std::vector<Case> cases{
        {{SDL_SCANCODE_W, SDL_SCANCODE_UP}, 0x1000, 1},
        {{SDL_SCANCODE_S, SDL_SCANCODE_A}, 0x4000 | 0x8000, 1},
        {{SDL_SCANCODE_RIGHT, SDL_SCANCODE_RSHIFT}, 0x2000 | 0x80, 2},
        {{SDL_SCANCODE_LSHIFT}, 0x80, 0},
        {{SDL_SCANCODE_UP}, 0x1000, 1},
        {{SDL_SCANCODE_DOWN}, 0x4000, 1},
        {{SDL_SCANCODE_LEFT}, 0x8000, 1},
        {{SDL_SCANCODE_D}, 0x2000, 1},
    };
    for (const Case& c : cases) {
        Session& s = open();
        frame = -1;
        EXPECT_EQ(run_one_frame_holding(s, c.keys, 20), 0);
        EXPECT_EQ(s.walker.pad, c.pad);
        EXPECT_EQ(s.walker.gait, c.gait);
    }
}

// Each camera key turns, tilts or zooms the orbit camera at its own rate,
// and any one of them takes the camera from the follow.
TEST_F(PlayLoop, EachCameraKeyMovesTheOrbitAtItsRate) {
    struct Case {
        SDL_Scancode key;
        float yaw, pitch, distance;  // changes over one frame of 0.05 s
    };
    for (const Case c : {Case{SDL_SCANCODE_E, 0.095f, 0, 0}, Case{SDL_SCANCODE_Q, -0.095f, 0, 0},
                         Case{SDL_SCANCODE_I, 0, 0.055f, 0}, Case{SDL_SCANCODE_K, 0, -0.055f, 0},
                         Case{SDL_SCANCODE_MINUS, 0, 0, 0.9f}, Case{SDL_SCANCODE_EQUALS, 0, 0, -0.9f}}) {
        SCOPED_TRACE(c.key);
        Session& s = open();
        frame = -1;
        s.frame.camera_follow = 1;
        Walker before;
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          advance_ms(50);
                          if (n == 1) {
                              before = s.walker;
                              hold(c.key);
                          }
                          if (n == 2) push(quit());
                      }),
                  0);
        hold(c.key, false);
        EXPECT_EQ(s.frame.camera_follow, 0);
        EXPECT_NEAR(s.walker.camera_yaw, before.camera_yaw + c.yaw, 1e-5f);
        EXPECT_NEAR(s.walker.camera_pitch, before.camera_pitch + c.pitch, 1e-5f);
        EXPECT_NEAR(s.walker.camera_distance, before.camera_distance + c.distance, 1e-4f);
    }
}

// The mouse leaves the camera alone while anything is up over the field.
TEST_F(PlayLoop, TheWheelIsIgnoredUnderTheSaveScreenTheCampMenuAndTheStory) {
    enum class Up { save_screen, camp_menu, story };
    for (const Up up : {Up::save_screen, Up::camp_menu, Up::story}) {
        SCOPED_TRACE(static_cast<int>(up));
        Session& s = open();
        frame = -1;
        s.frame.camera_follow = 1;
        switch (up) {
            case Up::save_screen:
                s.save_screen.background.reset(SDL_CreateTexture(fixture.sdl(), SDL_PIXELFORMAT_ABGR8888,
                                                                 SDL_TEXTUREACCESS_STATIC, 4, 4));
                s.save_screen.sub_state = 1;
                break;
            case Up::camp_menu:
                camp_menu(s).state = 1;
                break;
            case Up::story:
                s.events.queue.emplace_back();
                break;
        }
        try {
            run(s, [&](std::int32_t n) {
                if (n == 0) push(wheel(1, false));
                if (n == 1) push(quit());
            });
        } catch (const std::exception&) {
            // What is up may fail to draw on the session disc; the wheel came first.
        }
        EXPECT_EQ(s.walker.camera_distance, 25.5f);
        EXPECT_EQ(s.frame.camera_follow, 1);
    }
}

// A held key's repeats are not presses: neither the key handler nor the
// developer keys see them.
TEST_F(PlayLoop, RepeatedKeysAreNotPresses) {
    struct Case {
        std::int32_t tool;
        SDL_Scancode key;
    };
    for (const Case c : {Case{0, SDL_SCANCODE_ESCAPE}, Case{1, SDL_SCANCODE_F6}, Case{1, SDL_SCANCODE_F12}}) {
        SCOPED_TRACE(c.key);
        Session& s = open(mining_room, c.tool);
        frame = -1;
        SDL_Event repeat = key_down(c.key);
        repeat.key.repeat = 1;
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          if (n == 0) push(repeat);
                          if (n == 1) push(quit());
                      }),
                  0);
        EXPECT_EQ(frame, 1);
        EXPECT_EQ(s.frame.dev_overlay, 0);
    }
}

// The save screen and F7 each switch relative mouse off in the frame they
// take.
TEST_F(PlayLoop, TheSaveScreenAndFreeCameraSwitchRelativeMouseOff) {
    enum class Taker { save_screen, free_camera };
    for (const Taker taker : {Taker::save_screen, Taker::free_camera}) {
        SCOPED_TRACE(static_cast<int>(taker));
        Session& s = open(mining_room, 1);
        frame = -1;
        bool seen = false;
        try {
            run(s, [&](std::int32_t n) {
                if (n == 0) {
                    mouse.on = true;
                    if (taker == Taker::save_screen) {
                        s.save_screen.background.reset(SDL_CreateTexture(
                            fixture.sdl(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 4, 4));
                        s.save_screen.sub_state = 1;
                    }
                    if (taker == Taker::free_camera) push(key_down(SDL_SCANCODE_F7));
                }
                if (n == 1) {
                    seen = true;
                    EXPECT_FALSE(mouse.on);
                    push(quit());
                }
            });
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        EXPECT_TRUE(seen);
    }
}

TEST_F(PlayLoop, TheRightButtonDragsTheCameraUntilReleasedOrFocusIsLost) {
    for (const SDL_Event end : {button(SDL_BUTTON_RIGHT, false), focus_lost()}) {
        Session& s = open();
        frame = -1;
        s.frame.camera_follow = 0;
        const float yaw = s.walker.camera_yaw;
        const float pitch = s.walker.camera_pitch;
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          // Relative mode may be refused without a real
                          // window: the record says it is on either way.
                          if (n == 0) mouse.on = true;
                          if (n == 0) push(motion(50, 10));
                          if (n == 1) push(end);
                          if (n == 2) {
                              EXPECT_FALSE(mouse.on);
                              push(motion(50, 10));
                          }
                          if (n == 3) push(quit());
                      }),
                  0);
        EXPECT_NEAR(s.walker.camera_yaw, yaw + 0.2f, 1e-5f);
        EXPECT_NEAR(s.walker.camera_pitch, pitch - 0.04f, 1e-5f);
    }
}

TEST_F(PlayLoop, OnlyTheRightButtonTakesTheCameraFromTheFollow) {
    Session& s = open();
    s.frame.camera_follow = 1;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      if (n == 0) push(button(SDL_BUTTON_LEFT, true));
                      if (n == 1) {
                          EXPECT_EQ(s.frame.camera_follow, 1);
                          push(button(SDL_BUTTON_RIGHT, true));
                      }
                      if (n == 2) push(quit());
                  }),
              0);
    EXPECT_EQ(s.frame.camera_follow, 0);
}

TEST_F(PlayLoop, DeveloperKeysGoByScancodeInDeveloperRunsOnly) {
    struct Case {
        std::int32_t tool;
        SDL_Scancode key;
        std::int32_t result;  // -1: still running
        std::uint8_t overlay;
        std::uint8_t free_camera;
    };
    for (const Case c : {Case{1, SDL_SCANCODE_F6, -1, 1, 0}, Case{6, SDL_SCANCODE_F6, -1, 1, 0},
                         Case{2, SDL_SCANCODE_F6, -1, 0, 0}, Case{0, SDL_SCANCODE_F7, -1, 0, 0},
                         Case{2, SDL_SCANCODE_F7, -1, 0, 1}, Case{3, SDL_SCANCODE_F12, 0, 0, 0},
                         Case{0, SDL_SCANCODE_F12, -1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " key " << c.key);
        Session& s = open(mining_room, c.tool);
        frame = -1;
        const std::int32_t result = run(s, [&](std::int32_t n) {
            if (n == 0) push(key_down(c.key));
            if (n == 1) push(quit());
        });
        EXPECT_EQ(result, c.result == -1 ? 0 : c.result);
        EXPECT_EQ(frame, c.result == -1 ? 1 : 0);
        EXPECT_EQ(s.frame.dev_overlay, c.overlay);
        EXPECT_EQ(s.frame.free_camera_on, c.free_camera);
    }
}

TEST_F(PlayLoop, TheFreeCameraFliesOnThePhysicalKeysAndTheFieldStandsStill) {
    SessionStart start = fixture.start(disc_archive());
    start.dev.tool = 1;
    test_support::WalkRoomBuilder builder;
    builder.room_id(mining_room).arrival({0, 0, 0}).square_floor(-200, -200, 200, 200, 0, 7);
    Session& s = fixture.open(std::move(start), builder.room());
    s.frame.free_camera_on = 1;
    hold(SDL_SCANCODE_W);
    hold(SDL_SCANCODE_LSHIFT);
    const Walker before = s.walker;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      advance_ms(50);
                      if (n == 0) push(key_down(SDL_SCANCODE_M));  // no camp menu while flying
                      if (n == 2) push(quit());
                  }),
              0);
    EXPECT_EQ(s.walker, before);
    EXPECT_EQ(camp_menu(s).state, 0);
    // Two frames of 0.05 s at 22 x 4 units a second, along -z at yaw 0.
    EXPECT_NEAR(s.frame.free_camera.eye.z, -2 * 0.05f * 22 * 4, 1e-3f);
}

// One frame of 0.05 s of the free camera: the arrows turn and tilt it
// (the tilt held within 1.54), WASD move it along its yaw, E and Q lift and
// lower it, slower in a town.
TEST_F(PlayLoop, TheFreeCameraMovesAtItsRates) {
    struct Case {
        const char* what;
        std::uint32_t room;
        std::vector<SDL_Scancode> keys;
        float pitch_before;
        float x, y, z, yaw, pitch;  // after the frame, from eye 0 and yaw 0
    };
    const float turn = 0.05f * 1.6f;
    const Case cases[] = {
        {"forward in a town", 17515, {SDL_SCANCODE_W}, 0, 0, 0, -0.15f, 0, 0},
        {"to the side", mining_room, {SDL_SCANCODE_D}, 0, 1.1f, 0, 0, 0, 0},
        {"up", mining_room, {SDL_SCANCODE_E}, 0, 0, 1.1f, 0, 0, 0},
        {"down", mining_room, {SDL_SCANCODE_Q}, 0, 0, -1.1f, 0, 0, 0},
        {"turning while moving on",
         mining_room,
         {SDL_SCANCODE_RIGHT, SDL_SCANCODE_W},
         0,
         std::sin(turn) * 1.1f,
         0,
         -std::cos(turn) * 1.1f,
         turn,
         0},
        {"tilting to the limit", mining_room, {SDL_SCANCODE_UP}, 1.5f, 0, 0, 0, 0, 1.54f},
        {"tilting down", mining_room, {SDL_SCANCODE_DOWN}, 0, 0, 0, 0, 0, -turn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session& s = open(c.room, 1);
        frame = -1;
        s.frame.free_camera_on = 1;
        s.frame.free_camera.eye = {0, 0, 0};
        s.frame.free_camera.yaw = 0;
        s.frame.free_camera.pitch = c.pitch_before;
        EXPECT_EQ(run_one_frame_holding(s, c.keys, 50), 0);
        const FieldCamera& camera = s.frame.free_camera;
        EXPECT_NEAR(camera.eye.x, c.x, 1e-5f);
        EXPECT_NEAR(camera.eye.y, c.y, 1e-5f);
        EXPECT_NEAR(camera.eye.z, c.z, 1e-5f);
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-6f);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-6f);
    }
    fixture.loop->keys = {};
}

// The stage-29 leash scene takes its frame: nothing is drawn, and the time
// it lasted does not reach the next frame's step.
TEST_F(PlayLoop, TheLeashSceneDrawsNothingAndItsTimeIsNotAStep) {
    test_support::TempDir dir;
    const std::string shot = (dir.path() / "frame.bmp").string();
    Session& s = open(4);
    s.events.progress.stage = 29;
    s.events.vars[6] = 29;
    s.dialogue.event_data = test_support::leash_scene_event_file();
    s.room.landmark = {0, 0, 0};
    s.walker.z = s.leash_radius - 0.1f;
    s.frame.camera_follow = 0;  // W walks along +z, out of the leash
    // The world map's section is the one the walker stands in: no reload.
    s.room.variant = field::overworld_cell(s.walker.x, s.walker.z);
    s.story.play_dialogue = [&](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        advance_ms(5000);
    };
    hold(SDL_SCANCODE_W);
    float x = 0;
    float z = 0;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      if (n == 0) {
                          advance_ms(50);  // past the rim
                          s.frame.pending_screenshot = shot;
                      }
                      if (n == 1) {
                          EXPECT_FALSE(std::filesystem::exists(shot));
                          EXPECT_EQ(s.events.progress.stage, 30);
                          // The next step is measured off the world map, where
                          // no encounter can cut it short.
                          s.room.room_id = mining_room;
                          s.walker.room_id = mining_room;
                          x = s.walker.x;
                          z = s.walker.z;
                          advance_ms(20);
                      }
                      if (n == 2) push(quit());
                  }),
              0);
    hold(SDL_SCANCODE_W, false);
    EXPECT_NEAR(std::hypot(s.walker.x - x, s.walker.z - z), walk_speed * 0.02f, 1e-3f);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// A scene the key handler started that saw the window close ends play
// before the field moves.
TEST_F(PlayLoop, AQuitSeenInTheEventsEndsPlayBeforeTheWalk) {
    Session& s = open();
    hold(SDL_SCANCODE_W);
    float z = 0;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      advance_ms(20);
                      if (n == 1) {
                          z = s.walker.z;
                          s.quit = true;
                      }
                  }),
              0);
    hold(SDL_SCANCODE_W, false);
    EXPECT_EQ(s.walker.z, z);
}

// Footsteps while running: the looping sound in the heavy parts outside
// towns, single steps otherwise, timed on the running clip; a step time
// passed in the frame the gait changes counts from the new gait's clock.
TEST_F(PlayLoop, FootstepsFollowTheGaitThePartsAndTheClip) {
    struct Case {
        const char* what;
        std::uint32_t room;
        std::uint16_t part;
        std::int32_t standing_frames;  // of 0.1 s, then frames of running
        std::int32_t running_frames;
        bool looping;
        std::vector<std::int32_t> sounds;
    };
    const Case cases[] = {
        {"the heavy parts loop", mining_room, 55, 0, 1, true, {}},
        {"other parts step at a third of the clip", mining_room, 7, 0, 2, false, {268}},
        {"in a town, after standing", 17515, 55, 10, 1, false, {262}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::SoundLog sounds(18);  // up to the looping step, 269
        Session& s = open(c.room);
        frame = -1;
        // The standing clip is empty; walking and running last a second.
        s.room.room_clips[1].duration = 1;
        s.room.room_clips[2].duration = 1;
        camp_menu(s).stats[0].parts[5] = c.part;
        std::vector<std::int32_t> heard;
        bool looping = false;
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          advance_ms(100);
                          if (n == c.standing_frames) {
                              hold(SDL_SCANCODE_W);
                              hold(SDL_SCANCODE_LSHIFT);
                          }
                          if (n == c.standing_frames + c.running_frames) {
                              heard = sounds.take();
                              looping = sounds.engine().voices[0].effect != nullptr;
                              push(quit());
                          }
                      }),
                  0);
        hold(SDL_SCANCODE_W, false);
        hold(SDL_SCANCODE_LSHIFT, false);
        EXPECT_EQ(heard, c.sounds);
        EXPECT_EQ(looping, c.looping);
    }
}

// The on-screen message is the frame's record while it is up.
TEST_F(PlayLoop, TheOnScreenMessageIsDrawnOverTheField) {
    Session& s = open();
    EventRecord page;
    page.pages = {"A chest."};
    s.message = page;
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      if (n == 1) push(quit());
                  }),
              0);
    EXPECT_EQ(s.frame.typed_message, s.message->identity.number);
}

TEST_F(PlayLoop, EscapeGoesBackToTheTitle) {
    Session& s = open();
    EXPECT_EQ(run(s, [&](std::int32_t n) { push(key_down(n == 2 ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_F8)); }),
              1);
    EXPECT_EQ(frame, 2);
}

TEST_F(PlayLoop, AScenesQuitEndsThePlay) {
    Session& s = open();
    EXPECT_EQ(run(s, [&](std::int32_t n) { s.quit = n == 1; }), 0);
    EXPECT_EQ(frame, 1);
}

TEST_F(PlayLoop, AFieldFrameIsDrawnAndPresented) {
    test_support::TempDir dir;
    Session& s = open();
    const std::string shot = (dir.path() / "frame.bmp").string();
    EXPECT_EQ(run(s,
                  [&](std::int32_t n) {
                      if (n == 0) s.frame.pending_screenshot = shot;
                      if (n == 1) push(quit());
                  }),
              0);
    EXPECT_TRUE(s.frame.pending_screenshot.empty());
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(PlayLoop, AThrowingSceneLeavesTheLoopingStepAndRelativeMouseOff) {
    test_support::SoundLog sounds(18);
    Session& s = open(4);
    s.events.progress.stage = 29;
    s.room.landmark = {0, 0, 0};
    s.walker.z = s.leash_radius - 0.1f;
    hold(SDL_SCANCODE_W);
    s.story.play_dialogue = [](StoryContext&, std::int32_t, std::int32_t, std::int32_t, BattleScene*) {
        throw std::runtime_error("scene fault");
    };
    EXPECT_THROW(run(s,
                     [&](std::int32_t n) {
                         advance_ms(20);
                         if (n == 0) {
                             mouse.on = true;
                             set_loop_sound(true);
                         }
                     }),
                 std::runtime_error);
    EXPECT_FALSE(mouse.on);
    EXPECT_EQ(sounds.engine().voices[0].effect, nullptr);
}

// Whatever the player does, play ends in a quit, the title or one of the
// game's own errors: never a crash, a hang or a fault of the sanitizers.
TEST_F(PlayLoop, ARandomStreamOfInputEndsOnlyInAResult) {
    Session& s = open();
    std::mt19937 random(20'261'215);
    const auto pick = [&](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    constexpr std::int32_t frames = 2000;
    std::int32_t result = -1;
    const auto each = [&](std::int32_t n) {
        advance_ms(static_cast<std::uint64_t>(pick(0, 3) == 0 ? pick(0, 900) : pick(10, 20)));
        if (n == frames) push(quit());
        for (std::int32_t k = pick(0, 3); k > 0; --k) {
            SDL_Event event{};
            switch (pick(0, 5)) {
                case 0: {
                    // Never Escape: the run would end at its first frame.
                    auto code = static_cast<SDL_Scancode>(pick(4, 120));
                    if (code == SDL_SCANCODE_ESCAPE) code = SDL_SCANCODE_SPACE;
                    event = key_down(code);
                    event.key.repeat = static_cast<std::uint8_t>(pick(0, 1));
                    break;
                }
                case 1:
                    event = button(static_cast<std::uint8_t>(pick(1, 5)), pick(0, 1) == 1);
                    break;
                case 2:
                    event = wheel(static_cast<float>(pick(-1000, 1000)) / 7, pick(0, 1) == 1);
                    break;
                case 3:
                    event = motion(pick(-2'000'000'000, 2'000'000'000), pick(-2'000'000'000, 2'000'000'000));
                    break;
                case 4:
                    event = focus_lost();
                    break;
                default:
                    hold(static_cast<SDL_Scancode>(pick(4, 230)), pick(0, 1) == 1);
                    continue;
            }
            push(event);
        }
    };
    // The game's own errors end a run; the stream then goes on with the menu
    // closed, so that all the frames are played. Anything else fails the
    // test.
    std::int32_t errors = 0;
    while (result == -1 && frame < frames) {
        try {
            result = run(s, each);
        } catch (const std::out_of_range&) {
            ++errors;
        } catch (const std::runtime_error&) {
            ++errors;
        }
        camp_menu(s).state = 0;
        in_frame = false;
    }
    EXPECT_TRUE(result == 0 || result == 1) << result << " after " << errors << " errors";
    EXPECT_GE(frame, frames);
    EXPECT_FALSE(mouse.on);
}

// A decided battle at the queue's front gives way to its result music once:
// defeat 39, victory 37 after battle music 29 and 38 after any other, and
// only while the battle's own track still plays.
TEST_F(PlayLoop, ADecidedBattleSwitchesToItsResultMusicOnce) {
    struct Case {
        const char* what;
        std::int32_t phase;
        std::uint16_t leader_hp;  // after the turn
        std::uint16_t foe_hp;
        std::int32_t battle_music;
        std::int32_t playing;       // when the frame begins
        std::int32_t result_music;  // switched to before
        std::int32_t heard;         // after the frame
    };
    const Case cases[] = {
        {"won to track 29", 4, 60, 0, 29, 29, 0, 37},
        {"won to another track", 4, 60, 0, 30, 30, 0, 38},
        {"lost to track 29", 4, 0, 25, 29, 29, 0, 39},
        {"lost to another track", 4, 0, 25, 30, 30, 0, 39},
        {"the battle's track already replaced", 4, 60, 0, 29, 45, 0, 45},
        {"both sides still standing", 4, 60, 25, 29, 29, 0, 29},
        {"the turn not over", 0, 60, 0, 29, 29, 0, 29},
        {"switched once already", 4, 60, 0, 29, 29, 37, 29},
    };
    test_support::SoundLog sounds;
    for (const std::int32_t track : {29, 30, 37, 38, 39, 45})
        sounds.engine().music[track] = MusicTrack{{0}, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session& s = open();
        frame = -1;
        s.frame.arena_room = std::make_unique<field::Room>(test_support::ArenaBuilder{}.build());
        s.frame.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        s.battle.setup.leader = {.id = 0, .tp = 0, .hp = 100};
        s.battle.phase = c.phase;
        s.battle.turn_result.units[0].hp = c.leader_hp;
        s.battle.turn_result.units[1].hp = c.foe_hp;
        EventRecord request;
        request.is_battle = true;
        request.battle_scene = &s.battle;
        request.message_id = -2;
        s.events.queue.push_back(request);
        s.battle_music = c.battle_music;
        s.result_music = c.result_music;
        play_music(c.playing);
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          advance_ms(16);
                          if (n == 1) push(quit());
                      }),
                  0);
        EXPECT_EQ(current_music_id(), c.heard);
        EXPECT_EQ(s.result_music, c.heard == c.playing ? c.result_music : c.heard);
    }
}

// The notice is drawn over the field while SDL's tick count is below its
// expiry: its dark band shows at the top of the canvas, left of its text.
TEST_F(PlayLoop, TheNoticeShowsUntilItsExpiry) {
    struct Case {
        const char* what;
        std::uint64_t expiry;
        bool shown;
    };
    const Case cases[] = {
        {"expiring far ahead", std::numeric_limits<std::uint64_t>::max(), true},
        {"expired now", SDL_GetTicks64(), false},
        {"cleared", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session& s = open();
        frame = -1;
        s.values.toast = Toast{"Game saved.", c.expiry};
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          if (n == 1) push(quit());
                      }),
                  0);
        const SDL_Surface* shown = fixture.target.surface.get();
        const test_support::Rgb band = test_support::rgb_at(shown, 300, 28);
        const test_support::Rgb field = test_support::rgb_at(shown, 200, 28);
        if (c.shown) {
            // 12, 20, 30 at alpha 232 over the field.
            const auto over = [&](int colour, std::size_t k) { return (colour * 232 + field[k] * 23) / 255; };
            EXPECT_NEAR(band[0], over(12, 0), 2);
            EXPECT_NEAR(band[1], over(20, 1), 2);
            EXPECT_NEAR(band[2], over(30, 2), 2);
        } else {
            EXPECT_EQ(band, field);
        }
    }
}

// The cell of the prison chapter at the countdown's stage: the player stands
// on the breakout's first marker inside the cell's trigger, not yet entered.
// Every dialogue is noted by its first message; `stop_in_dialogue` closes
// the window in the first.
class CellPlay : public PlayLoop {
  protected:
    Session& open_cell(std::int32_t countdown, bool stop_in_dialogue) {
        test_support::write_mod_entry(mods.path(), "", 17167, test_support::Bytes(64, 0));
        test_support::WalkRoomBuilder builder;
        builder.room_id(17787)
            .arrival({0, 0, 0})
            .square_floor(-50, -50, 50, 50, 0)
            .trigger_circle({0, 0, 0}, 5, prison_cell);
        field::Room room = builder.room();
        room.arrival_markers = {{4753, 0, 0, 0, 0}};
        SessionStart start = fixture.start(disc_archive());
        start.mods = mods.path();
        Session& s = fixture.open(std::move(start), std::move(room));
        s.mouse = &mouse;
        s.events.progress.stage = 102;
        s.values.trigger = 0;
        s.values.prison_countdown = countdown;
        s.values.prison_clock = 0;
        s.story.play_dialogue = [this, stop_in_dialogue](StoryContext& context, std::int32_t,
                                                         std::int32_t first, std::int32_t, BattleScene*) {
            said.push_back(first);
            if (stop_in_dialogue) context.scene.quit = true;
        };
        return s;
    }

    test_support::TempDir mods;
    std::vector<std::int32_t> said;
};

// The countdown goes first; the story triggers run only on a frame it ran
// nothing.
TEST_F(CellPlay, TheCountdownGoesBeforeTheStoryTriggers) {
    struct Case {
        const char* what;
        std::int32_t countdown;
        bool stop_in_dialogue;
        std::vector<std::int32_t> said;
    };
    const Case cases[] = {
        {"run out: the breakout, and the cell's trigger waits", 0, true, {1108}},
        {"still running: the cell's trigger plays its reminder", 600, false, {1104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        frame = -1;
        Session& s = open_cell(c.countdown, c.stop_in_dialogue);
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          advance_ms(20);
                          if (n == 1) push(quit());
                      }),
                  0);
        EXPECT_EQ(said, c.said);
    }
}

// On the world map the encounter roll comes last: a frame on which a story
// scene ran rolls nothing, any other rolls, and a battle it starts is not
// drawn that frame.
TEST_F(PlayLoop, TheEncounterRollWaitsForTheStory) {
    struct Case {
        const char* what;
        std::uint16_t stage;
        std::int32_t captions;  // card sets shown
        std::size_t queued;
    };
    const Case cases[] = {
        {"a stage-151 scene on the world map", 151, 1, 0},
        {"nothing else to do", 10, 0, 1},
    };
    test_support::TempDir shots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field::Room world = field::load_overworld(disc_archive(), {}, field::overworld_cell(2, 2), 3523);
        world.arrival = {2, 0, 2};
        Session& s = fixture.open(fixture.start(disc_archive()), std::move(world));
        s.mouse = &mouse;
        frame = -1;
        s.events.progress.stage = c.stage;
        std::int32_t captions = 0;
        // The scene stops where its card set would be shown, the window
        // closed.
        s.story.play_captions = [&captions](StoryContext& context, std::int32_t) {
            ++captions;
            context.scene.quit = true;
            return false;
        };
        const std::string shot = (shots.path() / "frame.bmp").string();
        s.frame.pending_screenshot = shot;
        hold(SDL_SCANCODE_W);
        EXPECT_EQ(run(s,
                      [&](std::int32_t n) {
                          advance_ms(20);
                          if (n == 1) push(quit());
                      }),
                  0);
        hold(SDL_SCANCODE_W, false);
        EXPECT_EQ(captions, c.captions);
        ASSERT_EQ(s.events.queue.size(), c.queued);
        if (c.queued != 0) {
            EXPECT_TRUE(s.events.queue.front().is_battle);
        }
        EXPECT_EQ(s.frame.pending_screenshot, shot) << "a frame was drawn";
    }
}

}  // namespace
