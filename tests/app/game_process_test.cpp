// The game program run as a process on the test disc, as CI and players run it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl_handles.hpp"
#include "support/battle_data.hpp"
#include "support/gl_required.hpp"
#include "support/picture_writer.hpp"
#include "support/run_process.hpp"
#include "support/settings_writer.hpp"
#include "support/shown_world.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "support/test_disc_suite.hpp"

namespace {

using test_support::run_process;

const std::string usage = "Usage: OstranePC --data <disc folder> [--mods <folder>] [--smoke] [--fonts]\n";
const std::string disc_message =
    "Select the folder containing CORE_417.26 and AFSLIST0.AFS from the US disc. Extract the ISO first. "
    "If the files are already there, check the region and file sizes.\n";

class GameProcess : public test_support::OnTestDisc<> {
  protected:
    // A run with its own home folder, so that no per-user settings leak in.
    test_support::ProcessResult run(const std::vector<std::string>& args, const std::string& video = "dummy",
                                    std::map<std::string, std::optional<std::string>> environment = {},
                                    std::vector<test_support::OutputStep> steps = {},
                                    int timeout_seconds = 60) {
        environment.emplace("HOME", home.path().string());
        environment.emplace("XDG_DATA_HOME", (home / "data").string());
        environment.emplace("SDL_VIDEODRIVER", video);
        if (video != "dummy") {
            // The GL driver is loaded and unloaded at run time and leaves
            // allocations behind that the leak checker of sanitizer builds
            // cannot even name; the software runs keep the check.
            const char* options = std::getenv("ASAN_OPTIONS");
            environment.emplace("ASAN_OPTIONS", std::string(options ? options : "") + ":detect_leaks=0");
        }
        environment.emplace("SDL_AUDIODRIVER", "dummy");
        environment.emplace("OSTRANE_CPU_RENDERER", std::nullopt);
        environment.emplace("OSTRANE_DEV_PROBE", std::nullopt);
        return test_support::run_process_steps(OSTRANE_GAME_PROGRAM, args, work.path(), environment,
                                               std::move(steps), timeout_seconds);
    }

    std::string disc() const { return disc_folder().string(); }

    // Closes a run once its title is up, as SDL makes of SIGTERM.
    static test_support::OutputStep close_at_title() {
        return {"Title textures: ", [](int pid) { kill(pid, SIGTERM); }};
    }

    // A run on the software renderer, closed once its title is up.
    test_support::ProcessResult run_until_title(
        const std::vector<std::string>& args,
        std::map<std::string, std::optional<std::string>> environment = {}) {
        return run(args, "dummy", std::move(environment), {close_at_title()});
    }

    // The launcher settings the game reads when no option names others.
    std::filesystem::path per_user_settings() const {
        return home / "data" / "Ostrane" / "OstranePC" / "launcher.cfg";
    }

    std::string font_lines() const {
        return "AFS 12 (disc): " + std::to_string(test_support::test_font(0).size()) +
               " decoded bytes, 2 pages\n" +
               "AFS 13 (disc): " + std::to_string(test_support::test_font(1).size()) +
               " decoded bytes, 3 pages\n";
    }

