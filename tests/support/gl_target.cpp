/*
 * Builds SDL's "opengl" renderer on a hidden window under the offscreen video driver, filling
 * `why` with SDL's error and returning empty at the first step that fails.
 */
#include "support/gl_target.hpp"

#include <SDL.h>

#include "platform/renderer_choice.hpp"

namespace test_support {

std::optional<OpenGlTarget> make_opengl_target(std::string& why, int width, int height) {
    // Overwrites any video driver already chosen, so no display server is needed.
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no offscreen video: ") + SDL_GetError();
        return std::nullopt;
    }
    OpenGlTarget t;
    t.window.reset(SDL_CreateWindow("field", 0, 0, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL));
    if (t.window) t.renderer = platform::create_renderer_named(t.window.get(), "opengl");
    if (!t.renderer) {
        why = std::string("no opengl renderer: ") + SDL_GetError();
        return std::nullopt;
    }
    return t;
}

}  // namespace test_support
