#include "session/dev_battle.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/battle_panels.hpp"
#include "media/game_audio.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "support/battle_data.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/expect_error.hpp"
#include "support/hud_writer.hpp"
#include "support/session_disc.hpp"
#include "support/session_harness.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/world_writer.hpp"

namespace {

using test_support::key_event;
using test_support::SessionHarness;

constexpr std::uint16_t no_enemy = 0xFFFF;
constexpr float shot_frames = 30;  // every test-disc shot lasts 30 frames

DevSelection dev_run(std::int32_t tool, std::int32_t target, std::int32_t option, bool probe = false) {
    return DevSelection{.tool = tool, .target = target, .option = option, .party = 0, .probe = probe};
}

// The test disc with the battle game data, whose enemy 4 (team 0's) can
// be fought.
test_support::DiscWriter battle_tools_disc() {
    test_support::DiscWriter disc = test_support::test_disc();
    disc.archive.sd0_entry(14, test_support::battle_glbdata().bytes());
    return disc;
}

// That disc, and a copy whose camera module makes shot 82 a ranged shot,
// which the battle module's copy of the record does not say.
class DevBattle : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        discs_ = std::make_unique<test_support::TempDir>();
        battle_tools_disc().write(discs_->path() / "plain");
        test_support::DiscWriter ranged = battle_tools_disc();
        std::vector<test_support::ShotRecord> shots = test_support::test_camera_shots();
        shots[2].relative = 1;
        ranged.archive.sd0_entry(9, test_support::camera_module(shots).bytes());
        ranged.write(discs_->path() / "ranged");
    }
    static void TearDownTestSuite() { discs_.reset(); }

    static std::filesystem::path plain_archive() { return discs_->path() / "plain" / "AFSLIST0.AFS"; }
    static std::filesystem::path ranged_archive() { return discs_->path() / "ranged" / "AFSLIST0.AFS"; }

    void SetUp() override {
        // The first track, the world map's and the battle tracks of the test
        // disc's table.
        for (const std::int32_t track : {1, 29, 30, 31, 32, 33, 34, 35, 36, 37, 45})
            sounds.engine().music[track] = MusicTrack{{0}, 0, 1};
    }

    // The developer run's session on `archive`, built as far as its mode.
    std::unique_ptr<Session> open(const DevSelection& dev, const std::filesystem::path& archive) {
        harness = std::make_unique<SessionHarness>(archive);
        std::unique_ptr<Session> session =
            open_session(harness->start(std::nullopt, false, dev), harness->storage);
        if (!session) throw std::logic_error("the developer run found no place to stand");
        return session;
    }

    test_support::SoundLog sounds{16};
    std::unique_ptr<SessionHarness> harness;

  private:
    static inline std::unique_ptr<test_support::TempDir> discs_;
};

