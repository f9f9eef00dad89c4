#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle_controller.hpp"
#include "menus/camp_menu.hpp"
#include "session/battle_start.hpp"
#include "session/dev_probe.hpp"
#include "session/session.hpp"
#include "settings/option_tables.hpp"
#include "support/arena_builder.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/scoped_env.hpp"
#include "support/sdl_target.hpp"
#include "support/session_fixture.hpp"
#include "support/session_harness.hpp"
#include "support/sound_log.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::ScopedEnv;

constexpr std::uint16_t probe_no_foe = 0xFFFF;

// The option tables of a disc whose shortcuts start on none, none and the
// key of "Turn camera right", with the cursor memory and the minimap on and
// stereo sound; no options file. Put back as they were afterwards.
struct ProbeOptions {
    OptionValues current = g_option_tables.current;
    OptionValues defaults = g_option_tables.defaults;
    OptionValues counts = g_option_tables.counts;
    bool mono = g_option_tables.mono.load();
    std::filesystem::path path = options_path;

    ProbeOptions() {
        g_option_tables.counts = {3, 4, 4, 4, 2, 2, 2};
        g_option_tables.defaults = {1, 0, 0, 3, 1, 1, 0};
        g_option_tables.current = g_option_tables.defaults;
        g_option_tables.mono = false;
        options_path.clear();
    }
    ~ProbeOptions() {
        g_option_tables.current = current;
        g_option_tables.defaults = defaults;
        g_option_tables.counts = counts;
        g_option_tables.mono = mono;
        options_path = path;
    }
    ProbeOptions(const ProbeOptions&) = delete;
    ProbeOptions& operator=(const ProbeOptions&) = delete;
};

// The working folder of one scope, where the probe's pictures go.
struct ProbeWorkingFolder {
    test_support::TempDir folder;
    std::filesystem::path previous = std::filesystem::current_path();
    ProbeWorkingFolder() { std::filesystem::current_path(folder.path()); }
    ~ProbeWorkingFolder() { std::filesystem::current_path(previous); }
    ProbeWorkingFolder(const ProbeWorkingFolder&) = delete;
    ProbeWorkingFolder& operator=(const ProbeWorkingFolder&) = delete;

    bool holds(const char* name) const { return std::filesystem::exists(folder / name); }
};

// The game's calls, with one key press (counted from 1) or every battle
// confirm or menu reset dropped, as a game that ignored it would.
struct ProbeFault {
    std::int32_t dropped_key = 0;
    bool drop_confirms = false;
    bool drop_menu_reset = false;
};

class DevProbe : public test_support::OnSessionDisc {
  protected:
    // A developer run of `dev` with the probe on, standing in `room`.
    Session& open(DevSelection dev, std::uint32_t room, std::int32_t stage) {
        dev.probe = true;
        selection.reset();
        selection.emplace(dev);
        SessionStart start = fixture.start(disc_archive());
        start.dev = dev;
        start.stage = stage;
        return fixture.open(std::move(start), test_support::session_floor_room(room));
    }

    // The battle simulator's run with `party`, its battle started as the
    // developer battle starts it: a drone and a walker in arena 2.
    Session& open_battle(std::int32_t party) {
        Session& s = open({.tool = 2, .target = 0, .option = 2, .party = party}, 4, 6);
        EncounterRoll record;
        record.enemies = {1, probe_no_foe, 2, probe_no_foe, probe_no_foe};
        start_field_battle(s, record, 2, true);
        return s;
    }

    ProbeCalls calls(const ProbeFault& fault) {
        ProbeCalls game = game_probe_calls();
        return {
            .key =
                [this, game, fault](Session& s, std::int32_t key) {
                    keys.push_back(key);
                    if (static_cast<std::int32_t>(keys.size()) == fault.dropped_key) return false;
                    return game.key(s, key);
                },
            .battle_pad =
                [game, fault](BattleScene& battle, std::uint16_t pad) {
                    return !fault.drop_confirms && game.battle_pad(battle, pad);
                },
            .reset_menu =
                [game, fault](BattleScene& battle) {
                    if (!fault.drop_menu_reset) game.reset_menu(battle);
                },
        };
    }

    // The probe with `fault`; its standard output is kept in `output`.
    std::int32_t probe(Session& s, const ProbeFault& fault = {}) {
        std::ostringstream out;
        keys.clear();
        try {
            const std::int32_t result = run_developer_probe(s, calls(fault), out);
            output = out.str();
            return result;
        } catch (...) {
            output = out.str();
            throw;
        }
    }

    std::optional<test_support::ScopedDevSelection> selection;
    test_support::SoundLog sounds{66};
    test_support::SessionFixture fixture;
    ProbeOptions options;
    ProbeWorkingFolder folder;
    std::vector<std::int32_t> keys;
    std::string output;
};

