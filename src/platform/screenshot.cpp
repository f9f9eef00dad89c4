/*
 * Captures the renderer's current frame into a surface. Logical size and scale are switched off
 * for the read, and the saved presentation is put back afterwards, even when the read fails.
 */
#include "platform/screenshot.hpp"

#include <stdexcept>
#include <string>

#include "platform/canvas.hpp"

namespace platform {

SurfacePtr read_frame(SDL_Renderer* renderer) {
    const Presentation saved = current_presentation(renderer);
    // With logical size and scale cleared, the output size is the real pixel size of the target.
    check_sdl(SDL_RenderSetLogicalSize(renderer, 0, 0));
    check_sdl(SDL_RenderSetScale(renderer, 1.0f, 1.0f));
    int width = 0, height = 0;
    SurfacePtr frame;
    int result = SDL_GetRendererOutputSize(renderer, &width, &height);
    if (result == 0) {
        frame.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
        result = frame ? SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, frame->pixels,
                                              frame->pitch)
                       : -1;
    }
    // The error of the read, not of the restore, is the one to report.
    std::string error = result == 0 ? std::string() : std::string(SDL_GetError());
    const int restored = restore_presentation(renderer, saved);
    if (result != 0) throw std::runtime_error(error);
    check_sdl(restored);
    return frame;
}

void save_smoke_shot(SDL_Renderer* renderer, const char* name) {
    // Returns before any read, so nothing is captured without a name and the variable.
    if (name == nullptr || SDL_getenv("OSTRANE_SMOKE_SHOTS") == nullptr) return;
    SurfacePtr frame = read_frame(renderer);
    check_sdl(SDL_SaveBMP(frame.get(), name));
}

}  // namespace platform
