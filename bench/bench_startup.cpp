// How soon the title is up. Two parts that add up to the start-up: the game
// program started on the test disc until it has made its title textures
// (offscreen video, dummy audio), and in-process the rest of the title's start
// to its first presented frame: the canvas presentation, the audio engine, the
// title screen and its first frame through the loop services, at full HD on
// SDL's software renderer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/disc_folder.hpp"
#include "menus/title_loop.hpp"
#include "platform/canvas.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

extern char** environ;

namespace {

const test_support::TempDir& disc_folder() {
    static const auto folder = [] {
        auto made = std::make_unique<test_support::TempDir>();
        test_support::write_test_disc(made->path());
        return made;
    }();
    return *folder;
}

// Seconds from starting the program until its standard output holds the
// title-textures line; the program is then ended.
double seconds_to_title(const std::string& disc, const std::string& home) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("SDL_VIDEODRIVER=") && !entry.starts_with("SDL_AUDIODRIVER=") &&
            !entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME=")) {
            env_text.push_back(entry);
        }
    }
    for (const std::string& extra :
         {std::string("SDL_VIDEODRIVER=offscreen"), std::string("SDL_AUDIODRIVER=dummy"), "HOME=" + home,
          "XDG_DATA_HOME=" + home}) {
        env_text.push_back(extra);
    }
    std::vector<std::string> argv_text{OSTRANE_GAME_PROGRAM, "--data", disc};
    std::vector<char*> argv_ptrs, env_ptrs;
    for (auto& a : argv_text) argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    for (auto& e : env_text) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv_text[0].c_str(), &actions, nullptr, argv_ptrs.data(), env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the game program");
    }
    std::string text;
    char buffer[256];
    bool seen = false;
    while (!seen) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        seen = text.find("Title textures: ") != std::string::npos;
    }
    const auto end = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!seen) throw std::runtime_error("the game never reached its title: " + text);
    return std::chrono::duration<double>(end - start).count();
}

void BM_ProcessStartToTitleTextures(benchmark::State& state) {
    const test_support::TempDir home;
    for (auto _ : state) {
        state.SetIterationTime(seconds_to_title(disc_folder().path().string(), home.path().string()));
    }
}
BENCHMARK(BM_ProcessStartToTitleTextures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// What the title does after its textures until the first frame is presented.
void BM_TitleStartToFirstFrame(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const test_support::SoftwareTarget target = test_support::make_software_target(1920, 1080);
    SDL_Renderer* renderer = target.renderer.get();
    const std::filesystem::path archive = disc_archive_path(disc_folder().path());
    const TitleArt art = load_title_art(renderer, archive, {});
    const platform::LoopServices services{.delay = [](std::uint64_t) {},
                                          .poll = [](SDL_Event&) { return false; }};
    for (auto _ : state) {
        platform::check_sdl(platform::set_canvas_presentation(renderer));
        GameAudioHandle audio = create_game_audio(archive, {}, false);
        TitleScreen screen(renderer, archive, {}, SaveStorage(std::filesystem::path()));
        title_reset(screen);
        SDL_Event event{};
        while (services.poll(event)) {
        }
        title_update(screen, 0, 0, false, services);
        draw_title(renderer, screen, art.textures, nullptr);
        state.PauseTiming();
        audio.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TitleStartToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