// The options page walked key by key: every check passes on a page that
// works, and each fails alone when the one key it rests on is lost or the
// page gets one value wrong.
TEST_F(DevProbe, OptionsPageCheck) {
    const ScopedEnv config("OSTRANE_CONFIG_TEST", "1");
    const std::vector<std::int32_t> script{
        SDLK_m,    SDLK_UP,     SDLK_RETURN, SDLK_RIGHT, SDLK_DOWN,   SDLK_LEFT, SDLK_RETURN, SDLK_DOWN,
        SDLK_DOWN, SDLK_DOWN,   SDLK_DOWN,   SDLK_LEFT,  SDLK_RETURN, SDLK_DOWN, SDLK_RIGHT,  SDLK_RETURN,
        SDLK_z,    SDLK_RETURN, SDLK_UP,     SDLK_UP,    SDLK_RETURN, SDLK_DOWN, SDLK_RETURN, SDLK_m};
    struct Case {
        const char* what;
        std::int32_t dropped_key;
        std::function<void()> arrange;
        const char* failure;  // null: the check passes
    };
    const std::vector<Case> cases{
        {"a page that works", 0, [] {}, nullptr},
        {"Up lost: Return opens the items", 2, [] {}, "Config entry"},
        {"an options file in use", 0, [] { options_path = "game.cfg"; }, "Config entry"},
        {"a message speed other than 1", 0, [] { g_option_tables.defaults[0] = 2; },
         "Config unconfirmed edit"},
        {"the swap's Return lost", 7, [] {}, "Shortcut swap"},
        {"a shortcut on another key: nothing to swap", 0, [] { g_option_tables.defaults[3] = 2; },
         "Shortcut swap"},
        {"the minimap's Return lost", 13, [] {}, "Config commit"},
        {"the mono Return lost", 16, [] {}, "Config commit"},
        {"z lost: the page stays open", 17, [] {}, "Config commit"},
        {"the reset's Return lost", 21, [] {}, "Config reset"},
        {"Back's Return lost", 23, [] {}, "Config reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_option_tables.defaults = {1, 0, 0, 3, 1, 1, 0};
        options_path.clear();
        c.arrange();
        g_option_tables.current = g_option_tables.defaults;
        g_option_tables.mono = false;
        Session& s = open({.tool = 1, .target = 17515}, 17515, 6);
        const ProbeFault fault{.dropped_key = c.dropped_key};
        if (c.failure == nullptr) {
            EXPECT_EQ(probe(s, fault), 0);
            EXPECT_EQ(output, "Config menu passed\n");
            EXPECT_EQ(keys, script);
            EXPECT_EQ(camp_menu(s).state, 0);
            EXPECT_TRUE(folder.holds("config.bmp"));
            // The run's values are the defaults again, and nothing was written.
            EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
            EXPECT_FALSE(folder.holds("game.cfg"));
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { probe(s, fault); }, c.failure));
            EXPECT_EQ(output, "");
        }
    }
}