    test_support::TempDir home;
    test_support::TempDir work;
};

TEST_F(GameProcess, CpuRendererRequestSkipsOpenGl) {
    const auto result =
        run({"--data", disc(), "--fonts", "--smoke"}, "offscreen", {{"OSTRANE_CPU_RENDERER", "1"}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("Renderer: opengles2\n") ||
                result.out.starts_with("Renderer: software\n"))
        << result.out;
}

TEST_F(GameProcess, SettingsFileNamesTheDiscFolder) {
    LauncherSettings settings;
    settings.disc_folder = disc_folder();
    const auto file = home / "elsewhere" / "launcher.cfg";
    test_support::write_file(file, test_support::launcher_cfg_text(settings));

    auto result = run({"--settings", file.string(), "--fonts", "--smoke"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with("Presented native frame\n")) << result.out;

    // The self-test reads no per-user settings file.
    test_support::write_file(per_user_settings(), test_support::launcher_cfg_text(settings));
    result = run({"--fonts", "--smoke"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, disc_message);
    // Nor does a run with its own mods folder.
    result = run({"--mods", (home / "mods").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, disc_message);
}

TEST_F(GameProcess, RefusedStartsReportOnStandardErrorWithExitCodeOne) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, disc_message},
        {{"--data"}, usage},
        {{"--fonts", "--data"}, usage},
        {{"--unknown"}, usage},
        {{"--dev", "1", "1", "0"}, usage},
        {{"--dev", "0", "1", "1", "0"}, "Select a developer tool\n"},
        {{"--dev", "1", "123456", "1", "0"}, "Invalid developer argument\n"},
        {{"--dev", "-1", "1", "1", "0"}, "Invalid developer argument\n"},
        {{"--data", "no-such-folder", "--smoke"}, disc_message},
        {{"--data", disc(), "--dev", "1", "17489", "0", "0", "--smoke"}, "Developer tests run separately\n"},
        {{"--data", disc(), "--fonts", "--dev", "1", "17489", "0", "0"}, "Developer tests run separately\n"},
        {{"--data", disc(), "--dev", "4", "3", "0", "0"}, "Invalid developer test selection\n"},
        // The developer check comes after the disc-folder check.
        {{"--data", "no-such-folder", "--dev", "1", "17489", "0", "0", "--smoke"}, disc_message},
    };
    for (const auto& [args, message] : cases) {
        // No screen is reachable, so the error box fails at once.
        const auto result = run(args);
        EXPECT_EQ(result.exit_code, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(result.err, message) << ::testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << ::testing::PrintToString(args);
    }
}

TEST_F(GameProcess, FaultyDiscDataEndsTheRunWithItsMessage) {
    test_support::TempDir broken;
    test_support::DiscWriter writer = test_support::test_disc();
    writer.archive.sd0_entry(13, {'F', 'X', 0, 0});
    writer.write(broken.path());
    const auto result = run({"--data", broken.path().string(), "--fonts", "--smoke"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Expected a retail FI font\n");
}

// The battle-camera viewer's probe checks every shot record of the test disc
// against the battle module's copy and draws one frame of the shot over a
// battle in arena 1, here with game data whose team-0 enemy can be fought.
// Arena 0 would be a single-foe battle, which the developer selection
// refuses before anything starts.
TEST_F(GameProcess, CameraViewerProbeVerifiesTheShotRecords) {
    test_support::TempDir battle_disc;
    test_support::DiscWriter writer = test_support::test_disc();
    writer.archive.sd0_entry(14, test_support::battle_glbdata().bytes());
    writer.write(battle_disc.path());
    const std::string folder = battle_disc.path().string();
    const std::map<std::string, std::optional<std::string>> probe{{"OSTRANE_DEV_PROBE", "1"}};
    auto result = run({"--data", folder, "--dev", "7", "46", "1", "0"}, "offscreen", probe);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("\nVerified 4 STEST paths\n"), std::string::npos) << result.out;

    result = run({"--data", folder, "--dev", "7", "46", "0", "0"}, "dummy", probe);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Invalid developer test selection\n");
}

// Entry 5 is read through the mod overrides, loose files and packs alike,
// except in a developer run, which uses the disc's own data. The disc's entry
// 5 here is faulty and the override sound, so each run shows which it read.
TEST_F(GameProcess, DeveloperRunReadsTheOptionTablesFromTheDiscNotTheMods) {
    test_support::TempDir broken;
    test_support::DiscWriter writer = test_support::test_disc();
    writer.archive.sd0_entry(5, test_support::option_tables_entry({3, 4, 4, 4, 2, 2, 3}));
    writer.write(broken.path());
    const std::string faulty_disc = broken.path().string();

    const auto loose = home / "loose";
    test_support::write_mod_entry(loose, "", 5, test_support::option_tables_entry());
    const auto packs = home / "packs";
    test_support::write_mod_entry(packs, "sound", 5, test_support::option_tables_entry());
    LauncherSettings settings;
    settings.loose_files_enabled = false;
    settings.enabled_packs = {"sound"};
    const auto settings_file = home / "pack-settings" / "launcher.cfg";
    test_support::write_file(settings_file, test_support::launcher_cfg_text(settings));

    const std::vector<std::vector<std::string>> mod_choices = {
        {"--mods", loose.string()},
        {"--mods", packs.string(), "--settings", settings_file.string()},
    };
    for (const auto& mods : mod_choices) {
        std::vector<std::string> args{"--data", faulty_disc};
        args.insert(args.end(), mods.begin(), mods.end());

        std::vector<std::string> fonts = args;
        fonts.insert(fonts.end(), {"--fonts", "--smoke"});
        auto result = run(fonts);
        EXPECT_EQ(result.exit_code, 0) << ::testing::PrintToString(fonts) << ": " << result.err;
        EXPECT_TRUE(result.out.ends_with("Presented native frame\n")) << result.out;

        std::vector<std::string> developer = args;
        developer.insert(developer.end(), {"--dev", "4", "1", "0", "0"});
        result = run(developer);
        EXPECT_EQ(result.exit_code, 1) << ::testing::PrintToString(developer);
        EXPECT_EQ(result.err, "Invalid SUB config tables\n") << ::testing::PrintToString(developer);
        EXPECT_EQ(result.out, "") << ::testing::PrintToString(developer);
    }
}

// Title pictures from a mod say so. The list of enabled packs is in the
// launcher settings, which `--mods` alone leaves unread, so then only the
// loose entries apply.
TEST_F(GameProcess, TitleFromAModSaysSo) {
    const auto loose = home / "loose";
    test_support::write_mod_entry(loose, "", 25752, test_support::test_title_entry());
    const auto packs = home / "packs";
    test_support::write_mod_entry(packs, "titles", 25752, test_support::test_title_entry());
    LauncherSettings settings;
    settings.enabled_packs = {"titles"};
    const auto settings_file = home / "pack-settings" / "launcher.cfg";
    test_support::write_file(settings_file, test_support::launcher_cfg_text(settings));
    // The per-user settings enable the pack too, and go unread.
    test_support::write_file(per_user_settings(), test_support::launcher_cfg_text(settings));

    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--mods", loose.string()}, "(mod)"},
        {{"--mods", packs.string()}, "(disc)"},
        {{"--mods", packs.string(), "--settings", settings_file.string()}, "(mod)"},
    };
    for (const auto& [mods, source] : cases) {
        std::vector<std::string> args{"--data", disc()};
        args.insert(args.end(), mods.begin(), mods.end());
        const auto result = run_until_title(args);
        EXPECT_EQ(result.exit_code, 0) << ::testing::PrintToString(args) << ": " << result.err;
        EXPECT_TRUE(result.out.ends_with("\nTitle textures: 10 " + source + "\n"))
            << ::testing::PrintToString(args) << ": " << result.out;
    }
}

// Whether `text` holds `lines` in this order, each at the start of a line.
::testing::AssertionResult holds_in_order(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t from = 0;
    for (const std::string& line : lines) {
        std::size_t at = text.find(line, from);
        while (at != std::string::npos && at != 0 && text[at - 1] != '\n') at = text.find(line, at + 1);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << line << "\" in order in:\n" << text;
        from = at + line.size();
    }
    return ::testing::AssertionSuccess();
}

std::set<std::string> bmp_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bmp") names.insert(entry.path().filename().string());
    return names;
}

// The self-test drives the title through both menu items and their screens;
// New Game checks the dungeon cameras, builds the game session on the
// self-test's disc, plays the whole intro and its first frame, and runs the
// script as far as it goes. Screenshots are taken only when asked for, and
// asking for them changes nothing else.
TEST_F(GameProcess, SmokeRunDrivesTheTitleIntoTheSession) {
    const test_support::TempDir disc_folder;
    test_support::write_self_test_disc(disc_folder.path());
    const test_support::TempDir no_mods;
    const std::vector<std::string> args = {"--data", disc_folder.path().string(), "--mods",
                                           no_mods.path().string(), "--smoke"};
    std::string outputs[2];
    for (const bool shots : {true, false}) {
        SCOPED_TRACE(shots ? "with shots" : "without shots");
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            std::filesystem::remove_all(entry.path());
        const auto result =
            run(args, "offscreen",
                {{"OSTRANE_SMOKE_SHOTS", shots ? std::optional<std::string>("1") : std::nullopt}});
        EXPECT_EQ(result.exit_code, 1);
        // The disc has no contact in the corridor's way; standard error
        // holds that failure alone.
        EXPECT_EQ(result.err, "Corridor encounter was skipped\n");
        // Room 3 has two markers, every other dungeon map one.
        EXPECT_TRUE(holds_in_order(
            result.out,
            {"Title textures: 10 (disc)", "Opening playback: 16 frames, 9600 stereo samples",
             "BMAP cameras: 426 dungeon maps, 402 limited, 427 arrivals", "Field raster: 1920 x 1080",
             "REF camp ", "e000101scr: map 0x1D1, marker 0x1292, event 0x4E8", "SWEF 0 ", "SWEF 3 ",
             "SWEF 4 ", "SWEF 5 ", "REF tutorial ", "scriptdr: three tutorial pages, Drusk and Aavrin",
             "REF field ",
             "Camera: tutorial marker, orbit limits, reset, wall avoidance and recovery passed"}));
        outputs[shots ? 1 : 0] = result.out;
        if (shots) {
            const std::set<std::string> names = bmp_names(work.path());
            for (const char* shot :
                 {"title-art.bmp", "menu.bmp", "load.bmp", "name.bmp", "tutorial.bmp", "monitor.bmp",
                  "map-camera.bmp", "overhead.bmp", "diamond.bmp", "diamond-pulse.bmp"}) {
                ASSERT_TRUE(names.contains(shot)) << shot;
                EXPECT_GT(std::filesystem::file_size(work / shot), 54u) << shot;
            }
        } else {
            EXPECT_TRUE(bmp_names(work.path()).empty());
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(GameProcess, TitleEntryThatIsNotTheTenPictureContainerEndsTheRun) {
    test_support::TempDir broken;
    test_support::DiscWriter writer = test_support::test_disc();
    writer.archive.sd0_entry(
        25752,
        test_support::MrgContainer{.members = {test_support::flat_picture(8, 8, {1, 2, 3, 255})}}.bytes());
    writer.write(broken.path());
    const auto result = run({"--data", broken.path().string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Expected the ten-image title MRG\n");
}

// A picture read from a BMP file, its pixels row by row; empty when the file
// cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<test_support::Rgba> pixels;
};

Picture read_bmp(const std::filesystem::path& file) {
    const platform::SurfacePtr loaded(SDL_LoadBMP(file.string().c_str()));
    if (!loaded) return {};
    const platform::SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return {};
    Picture picture{rgba->w, rgba->h, {}};
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + std::ptrdiff_t{y} * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x)
            picture.pixels.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], 255});
    }
    return picture;
}

// A part of a frame, in fractions of its width and height.
struct FramePart {
    double left, top, right, bottom;
};

// The part of a field frame that no HUD element covers: the band between the
// gauge, the compass and the notice at the top and the minimap at the bottom
// right.
constexpr FramePart field_part{0, 0.2, 1, 0.62};
// The part of a battle frame that no HUD element covers: below the command
// band and the foes' names at the top, right of the command menu, above the
// party's panels.
constexpr FramePart battle_part{0.33, 0.2, 1, 0.72};

// A colour a frame must show, and the least share of the part it must cover.
struct Shown {
    const char* what;
    test_support::Rgba colour;
    double least;
};

// What the test disc's field frames show: the checkered floor round the
// player's figure.
const std::vector<Shown> field_shows{
    {"the floor's light squares", test_support::floor_light, 0.05},
    {"the floor's dark squares", test_support::floor_dark, 0.05},
    {"the player", test_support::in_flat_grey(test_support::player_paint), 0.005}};
// What room 1 shows where New Game arrives: that and its chest and save point
// ahead.
const std::vector<Shown> room_1_shows = [] {
    std::vector<Shown> shows = field_shows;
    shows.push_back({"the chest", test_support::in_flat_grey(test_support::chest_paint), 0.001});
    shows.push_back({"the save point", test_support::save_point_paint, 0.001});
    return shows;
}();
// What the town shows: its floor, the player's figure and its person.
const std::vector<Shown> town_shows{{"the floor's light squares", test_support::floor_light, 0.05},
                                    {"the floor's dark squares", test_support::floor_dark, 0.05},
                                    {"the player's figure", test_support::player_paint, 0.005},
                                    {"the person", test_support::person_paint, 0.005}};
// What its battles show: the arena's floor, the player's Vectorframe and the
// world map's foe.
const std::vector<Shown> battle_shows{
    {"the floor's light squares", test_support::floor_light, 0.05},
    {"the floor's dark squares", test_support::floor_dark, 0.05},
    {"the player", test_support::in_flat_grey(test_support::player_paint), 0.001},
    {"the foe", test_support::in_flat_grey(test_support::foe_paint), 0.001}};

// What a frame misses of `shows` in `part`: each colour (within 3 in every
// channel, for the renderers' rounding) that covers less than its share;
// empty when nothing is missing.
std::string missing(const Picture& picture, const FramePart& part, const std::vector<Shown>& shows) {
    if (picture.pixels.empty()) return "no picture";
    const auto x0 = static_cast<int>(part.left * picture.width),
               x1 = static_cast<int>(part.right * picture.width);
    const auto y0 = static_cast<int>(part.top * picture.height),
               y1 = static_cast<int>(part.bottom * picture.height);
    std::string missed;
    for (const Shown& shown : shows) {
        std::size_t matching = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const test_support::Rgba& p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
                bool near = true;
                for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - shown.colour[c]) <= 3;
                matching += near ? 1 : 0;
            }
        }
        const double share = static_cast<double>(matching) / ((x1 - x0) * (y1 - y0));
        if (share < shown.least)
            missed += fmt::format("{} (covers {:.4f}, at least {})\n", shown.what, share, shown.least);
    }
    return missed;
}

