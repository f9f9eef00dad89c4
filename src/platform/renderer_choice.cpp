#include "platform/renderer_choice.hpp"

#include <string>

namespace platform {

RendererPtr create_renderer_named(SDL_Window* window, std::string_view name) {
    const int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info;
        // Only an exact name match counts, and SDL_CreateRenderer takes the driver's index. A
        // failed creation returns null with SDL's own error.
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name != nullptr && name == info.name) {
            return RendererPtr(SDL_CreateRenderer(window, i, 0));
        }
    }
    SDL_SetError("Couldn't find matching render driver");
    return nullptr;
}

std::vector<std::string_view> renderer_stand_ins(std::string_view requested) {
    if (requested == "direct3d11") return {"opengl"};
    if (requested == "vulkan") return {"opengles2", "software"};
    return {requested};
}

RendererPtr create_requested_renderer(SDL_Window* window, std::string_view requested) {
    // The game's renderer is made thread-safe wherever it is a Direct3D one.
    SDL_SetHint("SDL_RENDER_DIRECT3D_THREADSAFE", "1");
    std::string first_error;
    for (std::string_view name : renderer_stand_ins(requested)) {
        if (RendererPtr renderer = create_renderer_named(window, name)) return renderer;
        // Only the first failure is kept, since later attempts overwrite SDL's error.
        if (first_error.empty()) first_error = SDL_GetError();
    }
    // The first refusal says most about why the request failed.
    SDL_SetError("%s", first_error.c_str());
    return nullptr;
}

std::string_view renderer_name(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // On failure the view is empty; otherwise it points at SDL's own name string.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return {};
    return info.name;
}

}  // namespace platform