TEST(OptionsEqual, ComparesAllSevenValues) {
    const OptionValues values{1, 0, 2, 3, 1, 0, 1};
    EXPECT_TRUE(options_equal(values, values));
    for (std::size_t i = 0; i < values.size(); ++i) {
        OptionValues other = values;
        other[i] ^= 1;
        EXPECT_FALSE(options_equal(values, other)) << i;
    }
}
// The battle shortcuts: with Drusk in the party, the switch prompt opened,
// cancelled and used both ways; then Defend and Charge bound to Tab in turn,
// each pass played out. Each check fails alone when the key, confirm or reset
// it rests on is lost. A leader alone at 1 HP falls in either pass, and the
// confirm then ends the battle.
TEST_F(DevProbe, BattleShortcutCheck) {
    const ScopedEnv config("OSTRANE_CONFIG_TEST", "1");
    const std::vector<std::int32_t> party_script{SDLK_e,      SDLK_z,   SDLK_e,   SDLK_DOWN,
                                                 SDLK_RETURN, SDLK_e,   SDLK_UP,  SDLK_RETURN,
                                                 SDLK_TAB,    SDLK_TAB, SDLK_TAB, SDLK_TAB};
    const char* standing =
        "Command 1 defeat 0 victory 0\nCommand 2 defeat 0 victory 0\nBattle shortcuts passed\n";
    const char* fallen =
        "Command 1 defeat 1 victory 0\nCommand 2 defeat 1 victory 0\nBattle shortcuts passed\n";
    struct Case {
        const char* what;
        bool alone_at_1_hp;  // else the leader and Drusk in full health
        ProbeFault fault;
        const char* failure;  // null: the check passes and prints `output`
        const char* output;
    };
    const Case cases[] = {
        {"a battle that works", false, {}, nullptr, standing},
        {"a battle lost each pass", true, {}, nullptr, fallen},
        {"e lost", false, {.dropped_key = 1}, "Switch shortcut", ""},
        {"z lost", false, {.dropped_key = 2}, "Switch cancellation", ""},
        {"Down lost: Drusk stays", false, {.dropped_key = 4}, "Switch to reserve", ""},
        {"Up lost: Drusk stays away", false, {.dropped_key = 7}, "Switch to active", ""},
        {"the first Tab lost", false, {.dropped_key = 9}, "Battle shortcut", ""},
        {"the second pass's last Tab lost",
         false,
         {.dropped_key = 12},
         "Battle shortcut",
         "Command 1 defeat 0 victory 0\n"},
        {"the confirm after the turn lost",
         false,
         {.drop_confirms = true},
         "Cursor memory",
         "Command 1 defeat 0 victory 0\n"},
        {"the menu reset lost",
         false,
         {.drop_menu_reset = true},
         "Cursor reset",
         "Command 1 defeat 0 victory 0\n"},
        {"the confirm of the lost battle lost",
         true,
         {.drop_confirms = true},
         "Terminal command",
         "Command 1 defeat 1 victory 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session& s = open_battle(c.alone_at_1_hp ? 0 : 1);
        if (c.alone_at_1_hp) {
            s.battle_setup.leader.hp = 1;
            ASSERT_FALSE(s.battle.formation_allowed);  // no switch to offer
        } else {
            ASSERT_TRUE(s.battle.formation_allowed);
            ASSERT_NE(s.battle_setup.member2.id, probe_no_foe);
        }
        if (c.failure == nullptr) {
            EXPECT_EQ(probe(s, c.fault), 0);
            EXPECT_EQ(output, c.output);
            EXPECT_EQ(keys, (c.alone_at_1_hp ? std::vector<std::int32_t>{SDLK_TAB, SDLK_TAB} : party_script));
            // Drusk is back, and the run's options are the defaults again.
            EXPECT_EQ(s.battle_setup.member2.id != probe_no_foe, !c.alone_at_1_hp);
            EXPECT_EQ(g_option_tables.current, g_option_tables.defaults);
            // The second pass's turn was a charge.
            EXPECT_EQ(s.battle.last_cell[0], 5);
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { probe(s, c.fault); }, c.failure));
            EXPECT_EQ(output, c.output);
        }
        g_option_tables.current = g_option_tables.defaults;
    }
}

// Without the options variable the battle simulator's pilots each attack:
// the menu settles, attack, weapon and target are confirmed, and the turn
// plays; the room is then drawn once more from the free camera, without the
// outlines, which the battle has no use for.
TEST_F(DevProbe, DeveloperBattleAttackCheck) {
    const ScopedEnv config("OSTRANE_CONFIG_TEST", nullptr);
    const ScopedEnv capture("OSTRANE_DEV_CAPTURE", nullptr);
    struct Case {
        std::int32_t party;
        bool drop_confirms;
        const char* failure;
    };
    for (const Case& c : {Case{0, false, nullptr}, Case{1, false, nullptr},
                          Case{1, true, "Developer battle attack failed"}}) {
        SCOPED_TRACE(testing::Message() << "party " << c.party << (c.drop_confirms ? ", confirms lost" : ""));
        Session& s = open_battle(c.party);
        // The arena and the battle's pictures, which the test disc lacks.
        s.frame.arena_room = std::make_unique<field::Room>(test_support::ArenaBuilder{}.build());
        s.frame.battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        const ProbeFault fault{.drop_confirms = c.drop_confirms};
        if (c.failure == nullptr) {
            EXPECT_EQ(probe(s, fault), 0);
            EXPECT_EQ(s.battle.phase, 3);
            EXPECT_EQ(s.battle.turn, 0);
            // The first action has played 0.4 s, and the probe's frame one
            // sixtieth more.
            EXPECT_EQ(s.battle.action_index, 0u);
            EXPECT_NEAR(s.battle.clock, 0.4f + 1.0f / 60, 1e-5f);
            EXPECT_EQ(s.frame.dev_overlay, 0);
            EXPECT_EQ(s.frame.free_camera_on, 1);
            EXPECT_EQ(output, "Test rendered area 4 stage 6 actors 0\n");
            EXPECT_TRUE(keys.empty());
        } else {
            EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { probe(s, fault); }, c.failure));
        }
    }
}

// Whether the frame on the target shows a pixel of `colour`.
bool probe_frame_shows(const SDL_Surface* surface, test_support::Rgb colour) {
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            if (test_support::rgb_at(surface, x, y) == colour) return true;
    return false;
}

