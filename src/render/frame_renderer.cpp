/*
 * Builds a session's FrameRenderer and picks its field backend. The constructor tries the
 * graphics-card backend, drawing into a render-target texture, and otherwise calls
 * set_up_cpu_backend; use_cpu_backend calls that same setup later, after a graphics-card failure.
 * The remaining functions present a frame with an optional screenshot, swap owned cinemas and
 * rooms, and keep the relative-mouse record in step with SDL.
 */
#include "render/frame_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include "platform/errors.hpp"
#include "platform/renderer_choice.hpp"
#include "platform/screenshot.hpp"
#include "render/cpu_raster/draw_triangle.hpp"
#include "render/gpu_renderer.hpp"
#include "settings/launcher_settings.hpp"

using platform::check_sdl;

GpuBackend default_gpu_backend() {
    return opengl_gpu_backend();
}

// Past eight threads the bands of a field frame are shared too thinly for
// more threads to pay for the waking of them.
std::uint32_t default_raster_threads() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1,
    // and a 16-thread machine gets 8.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

namespace {

void print_line(const std::string& line) {
    fmt::print("{}\n", line);
    // Flushed at once so the backend lines show even when stdout is a buffered pipe.
    std::fflush(stdout);
}

platform::TexturePtr make_field_texture(SDL_Renderer* sdl, int access, std::int32_t width,
                                        std::int32_t height) {
    platform::TexturePtr texture(SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ABGR8888, access, width, height));
    if (!texture) platform::raise_sdl_error();
    return texture;
}

// The CPU backend: a streaming texture (replacing whatever texture there was),
// buffers of the raster's size and the threads that draw into them.
void set_up_cpu_backend(FrameRenderer& r, SDL_Renderer* sdl) {
    // Assigning here destroys the texture held before, which is the graphics card's target when
    // switching backends.
    r.field_texture = make_field_texture(sdl, SDL_TEXTUREACCESS_STREAMING, r.raster_width, r.raster_height);
    check_sdl(SDL_SetTextureScaleMode(r.field_texture.get(), SDL_ScaleModeLinear));
    const auto pixels = static_cast<std::size_t>(r.raster_width) * static_cast<std::size_t>(r.raster_height);
    r.cpu.width = r.raster_width;
    r.cpu.height = r.raster_height;
    // resize keeps any contents already there and fills only new pixels with 0.
    r.cpu.color.resize(pixels, 0);
    r.cpu.depth.resize(pixels, 0.0f);
    // The worker pool is built once; a later call keeps the existing pool and its thread count.
    if (!r.cpu_workers.pool) r.cpu_workers = make_cpu_raster_workers(r.raster_threads);
    print_line("Field backend: CPU");
}

}  // namespace

FrameRenderer::FrameRenderer(SDL_Renderer* renderer, SDL_Texture* glyph_sheet, platform::LoopServices loop,
                             GpuBackend backend, std::uint32_t threads)
    : raster_threads(threads != 0 ? threads : default_raster_threads()),
      gpu_backend(std::move(backend)),
      glyphs(glyph_sheet),
      services(std::move(loop)) {
    raster_height = g_launcher_settings.render_height;
    // Integer 16:9 width, truncated: height 720 gives 1280, height 1000 gives 1777.
    raster_width = 16 * raster_height / 9;
    if (gpu_backend.make && platform::renderer_name(renderer) == "opengl") {
        try {
            field_texture =
                make_field_texture(renderer, SDL_TEXTUREACCESS_TARGET, raster_width, raster_height);
            // A make that returns null without throwing leaves `gpu` empty, so the CPU backend
            // below replaces the target texture.
            gpu = GpuRendererPtr(gpu_backend.make(renderer, field_texture.get()),
                                 GpuRendererDeleter{gpu_backend.destroy});
            if (gpu) print_line("Field backend: OpenGL");
        } catch (const std::exception& e) {
            fmt::print(stderr, "GPU initialization failed: {}\n", e.what());
        }
    }
    if (!gpu) set_up_cpu_backend(*this, renderer);
    // Repeats the CPU setup's call so that the graphics card's texture gets linear scaling as
    // well.
    check_sdl(SDL_SetTextureScaleMode(field_texture.get(), SDL_ScaleModeLinear));
    int width = 0, height = 0;
    // The size printed is the texture's actual size, not the computed one.
    check_sdl(SDL_QueryTexture(field_texture.get(), nullptr, nullptr, &width, &height));
    print_line(fmt::format("Field raster: {} x {}", width, height));
}

std::unique_ptr<FrameRenderer> make_frame_renderer(SDL_Renderer* renderer, SDL_Texture* glyph_sheet,
                                                   platform::LoopServices services, GpuBackend backend,
                                                   std::uint32_t raster_threads) {
    return std::make_unique<FrameRenderer>(renderer, glyph_sheet, std::move(services), std::move(backend),
                                           raster_threads);
}

void use_cpu_backend(FrameRenderer& renderer, SDL_Renderer* sdl) {
    renderer.gpu.reset();
    set_up_cpu_backend(renderer, sdl);
}

void present_frame(FrameRenderer& renderer, SDL_Renderer* sdl) {
    if (!renderer.pending_screenshot.empty()) {
        // The frame is read before SDL_RenderPresent, after which SDL treats the back buffer's
        // contents as undefined.
        const platform::SurfacePtr frame = platform::read_frame(sdl);
        check_sdl(SDL_SaveBMP(frame.get(), renderer.pending_screenshot.c_str()));
        renderer.pending_screenshot.clear();
    }
    SDL_RenderPresent(sdl);
}

void replace_cinema(std::unique_ptr<field::Cinema>& slot, std::unique_ptr<field::Cinema> next) {
    const std::unique_ptr<field::Cinema> previous = std::exchange(slot, std::move(next));
}

void replace_room(std::unique_ptr<field::Room>& slot, std::unique_ptr<field::Room> next) {
    const std::unique_ptr<field::Room> previous = std::exchange(slot, std::move(next));
}

void set_relative_mouse(RelativeMouse& mouse, bool wanted) {
    if (wanted == mouse.on) return;
    // SDL returns 0 on success and a negative value when the mode cannot be set.
    const bool done = SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE) == 0;
    // A failed switch to on leaves the record off, so the next call that wants it on tries again.
    mouse.on = done && wanted;
}
