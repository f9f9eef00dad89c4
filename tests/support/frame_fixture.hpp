#pragma once

// A frame renderer for the tests of everything that draws through it. Header
// only: the test kit's library does not link the game's, and the programs that
// include this do.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "menus/hud_drawing.hpp"
#include "platform/canvas.hpp"
#include "platform/clock.hpp"
#include "platform/screenshot.hpp"
#include "render/frame_renderer.hpp"
#include "settings/launcher_settings.hpp"
#include "settings/option_tables.hpp"
#include "support/sdl_target.hpp"

namespace test_support {

// The launcher settings' render height for the life of the guard.
struct ScopedRenderHeight {
    std::int32_t saved;
    explicit ScopedRenderHeight(std::int32_t height) : saved(g_launcher_settings.render_height) {
        g_launcher_settings.render_height = height;
    }
    ~ScopedRenderHeight() { g_launcher_settings.render_height = saved; }
    ScopedRenderHeight(const ScopedRenderHeight&) = delete;
    ScopedRenderHeight& operator=(const ScopedRenderHeight&) = delete;
};

// The message speed option (0 slow, 1 fast, 2 instant) for the life of the
// guard.
struct ScopedMessageSpeed {
    std::uint8_t saved;
    explicit ScopedMessageSpeed(std::uint8_t speed) : saved(g_option_tables.current[0]) {
        g_option_tables.current[0] = speed;
    }
    ~ScopedMessageSpeed() { g_option_tables.current[0] = saved; }
    ScopedMessageSpeed(const ScopedMessageSpeed&) = delete;
    ScopedMessageSpeed& operator=(const ScopedMessageSpeed&) = delete;
};

// A clock, an event source and a keyboard moved by hand: `now` is the scripted time in
// nanoseconds, a delay moves it on (and is counted, and the time it ends at
// logged), a poll hands out the queued events in order.
struct ScriptedLoop {
    std::uint64_t now_ns = 1'000'000'000;
    std::uint64_t delayed_ns = 0;
    std::vector<std::uint64_t> deadlines;  // `now_ns` after each delay
    std::deque<SDL_Event> events;
    std::array<std::uint8_t, 512> keys{};  // by scancode: what the keyboard service reports held

    void advance_ms(std::uint64_t ms) { now_ns += ms * 1'000'000; }

    // Services that refer to this loop, which must outlive them.
    platform::LoopServices services() {
        platform::LoopServices s;
        s.now = [this] { return now_ns; };
        s.delay = [this](std::uint64_t ns) {
            now_ns += ns;
            delayed_ns += ns;
            deadlines.push_back(now_ns);
        };
        s.poll = [this](SDL_Event& event) {
            if (events.empty()) return false;
            event = events.front();
            events.pop_front();
            return true;
        };
        s.keyboard = [this] { return std::span<const std::uint8_t>(keys); };
        return s;
    }
};

// A glyph sheet of white cells: 28 columns and 10 rows of 9 x 22.
inline platform::TexturePtr white_glyph_sheet(SDL_Renderer* renderer) {
    const Atlas sheet{252, 220, std::vector<std::uint8_t>(252 * 220 * 4, 255)};
    return make_texture(renderer, sheet);
}

// A frame renderer on a software target with the canvas presentation: the
// CPU backend on `raster_threads` threads (the caller's alone by default, so
// that the many renderers of a test program start no threads unless asked),
// a raster of `render_height` lines (96 x 54 by default) and time from
// `loop`. `read` takes what the target shows; `at` reads it by canvas units.
struct FrameFixture {
    ScopedRenderHeight height;
    SoftwareTarget target;
    platform::TexturePtr glyphs;
    std::unique_ptr<ScriptedLoop> loop = std::make_unique<ScriptedLoop>();
    std::unique_ptr<FrameRenderer> renderer;
    platform::SurfacePtr frame;

    explicit FrameFixture(std::int32_t render_height = 54, int width = 854, int height_pixels = 480,
                          std::uint32_t raster_threads = 1)
        : height(render_height), target(make_software_target(width, height_pixels)) {
        platform::set_canvas_presentation(target.renderer.get());
        glyphs = white_glyph_sheet(target.renderer.get());
        renderer = make_frame_renderer(target.renderer.get(), glyphs.get(), loop->services(),
                                       default_gpu_backend(), raster_threads);
    }

    SDL_Renderer* sdl() const { return target.renderer.get(); }

    void read() { frame = platform::read_frame(sdl()); }
    Rgb at(float x, float y) const {
        const float per_unit = static_cast<float>(frame->w) / platform::canvas_width;
        return rgb_at(frame.get(), static_cast<int>(x * per_unit), static_cast<int>(y * per_unit));
    }
};

}  // namespace test_support