constexpr test_support::Rgb probe_floor_outline{40, 235, 165};

// The story stage's probe draws one frame with the outlines and from the free
// camera, here one above the floor looking down at it, and names what it
// drew.
TEST_F(DevProbe, RoomToolDrawsOneFrameWithOutlinesAndFreeCamera) {
    const ScopedEnv config("OSTRANE_CONFIG_TEST", "1");  // the options check is the map explorer's only
    const ScopedEnv capture("OSTRANE_DEV_CAPTURE", nullptr);
    const ScopedEnv view("OSTRANE_DEV_VIEW", "1,2,3,4,5,6");  // read only for a capture
    Session& s = open({.tool = 6, .target = 17515, .option = 40}, 17515, 40);
    s.room.placements.resize(3);
    const FieldCamera above{{0, 300, 0}, 0, -1.5f, 280, 0.3f, 10'000'000};
    s.frame.free_camera = above;
    SDL_FillRect(fixture.target.surface.get(), nullptr, 0);
    ASSERT_FALSE(probe_frame_shows(fixture.target.surface.get(), probe_floor_outline));

    EXPECT_EQ(probe(s), 0);
    EXPECT_EQ(output, "Test rendered area 17515 stage 40 actors 3\n");
    EXPECT_EQ(s.frame.dev_overlay, 1);
    EXPECT_EQ(s.frame.free_camera_on, 1);
    EXPECT_EQ(s.frame.free_camera, above);
    EXPECT_TRUE(probe_frame_shows(fixture.target.surface.get(), probe_floor_outline));
    EXPECT_FALSE(folder.holds("developer-frame.bmp"));
    EXPECT_TRUE(keys.empty());
}

// A capture draws the room as a player sees it into "developer-frame.bmp",
// from a fixed view only when all six of its numbers were read; a view read
// in part leaves the room's own camera, as no view does.
TEST_F(DevProbe, CaptureTakesTheViewOnlyWhenAllSixNumbersRead) {
    const ScopedEnv capture("OSTRANE_DEV_CAPTURE", "1");
    const FieldCamera given{{1, 2, 3}, 0.5f, -0.25f, 300, 0.3f, 10'000'000};
    struct Case {
        const char* view;  // null: not set
        bool taken;
    };
    const Case cases[] = {
        {nullptr, false},
        {"1,2,3,0.5,-0.25", false},
        {"1,2,3,0.5,-0.25,300", true},
        {"1,2,3,0.5,-0.25,300,7", true},
        {"1;2;3;0.5;-0.25;300", false},
        {"junk", false},
        {"", false},
    };
    std::optional<FieldCamera> room_camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view ? c.view : "no view");
        const ScopedEnv view("OSTRANE_DEV_VIEW", c.view);
        std::filesystem::remove(folder.folder / "developer-frame.bmp");
        Session& s = open({.tool = 1, .target = 17515}, 17515, 6);
        s.frame.free_camera_on = 1;  // as the first frame may have left it
        s.frame.dev_overlay = 1;
        s.room.fog_start = 12.5f;
        s.room.fog_end = 800;
        s.room.world.resize(7);
        EXPECT_EQ(probe(s), 0);
        EXPECT_EQ(output, "Fog 12.5..800 triangles 7\nTest rendered area 17515 stage 6 actors 0\n");
        EXPECT_EQ(s.frame.dev_overlay, 0);
        EXPECT_EQ(s.frame.free_camera_on, c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(s.frame.free_camera, given);
        } else {
            // The frame was drawn from the room's camera, which it left in
            // the free camera.
            if (!room_camera) room_camera = s.frame.free_camera;
            EXPECT_EQ(s.frame.free_camera, *room_camera);
            EXPECT_NE(s.frame.free_camera.focal, given.focal);
        }
        EXPECT_TRUE(folder.holds("developer-frame.bmp"));
    }
}

// A view of six numbers that are not numbers is still six numbers read: the
// frame is drawn from it and the probe ends as always.
TEST_F(DevProbe, CaptureFromAViewOfNaNsStillDrawsItsFrame) {
    const ScopedEnv capture("OSTRANE_DEV_CAPTURE", "1");
    const ScopedEnv view("OSTRANE_DEV_VIEW", "nan,nan,nan,nan,nan,nan");
    Session& s = open({.tool = 1, .target = 17515}, 17515, 6);
    EXPECT_EQ(probe(s), 0);
    EXPECT_EQ(s.frame.free_camera_on, 1);
    EXPECT_TRUE(std::isnan(s.frame.free_camera.focal));
    EXPECT_TRUE(folder.holds("developer-frame.bmp"));
}
}  // namespace
