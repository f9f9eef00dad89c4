#pragma once

#include <optional>
#include <string>

#include "platform/sdl_handles.hpp"

namespace test_support {

// SDL's "opengl" renderer on a hidden window of the offscreen video driver:
// Mesa's software OpenGL where nothing better is installed, no X server
// needed.
struct OpenGlTarget {
    platform::WindowPtr window;
    platform::RendererPtr renderer;
};

// Empty, with the reason in `why`, where this machine cannot make one.
std::optional<OpenGlTarget> make_opengl_target(std::string& why, int width = 64, int height = 36);

}  // namespace test_support