// Where a program of this name lies on the search path, or empty.
std::filesystem::path on_search_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && std::filesystem::exists(candidate)) return candidate;
    }
    return {};
}

// The game's window on a virtual X server, driven with xdotool's key presses
// and pictured with FFmpeg's X11 grabber.
struct GameWindow {
    std::string display;
    std::filesystem::path xdotool;
    std::filesystem::path ffmpeg;
    std::filesystem::path folder;

    test_support::ProcessResult xdotool_run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"search", "--sync", "--name", "^Ostrane: Velmarch$"});
        return test_support::run_process(xdotool, args, folder, {{"DISPLAY", display}}, 10);
    }
    // Focuses the window and presses `key` (with "keydown", holds it).
    void press(const std::string& key, const char* how = "key") const {
        xdotool_run({"windowfocus", "--sync", how, key});
    }
    // Pictures the window into `file` until `missing` finds nothing missing,
    // at most `seconds`; false, with a test failure naming what is still
    // missing, when the time runs out. `key` (unless empty) is pressed first
    // and again each `press_every` while something is still missing. The
    // window is first moved to the screen's corner, where all of it is on the
    // screen.
    bool picture_until(const std::filesystem::path& file,
                       const std::function<std::string(const Picture&)>& missing, const std::string& key,
                       int seconds,
                       std::chrono::milliseconds press_every = std::chrono::milliseconds(500)) const {
        xdotool_run({"windowmove", "--sync", "0", "0"});
        const std::string ids = xdotool_run({}).out;
        const std::string window = ids.substr(0, ids.find('\n'));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        auto next_press = std::chrono::steady_clock::now();
        for (;;) {
            if (!key.empty() && std::chrono::steady_clock::now() >= next_press) {
                press(key);
                next_press = std::chrono::steady_clock::now() + press_every;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            test_support::run_process(ffmpeg,
                                      {"-y", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
                                       "-window_id", window, "-i", display, "-frames:v", "1", file.string()},
                                      folder, {{"DISPLAY", display}}, 20);
            const std::string still_missing = missing(read_bmp(file));
            if (still_missing.empty()) return true;
            if (std::chrono::steady_clock::now() >= until) {
                ADD_FAILURE() << "after " << seconds << " s " << file.filename().string() << " misses:\n"
                              << still_missing;
                return false;
            }
        }
    }
};

