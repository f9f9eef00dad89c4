/*
 * Starts the program. game_main copies argv into strings and passes them to start_game, which
 * reads the command line, starts SDL video, loads launcher settings, finds and checks the disc
 * folder and loads the game options. It then creates the window and renderer and runs either the
 * font viewer or the title. Any std::exception that leaves that chain is caught in game_main,
 * shown in a message box unless this is a smoke or probe run, and written to standard error with
 * exit code 1.
 */
#include "app/game_main.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/font_viewer.hpp"
#include "app/run_title.hpp"
#include "app/window_icon.hpp"
#include "app/window_size.hpp"
#include "data/archive.hpp"
#include "data/dev_catalogue.hpp"
#include "data/dev_selection.hpp"
#include "data/disc_folder.hpp"
#include "platform/file_names.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/sdl_handles.hpp"
#include "settings/key_mapping.hpp"
#include "settings/launcher_settings.hpp"
#include "settings/option_tables.hpp"

namespace {

namespace fs = std::filesystem;
using platform::check_sdl;

constexpr const char* disc_folder_message =
    "Select the folder containing CORE_417.26 and AFSLIST0.AFS from the US disc. Extract the ISO first. "
    "If the files are already there, check the region and file sizes.";

// SDL stays initialised for as long as this lives; it is declared before the
// window and renderer so that it is quit after them.
struct SdlVideo {
    SdlVideo() {
        SDL_SetMainReady();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) platform::raise_sdl_error();
    }
    ~SdlVideo() { SDL_Quit(); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

fs::path base_folder() {
    return platform::take_sdl_path(SDL_GetBasePath());
}

platform::RendererPtr make_renderer(SDL_Window* window) {
    // When OSTRANE_CPU_RENDERER is set, vulkan is asked for first; otherwise direct3d11 is tried
    // and vulkan is the fallback. The SDL error is raised only when both fail.
    const char* requested = SDL_getenv("OSTRANE_CPU_RENDERER") != nullptr ? "vulkan" : "direct3d11";
    platform::RendererPtr renderer = platform::create_requested_renderer(window, requested);
    if (!renderer) renderer = platform::create_requested_renderer(window, "vulkan");
    if (!renderer) platform::raise_sdl_error();
    return renderer;
}

std::int32_t start_game(const std::vector<std::string>& args, CommandLine& line) {
    // Arguments are read before SDL starts, so a refused argument raises before any window exists;
    // line lives in game_main, so the handler still sees the smoke flag that was read.
    read_command_line(args, line);
    SdlVideo video;

    // An explicit settings file is always read. Without one, the per-user file is read only when
    // there is neither --smoke nor --mods, so those runs keep the default settings.
    if (!line.settings.empty()) {
        g_launcher_settings = load_launcher_settings(line.settings);
    } else if (!line.smoke && line.mods.empty()) {
        g_launcher_settings = load_launcher_settings(launcher_settings_path());
    }

    // An explicit --data folder is used as it is. Otherwise the folder is found from the program's
    // own folder and the disc folder saved in the settings.
    const fs::path disc =
        line.data.empty() ? find_disc_folder(base_folder(), g_launcher_settings.disc_folder) : line.data;
    const fs::path mods = line.mods.empty() ? base_folder() / "mods" : line.mods;
    // The folder must pass is_disc_folder, whether it was given or found, before the archive path
    // is taken from it.
    if (!is_disc_folder(disc)) throw std::runtime_error(disc_folder_message);
    const fs::path archive = disc_archive_path(disc);

    const bool developer_run = g_dev_selection.tool != 0;
    if (developer_run) {
        // A developer run cannot be combined with --smoke or --fonts.
        if (line.smoke || line.fonts) throw std::runtime_error("Developer tests run separately");
        // A developer test runs on the disc's own data.
        g_launcher_settings.loose_files_enabled = false;
        g_launcher_settings.enabled_packs.clear();
        validate_dev_selection(archive);
    }

    // options_file is set to game.cfg beside the settings file only on a normal run, and stays
    // empty for developer, smoke and font runs.
    fs::path options_file;
    if (!developer_run && !line.smoke && !line.fonts) {
        const fs::path settings_file = line.settings.empty() ? launcher_settings_path() : line.settings;
        options_file = settings_file.parent_path() / "game.cfg";
    }
    load_game_options(read_asset(archive, mods, 5).bytes, options_file);
    if (line.smoke) g_option_tables.current[4] = 0;

    SDL_Rect usable{};
    // The window size is limited to the display's usable area only when this is not a smoke run
    // and SDL can report that area.
    const bool clamp = !line.smoke && SDL_GetDisplayUsableBounds(0, &usable) == 0;
    const WindowSize size =
        window_size(g_launcher_settings.render_height, line.fonts, clamp ? &usable : nullptr);
    platform::WindowPtr window(SDL_CreateWindow(
        line.fonts ? "Ostrane | Native font preview" : "Ostrane: Velmarch", SDL_WINDOWPOS_UNDEFINED,
        SDL_WINDOWPOS_UNDEFINED, size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window) platform::raise_sdl_error();
    if (!line.smoke && g_launcher_settings.borderless_fullscreen) {
        check_sdl(SDL_SetWindowFullscreen(window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP));
    }
    set_window_icon(window.get());

    platform::RendererPtr renderer = make_renderer(window.get());
    // All drawing uses an 800 x 640 logical space, and SDL scales it to the window.
    check_sdl(SDL_RenderSetLogicalSize(renderer.get(), 800, 640));
    // vsync is true only when SDL accepts the request. Smoke runs ask for it off, so the font
    // viewer then adds its own delay between frames.
    const bool vsync = SDL_RenderSetVSync(renderer.get(), line.smoke ? 0 : 1) == 0;
    fmt::print("Renderer: {}\n", platform::renderer_name(renderer.get()));
    std::fflush(stdout);

    if (line.fonts) {
        const platform::LoopServices services{.poll = poll_mapped_event};
        return run_font_viewer(renderer.get(), archive, mods, line.smoke, vsync, services);
    }
    return run_title(renderer.get(), disc, mods, line.smoke);
}

}  // namespace

std::int32_t game_main(int argc, char** argv) {
    CommandLine line;
    try {
        const std::vector<std::string> args(argv, argv + argc);
        return start_game(args, line);
    } catch (const std::exception& e) {
        // Everything start_game made is gone by now, SDL included.
        if (!line.smoke && !g_dev_selection.probe) {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ostrane PC", e.what(), nullptr);
        }
        // The message goes to standard error in every case, whether or not a box was shown.
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}
