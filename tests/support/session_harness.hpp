#pragma once

// Whole game sessions run in-process: a hidden window with SDL's software
// renderer on the dummy (or offscreen) video driver, the disc's glyph sheet,
// a save storage of the tests' own, loop services moved by hand and standard
// output captured. Header only: the test kit's library does not link the
// game's, and the programs that include this do.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/dev_selection.hpp"
#include "menus/name_entry.hpp"
#include "menus/save_files.hpp"
#include "platform/canvas.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/sdl_handles.hpp"
#include "self_test/self_test.hpp"
#include "session/run_session.hpp"
#include "session/session.hpp"
#include "support/frame_fixture.hpp"
#include "support/sdl_events.hpp"

namespace test_support {

// The developer run for the life of the guard.
struct ScopedDevSelection {
    DevSelection saved;
    explicit ScopedDevSelection(const DevSelection& dev) : saved(g_dev_selection) { g_dev_selection = dev; }
    ~ScopedDevSelection() { g_dev_selection = saved; }
    ScopedDevSelection(const ScopedDevSelection&) = delete;
    ScopedDevSelection& operator=(const ScopedDevSelection&) = delete;
};

// A key pressed (or released) as the loop services hand it out.
inline SDL_Event key_event(SDL_Keycode key, bool down = true) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return event;
}

inline SDL_Event mouse_button_event(std::uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// Events handed out one a frame: a loop that takes every pending event each
// frame gets the next queued event, then none, then the next; once the queue
// is empty there are none.
struct PacedEvents {
    std::deque<SDL_Event> queue;
    bool paused = false;

    bool poll(SDL_Event& event) {
        if (paused || queue.empty()) {
            paused = false;
            return false;
        }
        event = queue.front();
        queue.pop_front();
        paused = true;
        return true;
    }
};

// SDL's video on a driver that needs no screen, for the life of the object:
// the dummy driver, which loads no graphics library, where it is built in.
struct HeadlessVideo {
    bool started = false;
    HeadlessVideo() {
        for (const char* driver : {"dummy", "offscreen"}) {
            if (SDL_setenv("SDL_VIDEODRIVER", driver, 1) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                started = true;
                return;
            }
        }
    }
    ~HeadlessVideo() {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    HeadlessVideo(const HeadlessVideo&) = delete;
    HeadlessVideo& operator=(const HeadlessVideo&) = delete;
};

// Everything a session needs from the title, over one disc. `loop` is the
// scripted clock and event queue; `services` starts as its services and a
// test may replace any of them (its poll, for one) before a run.
struct SessionHarness {
    HeadlessVideo video;
    ScopedRenderHeight height;
    platform::WindowPtr window;
    platform::RendererPtr renderer;
    platform::TexturePtr glyphs;
    std::filesystem::path archive;
    std::filesystem::path mods;
    SaveStorage storage{true};
    std::unique_ptr<ScriptedLoop> loop = std::make_unique<ScriptedLoop>();
    platform::LoopServices services = loop->services();
    std::string output;  // standard output of the last `run`

    explicit SessionHarness(std::filesystem::path archive_path, std::int32_t render_height = 54)
        : height(render_height), archive(std::move(archive_path)) {
        if (!video.started) throw std::runtime_error(SDL_GetError());
        window.reset(SDL_CreateWindow("session", 0, 0, 320, 180, SDL_WINDOW_HIDDEN));
        if (!window) throw std::runtime_error(SDL_GetError());
        renderer = platform::create_renderer_named(window.get(), "software");
        if (!renderer || platform::set_canvas_presentation(renderer.get()) != 0)
            throw std::runtime_error(SDL_GetError());
        glyphs = std::move(build_name_entry(renderer.get(), archive, mods).glyphs);
    }

    // What the title hands over, with these services, the CPU field on the
    // caller's thread alone and the program's self-test; the stage is chosen
    // by the session.
    SessionStart start(std::optional<ResumeRecord> record = std::nullopt, bool self_test = false,
                       const DevSelection& dev = {}, const std::string& name = "Tavrin") const {
        return SessionStart{.renderer = renderer.get(),
                            .archive = archive,
                            .mods = mods,
                            .player_name = name,
                            .glyphs = glyphs.get(),
                            .self_test = self_test,
                            .self_test_hooks = self_test_hooks(),
                            .record = std::move(record),
                            .dev = dev,
                            .services = services,
                            .raster_threads = 1};
    }

    // The whole session as the program runs it, developer run `dev`, with
    // standard output kept in `output` (also when the session raises).
    std::int32_t run(const std::optional<ResumeRecord>& record = std::nullopt, bool self_test = false,
                     const DevSelection& dev = {}, const std::string& name = "Tavrin") {
        const ScopedDevSelection selection(dev);
        ::testing::internal::CaptureStdout();
        try {
            const std::int32_t result = run_session(renderer.get(), archive, mods, name, glyphs.get(),
                                                    self_test, storage, record, services, self_test_hooks());
            output = ::testing::internal::GetCapturedStdout();
            return result;
        } catch (...) {
            output = ::testing::internal::GetCapturedStdout();
            throw;
        }
    }
};

}  // namespace test_support