// The whole of a frame.
constexpr FramePart whole_frame{0, 0, 1, 1};

// New Game from the title as a player plays it, each key once the screen it
// is meant for shows, however slow the frames: Return at the prompt once the
// title has faded in, Up to New Game (the menu's second item), Return, and
// on the name entry F2 to finish the name and Return to begin with it. Each
// of these changes the screen on the next frame, or after a fade of a
// quarter of a second, and most would do something else if taken twice, so
// a key is pressed again only where its screen has not shown five seconds
// later (a press lost on its way to the window). `file` keeps the last
// picture. False, with a test failure, when a screen never shows.
bool play_new_game(const GameWindow& window, const std::filesystem::path& file) {
    using test_support::test_title_lower;
    using test_support::test_title_upper;
    constexpr auto again = std::chrono::seconds(5);
    auto showing = [](std::vector<Shown> shows) {
        return [shows = std::move(shows)](const Picture& p) { return missing(p, whole_frame, shows); };
    };
    // The unlit item of the menu's other row: the second row's while the
    // cursor is on Load Game, the first row's while it is on New Game.
    const Shown load_game_lit{"the menu with Load Game lit", test_title_lower[9], 0.002};
    const Shown new_game_lit{"the menu with New Game lit", test_title_upper[9], 0.002};
    const Shown name_entry{"the name entry", test_support::test_backdrop_colour, 0.3};
    // The name entry's question marks its answer with this colour.
    const Shown question{"the name's question", {49, 77, 161, 255}, 0.002};
    const auto left_name_entry = [&](const Picture& p) {
        return missing(p, whole_frame, {name_entry}).empty() ? std::string("a screen after the name entry")
                                                             : "";
    };
    return window.picture_until(file, showing({{"the title faded in", test_title_upper[3], 0.3}}), "", 60) &&
           window.picture_until(file, showing({load_game_lit}), "Return", 30, again) &&
           window.picture_until(file, showing({new_game_lit}), "Up", 30, again) &&
           window.picture_until(file, showing({name_entry}), "Return", 30, again) &&
           window.picture_until(file, showing({question}), "F2", 30, again) &&
           window.picture_until(file, left_name_entry, "Return", 30, again);
}

