#include "platform/gl_functions.hpp"

namespace platform {

std::string load_gl_functions(GlFunctions& gl) {
    std::string missing;
#define OSTRANE_GL_LOAD(name, type)                                      \
    gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
    if (gl.name == nullptr && missing.empty()) missing = #name;
    OSTRANE_GL_CORE_FUNCTIONS(OSTRANE_GL_LOAD)
#undef OSTRANE_GL_LOAD
    gl.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    return missing;
}

GLenum take_gl_error(const GlFunctions& gl) {
    const GLenum first = gl.GetError();
    // A context that is lost reports its loss forever; a bound on the drain
    // keeps that from hanging.
    for (int i = 0; i < 64 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

}  // namespace platform