TEST_F(DevBattle, FightsTheTargetTeamInTheOptionsArena) {
    struct Case {
        const char* what;
        DevSelection dev;
        std::int32_t arena;
        bool simulator_music;
    };
    // Team 0 is the one team of the test world's encounter table; the arena
    // numbers are taken as given, where a field battle would fight 9 in 2.
    const Case cases[] = {
        {"the simulator", dev_run(2, 0, 9), 9, true},
        {"the simulator in the last arena", dev_run(2, 0, 7), 7, true},
        {"the camera viewer always fights team 0", dev_run(7, 46, 1), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Session> session = open(c.dev, plain_archive());
        play_music(45);
        start_developer_battle(*session);

        EXPECT_EQ(session->last_formation,
                  (std::array<std::uint32_t, 5>{test_support::world_encounter_foe, no_enemy, no_enemy,
                                                no_enemy, no_enemy}));
        EXPECT_EQ(session->battle_setup.mode, c.arena);
        // A fresh roll's generator seeds the battle.
        EXPECT_EQ(session->battle_seed, EncounterRoll{}.generator);
        EXPECT_EQ(session->values.encounter_roll, EncounterRoll{})
            << "the world map's own roll is left alone";
        ASSERT_EQ(session->events.queue.size(), 1u);
        EXPECT_TRUE(session->events.queue.front().is_battle);
        EXPECT_EQ(session->events.queue.front().battle_scene, &session->battle);
        EXPECT_EQ(session->field_music, 45);
        EXPECT_EQ(current_music_id(), c.simulator_music ? 1 : session->battle_music);
    }
}

TEST_F(DevBattle, RefusesTeamsAndArenasTheDiscCannotField) {
    struct Case {
        DevSelection dev;
        const char* error;
    };
    const Case cases[] = {
        {dev_run(2, 1, 1), "Unknown formation"},
        // A single foe is fought in arena 0, whose enemy stands in the middle
        // slot; team 0's stands in the first.
        {dev_run(7, 46, 0), "Invalid battle table in glbdata"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Session> session = open(c.dev, plain_archive());
        EXPECT_TRUE(
            test_support::raises<std::runtime_error>([&] { start_developer_battle(*session); }, c.error))
            << c.error;
        EXPECT_TRUE(session->events.queue.empty()) << c.error;
    }
}

// One frame of the viewer: the keys pressed before it and the microseconds
// since the frame before; then the time it shows.
struct ViewerFrame {
    std::vector<SDL_Keycode> keys;
    std::uint64_t us;
    float time;
};

// Feeds the viewer one scripted frame's keys per pass and notes the time
// each drawn frame showed; after the last frame comes `end`.
struct ViewerScript {
    std::vector<ViewerFrame> frames;
    SDL_Event end = key_event(SDLK_ESCAPE);
    std::size_t next = 0;
    std::vector<SDL_Event> pending;
    std::vector<float> shown;
    std::size_t passes = 0;

    platform::LoopServices services(test_support::ScriptedLoop& loop, const Session*& session) {
        platform::LoopServices s = loop.services();
        s.poll = [this, &loop, &session](SDL_Event& event) {
            if (pending.empty()) {
                if (passes > 0) shown.push_back(session->frame.camera_test_time);
                ++passes;
                if (next == frames.size()) {
                    event = end;
                    return true;
                }
                const ViewerFrame& frame = frames[next++];
                loop.now_ns += frame.us * 1000;
                pending.push_back(SDL_Event{});  // the frame's end
                for (auto key = frame.keys.rbegin(); key != frame.keys.rend(); ++key)
                    pending.push_back(key_event(*key));
            }
            const SDL_Event top = pending.back();
            pending.pop_back();
            if (top.type == 0) return false;
            event = top;
            return true;
        };
        return s;
    }
};

TEST_F(DevBattle, ViewerKeysAndClock) {
    const std::unique_ptr<Session> session = open(dev_run(7, 46, 1), plain_archive());
    start_developer_battle(*session);
    const Session* live = session.get();
    ViewerScript script;
    std::vector<SDL_Keycode> rights(31, SDLK_RIGHT);
    script.frames = {
        {{}, 13'333, 0.4f},                     // plays at thirty frames a second
        {{SDLK_LEFT}, 10'000, 0},               // a step back from 0.4 lands on 0 and pauses
        {{}, 50'000, 0},                        // paused
        {{SDLK_RIGHT, SDLK_RIGHT}, 50'000, 2},  // whole frames forward
        {rights, 50'000, shot_frames},          // never past the last frame
        {{SDLK_RIGHT}, 50'000, shot_frames},    // which stays
        {{SDLK_SPACE}, 50'000, 1.5f},           // resumes and wraps round the end
        {{SDLK_SPACE}, 50'000, 1.5f},           // pauses
        {{SDLK_r}, 50'000, 1.5f},               // rewinds and plays on from 0
        // A stall counts a tenth of a second; other keys do nothing.
        {{SDLK_UP, SDLK_RETURN}, 1'000'000, 4.5f},
    };
    session->services = script.services(*harness->loop, live);
    std::ostringstream out;
    EXPECT_EQ(run_camera_viewer(*session, out), session_quit);
    EXPECT_EQ(out.str(), "");

    ASSERT_EQ(script.shown.size(), script.frames.size());
    for (std::size_t k = 0; k < script.frames.size(); ++k)
        EXPECT_NEAR(script.shown[k], script.frames[k].time, 1e-4f) << "frame " << k;
    ASSERT_TRUE(session->frame.camera_test_shot.has_value());
    EXPECT_EQ(session->frame.camera_test_shot->position[0], 46.0f);
    EXPECT_EQ(session->frame.camera_test_ranged, 0);
}

TEST_F(DevBattle, ViewerEndsOnEscapeF12OrTheWindowClosing) {
    for (const SDL_Event end : {key_event(SDLK_ESCAPE), key_event(SDLK_F12), test_support::quit_event()}) {
        const std::unique_ptr<Session> session = open(dev_run(7, 113, 1), plain_archive());
        start_developer_battle(*session);
        const Session* live = session.get();
        ViewerScript script;
        script.frames = {{{SDLK_SPACE}, 10'000, 0}};
        script.end = end;
        session->services = script.services(*harness->loop, live);
        std::ostringstream out;
        EXPECT_EQ(run_camera_viewer(*session, out), session_quit) << end.type;
        EXPECT_EQ(script.shown.size(), 1u) << end.type;
    }
}

TEST_F(DevBattle, ViewerUnderTheProbeVerifiesAndDrawsTheMiddleOnce) {
    const std::unique_ptr<Session> session = open(dev_run(7, 113, 1, true), plain_archive());
    start_developer_battle(*session);
    const Session* live = session.get();
    ViewerScript script;
    // Nothing here would end the viewer: the probe ends it after one frame.
    script.frames = {{{SDLK_RIGHT}, 50'000, 0}, {{}, 50'000, 0}};
    session->services = script.services(*harness->loop, live);
    std::ostringstream out;
    EXPECT_EQ(run_camera_viewer(*session, out), session_quit);
    EXPECT_EQ(out.str(), "Verified 4 STEST paths\n");
    EXPECT_EQ(script.passes, 1u);
    EXPECT_EQ(session->frame.camera_test_time, shot_frames / 2);
}

TEST_F(DevBattle, ViewerReadsTheRangedFlagAndTheProbeFindsTheCopyDiffers) {
    {
        const std::unique_ptr<Session> session = open(dev_run(7, 82, 1), ranged_archive());
        start_developer_battle(*session);
        const Session* live = session.get();
        ViewerScript script;
        session->services = script.services(*harness->loop, live);
        std::ostringstream out;
        EXPECT_EQ(run_camera_viewer(*session, out), session_quit);
        EXPECT_EQ(session->frame.camera_test_ranged, 1);
    }
    const std::unique_ptr<Session> session = open(dev_run(7, 46, 1, true), ranged_archive());
    start_developer_battle(*session);
    std::ostringstream out;
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { run_camera_viewer(*session, out); },
                                                         "STEST / SENTO camera mismatch"));
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(session->frame.camera_test_shot.has_value());
}

// A mods folder may replace the shots, but the viewer shows and checks the
// disc's own: here a mod makes shot 82 ranged, which neither the probe's
// comparison nor the drawn shot may see.
TEST_F(DevBattle, ViewerIgnoresTheModsFolder) {
    test_support::TempDir mods;
    std::vector<test_support::ShotRecord> shots = test_support::test_camera_shots();
    shots[2].relative = 1;
    test_support::write_mod_entry(mods.path(), "", 9, test_support::camera_module(shots).bytes());
    const std::unique_ptr<Session> session = open(dev_run(7, 82, 1, true), plain_archive());
    start_developer_battle(*session);
    session->mods = mods.path();
    const Session* live = session.get();
    ViewerScript script;
    session->services = script.services(*harness->loop, live);
    std::ostringstream out;
    EXPECT_EQ(run_camera_viewer(*session, out), session_quit);
    EXPECT_EQ(out.str(), "Verified 4 STEST paths\n");
    EXPECT_EQ(session->frame.camera_test_ranged, 0);
}

// The session hands tools 2 and 7 to the developer battle; the simulator
// then plays until F12, the viewer until Escape or, under the probe, one
// frame.
TEST_F(DevBattle, SessionsOfTheBattleTools) {
    // The party panels draw the strip of slot 78, which none of the test
    // disc's pictures fills: its sixth status picture goes there instead of
    // to slot 65, and the panels' digit 5 draws from slot 60.
    test_support::TempDir mods;
    test_support::Snr1Writer module = test_support::battle_module();
    test_support::write_battle_hud_slots(module, {60, 61, 62, 63, 64, 78});
    module.u16(battle_layout::panel_sprites + 10 * (17 + 5), 60);
    test_support::write_mod_entry(mods.path(), "", 4, module.bytes());
    struct Case {
        const char* what;
        DevSelection dev;
        SDL_Keycode end;
        const char* output;
        std::int32_t music;
    };
    const Case cases[] = {
        {"the simulator", dev_run(2, 0, 1), SDLK_F12, "", 1},
        {"the viewer", dev_run(7, 53, 1), SDLK_ESCAPE, "", 0},
        {"the viewer's probe", dev_run(7, 53, 1, true), SDLK_UNKNOWN, "Verified 4 STEST paths\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness = std::make_unique<SessionHarness>(plain_archive());
        harness->mods = mods.path();
        if (c.end != SDLK_UNKNOWN) harness->loop->events = {key_event(c.end)};
        EXPECT_EQ(harness->run(std::nullopt, false, c.dev), session_quit);
        EXPECT_TRUE(harness->loop->events.empty());
        EXPECT_NE(harness->output.find(c.output), std::string::npos) << harness->output;
        if (c.music != 0) {
            EXPECT_EQ(current_music_id(), c.music);
        }
    }
}

}  // namespace