// How a run of the table ends: by itself; closed once the title is up, as
// SDL makes of SIGTERM; or, through a virtual X server, after New Game and
// its intro, pictured in room 1 ("room-1.bmp") and closed, or walked on the
// world map with Up held, pictured in its first battle ("battle.bmp") and
// closed.
enum class RunEnd { by_itself, close_at_title, new_game, walk_to_battle };

struct ReadmeRun {
    const char* what;
    std::vector<std::string> args;  // after "--data" and the test disc
    const char* video;
    std::map<std::string, std::optional<std::string>> environment;
    int exit_code;                   // the exit status the README gives
    std::vector<std::string> lines;  // standard output holds these, in order, each at a line's start
    std::string error;               // what standard error ends with
    RunEnd end = RunEnd::by_itself;
    std::function<void(const test_support::ProcessResult&, const std::filesystem::path& folder)> check = {};
};

// Every run the README gives, as a new user makes it on the test disc: each
// ends with the README's exit status, names nothing unavailable and draws no
// complaint from FFmpeg.
TEST_F(GameProcess, ReadmeRunsEndAsTheReadmeSays) {
    using test_support::ProcessResult;
    namespace fs = std::filesystem;
    const std::optional<std::string> on = "1";
    const std::vector<std::string> map_explorer{"--dev", "1", "17985", "0", "0"};
    const std::vector<ReadmeRun> runs{
        {"the title, until the window closes",
         {},
         "dummy",
         {},
         0,
         {"Title textures: 10 (disc)"},
         "",
         RunEnd::close_at_title,
         [](const ProcessResult& r, const fs::path&) {
             EXPECT_TRUE(r.out.starts_with("Renderer: ")) << r.out;
             EXPECT_TRUE(r.out.ends_with("\nTitle textures: 10 (disc)\n")) << r.out;
         }},
        {"the font viewer on OpenGL",
         {"--fonts", "--smoke"},
         "offscreen",
         {},
         0,
         {},
         "",
         RunEnd::by_itself,
         [this](const ProcessResult& r, const fs::path&) {
             EXPECT_EQ(r.out, "Renderer: opengl\n" + font_lines() + "Presented native frame\n");
         }},
        {"the font viewer on the software renderer",
         {"--fonts", "--smoke"},
         "dummy",
         {},
         0,
         {},
         "",
         RunEnd::by_itself,
         [this](const ProcessResult& r, const fs::path&) {
             EXPECT_EQ(r.out, "Renderer: software\n" + font_lines() + "Presented native frame\n");
         }},
        // The self-test's New Game, with sound: any music or effect the disc
        // cannot give would end the run with its error.
        {"the self-test's New Game into room 1",
         {"--smoke"},
         "offscreen",
         {{"OSTRANE_TEST_AUDIO", on}},
         1,
         {"Title textures: 10 (disc)", "Opening playback: 16 frames, 9600 stereo samples",
          "BMAP cameras: 426 dungeon maps, 402 limited, 426 arrivals", "Scene ADX 17049 samples 4800",
          "Scene ADX 17050 samples 4800", "Scene ADX 17051 samples 4800", "Scene ADX 17052 samples 4800",
          "GPU area 1: ", "REF camp "},
         "Incorrect opening event destination\n"},
        // New Game from the title as a player plays it: Return skips the
        // intro's scenes, and room 1 shows its floor and the player.
        {"New Game into room 1 on OpenGL",
         {},
         "x11",
         {},
         0,
         {"Title textures: 10 (disc)", "Opening playback: ", "Field backend: OpenGL", "Scene 0 ",
          "GPU area 1: "},
         "",
         RunEnd::new_game,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "room-1.bmp"), field_part, room_1_shows), "");
         }},
        {"New Game into room 1 on the CPU",
         {},
         "x11",
         {{"OSTRANE_CPU_RENDERER", on}},
         0,
         {"Title textures: 10 (disc)", "Opening playback: ", "Field backend: CPU", "Scene 0 "},
         "",
         RunEnd::new_game,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "room-1.bmp"), field_part, room_1_shows), "");
         }},
        {"a walk on the world map to its first battle",
         {"--dev", "1", "4", "0", "0"},
         "x11",
         {},
         0,
         {"Developer test 1 target 4", "Field backend: OpenGL", "GPU area 4: ", "GPU area 65543: "},
         "",
         RunEnd::walk_to_battle,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "battle.bmp"), battle_part, battle_shows), "");
         }},
        {"the map explorer's probe and capture on OpenGL",
         map_explorer,
         "offscreen",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_DEV_CAPTURE", on}},
         0,
         {"Developer test 1 target 17985\n", "Field backend: OpenGL\n", "Fog ",
          "Test rendered area 17985 stage 6 actors "},
         "",
         RunEnd::by_itself,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "developer-frame.bmp"), field_part, field_shows), "");
         }},
        {"the map explorer's probe and capture on the CPU",
         map_explorer,
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_DEV_CAPTURE", on}},
         0,
         {"Developer test 1 target 17985\n", "Field backend: CPU\n", "Fog ",
          "Test rendered area 17985 stage 6 actors "},
         "",
         RunEnd::by_itself,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "developer-frame.bmp"), field_part, field_shows), "");
         }},
        {"the map explorer's capture from a given view",
         map_explorer,
         "dummy",
         {{"OSTRANE_DEV_PROBE", on},
          {"OSTRANE_DEV_CAPTURE", on},
          {"OSTRANE_DEV_VIEW", "0,40,-90,0,-0.3,300"}},
         0,
         {"Fog ", "Test rendered area 17985 stage 6 actors "},
         "",
         RunEnd::by_itself,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_TRUE(fs::exists(folder / "developer-frame.bmp"));
         }},
        {"the map explorer's options page",
         map_explorer,
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_CONFIG_TEST", on}},
         0,
         {"Developer test 1 target 17985", "Config menu passed"},
         ""},
        // The map audit goes through every room the map explorer lists before
        // the session is built and gives its totals. The test disc holds only
        // a few of them, so the others are reported and the run ends with the
        // audit's error; the disc's own town and mining-base room pass.
        {"the map explorer's audit of its rooms",
         map_explorer,
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_DEV_MAP_AUDIT", on}},
         1,
         {"Developer test 1 target 17985", "Map targets 258", "Maps with fog "},
         "\nInvalid developer map entries\n",
         RunEnd::by_itself,
         [](const ProcessResult& r, const fs::path&) {
             EXPECT_NE(r.out.find("\nDeveloper test 1 target 17985\nMap targets 258\nMaps with fog "),
                       std::string::npos)
                 << r.out;
             EXPECT_EQ(r.out.find("Test rendered area "), std::string::npos) << r.out;
             // The disc holds 18653 only as a dungeon camera record shared
             // with other entries, whose entry code is not its own.
             EXPECT_NE(r.err.find("Spawn failed 18653 Invalid Khoros 01 room data in "), std::string::npos);
             EXPECT_EQ(r.err.find("Spawn failed 17985 "), std::string::npos);
             EXPECT_EQ(r.err.find("Spawn failed 17515 "), std::string::npos);
         }},
        {"the battle simulator's probe and capture on OpenGL",
         {"--dev", "2", "0", "1", "0"},
         "offscreen",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_DEV_CAPTURE", on}},
         0,
         {"Developer test 2 target 0", "GPU area 65537: ", "Fog ", "Test rendered area 4 stage 6 actors 0"},
         "",
         RunEnd::by_itself,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "developer-frame.bmp"), battle_part, battle_shows), "");
         }},
        {"the battle simulator's probe and capture on the CPU",
         {"--dev", "2", "0", "1", "0"},
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_DEV_CAPTURE", on}},
         0,
         {"Developer test 2 target 0", "Field backend: CPU", "Fog ", "Test rendered area 4 stage 6 actors 0"},
         "",
         RunEnd::by_itself,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "developer-frame.bmp"), battle_part, battle_shows), "");
         }},
        {"the battle simulator's shortcuts",
         {"--dev", "2", "0", "1", "0"},
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_CONFIG_TEST", on}},
         0,
         {"Developer test 2 target 0", "Command 1 ", "Command 2 ", "Battle shortcuts passed"},
         ""},
        // The scene's sound plays beside the game's music and effects, though
        // SDL's dummy audio driver opens only one device.
        {"the cutscene viewer",
         {"--dev", "3", "0", "0", "0"},
         "dummy",
         {},
         0,
         {"Developer test 3 target 0", "Scene 0 frames 60 ", "Scene ADX 17049 samples 4800"},
         ""},
        // The music and effect players under the probe draw one frame and end.
        {"the music player's probe",
         {"--dev", "4", "1", "0", "0"},
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}},
         0,
         {},
         "",
         RunEnd::by_itself,
         [](const ProcessResult& r, const fs::path&) {
             EXPECT_TRUE(r.out.ends_with("\nTitle textures: 10 (disc)\nDeveloper test 4 target 1\n"))
                 << r.out;
         }},
        {"the effect player's probe",
         {"--dev", "5", "252", "0", "0"},
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}},
         0,
         {},
         "",
         RunEnd::by_itself,
         [](const ProcessResult& r, const fs::path&) {
             EXPECT_TRUE(r.out.ends_with("\nTitle textures: 10 (disc)\nDeveloper test 5 target 252\n"))
                 << r.out;
         }},
        {"the story stage's probe and capture",
         {"--dev", "6", "17515", "4", "0"},
         "dummy",
         {{"OSTRANE_DEV_PROBE", on}, {"OSTRANE_DEV_CAPTURE", on}},
         0,
         {"Developer test 6 target 17515", "Fog ", "Test rendered area 17515 stage 4 actors 1"},
         "",
         RunEnd::by_itself,
         [](const ProcessResult&, const fs::path& folder) {
             EXPECT_EQ(missing(read_bmp(folder / "developer-frame.bmp"), field_part, town_shows), "");
         }},
        {"the battle-camera viewer's probe",
         {"--dev", "7", "46", "1", "0"},
         "offscreen",
         {{"OSTRANE_DEV_PROBE", on}},
         0,
         {"Developer test 7 target 46", "Verified 4 STEST paths"},
         ""},
    };

    const test_support::VirtualDisplay screen;
    const GameWindow window{screen.display, on_search_path("xdotool"), on_search_path("ffmpeg"), work.path()};
    for (const ReadmeRun& run_case : runs) {
        SCOPED_TRACE(run_case.what);
        for (const auto& entry : fs::directory_iterator(work.path())) fs::remove_all(entry.path());
        std::vector<std::string> args{"--data", disc()};
        args.insert(args.end(), run_case.args.begin(), run_case.args.end());
        std::map<std::string, std::optional<std::string>> environment = run_case.environment;
        std::vector<test_support::OutputStep> steps;
        const bool on_screen = run_case.end == RunEnd::new_game || run_case.end == RunEnd::walk_to_battle;
        if (on_screen && (screen.display.empty() || window.xdotool.empty() || window.ffmpeg.empty())) {
            const char* absent =
                "a run on a screen needs Xvfb, xdotool and FFmpeg, which .ci/install-deps installs";
            if (test_support::gl_required()) ADD_FAILURE() << absent;
            continue;
        }
        if (on_screen) environment["DISPLAY"] = screen.display;
        if (run_case.end == RunEnd::close_at_title) {
            steps.push_back(close_at_title());
        } else if (run_case.end == RunEnd::new_game) {
            steps.push_back({"Title textures: ", [&](int pid) {
                                 if (!play_new_game(window, work / "title.bmp")) kill(pid, SIGTERM);
                             }});
            steps.push_back({"Scene 0 ", [&](int pid) {
                                 window.picture_until(
                                     work / "room-1.bmp",
                                     [](const Picture& p) { return missing(p, field_part, room_1_shows); },
                                     "Return", 40);
                                 kill(pid, SIGTERM);
                             }});
        } else if (run_case.end == RunEnd::walk_to_battle) {
            // The first field frame is up: the window takes the keys, and Up
            // stays held until the run ends.
            steps.push_back({"GPU area 4: ", [&](int) { window.press("Up", "keydown"); }});
            steps.push_back({"GPU area 65543: ", [&](int pid) {
                                 window.picture_until(
                                     work / "battle.bmp",
                                     [](const Picture& p) { return missing(p, battle_part, battle_shows); },
                                     "", 20);
                                 kill(pid, SIGTERM);
                             }});
        }
        // A run on a screen waits for each of its screens in turn, up to a
        // minute each, so it is given longer than a run that ends itself.
        const ProcessResult result =
            run(args, run_case.video, environment, std::move(steps), on_screen ? 300 : 60);
        EXPECT_EQ(result.exit_code, run_case.exit_code) << result.err;
        EXPECT_TRUE(holds_in_order(result.out, run_case.lines));
        const std::string& err = result.err;
        EXPECT_TRUE(err.ends_with(run_case.error)) << err;
        // Before its last words a run that fails may report more; one that
        // ends with 0 reports nothing else.
        const std::string before = err.substr(0, err.size() - std::min(err.size(), run_case.error.size()));
        if (run_case.exit_code == 0) {
            EXPECT_EQ(before, "");
        }
        EXPECT_EQ(result.out.find("unavailable"), std::string::npos) << result.out;
        EXPECT_EQ(before.find("unavailable"), std::string::npos) << before;
        EXPECT_EQ(err.find(" @ 0x"), std::string::npos) << "FFmpeg complains:\n" << err;
        if (run_case.check) run_case.check(result, work.path());
    }
}

// Without a sound device, as the README tells: the music and effect players
// have nothing to play into and end with their error, probe or not; the other
// runs say so and go on in silence, and the font viewer and the self-test
// open no sound at all. An audio driver that cannot open stands in for the
// missing device.
TEST_F(GameProcess, WithoutASoundDeviceTheSoundPlayersFailAndTheOtherRunsGoOnInSilence) {
    struct Case {
        std::vector<std::string> args;  // after "--data" and the test disc
        bool probe;
        bool close_at_title;
        int exit_code;
        std::vector<std::string> reported;  // standard error's lines, each starting with its entry
    };
    const std::string game_audio = "INFO: Game audio unavailable: ";
    const std::vector<Case> cases{
        {{}, false, true, 0, {game_audio}},
        {{"--dev", "4", "1", "0", "0"}, true, false, 1, {game_audio, "Audio device unavailable"}},
        {{"--dev", "4", "1", "0", "0"}, false, false, 1, {game_audio, "Audio device unavailable"}},
        {{"--dev", "5", "252", "0", "0"}, true, false, 1, {game_audio, "Audio device unavailable"}},
        {{"--dev", "1", "17985", "0", "0"}, true, false, 0, {game_audio}},
        {{"--dev", "3", "0", "0", "0"}, false, false, 0, {game_audio, "INFO: Scene audio unavailable: "}},
        {{"--fonts", "--smoke"}, false, false, 0, {}},
        {{"--smoke"}, false, false, 1, {"Incorrect opening event destination"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--data", disc()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args) + (c.probe ? " with the probe" : ""));
        const std::map<std::string, std::optional<std::string>> environment{
            {"SDL_AUDIODRIVER", "no-such-driver"},
            {"OSTRANE_DEV_PROBE", c.probe ? std::optional<std::string>("1") : std::nullopt}};
        const auto result =
            c.close_at_title ? run_until_title(args, environment) : run(args, "dummy", environment);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        std::vector<std::string> lines;
        std::istringstream err(result.err);
        for (std::string line; std::getline(err, line);) lines.push_back(line);
        EXPECT_EQ(lines.size(), c.reported.size()) << result.err;
        for (std::size_t i = 0; i < std::min(lines.size(), c.reported.size()); ++i) {
            EXPECT_TRUE(lines[i].starts_with(c.reported[i])) << result.err;
        }
    }
}

}  // namespace
